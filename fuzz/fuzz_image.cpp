// fuzz_image.cpp - the texture decoder (stb_image and the DDS reader) over arbitrary bytes, then
// the power-of-two scaling and the mipmap chain, all on the CPU: no OpenGL call is made.
#include "saver/resources/ImageDecode.h"
#include "saver/resources/MipChain.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // No filter of its own on the sides a header claims: the decoder measures them against its
    // budget itself, and that check is part of what is searched. The budget is the decoder's
    // parameter, a megapixel here (16 times the old filter's): a search at the texture budget
    // spends seconds on each big picture that decodes.
    const long long BUDGET = 1 << 20;
    // The decoder's own buffer (stb_image's, not copied) or, from the DDS reader, the vector.
    SDecodedImage image;
    SDecoderPixels decoded = NoDecoderPixels();
    if (!ImageDecodeForTexture(data, (int)size, &image, nullptr, &decoded, BUDGET))
        return 0;
    if ((long long)image.width * image.height > BUDGET)
        abort();
    if (image.width < 1 || image.height < 1 || image.channels < 1 || image.channels > 4 ||
        image.pixels.size() != (decoded ? 0 : (size_t)image.width * image.height * image.channels))
        abort();
    const SMipChain chain = MipChain(std::move(image), 256, false, std::move(decoded));
    for (size_t i = 1; i < chain.levels.size(); ++i) {
        const SDecodedImage& above = chain.levels[i - 1];
        const SDecodedImage& level = chain.levels[i];
        if (level.width != std::max(1, above.width / 2) || level.height != std::max(1, above.height / 2) ||
            level.pixels.size() != (size_t)level.width * level.height * level.channels)
            abort();
    }
    return 0;
}
