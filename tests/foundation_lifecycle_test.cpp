// Two displays through their shells on real offscreen contexts: the main one sets the scene up
// and advances the clock once per frame, the other only draws; stopping the other first leaves
// the main one drawing, and the last stop tears the scene and the camera down.
#include <gtest/gtest.h>

#include <string>

#include "AppConfig.h"
#include "Camera.h"
#include "Drawer.h"
#include "PackReader.h"
#include "Screensaver.h"
#include "host/offscreen/OffscreenContext.h"

namespace {

double g_now = 0.0;
double Clock()
{
    return g_now;
}

SRenderInfo Display(int id, bool main, SRect rc)
{
    SRenderInfo info;
    info.bMainScreen = main;
    info.bPreview = false;
    info.rcScreen = rc;
    info.nRenderID = id;
    info.pScreenBuf = nullptr;
    return info;
}

bool OpenPack()
{
    const std::string pack = std::string(HALCYRA_BINARY_DIR) + "/media.dat";
    if (CPackReader::Init(pack.c_str()) && CPackReader::LoadData("Planet.mdl") && CPackReader::LoadData("Layers.txt"))
        return true;
    CPackReader::Done();
    return false;
}

// Each case opens the pack with the default settings and no music, and leaves the clock, the
// settings and the pack as it found them, also when an assertion ends it early.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenPack())
            GTEST_SKIP() << "needs the built media pack with its meshes and layers";
        SAppConfig::GetInstance()->SetDefaults();
        SAppConfig::GetInstance()->m_bEnableSounds = 0;
    }
    void TearDown() override
    {
        SetTimeSource(nullptr);
        SAppConfig::GetInstance()->SetDefaults();
        CPackReader::Done();
    }
};

TEST_F(Lifecycle, TwoDisplaysStartDrawAndStop)
{
    g_now = 500.0;
    SetTimeSource(Clock);

    COffscreenContext ctxMain, ctxSide;
    ASSERT_TRUE(ctxMain.Create(64, 48)) << ctxMain.Error();
    ASSERT_TRUE(ctxSide.Create(64, 48)) << ctxSide.Error();
    const SRenderInfo main = Display(1, true, {0, 0, 64, 48});
    const SRenderInfo side = Display(2, false, {0, 64, 128, 48});
    CScreenSaver shellMain, shellSide;

    ctxMain.MakeCurrent();
    ASSERT_TRUE(shellMain.Init(&main));
    ASSERT_TRUE(shellMain.m_pDrawer->m_bInitialized) << "the main display's start failed";
    CScreensaver* pSaver = CScreensaver::pInstance;
    ASSERT_NE(pSaver, nullptr);
    ctxSide.MakeCurrent();
    ASSERT_TRUE(shellSide.Init(&side));
    ASSERT_TRUE(shellSide.m_pDrawer->m_bInitialized);
    EXPECT_EQ(CScreensaver::pInstance, pSaver) << "the second display joins the same scene";
    EXPECT_EQ(pSaver->m_nNumRenders, 2);
    EXPECT_EQ(pSaver->m_rcTotal.right, 128);

    // The side display's frames do not advance the clock or the scene.
    for (int frame = 0; frame < 3; frame++) {
        g_now += 0.04;
        ctxMain.MakeCurrent();
        shellMain.Draw();
        ctxSide.MakeCurrent();
        shellSide.Draw();
    }
    EXPECT_NEAR(g_Timer.m_dTime, 0.02 + 0.03 + 0.035, 1e-9);
    EXPECT_EQ(pSaver->m_fTime, (float)g_Timer.m_dTime);

    // Stopping the side display first leaves the main one drawing the scene.
    ctxSide.MakeCurrent();
    shellSide.Done();
    EXPECT_EQ(CScreensaver::pInstance, pSaver);
    EXPECT_EQ(pSaver->m_nNumDeletedRenders, 1);
    g_now += 0.04;
    ctxMain.MakeCurrent();
    shellMain.Draw();
    EXPECT_TRUE(shellMain.m_pDrawer->m_bInitialized);

    // The last stop runs the final clean-up and deletes the scene and the camera.
    shellMain.Done();
    EXPECT_EQ(CScreensaver::pInstance, nullptr);
    EXPECT_EQ(CCameraWrapper::pInstance, nullptr);
    EXPECT_EQ(g_pSys, nullptr) << "no pointer to a deleted drawer is left behind";

    // The next start builds everything anew, with a fresh clock.
    ASSERT_TRUE(shellMain.Init(&main));
    EXPECT_TRUE(shellMain.m_pDrawer->m_bInitialized);
    EXPECT_EQ(g_Timer.m_dTime, 0.0);
    EXPECT_EQ(CScreensaver::pInstance->m_nNumRenders, 1);
    shellMain.Done();
    EXPECT_EQ(CScreensaver::pInstance, nullptr);

}

// When another display starts before the main one, it sets the scene up itself rather than
// registering with a scene that was never initialised; the main display then joins it.
TEST_F(Lifecycle, ASideDisplayStartingFirstSetsTheSceneUp)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(32, 24)) << ctx.Error();
    const SRenderInfo side = Display(8, false, {0, 1920, 3840, 1080});
    CScreenSaver shell;
    ASSERT_TRUE(shell.Init(&side));
    EXPECT_TRUE(shell.m_pDrawer->m_bInitialized);
    ASSERT_NE(CScreensaver::pInstance, nullptr);
    EXPECT_NE(CCameraWrapper::pInstance, nullptr) << "the scene's Init made the camera";
    EXPECT_EQ(CScreensaver::pInstance->m_nNumRenders, 1);
    shell.Draw();
    shell.Done();
    EXPECT_EQ(CScreensaver::pInstance, nullptr);
}

// A shell started again without a stop replaces its drawer: the old one stops first, so its unit
// is deleted and the scene rebuilt, instead of a leaked drawer keeping a unit alive for good.
TEST_F(Lifecycle, AShellStartedAgainWithoutAStopReplacesItsDrawer)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(32, 24)) << ctx.Error();
    const SRenderInfo main = Display(21, true, {0, 0, 32, 24});
    g_now = 700.0;
    SetTimeSource(Clock);
    CScreenSaver shell;
    ASSERT_TRUE(shell.Init(&main));
    ASSERT_TRUE(shell.m_pDrawer->m_bInitialized);
    for (int frame = 0; frame < 2; frame++) {
        g_now += 0.04;
        shell.Draw();
    }
    ASSERT_GT(g_Timer.m_dTime, 0.0);
    ASSERT_TRUE(shell.Init(&main));
    ASSERT_TRUE(shell.m_pDrawer->m_bInitialized);
    EXPECT_EQ(g_Timer.m_dTime, 0.0) << "the old unit was deleted, so the scene was set up afresh";
    ASSERT_NE(CScreensaver::pInstance, nullptr);
    EXPECT_EQ(CScreensaver::pInstance->m_nNumRenders, 1) << "a fresh scene with one unit";
    EXPECT_EQ(CScreensaver::pInstance->m_nNumDeletedRenders, 0);
    EXPECT_EQ(g_pSys, shell.m_pDrawer);
    shell.Draw();
    shell.Done();
    EXPECT_EQ(CScreensaver::pInstance, nullptr) << "the one stop is the last: nothing outlives it";
    EXPECT_EQ(shell.m_pDrawer, nullptr);
}

}  // namespace
