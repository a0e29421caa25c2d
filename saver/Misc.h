// Misc.h - the scene's small shared routines: texture lookup, screen space, colours, seeds.
#pragma once

#include "d3dx.h"

// Decodes pack entry `name` into a texture of the current context. False only when the entry
// cannot be read; true otherwise, with *pTexture 0 when the bytes are not a decodable image.
bool BindImage(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap);
// Always 1; *pTexture receives the texture or 0. Falls back to the name ending in "dds".
int MiscGetTexture(const char* name, unsigned int* pTexture);
void MiscReleaseTextureCache();

// The unit square over the viewport, x right and y up; pushes both matrix stacks.
void MiscSet2D();
void MiscRestore3D();

unsigned int MiscGetColorFromString(const char* s);

// srand(natural), unless a fixed seed was set for reproducible runs (capture, tests) or the
// scene is shared (SharedScene.h), whose seed then wins over the natural one.
void MiscSeedRandom(unsigned int natural);
void MiscSetSeedOverride(bool enabled, unsigned int seed);
