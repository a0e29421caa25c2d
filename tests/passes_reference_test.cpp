// passes_reference_test.cpp - whole frames of the scene at fixed scene times, with a fixed seed
// and the simulated clock, compared with the pictures in tests/reference/. The comparison lets
// small rounding differences pass and catches a pass that draws differently.
// HALCYRA_UPDATE_REFERENCE=1 in the environment writes the new frames there instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/offscreen/Capture.h"
#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"
#include "saver/AppConfig.h"
#include "saver/Drawer.h"
#include "saver/Misc.h"
#include "saver/PackReader.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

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
    EXPECT_TRUE(CPackReader::Init(HALCYRA_BINARY_DIR "/media.dat"));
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
            EXPECT_LE(DifferingFraction(frames[i], Reference(shot)), FRACTION_TOLERANCE) << shot.szName;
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
