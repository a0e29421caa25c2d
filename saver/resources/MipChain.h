// MipChain.h - a decoded picture made ready for a texture on the CPU: scaled to powers of two
// within the context's limit, narrowed to the fewest channels that sample the same, and its whole
// mipmap chain. Safe on any thread (the texture batch runs it on workers).
#pragma once

#include "resources/ImageDecode.h"

#include <vector>

// A texture's whole chain down to 1x1, level 0 first; empty when the scaling failed. Level 0
// stays in the decoder's buffer when it needs no scaling (levels[0].pixels is then empty).
struct SMipChain {
    std::vector<SDecodedImage> levels;
    SDecoderPixels base = NoDecoderPixels();
    const unsigned char* Texels(size_t level) const {
        return level == 0 && base ? base.get() : levels[level].pixels.data();
    }
    bool empty() const { return levels.empty(); }
};

// The image scaled for a context whose sides may be up to maxSize, with the fewest channels that
// sample the same (a grey picture as luminance), and its chain. Its texels are in image.pixels,
// or in decoded when that holds any. bOpaqueFour: four channels of an RGB picture, alpha 255
// (ImageDecodeForTexture).
SMipChain MipChain(SDecodedImage image, int maxSize, bool bOpaqueFour = false,
                   SDecoderPixels decoded = NoDecoderPixels());
