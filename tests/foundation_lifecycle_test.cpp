// Two displays through their shells on real offscreen contexts: the main one sets the scene up
// and advances the clock once per frame, the other only draws; stopping the other first leaves
// the main one drawing, and the last stop tears the scene and the camera down. A scene shared
// with other processes takes their seed and clock, and a display that moves keeps its scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver/core/AppConfig.h"
#include "saver/scene/Camera.h"
#include "saver/core/Drawer.h"
#include "saver/resources/PackReader.h"
#include "saver/core/Screensaver.h"
#include "saver/core/SharedScene.h"
#include "host/offscreen/OffscreenContext.h"
#include "scene_fixtures.h"

namespace {

double g_now = 0.0;
double Clock()
{
    return g_now;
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
        SetSharedScene(nullptr);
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

// The star field and the photo order of a scene, to compare two scenes.
std::vector<float> SceneFingerprint()
{
    std::vector<float> out;
    const CScreensaver* pSaver = CScreensaver::pInstance;
    for (int i = 0; i < NUM_STARS; i += 97) {
        out.push_back(pSaver->m_Stars[i].vPos.x);
        out.push_back(pSaver->m_Stars[i].fSize);
    }
    for (int index : pSaver->m_DeviceObjects[0].m_vPhotoOrder)
        out.push_back((float)index);
    out.push_back(CCameraWrapper::pInstance->m_fPhase);
    return out;
}

// A locker's process per monitor: this one shows only the right-hand monitor. It draws the
// shared seed's scene, its clock reads the time since the shared start, it advances the scene
// itself (no main display here), and a move of its window keeps scene, clock and unit.
TEST_F(Lifecycle, AProcessOfASharedSceneDrawsItsPartOfIt)
{
    g_now = 1000.0;
    SetTimeSource(Clock);
    const SSharedScene shared{4242, 997.5, {0, 0, 128, 48}};
    SetSharedScene(&shared);
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(64, 48)) << ctx.Error();
    const SRenderInfo side = Display(31, false, {0, 64, 128, 48});
    CScreenSaver shell;
    ASSERT_TRUE(shell.Init(&side));
    ASSERT_TRUE(shell.m_pDrawer->m_bInitialized);
    CScreensaver* pSaver = CScreensaver::pInstance;
    EXPECT_NEAR(g_Timer.m_dTime, 2.5, 1e-9) << "the clock starts where the first process's is";
    EXPECT_EQ(pSaver->m_rcTotal.left, 0) << "the union holds the main monitor of another process";
    EXPECT_EQ(pSaver->m_rcTotal.right, 128);
    const std::vector<float> first = SceneFingerprint();

    for (int frame = 0; frame < 3; frame++) {
        g_now += 0.25;  // slow frames: the clock still reads the shared start, not capped steps
        shell.Draw();
    }
    EXPECT_NEAR(g_Timer.m_dTime, 3.25, 1e-9);
    EXPECT_NEAR(pSaver->m_fTime, 3.25f, 1e-5f) << "the side display's drawer advanced the scene";
    EXPECT_DOUBLE_EQ(g_Timer.m_dElapsed, 0.1) << "the frame time is smoothed and capped as ever";

    const SRenderInfo left = Display(31, true, {0, 0, 64, 48});
    shell.Move(&left);
    EXPECT_EQ(CScreensaver::pInstance, pSaver);
    EXPECT_EQ(pSaver->m_nNumRenders, 1);
    EXPECT_TRUE(shell.m_pDrawer->m_RenderInfo.bMainScreen);
    EXPECT_EQ(pSaver->m_RenderUnits[0].rcScreen.right, 64);
    g_now += 0.04;
    shell.Draw();
    EXPECT_NEAR(g_Timer.m_dTime, 3.29, 1e-9) << "the clock went on through the move";
    shell.Done();
    ASSERT_EQ(CScreensaver::pInstance, nullptr);

    // Another process of the same activation, on the main monitor, a second later: the same
    // scene. One of another activation draws another.
    g_now = 1001.0;
    const SRenderInfo main = Display(32, true, {0, 0, 64, 48});
    ASSERT_TRUE(shell.Init(&main));
    EXPECT_NEAR(g_Timer.m_dTime, 3.5, 1e-9);
    EXPECT_EQ(SceneFingerprint(), first);
    shell.Done();
    const SSharedScene other{4243, 1001.0, {0, 0, 128, 48}};
    SetSharedScene(&other);
    ASSERT_TRUE(shell.Init(&main));
    EXPECT_NE(SceneFingerprint(), first);
    shell.Done();
}

}  // namespace
