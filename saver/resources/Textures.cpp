// Textures.cpp - pack entries into OpenGL textures: decoding (stb_image, plus a small reader for
// DDS), power-of-two scaling, a full mipmap chain and the texture state, and the scene's lookup
// with its ".dds" fallback. The cache is the drawer's registry; nothing is kept here. Inside a
// batch (a display's start) the decoding runs on worker threads and only the uploads stay here.
#include "core/Misc.h"

#include "core/Assert.h"
#include "core/Drawer.h"
#include "core/GL.h"
#include "resources/PackReader.h"

// The image uploads below bind with the driver's own call.
#undef glBindTexture

#include <malloc.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The decoder is private to this file, with exactly the formats the pack may hold.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_HDR
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

typedef SMiscImage SImage;

uint32_t Le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// DDS: the first level of a 2D texture, DXT1/3/5 or uncompressed RGB(A) and luminance(+alpha).
// Cube maps, volumes and DX10 headers are not ours.
namespace dds {

const uint32_t DDPF_ALPHAPIXELS = 0x1;
const uint32_t DDPF_FOURCC = 0x4;
const uint32_t DDPF_RGB = 0x40;
const uint32_t DDPF_LUMINANCE = 0x20000;
const uint32_t DDSCAPS2_CUBEMAP = 0x200;
const uint32_t DDSCAPS2_VOLUME = 0x200000;
const size_t HEADER_BYTES = 128;  // "DDS " and the 124-byte header
const uint32_t MAX_SIDE = 1u << 16;

void Colour565(uint16_t c, unsigned char* rgb) {
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (unsigned char)(r << 3 | r >> 2);
    rgb[1] = (unsigned char)(g << 2 | g >> 4);
    rgb[2] = (unsigned char)(b << 3 | b >> 2);
}

// One 4x4 colour block into 16 RGBA texels; DXT1 has its three-colour mode with transparency.
void ColourBlock(const unsigned char* b, bool dxt1, unsigned char out[16][4]) {
    uint16_t c0 = (uint16_t)(b[0] | b[1] << 8), c1 = (uint16_t)(b[2] | b[3] << 8);
    unsigned char palette[4][4];
    Colour565(c0, palette[0]);
    Colour565(c1, palette[1]);
    for (int i = 0; i < 4; ++i)
        palette[i][3] = 255;
    for (int k = 0; k < 3; ++k) {
        if (!dxt1 || c0 > c1) {
            palette[2][k] = (unsigned char)((2 * palette[0][k] + palette[1][k]) / 3);
            palette[3][k] = (unsigned char)((palette[0][k] + 2 * palette[1][k]) / 3);
        } else {
            palette[2][k] = (unsigned char)((palette[0][k] + palette[1][k]) / 2);
            palette[3][k] = 0;
        }
    }
    if (dxt1 && c0 <= c1)
        palette[3][3] = 0;
    uint32_t bits = Le32(b + 4);
    for (int i = 0; i < 16; ++i)
        memcpy(out[i], palette[(bits >> (2 * i)) & 3], 4);
}

void AlphaBlockDxt5(const unsigned char* b, unsigned char out[16][4]) {
    int a[8];
    a[0] = b[0];
    a[1] = b[1];
    if (a[0] > a[1]) {
        for (int i = 1; i < 7; ++i)
            a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= (uint64_t)b[2 + i] << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i][3] = (unsigned char)a[(bits >> (3 * i)) & 7];
}

int MaskShift(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

unsigned char Channel(uint32_t pixel, uint32_t mask) {
    if (!mask)
        return 255;
    int shift = MaskShift(mask);
    uint32_t max = mask >> shift;
    return (unsigned char)((uint64_t)((pixel & mask) >> shift) * 255 / max);
}

bool Decode(const unsigned char* p, size_t size, SImage* image) {
    if (size < HEADER_BYTES || memcmp(p, "DDS ", 4) != 0 || Le32(p + 4) != 124)
        return false;
    const uint32_t height = Le32(p + 12), width = Le32(p + 16);
    const uint32_t pfFlags = Le32(p + 80), bitCount = Le32(p + 88);
    const uint32_t masks[4] = {Le32(p + 92), Le32(p + 96), Le32(p + 100), Le32(p + 104)};
    const uint32_t caps2 = Le32(p + 112);
    if (!width || !height || width > MAX_SIDE || height > MAX_SIDE ||
        (caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)))
        return false;
    const unsigned char* data = p + HEADER_BYTES;
    const size_t available = size - HEADER_BYTES;

    if (pfFlags & DDPF_FOURCC) {
        const unsigned char* fourcc = p + 84;
        int family = !memcmp(fourcc, "DXT1", 4) ? 1 : !memcmp(fourcc, "DXT3", 4) ? 3
                     : !memcmp(fourcc, "DXT5", 4) ? 5 : 0;
        if (!family)
            return false;
        const size_t blockBytes = family == 1 ? 8 : 16;
        const size_t bx = (width + 3) / 4, by = (height + 3) / 4;
        if (bx * by * blockBytes > available)
            return false;
        image->width = (int)width;
        image->height = (int)height;
        image->channels = family == 1 ? 3 : 4;
        image->pixels.assign((size_t)width * height * image->channels, 0);
        for (size_t y = 0; y < by; ++y) {
            for (size_t x = 0; x < bx; ++x) {
                const unsigned char* block = data + (y * bx + x) * blockBytes;
                unsigned char texels[16][4];
                ColourBlock(block + (family == 1 ? 0 : 8), family == 1, texels);
                if (family == 3) {
                    for (int i = 0; i < 16; ++i) {
                        int a = (block[i / 2] >> (4 * (i & 1))) & 15;
                        texels[i][3] = (unsigned char)(a * 17);
                    }
                } else if (family == 5) {
                    AlphaBlockDxt5(block, texels);
                }
                for (int i = 0; i < 16; ++i) {
                    size_t px = x * 4 + (size_t)(i & 3), py = y * 4 + (size_t)(i >> 2);
                    if (px >= width || py >= height)
                        continue;
                    memcpy(&image->pixels[(py * width + px) * image->channels], texels[i],
                           (size_t)image->channels);
                }
            }
        }
        return true;
    }

    const bool rgb = pfFlags & DDPF_RGB, luminance = pfFlags & DDPF_LUMINANCE;
    const bool alpha = (pfFlags & DDPF_ALPHAPIXELS) && masks[3];
    if ((!rgb && !luminance) || (bitCount != 8 && bitCount != 16 && bitCount != 24 &&
                                 bitCount != 32))
        return false;
    const size_t bytesPerPixel = bitCount / 8;
    if ((size_t)width * height * bytesPerPixel > available)
        return false;
    image->width = (int)width;
    image->height = (int)height;
    image->channels = (rgb ? 3 : 1) + (alpha ? 1 : 0);
    image->pixels.resize((size_t)width * height * image->channels);
    unsigned char* out = image->pixels.data();
    for (size_t i = 0; i < (size_t)width * height; ++i) {
        uint32_t pixel = 0;
        for (size_t k = 0; k < bytesPerPixel; ++k)
            pixel |= (uint32_t)data[i * bytesPerPixel + k] << (8 * k);
        *out++ = Channel(pixel, masks[0]);
        if (rgb) {
            *out++ = Channel(pixel, masks[1]);
            *out++ = Channel(pixel, masks[2]);
        }
        if (alpha)
            *out++ = Channel(pixel, masks[3]);
    }
    return true;
}

}  // namespace dds

// Debian's stb_image 2.27 has two faults that damaged JPEGs reach: it builds a Huffman table
// without checking that its 16 code counts add up to at most 256 (and writes past the table),
// and it decodes a scan with a table the file never defined (reading uninitialised limits, then
// past the table). This walks the segments as stb_image does (the same padding, fill bytes and
// scan data rules) and refuses such a file before stb_image sees it. Where stb_image would stop
// with an error the walk goes on, so it misses nothing the decoder would read.
namespace jpeg {

class CWalker {
public:
    CWalker(const unsigned char* p, size_t size) : m_p(p), m_nSize(size) {}

    // True when no table is too large and every scan uses defined tables.
    bool Walk() {
        if (Marker() != 0xd8)
            return true;  // not a JPEG
        int m = Marker();
        while (!IsSof(m)) {
            if (AtEnd())
                return true;
            if (!Segment(m))
                return false;
            m = Marker();
            while (m == NONE && !AtEnd())
                m = Marker();
        }
        m_bProgressive = m == 0xc2;
        Skip(Get16() - 2);  // the frame header
        while (!AtEnd()) {
            m = Marker();
            if (m == 0xd9)
                return true;
            if (m == 0xda) {
                if (!ScanHeader())
                    return false;
                ScanData();
            } else if (m == 0xdc) {
                Skip(4);
            } else if (!Segment(m)) {
                return false;
            }
        }
        return true;
    }

private:
    static const int NONE = 0xff;

    bool AtEnd() const { return m_nPos >= m_nSize; }
    int Get8() { return m_nPos < m_nSize ? m_p[m_nPos++] : (m_nPos++, 0); }
    int Get16() {
        int hi = Get8();
        return hi << 8 | Get8();
    }
    void Skip(long n) {
        if (n > 0)
            m_nPos += (size_t)n;
    }
    static bool IsSof(int m) { return m == 0xc0 || m == 0xc1 || m == 0xc2; }

    int Marker() {
        if (m_nPending != NONE) {
            int m = m_nPending;
            m_nPending = NONE;
            return m;
        }
        int x = Get8();
        if (x != 0xff)
            return NONE;
        while (x == 0xff && !AtEnd())
            x = Get8();
        return x == 0xff ? NONE : x;
    }

    bool Segment(int m) {
        switch (m) {
        case NONE:
            return true;
        case 0xdd:  // restart interval
            Skip(4);
            return true;
        case 0xdb: {  // quantisation tables
            long L = Get16() - 2;
            while (L > 0 && !AtEnd()) {
                bool sixteen = (Get8() >> 4) != 0;
                Skip(sixteen ? 128 : 64);
                L -= sixteen ? 129 : 65;
            }
            return true;
        }
        case 0xc4: {  // Huffman tables
            long L = Get16() - 2;
            while (L > 0 && !AtEnd()) {
                int q = Get8();
                long n = 0;
                for (int i = 0; i < 16; ++i)
                    n += Get8();
                if (n > 256)
                    return false;
                if ((q >> 4) <= 1 && (q & 15) <= 3)
                    m_bDefined[q >> 4][q & 15] = true;
                Skip(n);
                L -= 17 + n;
            }
            return true;
        }
        default:
            if ((m >= 0xe0 && m <= 0xef) || m == 0xfe)
                Skip(Get16() - 2);
            return true;
        }
    }

    // The tables a scan decodes with: DC and AC in a baseline scan; in a progressive one the DC
    // table for a first DC pass, none for a DC refinement, the AC table for AC passes.
    bool ScanHeader() {
        const size_t start = m_nPos;
        const long length = Get16();
        const int count = Get8();
        int tables[4][2] = {};
        for (int i = 0; i < count && i < 4; ++i) {
            Get8();
            int q = Get8();
            tables[i][0] = q >> 4;
            tables[i][1] = q & 15;
        }
        m_nPos = start + 2 + 1 + 2 * (size_t)(count > 0 ? count : 0);
        const int specStart = Get8();
        Get8();
        const int approxHigh = Get8() >> 4;
        for (int i = 0; i < count && i < 4; ++i) {
            bool dc = !m_bProgressive || (specStart == 0 && approxHigh == 0);
            bool ac = !m_bProgressive || specStart != 0;
            if ((dc && tables[i][0] <= 3 && !m_bDefined[0][tables[i][0]]) ||
                (ac && tables[i][1] <= 3 && !m_bDefined[1][tables[i][1]]))
                return false;
        }
        m_nPos = start;
        Skip(length);
        return true;
    }

    // The entropy-coded data of a scan up to the marker that ends it.
    void ScanData() {
        while (!AtEnd()) {
            if (Get8() != 0xff)
                continue;
            int c = 0xff;
            while (c == 0xff && !AtEnd())
                c = Get8();
            if (c != 0 && c != 0xff && !(c >= 0xd0 && c <= 0xd7)) {
                m_nPending = c;
                return;
            }
        }
    }

    const unsigned char* m_p;
    size_t m_nSize;
    size_t m_nPos = 0;
    int m_nPending = NONE;
    bool m_bProgressive = false;
    bool m_bDefined[2][4] = {};
};

bool Acceptable(const unsigned char* p, size_t size) { return CWalker(p, size).Walk(); }

}  // namespace jpeg

namespace bmp {

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// An uncompressed BMP must hold the rows its header claims. stb reads the missing bytes as
// zeros, so a damaged header of a few hundred bytes would otherwise decode into hundreds of
// megabytes and stall the start for seconds. Run-length BMPs (which stb refuses) have no fixed
// size; every other compression value is decoded as plain rows, so it is held to them too.
bool Acceptable(const unsigned char* p, size_t size) {
    if (size < 34 || p[0] != 'B' || p[1] != 'M' || Le32(p + 14) < 40)
        return true;
    const uint32_t compression = Le32(p + 30);
    if (compression == 1 || compression == 2)
        return true;
    const int64_t w = (int32_t)Le32(p + 18), h = (int32_t)Le32(p + 22);
    const uint64_t bits = p[28] | p[29] << 8;
    const uint64_t row = ((uint64_t)(w < 0 ? -w : w) * bits + 31) / 32 * 4;
    const uint64_t need = Le32(p + 10) + row * (uint64_t)(h < 0 ? -h : h);
    return need <= size + row;  // writers differ on padding the last row
}

}  // namespace bmp

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// stb_image's own buffer of decoded texels.
typedef std::unique_ptr<unsigned char, void (*)(void*)> SDecoderPixels;

SDecoderPixels NoDecoderPixels() { return SDecoderPixels(nullptr, stbi_image_free); }

// JPEG, PNG, BMP, PSD, DDS, Radiance HDR (to 8 bits) and TGA, recognised by their bytes. With
// pOpaqueFour, a colour JPEG whose sides need no scaling comes as four channels, alpha 255, and
// *pOpaqueFour says so: stb_image's colour conversion has its SIMD path only for four channels,
// with the same values as its three-channel one for every Y, Cb and Cr, and llvmpipe, which keeps
// RGB as four bytes a texel, takes four with less work. The texture stays RGB. With pKept, stb_image's
// buffer itself comes out there and image->pixels stays empty (a DDS still fills it): a copy
// would cost as many fresh pages again as the decode itself.
bool Decode(const unsigned char* bytes, int size, SImage* image, bool* pOpaqueFour = nullptr,
            SDecoderPixels* pKept = nullptr) {
    if (pOpaqueFour)
        *pOpaqueFour = false;
    if (size >= 4 && memcmp(bytes, "DDS ", 4) == 0)
        return dds::Decode(bytes, (size_t)size, image);
    if (!jpeg::Acceptable(bytes, (size_t)size) || !bmp::Acceptable(bytes, (size_t)size))
        return false;
    int w = 0, h = 0, n = 0;
    const bool bFour = pOpaqueFour && size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff &&
                       stbi_info_from_memory(bytes, size, &w, &h, &n) && n == 3 && IsPowerOfTwo(w) &&
                       IsPowerOfTwo(h);
    SDecoderPixels pixels(stbi_load_from_memory(bytes, size, &w, &h, &n, bFour ? 4 : 0), stbi_image_free);
    if (!pixels || w <= 0 || h <= 0 || n < 1 || n > 4 || (bFour && n != 3))
        return false;
    if (bFour)
        n = 4;
    image->width = w;
    image->height = h;
    image->channels = n;
    if (pKept)
        *pKept = std::move(pixels);
    else
        image->pixels.assign(pixels.get(), pixels.get() + (size_t)w * h * n);
    if (pOpaqueFour)
        *pOpaqueFour = bFour;
    return true;
}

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
        std::vector<unsigned char> scaled((size_t)w * h * image->channels);
        if (!stbir_resize(image->pixels.data(), image->width, image->height, 0, scaled.data(), w,
                          h, 0, STBIR_TYPE_UINT8, image->channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                          STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                          STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr))
            return false;
        image->width = w;
        image->height = h;
        image->pixels.swap(scaled);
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
// bOpaqueFour: four channels of an RGB picture, alpha 255 and stored as RGB (see Decode).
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

// A texture's whole chain down to 1x1, level 0 first; empty when the scaling failed. Level 0
// stays in the decoder's buffer when it needs no scaling (levels[0].pixels is then empty).
struct SChain {
    std::vector<SImage> levels;
    SDecoderPixels base = NoDecoderPixels();
    const unsigned char* Texels(size_t level) const {
        return level == 0 && base ? base.get() : levels[level].pixels.data();
    }
    bool empty() const { return levels.empty(); }
};

// The image scaled for the context, with the fewest channels that sample the same, and its
// chain. Its texels are in image.pixels, or in decoded when that holds any.
SChain MipChain(SImage image, int maxSize, bool bOpaqueFour = false, SDecoderPixels decoded = NoDecoderPixels()) {
    SChain chain;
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

// bOpaqueFour: four-channel levels of an RGB image (alpha 255), stored as RGB.
void UploadLevels(unsigned int texture, const SChain& chain, bool bOpaqueFour = false) {
    const std::vector<SImage>& levels = chain.levels;
    static const GLenum FORMATS[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of 1-, 2- and 3-channel levels are not 4-byte aligned.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Mesa sizes a texture's storage at its first level from the minifying filter: with a filter
    // that takes no mipmaps it stores level 0 alone and keeps that copy beside the whole chain
    // made later, about 1.75 times the memory. A mipmap filter during the upload avoids it.
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    if (levels.size() > 1)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    for (size_t level = 0; level < levels.size(); ++level) {
        const SImage& image = levels[level];
        const GLenum format = FORMATS[image.channels - 1];
        const GLint internal = bOpaqueFour && image.channels == 4 ? GL_RGB : (GLint)format;
        glTexImage2D(GL_TEXTURE_2D, (GLint)level, internal, image.width, image.height, 0, format,
                     GL_UNSIGNED_BYTE, chain.Texels(level));
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

GLint MaxTextureSize() {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return maxSize;
}

// A new texture with the whole chain down to 1x1; 0 when nothing could be made.
unsigned int Upload(SImage image, bool bOpaqueFour = false, SDecoderPixels decoded = NoDecoderPixels()) {
    const SChain chain = MipChain(std::move(image), MaxTextureSize(), bOpaqueFour, std::move(decoded));
    if (chain.empty())
        return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture)
        return 0;
    UploadLevels(texture, chain, bOpaqueFour);
    return texture;
}

// With no texture this sets up the default one, as the drawer expects.
void SetTextureState(unsigned int texture, bool bMipmap, int nWrap) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, nWrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, nWrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    bMipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// What stb_image would decode, judged from the bytes' checks and header alone: the batch must
// tell at once whether a texture comes, while the decode itself runs later on a worker.
bool LooksDecodable(const unsigned char* bytes, int size) {
    if (!jpeg::Acceptable(bytes, (size_t)size) || !bmp::Acceptable(bytes, (size_t)size))
        return false;
    int w = 0, h = 0, n = 0;
    return stbi_info_from_memory(bytes, size, &w, &h, &n) && w > 0 && h > 0 && n >= 1 && n <= 4;
}

// The texture batch: every load between MiscBeginTextureBatch and MiscEndTextureBatch becomes a
// job. The drawing thread reads the entry, names the texture and sets its state at once, in the
// order of the loads; workers decode, scale and build the mip chain. A texture's image goes in
// when its drawer first binds it, and whatever is left when that drawer starts its second frame:
// the first frame waits for the images it draws with and no others.
namespace batch {

struct SJob {
    std::unique_ptr<IData> data;
    SImage image;  // already decoded (DDS), else decoded from data
    bool bDecoded = false;
    bool bOpaqueFour = false;  // see Decode
    GLint nMaxSize = 0;
    unsigned int texture = 0;
    const ISys* pOwner = nullptr;  // the drawer whose context named the texture
    int nGroup = 0;                // its share group; 0 when its context shares nothing
    SChain levels;                 // empty when the image did not decode
    bool bTaken = false;           // guarded by g_Lock
    bool bDone = false;            // guarded by g_Lock
    bool bUploaded = false;        // drawing thread only
    bool bLater = false;           // loaded as an image drawn only later: workers take it last
};

std::mutex g_Lock;
std::condition_variable g_Wake;  // a job came in, or the workers are to stop
std::condition_variable g_Done;  // a job is ready to upload
std::vector<std::unique_ptr<SJob>> g_Jobs;  // in request order
size_t g_nNext = 0;                          // the first job no thread has taken
bool g_bLater = false;                       // loads are of images drawn only later
bool g_bOpen = false;                        // a batch is open: more loads may come; guarded by g_Lock
size_t g_nPending = 0;                       // jobs not uploaded or dropped
bool g_bEnding = false;
int g_nDepth = 0;
std::vector<std::thread> g_Workers;

void Prepare(SJob* job) {
    SDecoderPixels decoded = NoDecoderPixels();
    if (job->data && !job->bDecoded)
        job->bDecoded = Decode((const unsigned char*)job->data->GetData(), job->data->GetSize(), &job->image,
                               &job->bOpaqueFour, &decoded);
    job->data.reset();
    if (job->bDecoded)
        job->levels = MipChain(std::move(job->image), job->nMaxSize, job->bOpaqueFour, std::move(decoded));
    job->image = SImage();
}

void Work() {
    std::unique_lock<std::mutex> hold(g_Lock);
    for (;;) {
        while (g_nNext < g_Jobs.size() && g_Jobs[g_nNext]->bTaken)
            g_nNext++;
        // In the order of the loads, the images drawn later after all the others, once the
        // batch has closed (no other load can come).
        SJob* job = nullptr;
        for (size_t i = g_nNext; i < g_Jobs.size() && (!job || job->bLater); ++i)
            if (!g_Jobs[i]->bTaken && (!job || !g_Jobs[i]->bLater) && (!g_Jobs[i]->bLater || !g_bOpen))
                job = g_Jobs[i].get();
        if (!job) {
            if (g_bEnding)
                return;
            g_Wake.wait(hold);
            continue;
        }
        job->bTaken = true;
        hold.unlock();
        Prepare(job);
        hold.lock();
        job->bDone = true;
        g_Done.notify_all();
    }
}

// The processors this thread may run on, less the drawing thread's own.
int WorkerCount() {
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    if (cpus < 2)
        cpus = 2;
    return cpus - 1 < 3 ? cpus - 1 : 3;
}

void StopWorkers() {
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bEnding = true;
    }
    g_Wake.notify_all();
    for (std::thread& t : g_Workers)
        t.join();
    g_Workers.clear();
    g_bEnding = false;
}

// A start's images are decoded, uploaded and freed one after another. Held in the heap (neither
// mapped apart nor trimmed as they are freed), each freed buffer takes the next image's texels or
// the driver's storage for it instead of fresh pages, which cost about a millisecond a megabyte
// in page faults; TidyUp hands them back. Afterwards glibc's limits are those its own adjustment
// reaches (32 MB for mapping apart) and its default for trimming.
void HoldFreedMemory(bool bHold) {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, bHold ? 1 << 30 : 128 << 10);
#else
    (void)bHold;
#endif
}

// The pages a start's textures will take, faulted in on a thread of its own while the context is
// made and left free at the top of the held heap, where the driver's storage for the images and
// the decoded images themselves come from; the drawing thread then finds them ready.
std::thread g_Warmer;
const size_t WARM_BYTES = 32u << 20, WARM_BLOCK = 4u << 20;

void WarmHeap() {
    std::vector<unsigned char*> blocks;
    for (size_t done = 0; done < WARM_BYTES; done += WARM_BLOCK) {
        unsigned char* p = (unsigned char*)malloc(WARM_BLOCK);
        if (!p)
            break;
        for (size_t i = 0; i < WARM_BLOCK; i += 4096)
            ((volatile unsigned char*)p)[i] = 0;
        blocks.push_back(p);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        free(*it);
}

void JoinWarmer() {
    if (g_Warmer.joinable())
        g_Warmer.join();
}

// With no job left to upload and no batch open, the workers and the list go.
void TidyUp() {
    if (g_nPending || g_nDepth)
        return;
    JoinWarmer();
    StopWorkers();
    g_Jobs.clear();
    g_nNext = 0;
#ifdef __GLIBC__
    // The decoded images were freed in the workers' own heaps, which keep the pages otherwise.
    malloc_trim(0);
#endif
    HoldFreedMemory(false);
}

// Joins the workers should the process end with images still pending.
struct SPool {
    ~SPool() {
        JoinWarmer();
        if (!g_Workers.empty())
            StopWorkers();
    }
} g_Pool;

// The job's levels, decoding them here when no worker has taken it; then uploaded (bUpload) or
// dropped. The binding of the active unit is the job's texture afterwards when uploaded.
void Finish(SJob* job, bool bUpload) {
    {
        std::unique_lock<std::mutex> hold(g_Lock);
        if (!job->bTaken) {
            job->bTaken = true;
            hold.unlock();
            if (bUpload)
                Prepare(job);
            hold.lock();
            job->bDone = true;
        }
        g_Done.wait(hold, [job] { return job->bDone; });
    }
    job->bUploaded = true;
    g_nPending--;
    if (bUpload && !job->levels.empty())
        UploadLevels(job->texture, job->levels, job->bOpaqueFour);
    job->levels = SChain();
    job->data.reset();
    job->image = SImage();
}

int GroupOf(const ISys* pSys) { return pSys ? pSys->ShareGroup() : 0; }

// A pending texture the current drawer's context can reach: its own, or its share group's.
bool Reachable(const SJob& job) {
    return job.pOwner == g_pSys || (job.nGroup != 0 && g_pSys && job.nGroup == GroupOf(g_pSys));
}

// Every pending image of pOwner, uploaded (the binding of the active unit kept) or dropped.
void FinishOwner(const ISys* pOwner, bool bUpload) {
    if (!g_nPending)
        return;
    GLint bound = 0;
    bool bRebind = false;
    for (const std::unique_ptr<SJob>& job : g_Jobs) {
        if (job->bUploaded || job->pOwner != pOwner)
            continue;
        if (bUpload && !bRebind) {
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            bRebind = true;
        }
        Finish(job.get(), bUpload);
    }
    if (bRebind)
        (glBindTexture)(GL_TEXTURE_2D, (GLuint)bound);
    TidyUp();
}

bool Load(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap) {
    *pTexture = 0;
    std::unique_ptr<IData> data = CPackReader::LoadData(name);
    if (!data)
        return false;
    std::unique_ptr<SJob> job(new SJob);
    const unsigned char* bytes = (const unsigned char*)data->GetData();
    const int size = data->GetSize();
    bool decodable;
    if (size >= 4 && memcmp(bytes, "DDS ", 4) == 0) {
        decodable = job->bDecoded = dds::Decode(bytes, (size_t)size, &job->image);
    } else {
        decodable = LooksDecodable(bytes, size);
    }
    if (decodable) {
        job->nMaxSize = MaxTextureSize();
        glGenTextures(1, &job->texture);
        if (job->texture && !job->bDecoded)
            job->data = std::move(data);
    }
    *pTexture = job->texture;
    SetTextureState(job->texture, bMipmap, nWrap);
    if (!job->texture)
        return true;
    job->pOwner = g_pSys;
    job->nGroup = GroupOf(g_pSys);
    job->bLater = g_bLater;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_Jobs.push_back(std::move(job));
        g_nPending++;
    }
    g_Wake.notify_one();
    return true;
}

}  // namespace batch

}  // namespace

void MiscBeginTextureBatch() {
    using namespace batch;
    if (g_nDepth++ == 0) {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bOpen = true;
    }
    if (g_nDepth > 1 || !g_Workers.empty())
        return;
    HoldFreedMemory(true);
    const int workers = WorkerCount();
    for (int i = 0; i < workers; ++i)
        g_Workers.emplace_back(Work);
}

void MiscLaterTextures(bool bLater) { batch::g_bLater = bLater; }

void MiscPrepareHeapForStart() {
#ifdef __GLIBC__
    using namespace batch;
    if (g_Warmer.joinable() || g_nDepth)
        return;
    HoldFreedMemory(true);
    g_Warmer = std::thread(WarmHeap);
#endif
}

void MiscEndTextureBatch() {
    using namespace batch;
    if (g_nDepth == 0 || --g_nDepth > 0)
        return;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bOpen = false;
    }
    g_Wake.notify_all();
    TidyUp();
}

void MiscFinishTextures(const ISys* pOwner) { batch::FinishOwner(pOwner, true); }

void MiscDropTextures(const ISys* pOwner) { batch::FinishOwner(pOwner, false); }

void MiscBindTexture(GLenum target, GLuint texture) {
    using namespace batch;
    if (g_nPending && target == GL_TEXTURE_2D && texture) {
        for (const std::unique_ptr<SJob>& job : g_Jobs) {
            if (job->texture == texture && !job->bUploaded && Reachable(*job)) {
                Finish(job.get(), true);
                TidyUp();
                break;
            }
        }
    }
    (glBindTexture)(target, texture);
}

bool MiscDecodeImage(const unsigned char* bytes, int size, SMiscImage* image, long long maxPixels) {
    // stb_image's header reader has the faults the walk guards against, so the walk comes first.
    int w = 0, h = 0, n = 0;
    if (maxPixels > 0 && jpeg::Acceptable(bytes, (size_t)size) && bmp::Acceptable(bytes, (size_t)size) &&
        stbi_info_from_memory(bytes, size, &w, &h, &n) && (long long)w * h > maxPixels)
        return false;
    return Decode(bytes, size, image);
}

bool MiscResizeImage(const SMiscImage& src, int x, int y, int w, int h, int width, int height,
                     SMiscImage* dst) {
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > src.width || y + h > src.height || width < 1 ||
        height < 1)
        return false;
    const int c = src.channels;
    dst->width = width;
    dst->height = height;
    dst->channels = c;
    dst->pixels.assign((size_t)width * height * c, 0);
    const unsigned char* first = src.pixels.data() + ((size_t)y * src.width + x) * c;
    return stbir_resize(first, w, h, src.width * c, dst->pixels.data(), width, height, 0, STBIR_TYPE_UINT8,
                        c, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                        STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

bool MiscLooksDecodable(const unsigned char* bytes, int size) {
    if (size >= 4 && memcmp(bytes, "DDS ", 4) == 0) {
        SImage image;
        return dds::Decode(bytes, (size_t)size, &image);
    }
    return LooksDecodable(bytes, size);
}

unsigned int MiscUploadImage(SMiscImage image, bool bRepeat) {
    const unsigned int texture = Upload(std::move(image));
    if (!texture)
        return 0;
    const GLint wrap = bRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

bool BindImage(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap) {
    if (batch::g_nDepth > 0)
        return batch::Load(name, pTexture, bMipmap, nWrap);
    *pTexture = 0;
    std::unique_ptr<IData> data = CPackReader::LoadData(name);
    if (!data)
        return false;

    SImage image;
    bool bOpaqueFour = false;
    SDecoderPixels decoded = NoDecoderPixels();
    if (Decode((const unsigned char*)data->GetData(), data->GetSize(), &image, &bOpaqueFour, &decoded))
        *pTexture = Upload(std::move(image), bOpaqueFour, std::move(decoded));
    SetTextureState(*pTexture, bMipmap, nWrap);
    return true;
}

int MiscGetTexture(const char* name, unsigned int* pTexture) {
    HALCYRA_ASSERT(pTexture);
    HALCYRA_ASSERT(g_pSys);
    *pTexture = g_pSys->GetTexture(name, true);
    if (*pTexture)
        return 1;
    // The last three characters become "dds", dot or no dot.
    std::string fallback = name;
    if (fallback.size() < 3)
        return 1;
    fallback.replace(fallback.size() - 3, 3, "dds");
    *pTexture = g_pSys->GetTexture(fallback.c_str(), true);
    return 1;
}

void MiscReleaseTextureCache() {}
