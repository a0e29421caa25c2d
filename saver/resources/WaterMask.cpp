// WaterMask.cpp - a texel is water when it is clearly bluer than it is red or green and dark in
// red (sea ice and snow are bright in every channel, land is as red or green as it is blue). The
// mask then falls to zero towards the nearest land texel, found exactly within a few texels by a
// separable squared-distance search, so coasts, islands and sea ice lose their glint softly.
#include "resources/WaterMask.h"
#include "math/Pi.h"

#include <algorithm>
#include <cmath>

namespace {

// Coast ramp, in texels from a water texel's centre to the nearest land texel's centre: linear,
// so that no step between neighbours is steep; the texel beside the shore is a quarter lit, the
// glint full from two and a half texels out. A wider ramp leaves a dark rim round every coast
// and a dark hole round every small island.
constexpr float RAMP_START = 0.5f;
constexpr float RAMP_END = 2.5f;
constexpr int REACH = 3;  // the search window's half width; RAMP_END must not exceed it

float SmoothStep(float e0, float e1, float x) {
    const float t = std::min(std::max((x - e0) / (e1 - e0), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// How surely a texel is open water, 0 to 1. Deep ocean in NASA's day maps is near (0, 0, 50),
// shallow shelf seas turquoise near (30, 140, 160); ice is white and land greens and browns.
float Wetness(const uint8_t* t) {
    const float r = t[0], g = t[1], b = t[2];
    const float blueness = b - std::max(r, 0.85f * g);
    return SmoothStep(6.0f, 22.0f, blueness) * SmoothStep(110.0f, 70.0f, r);
}

}  // namespace

std::vector<uint8_t> DeriveWaterMask(const uint8_t* pTexels, int nWidth, int nHeight, int nChannels) {
    if (!pTexels || nWidth <= 0 || nHeight <= 0 || (nChannels != 3 && nChannels != 4)) return {};
    const size_t n = (size_t)nWidth * nHeight;
    std::vector<float> wet(n);
    for (size_t i = 0; i < n; i++) wet[i] = Wetness(pTexels + i * nChannels);

    // Squared distance to the nearest land texel along the row (wrapping), then over the column.
    const int INF = 1 << 20;
    std::vector<int> row(n, INF);
    for (int y = 0; y < nHeight; y++)
        for (int x = 0; x < nWidth; x++) {
            int best = INF;
            for (int dx = -REACH; dx <= REACH && best; dx++) {
                const int xx = ((x + dx) % nWidth + nWidth) % nWidth;
                if (wet[(size_t)y * nWidth + xx] < 0.5f) best = std::min(best, dx * dx);
            }
            row[(size_t)y * nWidth + x] = best;
        }
    std::vector<uint8_t> mask(n);
    for (int y = 0; y < nHeight; y++)
        for (int x = 0; x < nWidth; x++) {
            int best = INF;
            for (int dy = -REACH; dy <= REACH; dy++) {
                const int yy = y + dy;
                if (yy < 0 || yy >= nHeight) continue;
                best = std::min(best, dy * dy + row[(size_t)yy * nWidth + x]);
            }
            const size_t i = (size_t)y * nWidth + x;
            const float shore = best >= INF ? 1.0f
                                            : std::min(std::max((std::sqrt((float)best) - RAMP_START) / (RAMP_END - RAMP_START), 0.0f), 1.0f);
            mask[i] = (uint8_t)std::lround(255.0f * shore * SmoothStep(0.5f, 1.0f, wet[i]));
        }
    return mask;
}

double OpenWaterShare(const std::vector<uint8_t>& mask, int nWidth, int nHeight) {
    if (nWidth <= 0 || nHeight <= 0 || mask.size() != (size_t)nWidth * nHeight) return 0.0;
    double water = 0.0, total = 0.0;
    for (int y = 0; y < nHeight; y++) {
        const double weight = std::cos(((y + 0.5) / nHeight - 0.5) * MATH_PI);
        double sum = 0.0;
        for (int x = 0; x < nWidth; x++) sum += mask[(size_t)y * nWidth + x];
        water += weight * sum / 255.0;
        total += weight * nWidth;
    }
    return water / total;
}
