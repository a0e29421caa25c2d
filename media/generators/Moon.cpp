// Moon.cpp - the moon: dark maria from slow noise, craters of every size splatted onto the
// height map (bowl, raised rim, central peak on the large ones, bright rays on a few young
// ones), then relief shading. Also its texture entry and its mesh.
#include "Moon.h"

#include "Ms3dWriter.h"
#include "Noise.h"

#include <mutex>

namespace mediagen {

namespace {

const int W = 1024, H = 512;

// Builds the maps in three stages: noise fills height and mare, the craters add to height and
// bright, and the last loop turns all three into colour. The crater loop stays on one thread,
// since craters overlap in the same texels and their places depend on the order of the draws from
// rng.
SMoonMaps Build()
{
    Image height(W, H, 1), bright(W, H, 1), mare(W, H, 1);
    ParallelFor(H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            Vec3 p = SphereDir((x + 0.5f) / W, (y + 0.5f) / H);
            // Noise below 0.1 is highland (m = 0), above 0.4 full mare (m = 1), with a soft shore
            // between.
            float m = SmoothStep(0.1f, 0.4f, Fbm(p * 1.2f + Vec3(2.7f, 9.1f, 4.4f), 5) + 0.1f * Noise3(p * 6.0f));
            mare.px[(size_t)y * W + x] = m;
            height.px[(size_t)y * W + x] = 0.02f * Fbm(p * 8.0f + Vec3(1, 2, 3), 6) - 0.03f * m;
        }
    });

    // Craters, largest first; maria have fewer and shallower old ones.
    CRng rng(0x3007);
    struct SLevel { float radius; int count; };
    // Radii are angles in radians, as d below is an arc length divided by r.
    const SLevel LEVELS[] = {{0.22f, 6}, {0.12f, 18}, {0.07f, 60}, {0.04f, 180}, {0.022f, 600}, {0.012f, 1800}, {0.0065f, 4500}};
    for (const SLevel& level : LEVELS)
        for (int n = 0; n < level.count; ++n) {
            Vec3 c = rng.OnSphere();
            float r = level.radius * rng.Range(0.7f, 1.3f);
            float young = rng.Unit() < 0.06f ? 1.0f : 0.0f;
            float cs, ct;
            SphereST(c, cs, ct);
            float mareHere[1];
            mare.SampleWrapS(cs, ct, mareHere);
            // Depth grows a little slower than the radius. In full mare the levels above 0.03 lose
            // 60% of it, the smaller ones only 18%.
            float depth = 0.55f * std::pow(r, 0.85f) * (1 - 0.6f * mareHere[0] * (level.radius > 0.03f ? 1 : 0.3f));
            float rayPhase = rng.Range(0, 100);

            float lat = (0.5f - ct) * PI;
            // Columns crowd together towards the poles: at 60 degrees a crater spans twice as many
            // as at the equator. The limit of 0.03 avoids a division by zero.
            float stretch = 1.0f / std::max(std::cos(lat), 0.03f);
            // At 2.2 radii the outer slope has fallen to exp(-4.8), under 1% of the rim's height,
            // so the cut leaves no visible step. Young craters reach further for their rays.
            float extent = r * (young > 0 ? 4.0f : 2.2f);
            // With r = 0.22 and no rays, extent is 0.484, which is 78.9 rows, so ry = 80.
            int ry = (int)std::ceil(extent / PI * H) + 1;
            int rx = std::min(W / 2, (int)std::ceil(extent / (2 * PI) * W * stretch) + 1);
            int cx = (int)(cs * W), cy = (int)(ct * H);
            int x0 = cx - rx, x1 = cx + rx;
            // cx - rx to cx + rx would be W + 1 columns here, and the wrap would add the crater
            // twice to one of them. The whole row is taken once instead.
            if (rx >= W / 2) {
                x0 = 0;
                x1 = W - 1;
            }
            for (int yy = std::max(0, cy - ry); yy <= std::min(H - 1, cy + ry); ++yy)
                for (int xx = x0; xx <= x1; ++xx) {
                    int xw = ((xx % W) + W) % W;
                    Vec3 p = SphereDir((xw + 0.5f) / W, (yy + 0.5f) / H);
                    // Distance from the centre in crater radii, 1 on the rim. The clamp keeps
                    // rounding from giving acos a value outside its range.
                    float d = std::acos(Clamp(Dot(p, c), -1.0f, 1.0f)) / r;
                    if (d > extent / r)
                        continue;
                    float h;
                    if (d < 1) {
                        float floorLevel = level.radius > 0.05f ? -0.55f : -1.0f;
                        // Larger craters get a flat floor where d * d is below 0.45, about two
                        // thirds of the way out; small ones keep the full bowl. At d = 1 the bowl
                        // is 0 and the rim 0.25 * depth, the same height at which the outer slope
                        // starts.
                        h = std::max(d * d - 1, floorLevel) * depth + 0.25f * depth * SmoothStep(0.75f, 1.0f, d);
                        // The central peak lifts the middle from -0.55 to -0.2 of the depth, so it
                        // stays below the surrounding ground.
                        if (level.radius > 0.05f)
                            h += 0.35f * depth * std::exp(-(d * d) / 0.012f);
                    } else {
                        h = 0.25f * depth * std::exp(-(d - 1) * 4.0f);
                    }
                    size_t i = (size_t)yy * W + xw;
                    height.px[i] += h;
                    if (young > 0 && d > 0.9f) {
                        // Rays: narrow bright streaks thrown out around a fresh crater.
                        Vec3 t1 = Normalize(Cross(c, Vec3(0, 1, 0.3f)));
                        // t1 and t2 span the plane touching the sphere at c, so ang is the bearing
                        // around the crater.
                        Vec3 t2 = Cross(c, t1);
                        float ang = std::atan2(Dot(p, t2), Dot(p, t1));
                        // Sampling the noise on a circle makes the rays meet without a seam where
                        // ang jumps from PI to -PI. The sixth power leaves only the peaks, as
                        // narrow streaks, and rayPhase varies them from crater to crater.
                        float ray = std::pow(0.5f + 0.5f * Noise3(std::cos(ang) * 6 + rayPhase, std::sin(ang) * 6, rayPhase), 6.0f);
                        bright.px[i] += (ray * 1.6f + 0.25f) * std::exp(-(d - 1) * 1.2f);
                    } else if (young > 0) {
                        bright.px[i] += 0.3f;
                    }
                }
        }

    SMoonMaps maps;
    maps.height = height;
    maps.albedo = Image(W, H, 3);
    maps.colour = Image(W, H, 3);
    ParallelFor(H, [&](int y) {
        float lat = (0.5f - (y + 0.5f) / H) * PI;
        float cosLat = std::max(std::cos(lat), 0.2f);
        for (int x = 0; x < W; ++x) {
            size_t i = (size_t)y * W + x;
            Vec3 p = SphereDir((x + 0.5f) / W, (y + 0.5f) / H);
            float m = mare.px[i];
            float base = Mixf(0.7f, 0.34f, m) * (0.9f + 0.2f * (0.5f + 0.5f * Fbm(p * 20.0f + Vec3(5, 1, 7), 4)));
            // Overlapping rays add up in bright, so they are limited to 1 before they lighten the
            // ground.
            base += 0.35f * Saturate(bright.px[i]) * (1 - 0.3f * m);
            Vec3 tint = Mix(Vec3(1.0f, 0.97f, 0.92f), Vec3(0.92f, 0.93f, 0.97f), m);
            Vec3 albedo = tint * Saturate(base);
            maps.albedo.SetRgb(x, y, albedo);

            int xl = (x + W - 1) % W, xr = (x + 1) % W;
            int yu = std::max(y - 1, 0), yd = std::min(y + 1, H - 1);
            // Neighbouring columns are closer together on the sphere away from the equator, so the
            // same height difference is a steeper slope there; the limit on cosLat keeps it from
            // growing without bound at the poles.
            float dx = (height.px[(size_t)y * W + xr] - height.px[(size_t)y * W + xl]) / (2 * cosLat);
            float dy = (height.px[(size_t)yd * W + x] - height.px[(size_t)yu * W + x]) * 0.5f;
            // Ground that rises to the right or downwards in the image faces the upper left and
            // comes out brighter, as if lit from there. This relief goes into colour only; albedo
            // stays unshaded.
            float slope = (-0.6f * dx - 0.8f * dy) * 130.0f;
            maps.colour.SetRgb(x, y, albedo * Clamp(1 - slope, 0.6f, 1.35f));
        }
    });
    return maps;
}

// Radius of the moon mesh: drawn at 13.5/d scale from 170 to 200 units away, it then fills
// about a third of the screen height and stays inside its label's 45-unit corner marks.
const float MOON_RADIUS = 420.0f;

CRegister regMoon("Moon.jpg", [] { return EncodeJpg(GetMoonMaps().colour, 88); }, 6);
CRegister regMoonModel("Satellite01.mdl", [] {
    return WriteMs3d(BuildSphere(MOON_RADIUS, 64, 32), "Moon", "MoonSurface", "Moon.jpg");
});

}  // namespace

// Entries are rendered on several threads, so call_once lets the first caller build the maps while
// others wait. The reference stays valid until the program's statics are destroyed.
const SMoonMaps& GetMoonMaps()
{
    static std::once_flag once;
    static SMoonMaps maps;
    std::call_once(once, [] { maps = Build(); });
    return maps;
}

}  // namespace mediagen
