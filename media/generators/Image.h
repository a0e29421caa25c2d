// Image.h - float images (values 0..1 per channel), their encoders (PNG, JPEG, TGA through
// stb_image_write) and a row-parallel loop for the heavy renderers.
#pragma once

#include "MathUtil.h"
#include "MediaGen.h"

#include <functional>
#include <vector>

namespace mediagen {

struct Image {
    int w = 0, h = 0, c = 0;
    std::vector<float> px;

    Image() = default;
    Image(int w_, int h_, int c_) : w(w_), h(h_), c(c_), px((size_t)w_ * h_ * c_, 0.0f) {}
    float* At(int x, int y) { return &px[((size_t)y * w + x) * c]; }
    const float* At(int x, int y) const { return &px[((size_t)y * w + x) * c]; }
    void SetRgb(int x, int y, const Vec3& v)
    {
        float* p = At(x, y);
        p[0] = v.x; p[1] = v.y; p[2] = v.z;
    }
    void SetRgba(int x, int y, const Vec3& v, float a)
    {
        SetRgb(x, y, v);
        At(x, y)[3] = a;
    }
    Vec3 GetRgb(int x, int y) const
    {
        const float* p = At(x, y);
        return c >= 3 ? Vec3(p[0], p[1], p[2]) : Vec3(p[0], p[0], p[0]);
    }
    // Bilinear sample; s wraps around, t clamps (the layout of the sphere maps).
    void SampleWrapS(float s, float t, float* out) const;
    // Bilinear sample with both axes clamped.
    void SampleClamp(float s, float t, float* out) const;
};

// dither: a hashed sub-level dither against banding; off for flat artwork, which then compresses.
Bytes EncodePng(const Image& img, bool dither = true);
Bytes EncodeJpg(const Image& img, int quality);
Bytes EncodeTga(const Image& img);

// Box-filters an image down by an integer factor (supersampled renders).
Image Downsample(const Image& img, int factor);
// Separable Gaussian blur with the given radius in pixels; s wraps when wrapS.
Image Blur(const Image& img, float sigma, bool wrapS);

// Runs fn(i) for i in [0, n) on all cores; each index is written by exactly one call.
void ParallelFor(int n, const std::function<void(int)>& fn);

}  // namespace mediagen
