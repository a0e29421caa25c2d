// TextureUpload.h - mip chains into textures of the current context, and the state the pack's
// textures are drawn with. Must run on the thread whose context is current.
#pragma once

#include "resources/MipChain.h"

// Every level of the chain into texture (bound on the active unit afterwards). bOpaqueFour:
// four-channel levels of an RGB image (alpha 255), stored as RGB.
void TextureUploadChain(unsigned int texture, const SMipChain& chain, bool bOpaqueFour = false);
// The context's largest texture side.
int TextureMaxSize();
// A new texture with the whole chain down to 1x1; 0 when nothing could be made.
unsigned int TextureUpload(SDecodedImage image, bool bOpaqueFour = false,
                           SDecoderPixels decoded = NoDecoderPixels());
// Binds texture on the active unit with the drawer's usual state: texturing on, nWrap on both
// axes, trilinear (bMipmap) or bilinear. With no texture this sets up the default one, as the
// drawer expects.
void TextureSetState(unsigned int texture, bool bMipmap, int nWrap);
// A mipmapped texture, edge-clamped or (bRepeat) repeating as the pack's textures do; 0 when
// none could be made. The binding of the active unit is the texture after.
unsigned int TextureUploadImage(SDecodedImage image, bool bRepeat = false);
