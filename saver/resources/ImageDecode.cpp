// ImageDecode.cpp - the pack's picture formats into texels: stb_image (JPEG, PNG, BMP, PSD,
// Radiance HDR, TGA) behind guards for the faults damaged files reach in it, and a small reader
// for DDS. Nothing here touches OpenGL.
#include "resources/ImageDecode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The sides a DDS header claims, before its data is looked at.
bool Measure(const unsigned char* p, size_t size, uint32_t* pWidth, uint32_t* pHeight) {
    if (size < HEADER_BYTES || memcmp(p, "DDS ", 4) != 0 || Le32(p + 4) != 124)
        return false;
    *pHeight = Le32(p + 12);
    *pWidth = Le32(p + 16);
    return true;
}

bool Decode(const unsigned char* p, size_t size, SDecodedImage* image, long long maxPixels) {
    uint32_t w = 0, h = 0;
    if (!Measure(p, size, &w, &h) || (maxPixels > 0 && (unsigned long long)w * h > (unsigned long long)maxPixels))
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

}  // namespace

void ImageFreeDecoded(void* p) { stbi_image_free(p); }

bool ImageInfo(const unsigned char* bytes, int size, int* pWidth, int* pHeight, int* pChannels) {
    // stb_image's header reader has the faults the guards catch, so they come first.
    if (!jpeg::Acceptable(bytes, (size_t)size) || !bmp::Acceptable(bytes, (size_t)size))
        return false;
    return stbi_info_from_memory(bytes, size, pWidth, pHeight, pChannels) != 0;
}

bool ImageIsDds(const unsigned char* bytes, int size) { return size >= 4 && memcmp(bytes, "DDS ", 4) == 0; }

bool ImageDecodeDds(const unsigned char* bytes, int size, SDecodedImage* image) {
    return dds::Decode(bytes, (size_t)size, image, budget::MAX_TEXTURE_PIXELS);
}

std::string ImageBudgetProblem(const unsigned char* bytes, int size, long long maxPixels) {
    unsigned long long w = 0, h = 0;  // a DDS may claim 2^32 by 2^32
    uint32_t dw = 0, dh = 0;
    int iw = 0, ih = 0, n = 0;
    if (ImageIsDds(bytes, size) && dds::Measure(bytes, (size_t)size, &dw, &dh)) {
        w = dw;
        h = dh;
    } else if (!ImageIsDds(bytes, size) && ImageInfo(bytes, size, &iw, &ih, &n) && iw > 0 && ih > 0) {
        w = (unsigned long long)iw;
        h = (unsigned long long)ih;
    }
    if (w * h <= (unsigned long long)maxPixels)
        return "";
    return "too large (" + std::to_string(w) + " x " + std::to_string(h) + ", more than the " +
           std::to_string(maxPixels) + " pixels a picture may have here)";
}

bool ImageDecodeForTexture(const unsigned char* bytes, int size, SDecodedImage* image, bool* pOpaqueFour,
                           SDecoderPixels* pKept, long long maxPixels) {
    if (pOpaqueFour)
        *pOpaqueFour = false;
    if (maxPixels <= 0)
        maxPixels = budget::MAX_TEXTURE_PIXELS;
    if (ImageIsDds(bytes, size))
        return dds::Decode(bytes, (size_t)size, image, maxPixels);
    if (!jpeg::Acceptable(bytes, (size_t)size) || !bmp::Acceptable(bytes, (size_t)size))
        return false;
    int w = 0, h = 0, n = 0;
    // Measured before it is decoded: the header's sides against the budget.
    if (!stbi_info_from_memory(bytes, size, &w, &h, &n) || (long long)w * h > maxPixels)
        return false;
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

bool ImageDecode(const unsigned char* bytes, int size, SDecodedImage* image, long long maxPixels) {
    return ImageDecodeForTexture(bytes, size, image, nullptr, nullptr, maxPixels);
}

bool ImageResize(const SDecodedImage& src, int x, int y, int w, int h, int width, int height, SDecodedImage* dst,
                 bool bTriangle) {
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > src.width || y + h > src.height || width < 1 ||
        height < 1)
        return false;
    const int c = src.channels;
    dst->width = width;
    dst->height = height;
    dst->channels = c;
    dst->pixels.assign((size_t)width * height * c, 0);
    const unsigned char* first = src.pixels.data() + ((size_t)y * src.width + x) * c;
    const stbir_filter filter = bTriangle ? STBIR_FILTER_TRIANGLE : STBIR_FILTER_DEFAULT;
    return stbir_resize(first, w, h, src.width * c, dst->pixels.data(), width, height, 0, STBIR_TYPE_UINT8,
                        c, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filter, filter,
                        STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

bool ImageLooksDecodable(const unsigned char* bytes, int size) {
    if (ImageIsDds(bytes, size)) {
        SDecodedImage image;
        return dds::Decode(bytes, (size_t)size, &image, budget::MAX_TEXTURE_PIXELS);
    }
    int w = 0, h = 0, n = 0;
    return ImageInfo(bytes, size, &w, &h, &n) && w > 0 && h > 0 && n >= 1 && n <= 4;
}
