// passes_reference_test.cpp - whole frames of the scene at fixed scene times, with a fixed seed
// and the simulated clock, compared with the pictures in tests/reference/. The comparison lets
// small rounding differences pass and catches a pass that draws differently. The frames are drawn
// from a pack made here of plain test pictures and spheres, so that new artwork does not move them. After a deliberate change to what the scene draws, look at
// the frames the failing run writes to build/tests/reference-out/ and, if they are right, run the
// test with HALCYRA_UPDATE_REFERENCE=1 to make them the new references.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/offscreen/Capture.h"
#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"
#include "saver/core/AppConfig.h"
#include "saver/core/Drawer.h"
#include "saver/core/Misc.h"
#include "saver/resources/PackReader.h"
#include "saver/math/d3dx.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int WIDTH = 320, HEIGHT = 180;
// A pixel differs when a channel is off by more than this; a frame differs when more than the
// fraction below of its pixels do (29 pixels: less than the moon's label covers).
constexpr int PIXEL_TOLERANCE = 24;
constexpr double FRACTION_TOLERANCE = 0.0005;

struct SImage {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

bool LoadPng(const std::string& path, SImage* pImage) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &pImage->w, &pImage->h, &n, 4);
    if (!p) return false;
    pImage->rgba.assign(p, p + (size_t)pImage->w * pImage->h * 4);
    stbi_image_free(p);
    return true;
}

// The fraction of pixels whose largest colour channel difference exceeds PIXEL_TOLERANCE.
double DifferingFraction(const SImage& a, const SImage& b) {
    if (a.w != b.w || a.h != b.h || a.rgba.size() != b.rgba.size()) return 1.0;
    size_t nDiffer = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((int)a.rgba[i + c] - (int)b.rgba[i + c]));
        nDiffer += d > PIXEL_TOLERANCE;
    }
    return (double)nDiffer / (double)((size_t)a.w * a.h);
}

// ---- The test pack ------------------------------------------------------------------------

using Bytes = std::vector<unsigned char>;

void AppendBytes(void* pContext, void* pData, int nSize) {
    Bytes* pOut = static_cast<Bytes*>(pContext);
    pOut->insert(pOut->end(), (unsigned char*)pData, (unsigned char*)pData + nSize);
}

// A picture of n x n texels (channels 1 to 4) from f(u, v, rgba), u and v from 0 to 1, v down.
template <class F>
Bytes Picture(int n, int nChannels, F f, bool bTga = false) {
    Bytes texels((size_t)n * n * nChannels);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float c[4] = {0, 0, 0, 1};
            f((x + 0.5f) / n, (y + 0.5f) / n, c);
            for (int k = 0; k < nChannels; ++k)
                texels[((size_t)y * n + x) * nChannels + k] = (unsigned char)std::clamp(c[k] * 255.0f + 0.5f, 0.0f, 255.0f);
        }
    // The loader goes by the bytes, not the name: PNG serves for the ".jpg" entries too.
    Bytes out;
    if (bTga) stbi_write_tga_to_func(AppendBytes, &out, n, n, nChannels, texels.data());
    else stbi_write_png_to_func(AppendBytes, &out, n, n, nChannels, texels.data(), n * nChannels);
    return out;
}

float Ring(float u, float v, float r, float w) {
    const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
    return std::exp(-(d - r) * (d - r) / (w * w));
}

void Put(Bytes* p, const void* pData, size_t n) {
    p->insert(p->end(), (const unsigned char*)pData, (const unsigned char*)pData + n);
}
template <class T>
void Put(Bytes* p, T value) {  // little-endian hosts only, as the pack readers are
    Put(p, &value, sizeof(value));
}

// An MS3D sphere about the origin, poles on the y axis, t = 0 at the north pole, one group with
// one material textured with szTexture; wound so that the outer side survives front-face culling.
Bytes SphereModel(float fRadius, const char* szTexture) {
    const int SEG = 48, RINGS = 24;
    struct SCorner {
        uint16_t v;
        float s, t;
    };
    std::vector<D3DXVECTOR3> dirs;
    for (int j = 0; j <= RINGS; ++j)
        for (int i = 0; i <= SEG; ++i) {
            const float th = 3.1415927f * j / RINGS, ph = 6.2831855f * i / SEG;
            dirs.emplace_back(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
        }
    std::vector<SCorner> corners;
    auto at = [](int i, int j) { return SCorner{(uint16_t)(j * (SEG + 1) + i), (float)i / SEG, (float)j / RINGS}; };
    auto tri = [&](SCorner a, SCorner b, SCorner c) {
        const D3DXVECTOR3 e1 = dirs[b.v] - dirs[a.v], e2 = dirs[c.v] - dirs[a.v], m = dirs[a.v] + dirs[b.v] + dirs[c.v];
        const D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        if (n.x * m.x + n.y * m.y + n.z * m.z < 0) std::swap(b, c);
        corners.insert(corners.end(), {a, b, c});
    };
    for (int j = 0; j < RINGS; ++j)
        for (int i = 0; i < SEG; ++i) {
            if (j > 0) tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            if (j < RINGS - 1) tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    Bytes b;
    Put(&b, "MS3D000000", 10);
    Put<int32_t>(&b, 4);
    Put<uint16_t>(&b, (uint16_t)dirs.size());
    for (const D3DXVECTOR3& d : dirs) {
        Put<uint8_t>(&b, 0);
        const D3DXVECTOR3 p = d * fRadius;
        Put(&b, &p, 12);
        Put<int8_t>(&b, -1);
        Put<uint8_t>(&b, 0);
    }
    const uint16_t nTriangles = (uint16_t)(corners.size() / 3);
    Put<uint16_t>(&b, nTriangles);
    for (size_t k = 0; k < corners.size(); k += 3) {
        Put<uint16_t>(&b, 0);
        for (int c = 0; c < 3; ++c) Put<uint16_t>(&b, corners[k + c].v);
        for (int c = 0; c < 3; ++c) Put(&b, &dirs[corners[k + c].v], 12);
        for (int c = 0; c < 3; ++c) Put<float>(&b, corners[k + c].s);
        for (int c = 0; c < 3; ++c) Put<float>(&b, corners[k + c].t);
        Put<uint8_t>(&b, 1);
        Put<uint8_t>(&b, 0);
    }
    char name[32] = "Sphere";
    Put<uint16_t>(&b, 1);
    Put<uint8_t>(&b, 0);
    Put(&b, name, 32);
    Put<uint16_t>(&b, nTriangles);
    for (uint16_t k = 0; k < nTriangles; ++k) Put<uint16_t>(&b, k);
    Put<int8_t>(&b, 0);
    Put<uint16_t>(&b, 1);
    Put(&b, name, 32);
    for (int k = 0; k < 16; ++k) Put<float>(&b, 1.0f);
    Put<float>(&b, 0.0f);  // shininess
    Put<float>(&b, 1.0f);  // transparency
    Put<int8_t>(&b, 0);
    char texture[128] = {}, alphamap[128] = {};
    std::snprintf(texture, sizeof(texture), "%s", szTexture);
    Put(&b, texture, 128);
    Put(&b, alphamap, 128);
    Put<float>(&b, 24.0f);
    Put<float>(&b, 0.0f);
    Put<int32_t>(&b, 30);
    Put<uint16_t>(&b, 0);
    return b;
}

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// Every entry the scene asks for, as simple shapes and gradients that show each pass plainly.
std::vector<std::pair<std::string, Bytes>> TestEntries() {
    std::vector<std::pair<std::string, Bytes>> e;
    auto add = [&](const char* name, Bytes bytes) { e.emplace_back(name, std::move(bytes)); };
    add("Planet.mdl", SphereModel(80.0f, "Halcyra.jpg"));
    add("Satellite01.mdl", SphereModel(420.0f, "Moon.jpg"));
    add("Layers.txt", Text("Sphere Texture(Clouds.png) Color(C0FFFFFF) Scale(1.012) Speed(0.25) *\n"
                           "Image Texture(Glow.jpg) sunalpha Coefs(1.6,0.8) *\n"
                           "Circle *\n"));
    add("Texts.txt", Text("TEST PACK\nCAPTION 1%\n# 2\nSECOND BLOCK\n"));
    // Day map: ocean and land in bands of longitude, ice at the poles.
    add("Halcyra.jpg", Picture(128, 3, [](float u, float v, float* c) {
        const bool land = std::sin(u * 18.0f) * std::cos(v * 9.0f) > 0.2f;
        const bool ice = v < 0.08f || v > 0.92f;
        c[0] = ice ? 0.9f : land ? 0.45f : 0.05f;
        c[1] = ice ? 0.9f : land ? 0.55f : 0.2f;
        c[2] = ice ? 0.95f : land ? 0.2f : 0.6f;
    }));
    add("Venus2n.jpg", Picture(64, 3, [](float u, float v, float* c) {
        c[0] = c[1] = std::fmod(u * 13.0f + v * 7.0f, 1.0f) > 0.9f ? 0.9f : 0.0f;
    }));
    add("VenusSpec.jpg", Picture(64, 3, [](float u, float v, float* c) {
        c[0] = c[1] = c[2] = std::sin(u * 18.0f) * std::cos(v * 9.0f) > 0.2f ? 0.0f : 0.8f;
    }));
    add("Clouds.png", Picture(128, 2, [](float u, float v, float* c) {
        c[0] = 1.0f;
        c[1] = std::max(0.0f, std::sin(u * 25.0f + v * 6.0f) * std::sin(v * 30.0f));
    }));
    add("Glow.jpg", Picture(128, 3, [](float u, float v, float* c) {
        const float toward = std::max(0.0f, (u + v - 1.0f));  // towards the (1, 1) corner
        c[0] = Ring(u, v, 0.5f, 0.02f) * toward + 0.3f * Ring(u, v, 0.5f, 0.01f);
        c[1] = c[0] * 0.8f;
        c[2] = 0.3f * Ring(u, v, 0.5f, 0.01f) + 0.2f * c[0];
    }));
    add("Atmosphere.tga", Picture(16, 4, [](float, float v, float* c) {
        c[0] = c[1] = c[2] = 1.0f;
        c[3] = v < 0.5f ? v * 1.6f : (1.0f - v) * 1.6f;
    }, true));
    // Stars: the halo quadrant and the three size classes, each a dot of its own colour.
    add("Stars.jpg", Picture(64, 3, [](float u, float v, float* c) {
        const float qu = std::fmod(u, 0.5f) * 2.0f, qv = std::fmod(v, 0.5f) * 2.0f;
        const float d = Ring(qu, qv, 0.0f, u < 0.5f && v < 0.5f ? 0.25f : 0.12f);
        c[0] = c[1] = c[2] = d;
    }));
    add("Sun.png", Picture(64, 3, [](float u, float v, float* c) {
        c[0] = c[1] = Ring(u, v, 0.0f, 0.2f);
        c[2] = c[0] * 0.7f;
    }));
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "f" + std::to_string(i) + ".jpg";
        add(name.c_str(), Picture(64, 3, [i](float u, float v, float* c) {
            // Rings of different radii, a soft disc, and a plain bar for the streak.
            const float r = i == 7 ? Ring(0.5f, v, 0.0f, 0.1f) : i % 2 ? Ring(u, v, 0.1f * (float)i / 2.0f, 0.04f)
                                                                      : Ring(u, v, 0.0f, 0.15f);
            c[0] = c[1] = c[2] = r;
        }));
    }
    // The font: each cell a block pattern made from its number, so every glyph differs.
    add("FontText.jpg", Picture(128, 3, [](float u, float v, float* c) {
        const int cell = (int)(v * 8) * 8 + (int)(u * 8);
        const float cu = std::fmod(u * 8, 1.0f), cv = std::fmod(v * 8, 1.0f);
        const int bit = (int)((cv - 0.2f) / 0.2f) * 3 + (int)((cu - 0.2f) / 0.2f);
        const bool in = cu > 0.2f && cu < 0.8f && cv > 0.2f && cv < 0.8f && cell != 63;
        c[0] = c[1] = c[2] = in && ((cell + 1) * 37 >> bit & 1) ? 1.0f : 0.0f;
    }));
    add("Noise.png", Picture(32, 1, [](float u, float v, float* c) {
        c[0] = std::fmod(std::sin(u * 311.0f + v * 173.0f) * 4375.5453f, 1.0f) * 0.5f + 0.5f;
    }));
    add("Lines.png", Picture(32, 4, [](float, float v, float* c) {
        c[0] = c[1] = c[2] = 1.0f;
        c[3] = 0.6f * std::sin(v * 3.14159f);
    }));
    add("Border.png", Picture(64, 4, [](float u, float v, float* c) {
        const bool edge = u < 0.06f || u > 0.94f || v < 0.06f || v > 0.94f;
        c[0] = 0.6f, c[1] = 0.7f, c[2] = 0.9f;
        c[3] = edge ? 1.0f : 0.0f;
    }));
    const float tints[3][3] = {{1.0f, 0.4f, 0.2f}, {0.2f, 1.0f, 0.4f}, {0.3f, 0.4f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Photo0" + std::to_string(i + 1) + ".jpg";
        add(name.c_str(), Picture(64, 3, [&tints, i](float u, float v, float* c) {
            const float g = 0.3f + 0.7f * Ring(u, v, 0.0f, 0.4f);
            for (int k = 0; k < 3; ++k) c[k] = g * tints[i][k];
        }));
    }
    add("Moon.jpg", Picture(64, 3, [](float u, float v, float* c) {
        c[0] = c[1] = c[2] = 0.5f + 0.3f * std::sin(u * 40.0f) * std::sin(v * 20.0f);
    }));
    return e;
}

// Writes the test pack, every entry encrypted under the pack password.
bool WriteTestPack(const std::string& path) {
    int nError = 0;
    zip_t* pZip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &nError);
    if (!pZip) return false;
    static std::vector<std::pair<std::string, Bytes>> entries;  // zip_close reads them
    entries = TestEntries();
    bool bOk = true;
    for (const auto& entry : entries) {
        if (entry.second.empty()) bOk = false;
        zip_source_t* pSource = zip_source_buffer(pZip, entry.second.data(), entry.second.size(), 0);
        const zip_int64_t index = pSource ? zip_file_add(pZip, entry.first.c_str(), pSource, ZIP_FL_OVERWRITE) : -1;
        if (index < 0 || zip_file_set_encryption(pZip, (zip_uint64_t)index, ZIP_EM_TRAD_PKWARE,
                                                 CPackReader::GetPassword()) != 0)
            bOk = false;
    }
    return zip_close(pZip) == 0 && bOk;
}

const std::string& TestPackPath() {
    static const std::string path = [] {
        const std::string p = HALCYRA_BINARY_DIR "/tests/passes-reference-pack.dat";
        EXPECT_TRUE(WriteTestPack(p)) << p;
        return p;
    }();
    return path;
}

// ---- Shots ---------------------------------------------------------------------------------

struct SShot {
    const char* szName;
    double dTime;  // scene time of the shot's first frame
    int nFrames;   // the last one is compared
};

// The camera is a function of the scene time alone; the satellite's scale follows the previous
// frame's eye, so every shot draws at least two frames. The captions and photos advance with the
// frames drawn since the start, so their shots come first in a run.
const SShot CAPTIONS = {"captions", 2.5, 40};  // the first caption being typed
const SShot RIMGLOW = {"rimglow", 12.0, 2};    // the sun just behind the rim: glow, faint flare chain
const SShot EDGE = {"edge", 5.3, 2};           // the flare chain fading at the top edge
const SShot VISIT = {"visit", 35.0, 2};        // the moon close up with its label
// With the captions off their steps pass at once: the first photo group opens from the second frame.
const SShot PHOTOS = {"photos", 42.0, 12};     // a photo opening, with frame, noise and scan bar

struct SRun {
    std::vector<const SShot*> vShots;
    bool bTexts;
};
const SRun RUNS[] = {{{&CAPTIONS, &RIMGLOW, &EDGE}, true}, {{&VISIT}, true}, {{&PHOTOS}, false}};

// Starts the saver once on a small offscreen display and draws the shots in order, jumping the
// simulated clock to each shot's time; returns each shot's last frame. switchedOff names settings
// to turn off.
std::vector<SImage> RenderRun(const SRun& run, std::vector<int SAppConfig::*> switchedOff = {}) {
    std::vector<SImage> frames;
    SAppConfig* pConfig = SAppConfig::GetInstance();
    pConfig->SetDefaults();
    pConfig->m_bEnableSounds = 0;
    pConfig->m_bShowTexts = run.bTexts;
    for (int SAppConfig::*pSetting : switchedOff) pConfig->*pSetting = 0;
    EXPECT_TRUE(CPackReader::Init(TestPackPath().c_str()));
    COffscreenContext context;
    EXPECT_TRUE(context.Create(WIDTH, HEIGHT)) << context.Error();
    MiscSetSeedOverride(true, 1);
    CaptureClockInstall();

    SRenderInfo info = {};
    info.bMainScreen = true;
    info.rcScreen = SRect{0, 0, WIDTH, HEIGHT};
    info.nRenderID = MiscGenRenderUID();
    CScreenSaver saver;
    EXPECT_TRUE(saver.Init(&info));
    for (const SShot* pShot : run.vShots) {
        CaptureStartSceneClock(pShot->dTime);
        for (int i = 0; i < pShot->nFrames; ++i) {
            CaptureClockStep();
            saver.Draw();
        }
        SImage image;
        image.w = WIDTH;
        image.h = HEIGHT;
        EXPECT_TRUE(context.ReadPixels(&image.rgba));
        for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;  // as a screen shows it
        frames.push_back(std::move(image));
    }
    saver.Done();
    CaptureClockRemove();
    MiscSetSeedOverride(false, 0);
    context.Release();
    CPackReader::Done();
    pConfig->SetDefaults();
    return frames;
}

std::string ReferencePath(const SShot& shot) {
    return std::string(HALCYRA_SOURCE_DIR "/tests/reference/") + shot.szName + ".png";
}

SImage Reference(const SShot& shot) {
    SImage image;
    EXPECT_TRUE(LoadPng(ReferencePath(shot), &image)) << ReferencePath(shot);
    return image;
}

}  // namespace

TEST(PassesReference, FramesMatchTheReferences) {
    const bool bUpdate = std::getenv("HALCYRA_UPDATE_REFERENCE") != nullptr;
    for (const SRun& run : RUNS) {
        const std::vector<SImage> frames = RenderRun(run);
        ASSERT_EQ(frames.size(), run.vShots.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            const SShot& shot = *run.vShots[i];
            if (bUpdate) {
                EXPECT_TRUE(WritePngRGBA(ReferencePath(shot).c_str(), WIDTH, HEIGHT, frames[i].rgba.data()));
                continue;
            }
            const double fraction = DifferingFraction(frames[i], Reference(shot));
            EXPECT_LE(fraction, FRACTION_TOLERANCE) << shot.szName;
            if (fraction > FRACTION_TOLERANCE) {
                const std::string out = HALCYRA_BINARY_DIR "/tests/reference-out/";
                std::filesystem::create_directories(out);
                WritePngRGBA((out + shot.szName + ".png").c_str(), WIDTH, HEIGHT, frames[i].rgba.data());
            }
        }
    }
}

TEST(PassesReference, ComparisonCatchesAChangedPass) {
    // A run with one pass switched off must fail against the references, down to the smallest
    // pass: the moon's label.
    const std::vector<SImage> noSun = RenderRun(RUNS[0], {&SAppConfig::m_bShowSun});
    EXPECT_GT(DifferingFraction(noSun[1], Reference(RIMGLOW)), FRACTION_TOLERANCE) << "sun and flares gone";
    EXPECT_GT(DifferingFraction(noSun[2], Reference(EDGE)), FRACTION_TOLERANCE) << "fading flares gone";
    // The label, and the one caption letter typed so far.
    const std::vector<SImage> noLabel = RenderRun(RUNS[1], {&SAppConfig::m_bShowTexts, &SAppConfig::m_bShowPhotos});
    EXPECT_GT(DifferingFraction(noLabel[0], Reference(VISIT)), FRACTION_TOLERANCE) << "label gone";
    const std::vector<SImage> noPhotos = RenderRun(RUNS[2], {&SAppConfig::m_bShowPhotos});
    EXPECT_GT(DifferingFraction(noPhotos[0], Reference(PHOTOS)), FRACTION_TOLERANCE) << "photo gone";
}

TEST(PassesReference, ComparisonToleratesRounding) {
    // Every channel of every pixel a few steps off, as another rasteriser's rounding might be,
    // passes; one glyph-sized patch changed does not.
    const SImage reference = Reference(CAPTIONS);
    SImage rounded = reference;
    for (size_t i = 0; i < rounded.rgba.size(); ++i)
        rounded.rgba[i] = (unsigned char)std::clamp((int)rounded.rgba[i] + (int)(i % 7) - 3, 0, 255);
    EXPECT_EQ(DifferingFraction(rounded, reference), 0.0);
    SImage patched = reference;
    for (int y = 100; y < 106; ++y)
        for (int x = 200; x < 206; ++x) patched.rgba[(size_t)(y * WIDTH + x) * 4 + 1] ^= 0x80;
    EXPECT_GT(DifferingFraction(patched, reference), FRACTION_TOLERANCE);
}
