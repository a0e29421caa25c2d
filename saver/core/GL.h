// GL.h - the OpenGL 1.x fixed-function API the core draws with (multitexture and combine included).
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// A texture named in a display's start gets its image when first bound (Textures.cpp), so the
// core's binds go through this; (glBindTexture)(...) is the driver's own.
void MiscBindTexture(GLenum target, GLuint texture);
#define glBindTexture(target, texture) MiscBindTexture(target, texture)
