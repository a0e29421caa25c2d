// Sky.cpp - the star sprite sheet, the sun's glow and the eight lens-flare sprites. All are
// drawn additively, so black is transparent; every sprite fades to black well inside its own
// square, so mipmapping never bleeds between neighbours.
#include "Image.h"
#include "Noise.h"

namespace mediagen {

namespace {

// Renders a sprite on [-1, 1]^2 with 4x4 supersampling; fn returns RGB.
template <typename Fn>
void RenderSprite(Image& img, int x0, int y0, int size, Fn fn)
{
    const int SS = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Vec3 acc;
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) {
                    float u = ((x + (i + 0.5f) / SS) / size) * 2 - 1;
                    float v = ((y + (j + 0.5f) / SS) / size) * 2 - 1;
                    acc += fn(u, v);
                }
            acc = acc * (1.0f / (SS * SS));
            float* p = img.At(x0 + x, y0 + y);
            if (img.c == 1) {
                p[0] = Saturate(acc.x);
            } else {
                p[0] = Saturate(acc.x); p[1] = Saturate(acc.y); p[2] = Saturate(acc.z);
            }
        }
}

float Gauss(float r, float sigma) { return std::exp(-(r * r) / (sigma * sigma)); }
// A flat-topped core: full up to about r0, then a quick fall. It keeps its peak through the
// mipmap levels a small quad is drawn from, where a Gaussian as narrow would be averaged away.
float Core(float r, float r0)
{
    float x = r / r0;
    return std::exp(-x * x * x * x);
}
// Fades to zero before the square's edge (by the larger coordinate, so corners too).
float Margin(float u, float v, float inner = 0.72f, float outer = 0.9f)
{
    return SmoothStep(outer, inner, std::max(std::fabs(u), std::fabs(v)));
}
Vec3 Grey(float v) { return {v, v, v}; }

// Each star is drawn with its sprite and the halo sprite over a square whose size grows with
// its class, and the size scales its brightness too. Crisp cores make the small ones pinpoints
// whose light falls steeply with their size, so a few large stars stand out from many faint ones.
Bytes MakeStars()
{
    const int Q = 128;
    Image img(2 * Q, 2 * Q, 1);
    // (0, 0): the halo that unit 1 adds, untinted, to every star: a tight glow, barely a skirt.
    RenderSprite(img, 0, 0, Q, [](float u, float v) {
        float r = std::sqrt(u * u + v * v);
        return Grey((0.5f * Core(r, 0.17f) + 0.03f * Gauss(r, 0.4f)) * Margin(u, v));
    });
    // (0.5, 0): small stars - a core that falls under a pixel at the smallest sizes.
    RenderSprite(img, Q, 0, Q, [](float u, float v) {
        float r = std::sqrt(u * u + v * v);
        return Grey((Core(r, 0.2f) + 0.06f * Gauss(r, 0.35f)) * Margin(u, v));
    });
    // (0, 0.5): medium stars: a crisp core in a small bloom.
    RenderSprite(img, 0, Q, Q, [](float u, float v) {
        float r = std::sqrt(u * u + v * v);
        return Grey((Core(r, 0.13f) + 0.14f * Gauss(r, 0.22f) + 0.03f * Gauss(r, 0.45f)) * Margin(u, v));
    });
    // (0.5, 0.5): large stars, with short diffraction spikes along the texture diagonals,
    // which the star's diamond turns upright on screen.
    RenderSprite(img, Q, Q, Q, [](float u, float v) {
        float r = std::sqrt(u * u + v * v);
        float d1 = std::fabs(u - v) * 0.7071f, d2 = std::fabs(u + v) * 0.7071f;
        float spikes = (Gauss(d1, 0.02f) + Gauss(d2, 0.02f)) * std::exp(-r / 0.3f) * 0.6f;
        return Grey((Core(r, 0.11f) + 0.2f * Gauss(r, 0.2f) + 0.05f * Gauss(r, 0.4f) + spikes) *
                    Margin(u, v, 0.75f, 0.92f));
    });
    return EncodeJpg(img, 95);
}

Bytes MakeSun()
{
    Image img(512, 512, 3);
    RenderSprite(img, 0, 0, 512, [](float u, float v) {
        float r = std::sqrt(u * u + v * v);
        float disc = SmoothStep(0.05f, 0.04f, r);
        // Kept compact: the planet hides the billboard by depth, and a wide corona would show
        // the planet's outline cutting through it.
        float corona = 0.9f * Gauss(r, 0.07f) + 0.25f * Gauss(r, 0.17f) + 0.05f * Gauss(r, 0.4f);
        Vec3 warm(1.0f, 0.86f, 0.66f);
        Vec3 c = Vec3(1, 1, 1) * disc + Mix(Vec3(1, 0.97f, 0.9f), warm, SmoothStep(0.05f, 0.4f, r)) * corona;
        return c * SmoothStep(0.99f, 0.8f, r);
    });
    return EncodePng(img);
}

Bytes MakeFlare(int n)
{
    Image img(256, 256, 3);
    RenderSprite(img, 0, 0, 256, [n](float u, float v) -> Vec3 {
        float r = std::sqrt(u * u + v * v);
        float edge = SmoothStep(0.98f, 0.88f, r);
        switch (n) {
        case 1: {  // a thin ring with the colours of dispersion
            Vec3 ring(Gauss(r - 0.76f, 0.05f), Gauss(r - 0.72f, 0.05f), Gauss(r - 0.68f, 0.05f));
            return (ring * 0.85f + Grey(0.05f * SmoothStep(0.75f, 0.0f, r))) * edge;
        }
        case 2: {  // a disc with a bright rim
            float fill = 0.22f * SmoothStep(0.8f, 0.72f, r);
            return Grey(fill + 0.55f * Gauss(r - 0.77f, 0.04f)) * edge;
        }
        case 3:  // a soft disc, brighter inside
            return Grey(SmoothStep(0.85f, 0.5f, r) * (0.55f + 0.3f * Gauss(r, 0.4f))) * edge;
        case 4: {  // the starburst: many rays of uneven length around a bright core
            float ang = std::atan2(v, u);
            float rays = 0;
            const int RAYS = 40;
            for (int k = 0; k < RAYS; ++k) {
                float a = (k + 0.3f * HashUnit(HashU32(k * 17 + 5))) * 2 * PI / RAYS;
                float len = 0.25f + 0.65f * HashUnit(HashU32(k * 31 + 11));
                float width = 0.012f + 0.02f * HashUnit(HashU32(k * 13 + 7));
                float da = std::remainder(ang - a, 2 * PI);
                rays += Gauss(da * r, width) * std::exp(-r / (len * 0.45f)) * (0.5f + 0.5f * HashUnit(HashU32(k + 99)));
            }
            return Grey((0.8f * rays + 0.9f * Gauss(r, 0.12f) + 0.2f * Gauss(r, 0.35f))) * edge;
        }
        case 5:  // a broad soft ring
            return Grey(0.7f * Gauss(r - 0.6f, 0.11f) + 0.06f * SmoothStep(0.6f, 0.0f, r)) * edge;
        case 6: {  // the hexagonal iris of the lens aperture
            float hex = 0;
            for (int k = 0; k < 3; ++k) {
                float a = k * PI / 3 + PI / 6;
                hex = std::max(hex, std::fabs(u * std::cos(a) + v * std::sin(a)));
            }
            return Grey(0.45f * SmoothStep(0.8f, 0.72f, hex) + 0.4f * Gauss(hex - 0.76f, 0.03f)) * edge;
        }
        case 7: {  // the streak: a line along t, turned horizontal on screen
            // Both profiles reach zero smoothly well inside the square, so no quad edge shows.
            float across = (Gauss(u, 0.3f) * 0.55f + Gauss(u, 0.08f) * 0.5f) * (1 - u * u) * (1 - u * u);
            float along = (0.7f * std::exp(-std::fabs(v) * 2.6f) + 0.3f * Gauss(v, 0.2f)) * (1 - v * v) * (1 - v * v);
            return Grey(across * along);
        }
        default:  // 8: the large soft glow around the sun
            return Grey(0.75f * Gauss(r, 0.33f) + 0.22f * Gauss(r, 0.65f)) * edge;
        }
    });
    return EncodeJpg(img, 92);
}

CRegister regStars("Stars.jpg", MakeStars);
CRegister regSun("Sun.png", MakeSun, 2);
CRegister regF1("f1.jpg", [] { return MakeFlare(1); });
CRegister regF2("f2.jpg", [] { return MakeFlare(2); });
CRegister regF3("f3.jpg", [] { return MakeFlare(3); });
CRegister regF4("f4.jpg", [] { return MakeFlare(4); }, 2);
CRegister regF5("f5.jpg", [] { return MakeFlare(5); });
CRegister regF6("f6.jpg", [] { return MakeFlare(6); });
CRegister regF7("f7.jpg", [] { return MakeFlare(7); });
CRegister regF8("f8.jpg", [] { return MakeFlare(8); });

}  // namespace

}  // namespace mediagen
