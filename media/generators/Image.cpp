// Image.cpp - encoding through stb_image_write, resampling, blur and the parallel row loop.
#include "Image.h"

#include <zlib.h>

#include <cstdlib>

// PNG data goes through zlib at its best level rather than stb's own small deflater: the
// cloud map alone shrinks by a fifth.
static unsigned char* ZlibCompress(unsigned char* data, int size, int* outSize, int)
{
    // compressBound gives zlib's worst case, so compress2 cannot run out of room. bound goes in as
    // the buffer's capacity and comes back as the compressed length, which is what the caller
    // gets.
    uLongf bound = compressBound((uLong)size);
    unsigned char* out = (unsigned char*)std::malloc(bound);
    if (!out || compress2(out, &bound, data, (uLong)size, 9) != Z_OK) {
        // free accepts null, so one branch serves both a failed allocation and a failed
        // compression. On null stb's PNG writer gives up without calling its output function, and
        // EncodePng returns empty Bytes.
        std::free(out);
        return nullptr;
    }
    *outSize = (int)bound;
    return out;
}
// Must stand before the include below: stb_image_write falls back to its own deflater when this
// macro is not defined. It also releases the returned buffer with free by default, hence the
// malloc above.
#define STBIW_ZLIB_COMPRESS ZlibCompress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <atomic>
#include <thread>

namespace mediagen {

namespace {

// stb hands over a file in pieces, so each call appends to the Bytes behind ctx and the order of
// calls is the order in the file.
void AppendBytes(void* ctx, void* data, int size)
{
    Bytes* out = (Bytes*)ctx;
    out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
}

// Quantises with a tiny hashed dither so that soft gradients do not band.
std::vector<uint8_t> ToBytes(const Image& img, bool dither = true)
{
    std::vector<uint8_t> out(img.px.size());
    for (size_t i = 0; i < img.px.size(); ++i) {
        // The offset depends only on the sample's index, so every run gives the same bytes. It
        // stays within 0.45 of a level: 0.5 becomes 127.05 to 127.95 and rounds to 127 or 128,
        // while a value exactly on a level, black and white included, keeps it.
        float d = dither ? HashUnit(HashU32((uint32_t)i * 2654435761u)) - 0.5f : 0.0f;
        float v = img.px[i] * 255.0f + d * 0.9f;
        // Clamped before the cast, because converting an out-of-range float to uint8_t is
        // undefined; brighter than 1 ends as 255.
        out[i] = (uint8_t)Clamp(std::floor(v + 0.5f), 0.0f, 255.0f);
    }
    return out;
}

}  // namespace

// out needs room for c floats. Texel centres lie at (i + 0.5) / w, hence the half-texel shift:
// with w = 1024, s = 0 gives fx = -0.5, so columns 1023 and 0 are mixed half and half across the
// seam.
void Image::SampleWrapS(float s, float t, float* out) const
{
    float fx = s * w - 0.5f, fy = Clamp(t * h - 0.5f, 0.0f, (float)(h - 1));
    int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
    float ax = fx - x0, ay = fy - y0;
    int x1 = x0 + 1, y1 = std::min(y0 + 1, h - 1);
    // The % of a negative int is negative or zero in C++, so w is added before the second %. The
    // weight ax has to be taken before this, from the unwrapped x0.
    x0 = ((x0 % w) + w) % w;
    x1 = ((x1 % w) + w) % w;
    for (int k = 0; k < c; ++k) {
        float a = At(x0, y0)[k] * (1 - ax) + At(x1, y0)[k] * ax;
        float b = At(x0, y1)[k] * (1 - ax) + At(x1, y1)[k] * ax;
        out[k] = a * (1 - ay) + b * ay;
    }
}

void Image::SampleClamp(float s, float t, float* out) const
{
    float fx = Clamp(s * w - 0.5f, 0.0f, (float)(w - 1)), fy = Clamp(t * h - 0.5f, 0.0f, (float)(h - 1));
    int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
    float ax = fx - x0, ay = fy - y0;
    // On the last column fx is w - 1 and x0 + 1 would lie outside the image; the neighbour is held
    // at the edge, where its weight is 0 anyway.
    int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    for (int k = 0; k < c; ++k) {
        float a = At(x0, y0)[k] * (1 - ax) + At(x1, y0)[k] * ax;
        float b = At(x0, y1)[k] * (1 - ax) + At(x1, y1)[k] * ax;
        out[k] = a * (1 - ay) + b * ay;
    }
}

Bytes EncodePng(const Image& img, bool dither)
{
    std::vector<uint8_t> data = ToBytes(img, dither);
    Bytes out;
    stbi_write_png_to_func(AppendBytes, &out, img.w, img.h, img.c, data.data(), img.w * img.c);
    return out;
}

Bytes EncodeJpg(const Image& img, int quality)
{
    std::vector<uint8_t> data = ToBytes(img);
    Bytes out;
    stbi_write_jpg_to_func(AppendBytes, &out, img.w, img.h, img.c, data.data(), quality);
    return out;
}

Bytes EncodeTga(const Image& img)
{
    std::vector<uint8_t> data = ToBytes(img);
    Bytes out;
    stbi_write_tga_to_func(AppendBytes, &out, img.w, img.h, img.c, data.data());
    return out;
}

Image Downsample(const Image& img, int f)
{
    // The division drops leftover columns and rows: a width of 1025 with f = 2 gives 512, and the
    // last source column is not read.
    Image out(img.w / f, img.h / f, img.c);
    float norm = 1.0f / (f * f);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int k = 0; k < img.c; ++k) {
                float sum = 0;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i)
                        sum += img.At(x * f + i, y * f + j)[k];
                out.At(x, y)[k] = sum * norm;
            }
    return out;
}

Image Blur(const Image& img, float sigma, bool wrapS)
{
    // Three sigmas hold nearly all of the bell: sigma 2 gives r = 6 and 13 taps. Sigma must be
    // above 0, since the kernel divides by its square.
    int r = std::max(1, (int)std::ceil(sigma * 3));
    std::vector<float> kernel(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += kernel[i + r] = std::exp(-0.5f * i * i / (sigma * sigma));
    // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value despite
    // the cut-off tails.
    for (float& k : kernel)
        k /= sum;
    Image tmp(img.w, img.h, img.c), out(img.w, img.h, img.c);
    ParallelFor(img.h, [&](int y) {
        for (int x = 0; x < img.w; ++x)
            for (int k = 0; k < img.c; ++k) {
                float acc = 0;
                for (int i = -r; i <= r; ++i) {
                    int xx = x + i;
                    xx = wrapS ? ((xx % img.w) + img.w) % img.w : std::clamp(xx, 0, img.w - 1);
                    acc += kernel[i + r] * img.At(xx, y)[k];
                }
                tmp.At(x, y)[k] = acc;
            }
    });
    // The vertical pass reads rows of tmp above and below its own, so it relies on the first
    // ParallelFor having finished every row before it returns. Rows clamp here even when wrapS is
    // set.
    ParallelFor(img.h, [&](int y) {
        for (int x = 0; x < img.w; ++x)
            for (int k = 0; k < img.c; ++k) {
                float acc = 0;
                for (int i = -r; i <= r; ++i)
                    acc += kernel[i + r] * tmp.At(x, std::clamp(y + i, 0, img.h - 1))[k];
                out.At(x, y)[k] = acc;
            }
    });
    return out;
}

// Indices run in no fixed order and fn is shared by all the threads, so a call may write only what
// belongs to its own index. An exception leaving fn on a pool thread ends the program.
void ParallelFor(int n, const std::function<void(int)>& fn)
{
    // hardware_concurrency may return 0 when it does not know; the max turns that into one thread.
    unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    if (n < 2 || threads == 1) {
        for (int i = 0; i < n; ++i)
            fn(i);
        return;
    }
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // The atomic increment hands each index to one thread, and a thread with a slow row
            // does not hold up the others.
            for (int i; (i = next++) < n;)
                fn(i);
        });
    // The threads use next and fn by reference, so they must end before this frame does; the joins
    // also make their results visible to the caller.
    for (std::thread& t : pool)
        t.join();
}

}  // namespace mediagen
