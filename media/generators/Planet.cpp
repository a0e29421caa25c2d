// Planet.cpp - Halcyra's surface. Elevation is a warped fractal sum on the unit sphere with
// ridged mountain belts; sea level is set at a fixed ocean fraction; temperature follows
// latitude and height, moisture a banded circulation and the distance from the sea. The
// colours, city lights, specular mask and clouds all derive from those fields.
#include "Planet.h"

#include "Noise.h"

#include <mutex>

namespace mediagen {

namespace {

const int MAP_W = 2048, MAP_H = 1024;
const float OCEAN_FRACTION = 0.63f;

float RawElevation(const Vec3& p)
{
    Vec3 q = p * 1.6f;
    Vec3 warp(Fbm(q + Vec3(1.3f, 0.2f, 7.1f), 4), Fbm(q + Vec3(5.2f, 1.1f, 0.4f), 4),
              Fbm(q + Vec3(2.2f, 8.1f, 1.7f), 4));
    Vec3 w = p + warp * 0.24f;
    float continents = Fbm(w * 1.1f, 8, 2.0f, 0.53f) + 0.35f * Noise3(p * 0.55f + Vec3(3.1f, 4.7f, 1.9f));
    // Mountain belts: ridged crests, only where a slow mask allows them.
    float beltMask = SmoothStep(0.0f, 0.45f, Fbm(w * 1.7f + Vec3(9.3f, 2.2f, 5.5f), 3));
    float ridges = Ridged(w * 3.4f + Vec3(1.7f, 3.3f, 2.9f), 6, 2.05f, 0.5f);
    float mountains = beltMask * ridges * ridges * 0.55f;
    float detail = 0.025f * Fbm(p * 22.0f + Vec3(4.4f, 1.1f, 9.9f), 4);
    return continents + mountains * SmoothStep(-0.1f, 0.25f, continents) + detail;
}

struct SWorld {
    std::vector<float> height, temperature, moisture, coast;
};

Vec3 LandColour(float h, float T, float M, const Vec3& p)
{
    const Vec3 sand = Rgb(214, 184, 134), redRock = Rgb(168, 106, 68), steppe = Rgb(150, 140, 88);
    const Vec3 grass = Rgb(104, 124, 60), forest = Rgb(44, 80, 38), jungle = Rgb(24, 62, 28);
    const Vec3 boreal = Rgb(36, 56, 40), tundra = Rgb(122, 116, 96), rock = Rgb(112, 100, 88);
    const Vec3 snow = Rgb(238, 242, 248);

    float n1 = 0.5f + 0.5f * Fbm(p * 9.0f + Vec3(1.5f, 2.5f, 3.5f), 4);
    Vec3 dry = Mix(sand, redRock, SmoothStep(0.35f, 0.75f, n1));
    Vec3 mid = Mix(steppe, grass, SmoothStep(0.4f, 0.55f, M));
    Vec3 wet = Mix(forest, jungle, SmoothStep(0.62f, 0.85f, T));
    Vec3 c = Mix(dry, mid, SmoothStep(0.2f, 0.36f, M));
    c = Mix(c, wet, SmoothStep(0.5f, 0.68f, M));
    c = Mix(c, boreal, SmoothStep(0.48f, 0.36f, T) * SmoothStep(0.25f, 0.4f, M));
    c = Mix(c, tundra, SmoothStep(0.34f, 0.24f, T));
    c = Mix(c, rock, SmoothStep(0.32f, 0.62f, h) * 0.85f);
    float snowLine = 0.25f + 0.55f * T;
    c = Mix(c, snow, SmoothStep(snowLine, snowLine + 0.12f, h));
    c = Mix(c, snow, SmoothStep(0.16f, 0.09f, T));
    float grain = 0.92f + 0.16f * (0.5f + 0.5f * Fbm(p * 48.0f + Vec3(7.7f, 1.3f, 2.1f), 3));
    return c * grain;
}

Vec3 OceanColour(float depth, float T)
{
    // Deep water is nearly black, as it is from orbit, so the sun's glint stands out on it.
    const Vec3 deep = Rgb(3, 11, 32), open = Rgb(6, 22, 56), shelf = Rgb(12, 42, 78), shallow = Rgb(22, 70, 94);
    Vec3 c = Mix(shallow, shelf, SmoothStep(0.0f, 0.04f, depth));
    c = Mix(c, open, SmoothStep(0.04f, 0.16f, depth));
    c = Mix(c, deep, SmoothStep(0.2f, 0.6f, depth));
    // Sea ice near the poles.
    return Mix(c, Rgb(226, 234, 242), SmoothStep(0.09f, 0.03f, T));
}

SPlanetMaps Build()
{
    const int W = MAP_W, H = MAP_H;
    SWorld world;
    world.height.resize((size_t)W * H);
    world.temperature.resize((size_t)W * H);
    world.moisture.resize((size_t)W * H);

    ParallelFor(H, [&](int y) {
        for (int x = 0; x < W; ++x)
            world.height[(size_t)y * W + x] = RawElevation(SphereDir((x + 0.5f) / W, (y + 0.5f) / H));
    });

    // Sea level at a fixed share of the surface (area-weighted, so the poles do not count double).
    {
        std::vector<std::pair<float, float>> samples;
        for (int y = 0; y < H; y += 2)
            for (int x = 0; x < W; x += 2) {
                float lat = (0.5f - (y + 0.5f) / H) * PI;
                samples.push_back({world.height[(size_t)y * W + x], std::cos(lat)});
            }
        std::sort(samples.begin(), samples.end());
        float total = 0;
        for (auto& s : samples)
            total += s.second;
        float acc = 0, seaLevel = 0;
        for (auto& s : samples) {
            acc += s.second;
            if (acc >= total * OCEAN_FRACTION) {
                seaLevel = s.first;
                break;
            }
        }
        for (float& h : world.height)
            h = (h - seaLevel) * 0.9f;
    }

    // Distance from the sea, approximated by a wide blur of the land mask.
    Image land(W, H, 1);
    for (size_t i = 0; i < world.height.size(); ++i)
        land.px[i] = world.height[i] > 0 ? 1.0f : 0.0f;
    Image inland = Blur(Downsample(land, 4), 9.0f, true);
    Image nearCoast = Blur(Downsample(land, 2), 2.5f, true);

    SPlanetMaps maps;
    maps.day = Image(W, H, 3);
    maps.night = Image(W, H, 3);
    maps.specular = Image(W / 2, H / 2, 1);
    maps.clouds = Image(W, H, 1);
    maps.height = Image(W, H, 1);
    maps.height.px = world.height;
    Image habit(W, H, 1);

    const float lightX = -0.6f, lightY = -0.8f;  // relief lit from the north-west of the map
    ParallelFor(H, [&](int y) {
        float t = (y + 0.5f) / H;
        float lat = (0.5f - t) * PI;
        float cosLat = std::max(std::cos(lat), 0.2f);
        for (int x = 0; x < W; ++x) {
            float s = (x + 0.5f) / W;
            Vec3 p = SphereDir(s, t);
            size_t i = (size_t)y * W + x;
            float h = world.height[i];
            float inl[1], nc[1];
            inland.SampleWrapS(s, t, inl);
            nearCoast.SampleWrapS(s, t, nc);

            float T = 1.05f - 1.1f * std::pow(std::fabs(std::sin(lat)), 1.35f) + 0.14f * Fbm(p * 2.3f + Vec3(5, 5, 5), 5)
                      - std::max(h, 0.0f) * 0.9f;
            float M = 0.6f + 0.22f * std::cos(6 * lat) + 0.3f * Fbm(p * 1.9f + Vec3(2, 9, 4), 5)
                      - 0.3f * SmoothStep(0.6f, 1.0f, inl[0]) + 0.08f;
            world.temperature[i] = T;
            world.moisture[i] = M;

            Vec3 colour;
            if (h > 0) {
                colour = LandColour(h, T, M, p);
                // Hill shading from the elevation's slope on the sphere.
                int xl = (x + W - 1) % W, xr = (x + 1) % W;
                int yu = std::max(y - 1, 0), yd = std::min(y + 1, H - 1);
                float dx = (world.height[(size_t)y * W + xr] - world.height[(size_t)y * W + xl]) / (2.0f * cosLat);
                float dy = (world.height[(size_t)yd * W + x] - world.height[(size_t)yu * W + x]) * 0.5f;
                float slope = (dx * lightX + dy * lightY) * (W / 2048.0f) * 32.0f;
                colour = colour * Clamp(1.0f - slope, 0.65f, 1.3f);
                // Beaches and wet lowlands right at the shore.
                colour = Mix(colour, Rgb(170, 160, 120), SmoothStep(0.012f, 0.0f, h) * SmoothStep(0.2f, 0.35f, T) * 0.4f);
            } else {
                colour = OceanColour(-h, T + 0.05f);
            }
            maps.day.SetRgb(x, y, colour);

            // Where people live: mild, not too dry, low, and above all near the sea.
            float hab = 0;
            if (h > 0 && T > 0.2f) {
                hab = SmoothStep(0.28f, 0.45f, T) * (1 - 0.6f * SmoothStep(0.9f, 1.05f, T)) *
                      SmoothStep(0.2f, 0.4f, M) * (1 - SmoothStep(0.08f, 0.3f, h)) *
                      (0.35f + 1.2f * (1 - nc[0]) + 0.3f * (1 - inl[0]));
            }
            habit.px[i] = hab;

            float trace = h > 0 ? 0.045f : 0.0f;
            maps.night.SetRgb(x, y, colour * Vec3(0.7f, 0.8f, 1.0f) * trace);

            maps.clouds.px[i] = CloudCover(p, lat);
        }
    });

    // City lights: towns scattered by habitability, big ones with suburbs and faint roads.
    {
        CRng rng(0xc171e5);
        struct SCity { Vec3 p; float size, bright; };
        std::vector<SCity> cities;
        for (int n = 0; n < 90000 && cities.size() < 9000; ++n) {
            Vec3 p = rng.OnSphere();
            float s, t;
            SphereST(p, s, t);
            float hab[1];
            habit.SampleWrapS(s, t, hab);
            float cluster = 0.5f + 0.5f * Fbm(p * 7.0f + Vec3(3, 1, 4), 3);
            if (rng.Unit() < hab[0] * hab[0] * cluster * 1.4f) {
                float size = std::pow(rng.Unit(), 6.0f);
                cities.push_back({p, size, 0.35f + 0.65f * rng.Unit()});
            }
        }
        Image lights(W, H, 1);
        auto splat = [&](const Vec3& p, float radiusPx, float amount) {
            float s, t;
            SphereST(p, s, t);
            float cx = s * W, cy = t * H;
            float lat = (0.5f - t) * PI;
            float stretch = 1.0f / std::max(std::cos(lat), 0.05f);
            int rx = (int)std::ceil(radiusPx * 3 * stretch), ry = (int)std::ceil(radiusPx * 3);
            for (int yy = (int)cy - ry; yy <= (int)cy + ry; ++yy) {
                if (yy < 0 || yy >= H)
                    continue;
                for (int xx = (int)cx - rx; xx <= (int)cx + rx; ++xx) {
                    float ddx = (xx + 0.5f - cx) / stretch, ddy = yy + 0.5f - cy;
                    float v = amount * std::exp(-(ddx * ddx + ddy * ddy) / (2 * radiusPx * radiusPx));
                    if (v < 1e-3f)
                        continue;
                    lights.px[(size_t)yy * W + ((xx % W) + W) % W] += v;
                }
            }
        };
        // A town is a bright centre, a scatter of small districts and a few arterial roads
        // running out of it, each a chain of texel-sized lights: close up it has streets and
        // clusters rather than one soft blob.
        for (const SCity& c : cities) {
            const float spread = 0.0025f + 0.009f * c.size;
            splat(c.p, 0.5f + 0.6f * c.size, c.bright * (0.4f + 0.8f * c.size));
            const int districts = 2 + (int)(c.size * 90);
            for (int k = 0; k < districts; ++k) {
                Vec3 q = Normalize(c.p + Vec3(rng.Gauss(), rng.Gauss(), rng.Gauss()) * spread);
                splat(q, 0.45f, (0.12f + 0.25f * rng.Unit()) * c.bright);
            }
            const int arteries = c.size > 0.05f ? 2 + (int)(rng.Unit() * 4) : 0;
            for (int k = 0; k < arteries; ++k) {
                Vec3 dir = Normalize(Cross(c.p, Vec3(rng.Gauss(), rng.Gauss(), rng.Gauss())));
                const float reach = spread * (1.5f + 2.0f * rng.Unit());
                const int steps = (int)(reach / 0.0011f) + 1;
                for (int j = 1; j <= steps; ++j) {
                    float f = (float)j / steps;
                    splat(Normalize(c.p + dir * (reach * f)), 0.42f, 0.16f * (1.0f - 0.7f * f) * c.bright);
                }
            }
        }
        // Roads: faint chains of lights between neighbouring towns.
        for (size_t a = 0; a + 1 < cities.size(); a += 3) {
            const SCity& c0 = cities[a];
            const SCity* best = nullptr;
            float bestD = 0.03f;
            for (size_t b = a + 1; b < std::min(cities.size(), a + 400); ++b) {
                float d = Length(cities[b].p - c0.p);
                if (d < bestD) {
                    bestD = d;
                    best = &cities[b];
                }
            }
            if (!best)
                continue;
            int steps = (int)(bestD / 0.0011f);
            for (int k = 1; k < steps; ++k)
                splat(Normalize(Mix(c0.p, best->p, (float)k / steps)), 0.42f, 0.09f);
        }
        const Vec3 warm = Rgb(250, 186, 110), hot = Rgb(255, 236, 200);
        for (size_t i = 0; i < lights.px.size(); ++i) {
            float v = lights.px[i];
            if (v <= 0)
                continue;
            float e = 1 - std::exp(-v * 1.4f);
            Vec3 c = Mix(warm, hot, SmoothStep(0.6f, 1.0f, e)) * e;
            float* n = &maps.night.px[i * 3];
            n[0] += c.x; n[1] += c.y; n[2] += c.z;
        }
    }

    // Specular mask: open water shines, shallows a little less, land and ice hardly.
    for (int y = 0; y < maps.specular.h; ++y)
        for (int x = 0; x < maps.specular.w; ++x) {
            float h = 0, T = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    size_t k = (size_t)(y * 2 + j) * W + x * 2 + i;
                    h += world.height[k] * 0.25f;
                    T += world.temperature[k] * 0.25f;
                }
            // Land, ice and the shore give no glint at all; open water shines fully, a little
            // less where patches of wind roughen it, so the glint is a bright, sharp-edged
            // reflection on the dark sea, broken by the coasts.
            float water = SmoothStep(0.0f, -0.01f, h) * SmoothStep(0.08f, 0.16f, T);
            float s = (float)(x + 0.5f) / maps.specular.w, t = (float)(y + 0.5f) / maps.specular.h;
            float calm = SmoothStep(0.25f, 0.75f, 0.5f + 0.5f * Fbm(SphereDir(s, t) * 11.0f + Vec3(2.7f, 9.1f, 4.4f), 5));
            maps.specular.px[(size_t)y * maps.specular.w + x] =
                water * (0.82f + 0.18f * calm) * (0.9f + 0.1f * SmoothStep(0.0f, 0.06f, -h));
        }
    return maps;
}

}  // namespace

float CloudCover(const Vec3& p, float lat, float bias)
{
    // Storms: the field is twisted around a few centres before it is sampled.
    static const struct { Vec3 c; float strength, radius; } STORMS[] = {
        {Normalize(Vec3(0.55f, 0.62f, -0.56f)), 2.2f, 0.22f},
        {Normalize(Vec3(-0.7f, -0.55f, 0.45f)), -2.0f, 0.2f},
        {Normalize(Vec3(0.2f, 0.72f, 0.66f)), 1.8f, 0.17f},
        {Normalize(Vec3(-0.35f, -0.68f, -0.64f)), -1.9f, 0.19f},
        {Normalize(Vec3(0.9f, 0.25f, 0.35f)), 1.6f, 0.12f},
    };
    Vec3 q = p;
    for (const auto& s : STORMS) {
        float cosA = Clamp(Dot(q, s.c), -1.0f, 1.0f);
        float ang = std::acos(cosA);
        float twist = s.strength * std::exp(-(ang * ang) / (s.radius * s.radius));
        if (std::fabs(twist) < 1e-3f)
            continue;
        // Rodrigues rotation of q about the storm's axis.
        float cs = std::cos(twist), sn = std::sin(twist);
        q = q * cs + Cross(s.c, q) * sn + s.c * (Dot(s.c, q) * (1 - cs));
    }
    // Stretched along the parallels: the winds smear clouds east-west.
    Vec3 st(q.x, q.y * 1.8f, q.z);
    Vec3 warp(Fbm(st * 1.7f + Vec3(3.3f, 0.7f, 1.1f), 3), Fbm(st * 1.7f + Vec3(8.1f, 2.9f, 4.4f), 3), 0);
    Vec3 w = st + Vec3(warp.x, warp.y * 0.3f, warp.y) * 0.2f;
    // Large weather systems decide where clouds are; billowy cells give them their texture.
    float systems = Fbm(w * 1.9f + Vec3(11.1f, 3.5f, 7.7f), 4, 2.0f, 0.5f);
    float billows = 1 - std::fabs(Noise3(w * 7.0f + Vec3(1.1f, 2.2f, 3.3f)));
    billows = 0.6f * billows + 0.4f * (1 - std::fabs(Noise3(w * 15.0f + Vec3(4.4f, 5.5f, 6.6f))));
    float wisps = Fbm(w * 26.0f + Vec3(7.1f, 0.3f, 2.9f), 3);
    float band = 0.2f * std::cos(6 * lat) + 0.05f * std::cos(2 * lat);
    float cover = 0.46f + 0.5f * systems + band * 0.5f + 0.3f * (billows - 0.6f) + 0.06f * wisps + bias;
    return SmoothStep(0.5f, 0.86f, cover);
}

const SPlanetMaps& GetPlanetMaps()
{
    static std::once_flag once;
    static SPlanetMaps maps;
    std::call_once(once, [] { maps = EarthWorld() ? BuildEarthMaps() : Build(); });
    return maps;
}

namespace {

Bytes MakeCloudsPng()
{
    const Image& cover = GetPlanetMaps().clouds;
    Image la(cover.w, cover.h, 2);
    for (size_t i = 0; i < cover.px.size(); ++i) {
        la.px[i * 2] = 1.0f;
        la.px[i * 2 + 1] = cover.px[i];
    }
    return EncodePng(la);
}

CRegister regDay("Halcyra.jpg", [] { return EncodeJpg(GetPlanetMaps().day, 90); }, 10);
CRegister regNight("Venus2n.jpg", [] { return EncodeJpg(GetPlanetMaps().night, 88); }, 10);
CRegister regSpec("VenusSpec.jpg", [] { return EncodeJpg(GetPlanetMaps().specular, 88); }, 10);
CRegister regClouds("Clouds.png", MakeCloudsPng, 10);

}  // namespace

}  // namespace mediagen
