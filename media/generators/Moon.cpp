// Moon.cpp - the moon: dark maria from slow noise (for the Earth's Moon, where its real maria
// lie), craters of every size splatted onto the height map (bowl, raised rim, central peak on the
// large ones, bright rays on a few young ones, and the Moon's own great rayed craters), then
// relief shading. Also its texture entry and its mesh.
#include "Moon.h"

#include "Ms3dWriter.h"
#include "Noise.h"

#include <mutex>

namespace mediagen {

namespace {

const int W = 1024, H = 512;

// A place on the Moon in the usual map layout: east longitude from -180 to 180 degrees across
// the map, the near side's centre in the middle.
Vec3 Selenographic(float latDeg, float lonDeg)
{
    return SphereDir((lonDeg + 180.0f) / 360.0f, 0.5f - latDeg / 180.0f);
}

// The near side's maria (and two of the far side's) as overlapping round basins: centre latitude
// and longitude, radius, in degrees. Oceanus Procellarum and Mare Frigoris, which are not round,
// are chains of them.
const struct SMare { float lat, lon, radius; } MARIA[] = {
    {32.8f, -15.6f, 17.0f},  {28.0f, 17.5f, 10.5f},  {8.5f, 31.4f, 12.5f},   {17.0f, 59.1f, 8.0f},
    {-7.8f, 51.3f, 10.0f},   {-15.2f, 35.5f, 5.5f},  {-21.3f, -16.6f, 10.0f}, {-24.4f, -38.6f, 6.0f},
    {13.3f, 3.6f, 4.0f},     {-10.0f, -23.0f, 6.0f}, {7.5f, -30.9f, 8.0f},    {20.0f, -57.0f, 17.0f},
    {38.0f, -48.0f, 10.0f},  {2.0f, -55.0f, 12.0f},  {-8.0f, -60.0f, 8.0f},   {56.0f, -30.0f, 5.5f},
    {57.0f, -8.0f, 6.0f},    {56.0f, 14.0f, 5.5f},   {53.0f, 32.0f, 4.5f},    {27.3f, 147.9f, 4.5f},
    {-19.4f, -92.8f, 4.5f},  {-2.0f, 86.0f, 5.0f},   {-38.9f, 93.0f, 6.0f},
};

// Young craters whose rays reach far across the near side: latitude, longitude (degrees),
// radius (radians), how far the rays reach in radii.
const struct SRayCrater { float lat, lon, radius, reach; } RAYED[] = {
    {-43.3f, -11.2f, 0.0245f, 14.0f},  // Tycho
    {9.6f, -20.1f, 0.0268f, 9.0f},     // Copernicus
    {8.1f, -38.0f, 0.0092f, 12.0f},    // Kepler
    {23.7f, -47.4f, 0.0115f, 9.0f},    // Aristarchus
};

float EarthMoonMare(const Vec3& p)
{
    float m = 0;
    // Ragged shores: the basins' edges wander by up to half a radius, and lava spilled between
    // neighbours joins them.
    const float edge = 0.45f * Fbm(p * 3.0f + Vec3(4.1f, 7.3f, 2.2f), 5) + 0.12f * Noise3(p * 14.0f);
    for (const SMare& mare : MARIA) {
        float angle = std::acos(Clamp(Dot(p, Selenographic(mare.lat, mare.lon)), -1.0f, 1.0f)) * 180.0f / PI;
        float d = angle / mare.radius + edge;
        m = std::max(m, SmoothStep(1.3f, 0.6f, d));
    }
    return m * (0.8f + 0.2f * (0.5f + 0.5f * Fbm(p * 9.0f + Vec3(1.9f, 3.3f, 8.8f), 3)));
}

SMoonMaps Build()
{
    const bool earthMoon = EarthWorld();
    Image height(W, H, 1), bright(W, H, 1), mare(W, H, 1);
    ParallelFor(H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            Vec3 p = SphereDir((x + 0.5f) / W, (y + 0.5f) / H);
            float m = earthMoon ? EarthMoonMare(p)
                                : SmoothStep(0.1f, 0.4f, Fbm(p * 1.2f + Vec3(2.7f, 9.1f, 4.4f), 5) + 0.1f * Noise3(p * 6.0f));
            mare.px[(size_t)y * W + x] = m;
            height.px[(size_t)y * W + x] = 0.02f * Fbm(p * 8.0f + Vec3(1, 2, 3), 6) - 0.03f * m;
        }
    });

    // Craters, largest first; maria have fewer and shallower old ones.
    CRng rng(0x3007);
    struct SLevel { float radius; int count; };
    const SLevel LEVELS[] = {{0.22f, 6}, {0.12f, 18}, {0.07f, 60}, {0.04f, 180}, {0.022f, 600}, {0.012f, 1800}, {0.0065f, 4500}};
    // levelRadius: the size class (large ones get flat floors and central peaks); reach: how far
    // the rays of a young crater run, in radii.
    auto crater = [&](const Vec3& c, float r, float levelRadius, float young, float reach, float rayPhase) {
        float cs, ct;
        SphereST(c, cs, ct);
        float mareHere[1];
        mare.SampleWrapS(cs, ct, mareHere);
        float depth = 0.55f * std::pow(r, 0.85f) * (1 - 0.6f * mareHere[0] * (levelRadius > 0.03f ? 1 : 0.3f));

        float lat = (0.5f - ct) * PI;
        float stretch = 1.0f / std::max(std::cos(lat), 0.03f);
        float extent = r * (young > 0 ? reach : 2.2f);
        int ry = (int)std::ceil(extent / PI * H) + 1;
        int rx = std::min(W / 2, (int)std::ceil(extent / (2 * PI) * W * stretch) + 1);
        int cx = (int)(cs * W), cy = (int)(ct * H);
        int x0 = cx - rx, x1 = cx + rx;
        if (rx >= W / 2) {
            x0 = 0;
            x1 = W - 1;
        }
        for (int yy = std::max(0, cy - ry); yy <= std::min(H - 1, cy + ry); ++yy)
            for (int xx = x0; xx <= x1; ++xx) {
                int xw = ((xx % W) + W) % W;
                Vec3 p = SphereDir((xw + 0.5f) / W, (yy + 0.5f) / H);
                float d = std::acos(Clamp(Dot(p, c), -1.0f, 1.0f)) / r;
                if (d > extent / r)
                    continue;
                float h;
                if (d < 1) {
                    float floorLevel = levelRadius > 0.05f ? -0.55f : -1.0f;
                    h = std::max(d * d - 1, floorLevel) * depth + 0.25f * depth * SmoothStep(0.75f, 1.0f, d);
                    if (levelRadius > 0.05f)
                        h += 0.35f * depth * std::exp(-(d * d) / 0.012f);
                } else {
                    h = 0.25f * depth * std::exp(-(d - 1) * 4.0f);
                }
                size_t i = (size_t)yy * W + xw;
                height.px[i] += h;
                if (young > 0 && d > 0.9f) {
                    // Rays: narrow bright streaks thrown out around a fresh crater.
                    Vec3 t1 = Normalize(Cross(c, Vec3(0, 1, 0.3f)));
                    Vec3 t2 = Cross(c, t1);
                    float ang = std::atan2(Dot(p, t2), Dot(p, t1));
                    float ray = std::pow(0.5f + 0.5f * Noise3(std::cos(ang) * 6 + rayPhase, std::sin(ang) * 6, rayPhase), 6.0f);
                    bright.px[i] += (ray * 1.6f + 0.25f) * std::exp(-(d - 1) * 1.2f * (4.0f / reach));
                } else if (young > 0) {
                    bright.px[i] += 0.3f;
                }
            }
    };
    for (const SLevel& level : LEVELS)
        for (int n = 0; n < level.count; ++n) {
            Vec3 c = rng.OnSphere();
            float r = level.radius * rng.Range(0.7f, 1.3f);
            float young = rng.Unit() < 0.06f ? 1.0f : 0.0f;
            crater(c, r, level.radius, young, 4.0f, rng.Range(0, 100));
        }
    if (earthMoon)
        for (const SRayCrater& rc : RAYED)
            crater(Selenographic(rc.lat, rc.lon), rc.radius, rc.radius, 1.0f, rc.reach, rc.lat * 7.0f + rc.lon);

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
            float base = (earthMoon ? Mixf(0.68f, 0.4f, m) : Mixf(0.7f, 0.34f, m)) * (0.9f + 0.2f * (0.5f + 0.5f * Fbm(p * 20.0f + Vec3(5, 1, 7), 4)));
            base += 0.35f * Saturate(bright.px[i]) * (1 - 0.3f * m);
            Vec3 tint = Mix(Vec3(1.0f, 0.97f, 0.92f), Vec3(0.92f, 0.93f, 0.97f), m);
            Vec3 albedo = tint * Saturate(base);
            maps.albedo.SetRgb(x, y, albedo);

            int xl = (x + W - 1) % W, xr = (x + 1) % W;
            int yu = std::max(y - 1, 0), yd = std::min(y + 1, H - 1);
            float dx = (height.px[(size_t)y * W + xr] - height.px[(size_t)y * W + xl]) / (2 * cosLat);
            float dy = (height.px[(size_t)yd * W + x] - height.px[(size_t)yu * W + x]) * 0.5f;
            float slope = (-0.6f * dx - 0.8f * dy) * (earthMoon ? 85.0f : 130.0f);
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
