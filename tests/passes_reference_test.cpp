// passes_reference_test.cpp - whole frames of the scene at fixed scene times, with a fixed seed
// and the simulated clock, compared with the pictures in tests/reference/. The comparison lets
// small rounding differences pass and catches a pass that draws differently.
// HALCYRA_UPDATE_REFERENCE=1 in the environment writes the new frames there instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/offscreen/Capture.h"
#include "saver/AppConfig.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

constexpr int WIDTH = 320, HEIGHT = 180;
// A pixel differs when a channel is off by more than this; a frame differs when more than the
// fraction below of its pixels do.
constexpr int PIXEL_TOLERANCE = 24;
constexpr double FRACTION_TOLERANCE = 0.002;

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

// The fraction of pixels whose largest channel difference exceeds PIXEL_TOLERANCE.
double DifferingFraction(const SImage& a, const SImage& b) {
    if (a.w != b.w || a.h != b.h) return 1.0;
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
    double dTime;  // scene time of the first frame
    int nFrames;   // the last one is compared
};

// The camera is a function of the scene time alone; the captions advance with each frame drawn.
const SShot SHOTS[] = {
    {"approach", 12.0, 1},
    {"orbit", 47.0, 1},
    {"captions", 2.5, 30},
};

class PassesReference : public testing::Test {
protected:
    std::string m_sDir;
    void SetUp() override {
        char dir[] = "/tmp/halcyra-reference-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_sDir = dir;
        SAppConfig::GetInstance()->SetDefaults();
    }
    void TearDown() override {
        std::filesystem::remove_all(m_sDir);
        SAppConfig::GetInstance()->SetDefaults();
    }

    // Renders a shot; its last frame goes to *pPath.
    SImage Render(const SShot& shot, const std::string& sub, std::string* pPath = nullptr) {
        SCaptureOptions options;
        options.nWidth = WIDTH;
        options.nHeight = HEIGHT;
        options.dTime = shot.dTime;
        options.nFrames = shot.nFrames;
        options.nSeed = 7;
        options.sOutput = m_sDir + "/" + sub;
        options.sPack = HALCYRA_BINARY_DIR "/media.dat";
        std::string error;
        SImage image;
        EXPECT_EQ(RunCapture(options, &error, nullptr), 0) << error;
        const std::string path = CaptureFramePath(options, shot.nFrames - 1);
        EXPECT_TRUE(LoadPng(path, &image)) << path;
        if (pPath) *pPath = path;
        return image;
    }

    static std::string ReferencePath(const SShot& shot) {
        return std::string(HALCYRA_SOURCE_DIR "/tests/reference/") + shot.szName + ".png";
    }
};

}  // namespace

TEST_F(PassesReference, FramesMatchTheReferences) {
    const bool bUpdate = std::getenv("HALCYRA_UPDATE_REFERENCE") != nullptr;
    for (const SShot& shot : SHOTS) {
        std::string path;
        const SImage frame = Render(shot, shot.szName, &path);
        if (bUpdate) {
            std::filesystem::copy_file(path, ReferencePath(shot), std::filesystem::copy_options::overwrite_existing);
            continue;
        }
        SImage reference;
        ASSERT_TRUE(LoadPng(ReferencePath(shot), &reference)) << ReferencePath(shot);
        EXPECT_LE(DifferingFraction(frame, reference), FRACTION_TOLERANCE) << shot.szName;
    }
}

TEST_F(PassesReference, ComparisonCatchesAChangedPass) {
    // The same shots with one pass switched off must not pass for the references.
    struct Change {
        const SShot* pShot;
        int SAppConfig::*pSetting;
    } changes[] = {
        {&SHOTS[0], &SAppConfig::m_bShowSun},    // sun and flares gone
        {&SHOTS[2], &SAppConfig::m_bShowTexts},  // one caption line gone
    };
    for (const Change& c : changes) {
        SImage reference;
        ASSERT_TRUE(LoadPng(ReferencePath(*c.pShot), &reference));
        SAppConfig::GetInstance()->SetDefaults();
        SAppConfig::GetInstance()->*c.pSetting = 0;
        const SImage frame = Render(*c.pShot, std::string(c.pShot->szName) + "-changed");
        EXPECT_GT(DifferingFraction(frame, reference), FRACTION_TOLERANCE) << c.pShot->szName;
    }
    SAppConfig::GetInstance()->SetDefaults();
}
