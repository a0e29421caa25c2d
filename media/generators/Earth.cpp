// Earth.cpp - the Earth's maps from NASA's Visible Earth pictures (Debian's xplanet-images): the
// day map as it is, the city lights warmed and lifted with the black left black, the open-water
// mask the saver itself derives for a user's map, and clouds of our own whose weather avoids the
// great deserts the day map shows.
#include "Planet.h"

#include "Noise.h"
#include "saver/resources/WaterMask.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <cstdio>

namespace mediagen {

namespace {

const int MAP_W = 2048, MAP_H = 1024;

// Decodes an RGB picture of exactly the maps' size; empty when it is not one.
std::vector<uint8_t> LoadMap(const std::string& path)
{
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 3);
    std::vector<uint8_t> out;
    if (data && w == MAP_W && h == MAP_H)
        out.assign(data, data + (size_t)w * h * 3);
    else
        std::fprintf(stderr, "halcyra-mediagen: %s is not a %dx%d picture\n", path.c_str(), MAP_W, MAP_H);
    stbi_image_free(data);
    return out;
}

Image FromBytes(const std::vector<uint8_t>& rgb)
{
    Image img(MAP_W, MAP_H, 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        img.px[i] = rgb[i] / 255.0f;
    return img;
}

// The lights picture is faint yellow-white on black. Below a floor of JPEG speckle it stays
// black; above it the light is lifted (the combiner shows it at most 90% strong) and tinted from
// sodium orange in the dim suburbs to a warm white in the bright centres.
Image CityLights(const std::vector<uint8_t>& rgb)
{
    Image img(MAP_W, MAP_H, 3);
    const Vec3 sodium = Rgb(255, 158, 72), centre = Rgb(255, 226, 176);
    for (size_t i = 0; i < (size_t)MAP_W * MAP_H; ++i) {
        const uint8_t* t = &rgb[i * 3];
        float v = std::max(std::max(t[0], t[1]), t[2]) / 255.0f;
        v = Saturate((v - 4.0f / 255.0f) / (1 - 4.0f / 255.0f));
        if (v <= 0)
            continue;
        float e = 1 - std::exp(-v * 2.6f);
        Vec3 c = Mix(sodium, centre, SmoothStep(0.35f, 0.95f, e)) * e;
        float* p = &img.px[i * 3];
        p[0] = c.x; p[1] = c.y; p[2] = c.z;
    }
    return img;
}

// How much of a desert a day-map texel is: tan and bright, as the Sahara, Arabia and inland
// Australia are.
float Desert(const uint8_t* t)
{
    float r = t[0] / 255.0f, b = t[2] / 255.0f;
    return Saturate((r - b - 0.12f) / 0.2f) * SmoothStep(0.4f, 0.65f, r);
}

}  // namespace

SPlanetMaps BuildEarthMaps()
{
    SPlanetMaps maps;
    const std::vector<uint8_t> day = LoadMap(EarthMapsDir() + "/earth.jpg");
    const std::vector<uint8_t> night = LoadMap(EarthMapsDir() + "/night.jpg");
    if (day.empty() || night.empty())
        return maps;
    const std::vector<uint8_t> water = DeriveWaterMask(day.data(), MAP_W, MAP_H, 3);
    maps.day = FromBytes(day);
    // The planet pass darkens the day side by the square of its lighting, so the map's mid-tones
    // are lifted a little; the open sea, pure navy in the map, leans a touch towards the teal of
    // deep water seen from orbit, which also keeps the warm glint from turning violet on it.
    for (size_t i = 0; i < (size_t)MAP_W * MAP_H; ++i) {
        float* p = &maps.day.px[i * 3];
        const float sea = water[i] / 255.0f;
        for (int k = 0; k < 3; ++k)
            p[k] = std::pow(p[k], 0.87f);
        p[0] += sea * 0.012f;
        p[1] += sea * 0.05f;
        p[2] = Saturate(p[2] + sea * 0.015f);
    }
    // Each town is a texel or two in the picture, which the texture's bilinear magnification
    // turns into a square close up; a soft sub-texel blur, its energy given back, makes them
    // round points of light instead.
    Image lights = CityLights(night), soft = Blur(lights, 0.65f, true);
    for (size_t i = 0; i < soft.px.size(); ++i)
        soft.px[i] = Saturate(0.45f * lights.px[i] + 0.55f * soft.px[i] * 1.6f);
    maps.night = soft;

    maps.specular = Image(MAP_W, MAP_H, 1);
    for (size_t i = 0; i < water.size(); ++i)
        maps.specular.px[i] = water[i] / 255.0f;

    // A little less weather than Halcyra's, so the continents read; and dry air over the deserts,
    // whose clouds are thinned over a wide neighbourhood.
    Image desert(MAP_W, MAP_H, 1);
    for (size_t i = 0; i < desert.px.size(); ++i)
        desert.px[i] = Desert(&day[i * 3]);
    desert = Blur(Downsample(desert, 4), 6.0f, true);
    maps.clouds = Image(MAP_W, MAP_H, 1);
    ParallelFor(MAP_H, [&](int y) {
        float t = (y + 0.5f) / MAP_H;
        float lat = (0.5f - t) * PI;
        for (int x = 0; x < MAP_W; ++x) {
            float s = (x + 0.5f) / MAP_W;
            float dry[1];
            desert.SampleWrapS(s, t, dry);
            maps.clouds.px[(size_t)y * MAP_W + x] = CloudCover(SphereDir(s, t), lat, -0.06f - 0.3f * Saturate(dry[0] * 1.6f));
        }
    });
    // Only the moon uses a height map; the Earth's photos take their relief from the pictures.
    maps.height = Image(MAP_W, MAP_H, 1);
    return maps;
}

}  // namespace mediagen
