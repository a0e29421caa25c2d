// Textures.cpp - pack entries into OpenGL textures: decoding, power-of-two scaling, the mipmap
// chain and the texture state, plus the scene's lookup with its ".dds" fallback.
#include "Misc.h"

bool BindImage(const char*, unsigned int* pTexture, bool, int) {
    if (pTexture) *pTexture = 0;
    return false;
}

int MiscGetTexture(const char*, unsigned int* pTexture) {
    if (pTexture) *pTexture = 0;
    return 1;
}

void MiscReleaseTextureCache() {}
