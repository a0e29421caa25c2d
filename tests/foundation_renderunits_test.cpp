// Render units: the table of at most ten displays per scene, the union rectangle, the hooks in
// the order the framework calls them, and each display's projection (own or spanning slice).
#include <gtest/gtest.h>

#include <string>

#include "saver/core/AppConfig.h"
#include "saver/core/GL.h"
#include "saver/core/SharedScene.h"
#include "saver/core/d3dsaver.h"
#include "host/offscreen/OffscreenContext.h"

namespace {

// Records every hook the framework calls, with the unit it selected.
class CRecordingSaver : public CD3DScreensaver {
public:
    std::string log;
    int initDeviceResult = 1;
    int preInitResult = 1;

    void SetDevice(unsigned int i) override { log += "SetDevice(" + std::to_string(i) + ") "; }
    int OneTimeSceneInit() override { log += "OneTimeSceneInit "; return 1; }
    int InitDeviceObjects() override { log += "InitDeviceObjects "; return initDeviceResult; }
    int FrameMove() override { log += "FrameMove "; return 0; }
    int Render() override { log += "Render "; return 1; }
    int DeleteDeviceObjects() override { log += "DeleteDeviceObjects "; return 1; }
    int PreInit() override { log += "PreInit "; return preInitResult; }
    int FinalCleanup() override { log += "FinalCleanup "; return 1; }
    std::string Take() { std::string s = log; log.clear(); return s; }
};

SRenderInfo Unit(int id, SRect rc)
{
    SRenderInfo info;
    info.bMainScreen = rc.left == 0 && rc.top == 0;
    info.bPreview = false;
    info.rcScreen = rc;
    info.nRenderID = id;
    info.pScreenBuf = nullptr;
    return info;
}

bool SameRect(const SRect& a, const SRect& b)
{
    return a.top == b.top && a.left == b.left && a.right == b.right && a.bottom == b.bottom;
}

TEST(RenderUnits, HooksRunInTheirOrder)
{
    CRecordingSaver saver;
    EXPECT_TRUE(saver.m_bAllScreensSame);
    SAppConfig::GetInstance()->m_bAllScreensSame = false;
    EXPECT_TRUE(saver.Init());
    EXPECT_FALSE(saver.m_bAllScreensSame);
    EXPECT_EQ(saver.Take(), "PreInit OneTimeSceneInit ");

    const SRenderInfo a = Unit(11, {0, 0, 1920, 1080}), b = Unit(12, {0, 1920, 3840, 1080});
    EXPECT_TRUE(saver.CreateRender(&a));
    EXPECT_TRUE(saver.CreateRender(&b));
    EXPECT_EQ(saver.Take(), "SetDevice(0) InitDeviceObjects SetDevice(1) InitDeviceObjects ");
    EXPECT_TRUE(saver.CreateRender(&a));  // already there: nothing happens
    EXPECT_EQ(saver.m_nNumRenders, 2);
    EXPECT_EQ(saver.Take(), "");

    saver.DrawRender(&a);
    EXPECT_TRUE(SameRect(saver.m_rcRender, a.rcScreen));
    EXPECT_EQ(saver.Take(), "SetDevice(0) Render ");

    g_Timer.m_dTime = 12.25;
    g_Timer.m_dElapsed = 0.03125;
    CRecordingSaver drawerStandIn;
    g_pSys = reinterpret_cast<ISys*>(&drawerStandIn);  // only tested for null
    saver.Update();
    g_pSys = nullptr;
    EXPECT_EQ(saver.m_fTime, 12.25f);
    EXPECT_EQ(saver.m_fElapsedTime, 0.03125f);
    EXPECT_EQ(saver.Take(), "FrameMove ");

    saver.DeleteRender(&b);
    EXPECT_EQ(saver.Take(), "SetDevice(1) DeleteDeviceObjects ");
    EXPECT_EQ(saver.m_RenderUnits[1].nRenderID, -1);
    EXPECT_TRUE(SameRect(saver.m_rcRender, a.rcScreen)) << "deleting selects nothing";
    EXPECT_EQ(saver.m_nNumDeletedRenders, 1);
    EXPECT_TRUE(SameRect(saver.m_rcTotal, SRect{0, 0, 3840, 1080})) << "the union never shrinks";

    // A display not (or no longer) in the table: drawing and deleting do nothing.
    saver.DrawRender(&b);
    saver.DeleteRender(&b);
    EXPECT_EQ(saver.Take(), "");
    EXPECT_EQ(saver.FindRender(&b), (unsigned int)-1);

    saver.Done();
    EXPECT_EQ(saver.Take(), "FinalCleanup ");
    SAppConfig::GetInstance()->SetDefaults();
}

TEST(RenderUnits, FailuresKeepTheirPlace)
{
    CRecordingSaver saver;
    saver.preInitResult = 0;
    EXPECT_FALSE(saver.Init());
    EXPECT_EQ(saver.Take(), "PreInit ");

    // Device objects that fail to load: refused, but the unit stays created and counted.
    saver.initDeviceResult = 0;
    const SRenderInfo a = Unit(3, {0, 0, 800, 600});
    EXPECT_FALSE(saver.CreateRender(&a));
    EXPECT_EQ(saver.m_nNumRenders, 1);
    EXPECT_EQ(saver.FindRender(&a), 0u);
    EXPECT_TRUE(saver.CreateRender(&a)) << "a second registration finds it";
}

TEST(RenderUnits, TheEleventhUnitIsRefusedEvenWithOneDeleted)
{
    CRecordingSaver saver;
    ASSERT_TRUE(saver.Init());
    for (int id = 1; id <= 10; id++) {
        const SRenderInfo u = Unit(id, {0, 100 * id, 100 * id + 100, 100});
        ASSERT_TRUE(saver.CreateRender(&u)) << id;
    }
    const SRenderInfo third = Unit(3, {0, 300, 400, 100});
    saver.DeleteRender(&third);
    saver.Take();
    const SRenderInfo eleventh = Unit(11, {0, -500, 0, 100});
    EXPECT_FALSE(saver.CreateRender(&eleventh));
    EXPECT_EQ(saver.Take(), "");
    EXPECT_EQ(saver.m_nNumRenders, 10);
    EXPECT_EQ(saver.m_nNumDeletedRenders, 1);
    EXPECT_EQ(saver.m_rcTotal.left, 0) << "a refused unit does not grow the union";
}

TEST(RenderUnits, ProjectionOfEachDisplay)
{
    const SRect LEFT = {0, 0, 1920, 1080}, RIGHT = {0, 1920, 3840, 1080};
    const SRect PORTRAIT = {0, 0, 1080, 1920}, AWAY = {2000, 3000, 4000, 3000};
    struct Case {
        const char* name;
        bool allSame;
        SRect units[2];
        int count, selected;
        float l, r, b, t;
    };
    const Case cases[] = {
        {"spanning, left display", false, {LEFT, RIGHT}, 2, 0, -17.7778f, 0.0f, -5.0f, 5.0f},
        {"spanning, right display", false, {LEFT, RIGHT}, 2, 1, 0.0f, 17.7778f, -5.0f, 5.0f},
        {"same, left display", true, {LEFT, RIGHT}, 2, 0, -8.8889f, 8.8889f, -5.0f, 5.0f},
        {"same, right display", true, {LEFT, RIGHT}, 2, 1, -8.8889f, 8.8889f, -5.0f, 5.0f},
        {"portrait, same", true, {PORTRAIT}, 1, 0, -5.0f, 5.0f, -8.8889f, 8.8889f},
        // The union keeps the origin: (0,0)-(4000,3000), centre (2000,1500), size 3000.
        {"off the origin, spanning", false, {AWAY}, 1, 0, 10.0f / 3, 20.0f / 3, 5.0f / 3, 5.0f},
        {"off the origin, same", true, {AWAY}, 1, 0, -5.0f, 5.0f, -5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SAppConfig::GetInstance()->m_bAllScreensSame = c.allSame;
        CD3DScreensaver saver;
        ASSERT_TRUE(saver.Init());
        for (int i = 0; i < c.count; i++) {
            const SRenderInfo u = Unit(i + 1, c.units[i]);
            ASSERT_TRUE(saver.CreateRender(&u));
        }
        saver.SwitchToRenderUnit(c.selected);
        D3DXMATRIX m;
        saver.BuildProjectionMatrix(10.0f, 10000.0f, &m);
        // Recover the frustum's near-plane bounds from the matrix.
        const float width = 20.0f / m.m[0][0], height = 20.0f / m.m[1][1];
        const float sumX = -m.m[2][0] * width, sumY = -m.m[2][1] * height;
        EXPECT_NEAR((sumX - width) / 2, c.l, 1e-3f) << c.name;
        EXPECT_NEAR((sumX + width) / 2, c.r, 1e-3f) << c.name;
        EXPECT_NEAR((sumY - height) / 2, c.b, 1e-3f) << c.name;
        EXPECT_NEAR((sumY + height) / 2, c.t, 1e-3f) << c.name;
        EXPECT_FLOAT_EQ(m.m[2][2], 10000.0f / 9990.0f) << c.name;
        EXPECT_EQ(m.m[2][3], 1.0f) << c.name;
    }
    SAppConfig::GetInstance()->SetDefaults();
}

// Near-plane bounds l, r, b, t of the selected unit's projection at fNear 10.
void Frustum(CD3DScreensaver* saver, float out[4])
{
    D3DXMATRIX m;
    saver->BuildProjectionMatrix(10.0f, 10000.0f, &m);
    const float width = 20.0f / m.m[0][0], height = 20.0f / m.m[1][1];
    const float sumX = -m.m[2][0] * width, sumY = -m.m[2][1] * height;
    out[0] = (sumX - width) / 2;
    out[1] = (sumX + width) / 2;
    out[2] = (sumY - height) / 2;
    out[3] = (sumY + height) / 2;
}

// A process that shows one monitor of a shared desktop projects its slice as one process showing
// every monitor would; when its window moves, and when the desktop shrinks, it follows.
TEST(RenderUnits, OneMonitorOfASharedDesktop)
{
    const SRect LEFT = {0, 0, 1920, 1080}, RIGHT = {0, 1920, 3840, 1080};
    SAppConfig::GetInstance()->m_bAllScreensSame = false;
    const SSharedScene shared{7, 0.0, {0, 0, 3840, 1080}};
    SetSharedScene(&shared);
    CD3DScreensaver saver;
    ASSERT_TRUE(saver.Init());
    EXPECT_TRUE(SameRect(saver.m_rcTotal, shared.rcUnion)) << "the union starts as the desktop";
    SRenderInfo right = Unit(1, RIGHT);
    ASSERT_FALSE(right.bMainScreen);
    ASSERT_TRUE(saver.CreateRender(&right));
    float f[4];
    saver.SwitchToRenderUnit(0);
    Frustum(&saver, f);
    EXPECT_NEAR(f[0], 0.0f, 1e-3f);
    EXPECT_NEAR(f[1], 17.7778f, 1e-3f);
    EXPECT_NEAR(f[2], -5.0f, 1e-3f);
    EXPECT_NEAR(f[3], 5.0f, 1e-3f);

    // The locker moves the window onto the left monitor: the same unit, the left slice.
    SRenderInfo moved = Unit(1, LEFT);
    saver.MoveRender(&moved);
    EXPECT_EQ(saver.m_nNumRenders, 1);
    EXPECT_TRUE(saver.m_RenderUnits[0].bMainScreen);
    saver.SwitchToRenderUnit(0);
    Frustum(&saver, f);
    EXPECT_NEAR(f[0], -17.7778f, 1e-3f);
    EXPECT_NEAR(f[1], 0.0f, 1e-3f);

    // The right monitor goes away: the union is the left one alone, the whole picture.
    const SSharedScene narrower{7, 0.0, LEFT};
    SetSharedScene(&narrower);
    saver.MoveRender(&moved);
    EXPECT_TRUE(SameRect(saver.m_rcTotal, LEFT));
    saver.SwitchToRenderUnit(0);
    Frustum(&saver, f);
    EXPECT_NEAR(f[0], -8.8889f, 1e-3f);
    EXPECT_NEAR(f[1], 8.8889f, 1e-3f);

    // A unit not in the table is not moved; nothing else changes.
    const SRenderInfo stranger = Unit(9, RIGHT);
    saver.MoveRender(&stranger);
    EXPECT_TRUE(SameRect(saver.m_rcTotal, LEFT));
    SetSharedScene(nullptr);
    SAppConfig::GetInstance()->SetDefaults();
}

// One unit per process advances the clock and the scene: the main display's, or where the
// process shows no main display, its first live unit.
TEST(RenderUnits, TheMainOrElseTheFirstLiveUnitDrivesTheScene)
{
    const SRect MAIN = {0, 0, 640, 480}, SIDE = {0, 640, 1280, 480}, BELOW = {-480, 0, 640, 0};
    struct Case {
        const char* name;
        SRect units[3];
        int count;
        int deleted;  // index of a unit deleted before asking, or -1
        bool drives[3];
    };
    const Case cases[] = {
        {"main and side", {MAIN, SIDE}, 2, -1, {true, false}},
        {"side before main", {SIDE, MAIN}, 2, -1, {false, true}},
        {"two sides", {SIDE, BELOW}, 2, -1, {true, false}},
        {"two sides, the first stopped", {SIDE, BELOW}, 2, 0, {false, true}},
        {"side alone", {BELOW}, 1, -1, {true}},
        {"main stopped, sides left", {MAIN, SIDE, BELOW}, 3, 0, {false, true, false}},
    };
    for (const Case& c : cases) {
        CD3DScreensaver saver;
        ASSERT_TRUE(saver.Init());
        SRenderInfo units[3];
        for (int i = 0; i < c.count; i++) {
            units[i] = Unit(i + 1, c.units[i]);
            ASSERT_TRUE(saver.CreateRender(&units[i]));
        }
        if (c.deleted >= 0)
            saver.DeleteRender(&units[c.deleted]);
        for (int i = 0; i < c.count; i++) {
            if (i == c.deleted)
                continue;
            EXPECT_EQ(saver.DrivesScene(&units[i]), c.drives[i]) << c.name << ", unit " << i;
        }
    }
}

TEST(RenderUnits, SetProjectionMatrixLoadsItUntransposed)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(8, 8)) << ctx.Error();
    CD3DScreensaver saver;
    ASSERT_TRUE(saver.Init());
    const SRenderInfo u = Unit(1, {0, 0, 1920, 1080});
    ASSERT_TRUE(saver.CreateRender(&u));
    glMatrixMode(GL_MODELVIEW);
    const D3DXMATRIX m = saver.SetProjectionMatrix(10.0f, 10000.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    D3DXMATRIX loaded;
    glGetFloatv(GL_PROJECTION_MATRIX, loaded);
    EXPECT_TRUE(loaded == m);
    D3DXMATRIX built;
    saver.BuildProjectionMatrix(10.0f, 10000.0f, &built);
    EXPECT_TRUE(built == m);
}

TEST(RenderUnitsDeathTest, ProgrammingErrorsNameTheirCondition)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CRecordingSaver saver;
    ASSERT_TRUE(saver.Init());
    EXPECT_DEATH(saver.SwitchToRenderUnit(0),
                 "\"iRenderUnit < \\(unsigned int\\)m_nNumRenders\" in saver/core/d3dsaver\\.cpp:");
    EXPECT_DEATH(saver.CreateRender(nullptr), "\"pRenderInfo\" in saver/core/d3dsaver\\.cpp:");
    g_pSys = nullptr;
    EXPECT_DEATH(saver.Update(), "\"g_pSys\" in saver/core/d3dsaver\\.cpp:");

    // A deleted slot carries id -1: deleting "id -1" again would count one deletion too many.
    const SRenderInfo u = Unit(1, {0, 0, 10, 10});
    ASSERT_TRUE(saver.CreateRender(&u));
    saver.DeleteRender(&u);
    const SRenderInfo stale = Unit(-1, {0, 0, 10, 10});
    EXPECT_DEATH(saver.DeleteRender(&stale),
                 "\"m_nNumDeletedRenders <= m_nNumRenders\" in saver/core/d3dsaver\\.cpp:");
}

}  // namespace
