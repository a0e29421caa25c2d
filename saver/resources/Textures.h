// Textures.h - pack entries into OpenGL textures of the current context, and the scene's texture
// lookup with its ".dds" fallback. The cache is the drawer's registry; nothing is kept here.
#pragma once

#include <string>

// Decodes pack entry `name` into a texture of the current context (a job of the texture batch
// when one is open), mipmapped when bMipmap, nWrap on both axes. False only when the entry cannot
// be read; true otherwise, with *pTexture 0 when the bytes are not a decodable image.
bool BindImage(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap);
// The one line for an entry that is there but gives no texture: too large (its sides and the
// limit) or damaged. Once a process for each name.
void TextureSayCannotShow(const std::string& name, const unsigned char* bytes, int size);
// The same for an entry the pack could not give (damaged, over the entry budget), after the load
// that failed; nothing for a missing one.
void TextureSayUnreadable(const std::string& name);
// Always 1; *pTexture receives the current drawer's texture of that name or 0. Falls back to the
// name ending in "dds".
int TextureLookup(const char* name, unsigned int* pTexture);
