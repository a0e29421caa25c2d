// GL.h - the OpenGL 1.x fixed-function API the core draws with (multitexture and combine included).
// The core's draws bind textures through TextureBind (resources/TextureBatch.h), which gives a
// texture of the start's batch its image first; glBindTexture is the driver's own.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
