// Atmosphere.cpp - the rim band's texture (Atmosphere.tga: t across the band from its outer
// edge at t = 0, the rim at t = 0.5) and the rim glow image (Glow.jpg), which the image layer
// spreads as a disc: the planet's rim lands on the square's inscribed circle, and the texture
// corner (1, 1) faces the sun.
#include "Image.h"
#include "Noise.h"

namespace mediagen {

namespace {

Bytes MakeAtmosphereBand()
{
    const int W = 16, H = 256;
    Image img(W, H, 4);
    for (int y = 0; y < H; ++y) {
        float t = (y + 0.5f) / H;
        float alpha;
        if (t < 0.5f) {
            // Outside the rim the air thins out quickly towards space.
            float u = t / 0.5f;
            alpha = std::pow(u, 3.2f) * 0.62f;
        } else {
            // Inside, a haze over the limb that fades towards the disc.
            float u = (t - 0.5f) / 0.5f;
            alpha = 0.62f * std::exp(-u * 3.6f) * (1 - u * u);
        }
        for (int x = 0; x < W; ++x)
            img.SetRgba(x, y, Vec3(1.0f, 1.0f, 1.0f), Saturate(alpha));
    }
    return EncodeTga(img);
}

Bytes MakeGlow()
{
    const int N = 1024, SS = 2;
    // The Earth's air: a thinner, paler blue ring (its scale height is a thousandth of its
    // radius) and a sunrise crescent that reddens towards orange.
    const bool earth = EarthWorld();
    const float ringIn = earth ? 0.009f : 0.012f, ringOut = earth ? 0.028f : 0.035f;
    const Vec3 blue = earth ? Rgb(120, 175, 255) : Rgb(90, 150, 255), warm = earth ? Rgb(255, 196, 140) : Rgb(255, 214, 160);
    Image img(N, N, 3);
    const float sunAngle = PI / 4;  // texture direction (1, 1): right and down in the image
    ParallelFor(N, [&](int y) {
        for (int x = 0; x < N; ++x) {
            Vec3 acc;
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) {
                    float u = (x + (i + 0.5f) / SS) / N - 0.5f, v = (y + (j + 0.5f) / SS) / N - 0.5f;
                    float r = std::sqrt(u * u + v * v) / 0.5f;  // 1 on the rim
                    float ang = std::atan2(v, u);
                    float toward = 0.5f + 0.5f * std::cos(ang - sunAngle);
                    // Forward scattering: a bright crescent where the sun stands behind the rim,
                    // a thin blue ring all round.
                    float crescent = std::pow(toward, 6.0f);
                    float ring = r < 1 ? std::exp(-(1 - r) / ringIn) : std::exp(-(r - 1) / ringOut);
                    float halo = r < 1 ? std::exp(-(1 - r) / 0.004f) * 0.0f : std::exp(-(r - 1) / 0.16f);
                    float glare = std::exp(-std::pow((r - 1) / 0.22f, 2.0f)) * std::pow(toward, 14.0f) * (r > 0.96f ? 1.0f : SmoothStep(0.9f, 0.96f, r));
                    // The glow beyond the rim fits only in the square's corners; it must be gone well
                    // before the border, or the square's edges show as a kite towards the sun.
                    float outer = SmoothStep(1.0f, 0.8f, std::max(std::fabs(2 * u), std::fabs(2 * v)));
                    Vec3 c = blue * ring * (0.25f + 0.75f * crescent) +
                             (Mix(blue, warm, crescent) * halo * crescent * 0.6f + warm * glare * 0.5f) * outer;
                    acc += c;
                }
            acc = acc * (1.0f / (SS * SS));
            float u = (x + 0.5f) / N * 2 - 1, v = (y + 0.5f) / N * 2 - 1;
            // Black at the border: the layer clamps, so the edge texels spread outwards.
            float edge = SmoothStep(1.0f, 0.94f, std::max(std::fabs(u), std::fabs(v)));
            img.SetRgb(x, y, Vec3(Saturate(acc.x), Saturate(acc.y), Saturate(acc.z)) * edge);
        }
    });
    return EncodeJpg(img, 90);
}

CRegister regBand("Atmosphere.tga", MakeAtmosphereBand);
CRegister regGlow("Glow.jpg", MakeGlow, 3);

}  // namespace

}  // namespace mediagen
