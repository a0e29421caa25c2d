// The saver shell, the drawer and the frame clock: the clock's smoothing and cap, the capability
// rule, the case-insensitive texture registry, and what a preview or a failed drawer puts on a
// real offscreen context.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cmath>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "saver/core/AppConfig.h"
#include "saver/core/Drawer.h"
#include "saver/core/GL.h"
#include "saver/resources/PackReader.h"
#include "saver/core/Screensaver.h"
#include "host/offscreen/OffscreenContext.h"
#include "scene_fixtures.h"

namespace {

double g_fakeNow = 0.0;
double FakeClock()
{
    return g_fakeNow;
}

// Runs the clock on simulated time for one test and puts the wall clock back afterwards.
class SimulatedClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fakeNow = 1000.0;
        SetTimeSource(FakeClock);
        g_Timer.Reset();
    }
    void TearDown() override
    {
        SetTimeSource(nullptr);
        g_Timer.Reset();
    }
};

TEST_F(SimulatedClock, SmoothsEachStepAndCapsAtATenthOfASecond)
{
    struct Step {
        double raw, elapsed, time;
    };
    const Step steps[] = {
        {0.02, 0.01, 0.01},
        {0.02, 0.015, 0.025},
        {1.5, 0.1, 0.125},    // 0.7575 capped
        {0.02, 0.06, 0.185},  // smoothing goes on from the capped value
    };
    for (const Step& s : steps) {
        g_fakeNow += s.raw;
        g_Timer.Update();
        EXPECT_NEAR(g_Timer.m_dElapsed, s.elapsed, 1e-12) << "after a step of " << s.raw;
        EXPECT_NEAR(g_Timer.m_dTime, s.time, 1e-12);
        EXPECT_EQ(g_Timer.m_dLastTime, g_fakeNow);
    }
}

TEST_F(SimulatedClock, AClockSetBackIsSmoothedNotCapped)
{
    g_fakeNow += 0.04;
    g_Timer.Update();  // elapsed 0.02
    g_fakeNow -= 3.0;
    g_Timer.Update();
    EXPECT_NEAR(g_Timer.m_dElapsed, 0.01 - 1.5, 1e-12);
    EXPECT_NEAR(g_Timer.m_dTime, 0.02 + 0.01 - 1.5, 1e-12);
}

TEST(FrameClock, DefaultsToTheWallClock)
{
    SetTimeSource(nullptr);
    timeval tv;
    gettimeofday(&tv, nullptr);
    EXPECT_NEAR(GetTime(), tv.tv_sec + tv.tv_usec / 1e6, 1.0);
}

TEST(CheckCaps, VersionAndExtensionRule)
{
    const char* MT = "GL_ARB_multitexture GL_EXT_bgra";
    struct Case {
        const char* version;
        const char* extensions;
        bool pass;
    };
    const Case cases[] = {
        {"1.2.1", MT, false},
        {"1.2.1", "GL_ARB_multitexture GL_ARB_texture_env_combine", true},
        {"1.2", "GL_ARB_multitexture GL_EXT_texture_env_combine", true},
        {"1.2", "gl_arb_MULTITEXTURE gl_ext_TEXTURE_ENV_COMBINE", true},  // any letter case
        {"1.3", MT, true},
        {"2.0", MT, true},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", MT, true},
        {"3", MT, true},  // no dot: counts as version 0.0, which is not 1.x
        {nullptr, MT, true},
        {"1.1", "GL_EXT_texture_env_combine", false},  // no multitexturing at all
        {"4.5", "GL_ARB_texture_env_combine", false},
        {"4.5", nullptr, false},
        {"1.5", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDrawer::CheckCapsStrings(c.version, c.extensions), c.pass)
            << (c.version ? c.version : "(null)") << " / " << (c.extensions ? c.extensions : "(null)");
}

TEST(CheckCaps, PassesOnTheOffscreenContext)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(8, 8)) << ctx.Error();
    CDrawer drawer;
    EXPECT_TRUE(drawer.CheckCaps());
}

TEST(TextureRegistry, FindsANameWhateverItsCaseWithoutLoading)
{
    // No pack is open: anything that reached the loader would come back as 0.
    CDrawer drawer;
    EXPECT_TRUE(drawer.RegisterTexture("Planet.JPG", 42, 1));
    EXPECT_TRUE(drawer.RegisterTexture("planet.jpg", 7, 3));  // already there: changes nothing
    EXPECT_TRUE(drawer.RegisterTexture("Moon.png", 43, 1));
    EXPECT_EQ(drawer.LoadTexture("PLANET.jpg", false), 42u);
    EXPECT_EQ(drawer.GetTexture("moon.PNG", true), 43u);
    ASSERT_EQ(drawer.m_TextureNames.size(), 2u);
    EXPECT_EQ(drawer.m_TextureFlags[0], 1);

    // An entry that cannot be read is not registered, so it is looked for again next time.
    EXPECT_EQ(drawer.LoadTexture("missing.png", true), 0u);
    EXPECT_EQ(drawer.m_TextureNames.size(), 2u);
}

// An image of the open pack, decoded to RGBA; false where it is missing or does not decode.
bool DecodePackImage(const char* name, std::vector<unsigned char>* rgba, int* w, int* h)
{
    std::unique_ptr<IData> data = CPackReader::LoadData(name);
    if (!data) return false;
    int n = 0;
    unsigned char* image = stbi_load_from_memory((const unsigned char*)data->GetData(), data->GetSize(), w, h, &n, 4);
    if (!image) return false;
    rgba->assign(image, image + (size_t)*w * *h * 4);
    stbi_image_free(image);
    return true;
}

unsigned int PixelAt(const std::vector<unsigned char>& rgba, int width, int x, int y)
{
    const unsigned char* p = &rgba[((size_t)y * width + x) * 4];
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

// Mean colour difference, cell by cell over a 16 x 8 grid of box averages, between the picture
// in the screen rectangle (x0, y0, w, h; top row first) and the image's columns from u0 to u1
// (fractions of its width), read upright or mirrored.
double MeanDifference(const std::vector<unsigned char>& screen, int sw, int x0, int y0, int w, int h,
                      const unsigned char* image, int iw, int ih, bool flipV, bool flipH,
                      double u0 = 0.0, double u1 = 1.0)
{
    const int GX = 16, GY = 8;
    auto cellMean = [](const unsigned char* px, int stride, int cx0, int cy0, int cw, int ch, int c) {
        double sum = 0;
        for (int y = cy0; y < cy0 + ch; y++)
            for (int x = cx0; x < cx0 + cw; x++)
                sum += px[((size_t)y * stride + x) * 4 + c];
        return sum / ((double)cw * ch);
    };
    double total = 0;
    for (int gy = 0; gy < GY; gy++)
        for (int gx = 0; gx < GX; gx++) {
            const int sx = gx, sy = gy;
            const int ix = flipH ? GX - 1 - gx : gx, iy = flipV ? GY - 1 - gy : gy;
            for (int c = 0; c < 3; c++)
                total += fabs(cellMean(screen.data(), sw, x0 + sx * w / GX, y0 + sy * h / GY, w / GX, h / GY, c) -
                              cellMean(image, iw, (int)(iw * (u0 + (u1 - u0) * ix / GX)), iy * ih / GY,
                                       (int)(iw * (u1 - u0) / GX), ih / GY, c));
        }
    return total / (GX * GY * 3);
}

TEST(DrawerScreens, AFailedDrawerShowsTheErrorScreen)
{
    const int W = 480, H = 270;
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(W, H)) << ctx.Error();
    const std::string pack = std::string(HALCYRA_BINARY_DIR) + "/media.dat";
    const bool havePack = CPackReader::Init(pack.c_str());

    // A scene that has used up its ten units refuses this display, so the drawer's Init fails.
    CScreensaver* pSaver = CScreensaver::Instance();
    pSaver->m_nNumRenders = CD3DScreensaver::MAX_RENDER_UNITS;
    CDrawer drawer;
    const SRenderInfo info = Display(77, false, {0, 0, W, H});
    EXPECT_FALSE(drawer.Init(&info));
    EXPECT_FALSE(drawer.m_bInitialized);
    EXPECT_NE(drawer.m_sError.find("could not be loaded"), std::string::npos) << drawer.m_sError;
    // The image is looked up inside the screen's enable-bit bracket, so the frame that loads it
    // (and turns texturing on doing so) leaves the enable bits as it found them, like any other.
    glDisable(GL_TEXTURE_2D);
    drawer.Draw();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    drawer.Draw();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(ctx.ReadPixels(&rgba));
    ASSERT_TRUE(ctx.SavePng((std::string(HALCYRA_BINARY_DIR) + "/foundation_error_screen.png").c_str()));

    // The image sits in x 0.2..0.8 and y 0.3..0.7 of the view, the cause line under it; the rest
    // is cleared to black.
    EXPECT_EQ(PixelAt(rgba, W, 2, 2), 0x000000FFu);
    EXPECT_EQ(PixelAt(rgba, W, W - 3, H - 3), 0x000000FFu);
    EXPECT_EQ(PixelAt(rgba, W, W * 15 / 100, H / 2), 0x000000FFu);
    EXPECT_EQ(PixelAt(rgba, W, W / 2, H * 8 / 100), 0x000000FFu);
    if (!drawer.m_TextureNames.empty()) {
        // The pack has the image: loaded once, then served from the registry.
        EXPECT_TRUE(havePack);
        EXPECT_EQ(drawer.m_TextureNames.size(), 1u);
        EXPECT_NE(drawer.m_TextureIDs[0], 0u);
        EXPECT_NE(PixelAt(rgba, W, W / 2, H / 2), 0x000000FFu);
        // Shown upright and unmirrored.
        std::vector<unsigned char> pixels;
        int iw = 0, ih = 0;
        ASSERT_TRUE(DecodePackImage("err.png", &pixels, &iw, &ih));
        const unsigned char* image = pixels.data();
        const int x0 = W * 2 / 10, y0 = H * 3 / 10, w = W * 6 / 10, h = H * 4 / 10;
        const double upright = MeanDifference(rgba, W, x0, y0, w, h, image, iw, ih, false, false);
        EXPECT_LT(upright, 0.5 * MeanDifference(rgba, W, x0, y0, w, h, image, iw, ih, true, false));
        EXPECT_LT(upright, 0.5 * MeanDifference(rgba, W, x0, y0, w, h, image, iw, ih, false, true));
    } else {
        // No image: the built-in panel, dark, never the white box of an empty texture.
        EXPECT_NE(PixelAt(rgba, W, W / 2, H / 2), 0xFFFFFFFFu);
        EXPECT_NE(PixelAt(rgba, W, W / 2, H / 2), 0x000000FFu);
    }
    // The drawer never got a unit: its Done leaves the scene alone.
    drawer.Done();
    EXPECT_EQ(pSaver->m_nNumDeletedRenders, 0);
    pSaver->m_nNumRenders = 0;
    CScreensaver::ReleaseSaver();
    CPackReader::Done();
}

TEST(DrawerScreens, APreviewWithoutAPackSaysWhyInsteadOfAWhiteSplash)
{
    const int W = 296, H = 184;
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(W, H)) << ctx.Error();
    const std::string none = std::string(HALCYRA_BINARY_DIR) + "/no-such-pack.dat";
    EXPECT_FALSE(CPackReader::Init(none.c_str()));
    SAppConfig::GetInstance()->m_bPreview = true;
    CDrawer drawer;
    const SRenderInfo info = Display(8, true, {0, 0, W, H}, true);
    EXPECT_FALSE(drawer.Init(&info));
    EXPECT_EQ(drawer.m_sError, none + ": missing");
    EXPECT_EQ(drawer.m_eFailure, CErrorScreen::PACK_MISSING) << "the panel says where to look, not the driver";
    drawer.Draw();
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(ctx.ReadPixels(&rgba));
    ASSERT_TRUE(ctx.SavePng((std::string(HALCYRA_BINARY_DIR) + "/foundation_preview_nopack.png").c_str()));
    EXPECT_NE(PixelAt(rgba, W, W / 2, H / 2), 0xFFFFFFFFu);
    EXPECT_NE(PixelAt(rgba, W, W / 2, H / 2), 0x000000FFu) << "the built-in panel";
    EXPECT_EQ(CScreensaver::pInstance, nullptr) << "a preview never makes the scene";
    SAppConfig::GetInstance()->m_bPreview = false;
    CPackReader::Done();
}

TEST(DrawerScreens, ThePreviewShowsTheSplashAndNeverTouchesTheScene)
{
    const int W = 320, H = 200;
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(W, H)) << ctx.Error();
    const bool havePack = CPackReader::Init((std::string(HALCYRA_BINARY_DIR) + "/media.dat").c_str());
    g_fakeNow = 50.0;
    SetTimeSource(FakeClock);
    g_Timer.Reset();

    // A full-screen display is running: one live unit.
    CScreensaver* pSaver = CScreensaver::Instance();
    pSaver->m_nNumRenders = 1;
    pSaver->m_RenderUnits[0] = Display(5, true, {0, 0, 1920, 1080});

    SAppConfig::GetInstance()->m_bPreview = true;
    CScreenSaver shell;
    const SRenderInfo info = Display(6, true, {0, 0, W, H}, true);
    EXPECT_TRUE(shell.Init(&info));
    ASSERT_NE(shell.m_pDrawer, nullptr);
    EXPECT_TRUE(shell.m_pDrawer->m_bInitialized);
    g_fakeNow += 0.04;
    shell.Draw();
    EXPECT_NEAR(g_Timer.m_dElapsed, 0.02, 1e-12) << "the preview advances the clock";
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(ctx.ReadPixels(&rgba));
    ASSERT_TRUE(ctx.SavePng((std::string(HALCYRA_BINARY_DIR) + "/foundation_splash_screen.png").c_str()));
    if (shell.m_pDrawer->m_nSplashTexture == 0) {
        // Without a splash image the whole view is the plain quad.
        EXPECT_EQ(PixelAt(rgba, W, 0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(PixelAt(rgba, W, W - 1, H - 1), 0xFFFFFFFFu);
    } else {
        // The middle 70% of the image's width over the whole view, upright.
        EXPECT_TRUE(havePack);
        std::vector<unsigned char> pixels;
        int iw = 0, ih = 0;
        ASSERT_TRUE(DecodePackImage("splash.jpg", &pixels, &iw, &ih));
        const unsigned char* image = pixels.data();
        const double cropped = MeanDifference(rgba, W, 0, 0, W, H, image, iw, ih, false, false, 0.15, 0.85);
        EXPECT_LT(cropped, 0.5 * MeanDifference(rgba, W, 0, 0, W, H, image, iw, ih, true, false, 0.15, 0.85));
        EXPECT_LT(cropped, MeanDifference(rgba, W, 0, 0, W, H, image, iw, ih, false, false, 0.0, 1.0));
    }
    shell.Done();
    EXPECT_EQ(shell.m_pDrawer, nullptr);

    EXPECT_EQ(CScreensaver::pInstance, pSaver);
    EXPECT_EQ(pSaver->m_nNumRenders, 1);
    EXPECT_EQ(pSaver->m_nNumDeletedRenders, 0);
    EXPECT_EQ(pSaver->m_RenderUnits[0].nRenderID, 5);

    pSaver->m_nNumRenders = 0;
    CScreensaver::ReleaseSaver();
    SAppConfig::GetInstance()->SetDefaults();
    SetTimeSource(nullptr);
    CPackReader::Done();
}

TEST(DrawerDeathTest, ANullRenderDescriptionIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CDrawer drawer;
    EXPECT_DEATH(drawer.Init(nullptr), "\"pRenderInfo\" in saver/core/Drawer\\.cpp:");
    CScreenSaver shell;
    EXPECT_DEATH(shell.Init(nullptr), "\"pRenderInfo\" in saver/core/Drawer\\.cpp:");
}

}  // namespace
