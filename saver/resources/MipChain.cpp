// MipChain.cpp - a decoded picture made ready for a texture on the CPU: scaled to powers of two
// within the context's limit, narrowed to the fewest channels that sample the same, and its
// whole mipmap chain (SSE2 for the halving where the machine has it).
#include "resources/MipChain.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <utility>

namespace {

typedef SDecodedImage SImage;

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Rows a and b (2w texels of C channels) into w texels, each (a0 + a1 + b0 + b1 + 2) >> 2 per
// channel: SSE2 eight output bytes at a time for one, two and four channels, the same sums in
// 16-bit lanes; the rest (and three channels) one by one.
template <int C>
void HalveRows(const unsigned char* a, const unsigned char* b, unsigned char* out, int w) {
    int x = 0;
#ifdef __SSE2__
    if (C != 3) {
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        const int step = 8 / C;
        for (; x + step <= w; x += step) {
            const __m128i ra = _mm_loadu_si128((const __m128i*)(a + 2 * x * C));
            const __m128i rb = _mm_loadu_si128((const __m128i*)(b + 2 * x * C));
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(ra, zero), _mm_unpacklo_epi8(rb, zero));
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(ra, zero), _mm_unpackhi_epi8(rb, zero));
            __m128i sum;
            if (C == 4) {
                sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
            } else if (C == 2) {
                const __m128 l = _mm_castsi128_ps(lo), h = _mm_castsi128_ps(hi);
                sum = _mm_add_epi16(_mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0))),
                                    _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1))));
            } else {
                const __m128i ones = _mm_set1_epi16(1);
                sum = _mm_packs_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
            }
            const __m128i average = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
            _mm_storel_epi64((__m128i*)(out + x * C), _mm_packus_epi16(average, average));
        }
    }
#endif
    for (; x < w; ++x)
        for (int k = 0; k < C; ++k)
            out[x * C + k] = (unsigned char)((a[2 * x * C + k] + a[2 * x * C + C + k] + b[2 * x * C + k] +
                                              b[2 * x * C + C + k] + 2) >> 2);
}

// Each texel the average of the 2x2 texels above it (or the pair along the one axis halved).
// A side of 1, or an axis not halved, counts its texels twice: the average stays the same. src
// has the sides and channels of `shape`, its texels at `texels`.
SImage HalfSize(const SImage& shape, const unsigned char* texels, bool halveX = true, bool halveY = true) {
    halveX = halveX && shape.width > 1;
    halveY = halveY && shape.height > 1;
    SImage dst;
    dst.width = halveX ? shape.width / 2 : shape.width;
    dst.height = halveY ? shape.height / 2 : shape.height;
    dst.channels = shape.channels;
    dst.pixels.resize((size_t)dst.width * dst.height * dst.channels);
    const size_t c = (size_t)shape.channels, stride = (size_t)shape.width * c;
    const size_t dx = halveX ? c : 0, dy = halveY ? stride : 0;
    const size_t step = halveX ? 2 * c : c;
    unsigned char* out = dst.pixels.data();
    if (halveX && halveY) {  // every level of a mip chain
        void (*const rows[])(const unsigned char*, const unsigned char*, unsigned char*, int) = {
            HalveRows<1>, HalveRows<2>, HalveRows<3>, HalveRows<4>};
        for (int y = 0; y < dst.height; ++y) {
            const unsigned char* a = texels + (size_t)y * 2 * stride;
            rows[c - 1](a, a + stride, out + (size_t)y * dst.width * c, dst.width);
        }
        return dst;
    }
    for (int y = 0; y < dst.height; ++y) {
        const unsigned char* a = texels + (size_t)y * (halveY ? 2 * stride : stride);
        for (int x = 0; x < dst.width; ++x, a += step)
            for (size_t k = 0; k < c; ++k)
                *out++ = (unsigned char)((a[k] + a[k + dx] + a[k + dy] + a[k + dx + dy] + 2) >> 2);
    }
    return dst;
}

// Up to the next power of two on each axis (bilinear), then halved to what the context accepts.
bool ScaleForUpload(SImage* image, int maxSize) {
    const int w = NextPowerOfTwo(image->width), h = NextPowerOfTwo(image->height);
    if (w != image->width || h != image->height) {
        SImage scaled;
        if (!ImageResize(*image, 0, 0, image->width, image->height, w, h, &scaled, true))
            return false;
        *image = std::move(scaled);
    }
    while (image->width > maxSize || image->height > maxSize)
        *image = HalfSize(*image, image->pixels.data(), image->width > maxSize, image->height > maxSize);
    return true;
}

// True when every texel's red, green and blue are equal (texels of `step` bytes).
bool Grey(const unsigned char* p, size_t bytes, size_t step) {
    const unsigned char* const end = p + bytes;
    for (; p < end; p += step)
        if (p[0] != p[1] || p[1] != p[2])
            return false;
    return true;
}

// A grey picture goes in as luminance (with its alpha, when it has one). llvmpipe keeps RGB as
// four bytes a texel and luminance as one, and fetches a luminance texel as (L, L, L, 1) before
// it filters, with the same 8-bit arithmetic as for RGB; the fixed-function stages treat
// luminance as RGB and luminance-alpha as RGBA. So every fragment comes out the same.
// bOpaqueFour: four channels of an RGB picture, alpha 255 and stored as RGB (see ImageDecodeForTexture).
// The n texels of c channels at p are narrowed in place, to the front; the channels they keep.
int NarrowTexels(unsigned char* p, size_t n, int c, bool bOpaqueFour) {
    if (c < 3 || !Grey(p, n * (size_t)c, (size_t)c))
        return c;
    const bool bAlpha = c == 4 && !bOpaqueFour;
    const size_t keep = bAlpha ? 2 : 1;
    for (size_t i = 0; i < n; ++i) {
        p[i * keep] = p[i * c];
        if (bAlpha)
            p[i * keep + 1] = p[i * c + 3];
    }
    return (int)keep;
}

void Narrow(SImage* image, bool bOpaqueFour) {
    const size_t n = (size_t)image->width * image->height;
    image->channels = NarrowTexels(image->pixels.data(), n, image->channels, bOpaqueFour);
    if (image->pixels.size() == n * image->channels)
        return;
    image->pixels.resize(n * image->channels);
    image->pixels.shrink_to_fit();
}

// The decoder's buffer narrowed as Narrow does, the rest of it given back.
void Narrow(SImage* image, SDecoderPixels* decoded, bool bOpaqueFour) {
    const size_t n = (size_t)image->width * image->height;
    const int c = NarrowTexels(decoded->get(), n, image->channels, bOpaqueFour);
    if (c == image->channels)
        return;
    image->channels = c;
    if (unsigned char* p = (unsigned char*)realloc(decoded->get(), n * c)) {
        (void)decoded->release();
        decoded->reset(p);
    }
}

}  // namespace

SMipChain MipChain(SDecodedImage image, int maxSize, bool bOpaqueFour, SDecoderPixels decoded) {
    SMipChain chain;
    if (maxSize < 1)
        return chain;
    const bool bFits = image.width <= maxSize && image.height <= maxSize && IsPowerOfTwo(image.width) &&
                       IsPowerOfTwo(image.height);
    if (decoded && bFits) {
        Narrow(&image, &decoded, bOpaqueFour);
        chain.base = std::move(decoded);
    } else {
        if (decoded)
            image.pixels.assign(decoded.get(), decoded.get() + (size_t)image.width * image.height * image.channels);
        decoded.reset();
        if (!ScaleForUpload(&image, maxSize))
            return chain;
        Narrow(&image, bOpaqueFour);
    }
    for (;;) {
        const bool last = image.width == 1 && image.height == 1;
        chain.levels.push_back(std::move(image));
        if (last)
            break;
        image = HalfSize(chain.levels.back(), chain.Texels(chain.levels.size() - 1));
    }
    return chain;
}

