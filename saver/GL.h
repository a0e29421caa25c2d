// GL.h - the OpenGL 1.x fixed-function API the core draws with (multitexture and combine included).
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
