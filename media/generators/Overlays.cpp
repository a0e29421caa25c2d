// Overlays.cpp - the photo overlays: television grain (Noise.png, tiled 3.78 x 3 times over a
// photo), the rolling scan bar (Lines.png, alpha-blended) and the photo frame (Border.png),
// whose opening matches where the photo (x 4.4-95.6%, y 14.4-85.6%) and the noise sit.
#include "Image.h"
#include "Noise.h"

namespace mediagen {

namespace {

Bytes MakeNoise()
{
    const int N = 128;
    Image img(N, N, 1);
    for (int y = 0; y < N; ++y) {
        // Some rows are brighter, as on a badly tuned set; the tile still wraps seamlessly.
        float row = 0.8f + 0.4f * HashUnit(HashU32(y * 7919u + 17));
        for (int x = 0; x < N; ++x) {
            float g = HashUnit(Hash3i(x, y, 0, 0x9e37));
            img.At(x, y)[0] = Saturate(std::pow(g, 2.2f) * row * 0.9f);
        }
    }
    return EncodePng(img);
}

Bytes MakeLines()
{
    const int W = 64, H = 128;
    Image img(W, H, 4);
    for (int y = 0; y < H; ++y) {
        float v = (y + 0.5f) / H * 2 - 1;
        float alpha = 0.55f * std::exp(-v * v / 0.18f) + 0.35f * std::exp(-v * v / 0.004f);
        // Fine scan lines inside the bar.
        alpha *= (y % 4 < 2) ? 1.0f : 0.55f;
        for (int x = 0; x < W; ++x)
            img.SetRgba(x, y, Vec3(0.8f, 0.92f, 1.0f), Saturate(alpha));
    }
    return EncodePng(img);
}

Bytes MakeBorder()
{
    const int N = 512, SS = 3;
    Image img(N, N, 4);
    // The opening, in pixels, with a hair of overlap so no gap shows around the photo.
    const float wx0 = 0.044f * N + 1, wx1 = 0.956f * N - 1, wy0 = 0.14432f * N + 1, wy1 = 0.85568f * N - 1;
    const Vec3 panel = Rgb(14, 22, 34), line = Rgb(150, 200, 235), accent = Rgb(235, 175, 90);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            Vec3 acc;
            float accA = 0;
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) {
                    float px = x + (i + 0.5f) / SS, py = y + (j + 0.5f) / SS;
                    bool inside = px > wx0 && px < wx1 && py > wy0 && py < wy1;
                    Vec3 c = panel;
                    float a = 0;
                    if (!inside) {
                        // A translucent panel with a rounded outer edge.
                        float ex = std::max({6.0f - px, px - (N - 6.0f), 0.0f});
                        float ey = std::max({6.0f - py, py - (N - 6.0f), 0.0f});
                        float outside = std::sqrt(ex * ex + ey * ey);
                        a = outside > 0.5f ? 0.0f : 0.72f;
                        // Outer rule, inner rule around the opening.
                        float dOuterX = std::min(std::fabs(px - 9), std::fabs(px - (N - 9)));
                        float dOuterY = std::min(std::fabs(py - 9), std::fabs(py - (N - 9)));
                        bool outerRule = (dOuterX < 1.0f && py > 9 && py < N - 9) || (dOuterY < 1.0f && px > 9 && px < N - 9);
                        bool innerRule = (px > wx0 - 4 && px < wx1 + 4 && py > wy0 - 4 && py < wy1 + 4) &&
                                         !(px > wx0 - 2 && px < wx1 + 2 && py > wy0 - 2 && py < wy1 + 2);
                        if (outerRule) { c = line * 0.7f; a = 0.9f; }
                        if (innerRule) { c = line; a = 1.0f; }
                        // Corner brackets in the accent colour.
                        float cx = std::min(px - 16, N - 16 - px), cy = std::min(py - 16, N - 16 - py);
                        if ((cx >= 0 && cx < 3 && cy >= 0 && cy < 34) || (cy >= 0 && cy < 3 && cx >= 0 && cx < 34)) {
                            c = accent; a = 1.0f;
                        }
                        // Tick marks along the top and bottom bands, like a scale.
                        float band = py < wy0 ? (wy0 - 18) : (wy1 + 14);
                        if (std::fabs(py - band) < 4 && px > wx0 + 8 && px < wx1 - 8 && std::fmod(px - wx0, 24.0f) < 2.0f) {
                            c = line * 0.8f; a = 0.85f;
                        }
                        // Three status lamps top right.
                        for (int k = 0; k < 3; ++k) {
                            float lx = wx1 - 12 - k * 20.0f, ly = wy0 * 0.5f + 4;
                            if ((px - lx) * (px - lx) + (py - ly) * (py - ly) < 25) {
                                c = k == 0 ? accent : line * 0.6f; a = 1.0f;
                            }
                        }
                        if (outside > 0.5f)
                            a = 0;
                    }
                    acc += c * a;
                    accA += a;
                }
            float a = accA / (SS * SS);
            img.SetRgba(x, y, a > 0 ? acc / accA : panel, a);
        }
    return EncodePng(img);
}

CRegister regNoise("Noise.png", MakeNoise);
CRegister regLines("Lines.png", MakeLines);
CRegister regBorder("Border.png", MakeBorder, 2);

}  // namespace

}  // namespace mediagen
