// The scene driver: the star field's statistics, the satellite's orbit and scale, and the
// matrix that follows the camera's eye from frame to frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "saver/core/AppConfig.h"
#include "saver/scene/Camera.h"
#include "saver/core/Misc.h"
#include "saver/core/Screensaver.h"

namespace {

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Builds a whole scene for each test from default settings and a fixed random seed. The statistics
// below are therefore checked against one repeatable star field, not a fresh draw on each run.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAppConfig::GetInstance()->SetDefaults();
        // The seed has to be fixed before the scene is built, because OneTimeSceneInit must
        // already draw from it. It stays in force until TearDown, which SameSeedSameField relies
        // on.
        MiscSetSeedOverride(true, 1234);
        m_pScene.reset(new CScreensaver());
        m_pScene->PreInit();
        m_pScene->OneTimeSceneInit();
    }
    void TearDown() override {
        m_pScene.reset();
        CCameraWrapper::ReleaseCamera();
        MiscSetSeedOverride(false, 0);
    }
    std::unique_ptr<CScreensaver> m_pScene;
};

TEST_F(SceneTest, StarFieldStatistics) {
    int nClasses[4] = {};
    int nLarge = 0;
    for (int i = 0; i < NUM_STARS; i++) {
        const SStar& s = m_pScene->m_Stars[i];
        // The stars lie on a sphere of radius 50, so y / 50 is the sine of a star's latitude. The
        // checks further down use this.
        ASSERT_NEAR(Length(s.vPos), 50.0f, 1e-3f) << i;
        const float r = s.vColor.x, g = s.vColor.y, b = s.vColor.z;
        for (float c : {r, g, b}) {
            ASSERT_GE(c, 0.25f) << i;
            ASSERT_LE(c, 0.5f) << i;
        }
        // White must be tested first, since equal channels would otherwise have to be kept out of
        // each later test. The others are told apart by which channels are equal: red and green
        // above blue, red above an equal green and blue, or blue above an equal red and green.
        if (r == g && g == b)
            nClasses[0]++;
        else if (r == g && b < r)
            nClasses[1]++;
        else if (g == b && g < r)
            nClasses[2]++;
        else if (r == g && r < b)
            nClasses[3]++;
        else
            FAIL() << "star " << i << " fits no colour class";
        ASSERT_GE(s.fSize, 0.2f);
        ASSERT_LE(s.fSize, 1.0f);
        // The share above 0.5 is (1.0 - 0.5) / (1.0 - 0.2) = 5/8 of the wide draws, so about 5.6
        // stars in 100 should count here.
        if (s.fSize > 0.5f) nLarge++;
    }
    // White also catches the rare w = v of the other classes; each class is about a quarter.
    for (int n : nClasses) EXPECT_NEAR(n, NUM_STARS / 4, 250);
    // 9 in 100 draw from 0.2..1.0, and 5/8 of those land above 0.5.
    EXPECT_NEAR(nLarge, NUM_STARS * 0.09 * 0.625, 80);

    // Later stars crowd the sky's equator: the last keeps within its latitude limit.
    const float lim = 0.05f * 3.1415927f + 0.45f * 3.1415927f / 5000.0f;
    // The limit comes to about 0.157 radians, or 9 degrees, which keeps the last star's height
    // within about 7.9 of the equator plane.
    EXPECT_LT(std::fabs(std::asin(m_pScene->m_Stars[NUM_STARS - 1].vPos.y / 50.0f)), lim);
    int nHighEarly = 0, nHighLate = 0;
    for (int i = 0; i < 1000; i++) {
        // A height of 35 on the radius of 50 is a latitude of about 44 degrees. Many of the first
        // 1000 stars must pass it and none of the last 1000 may.
        if (std::fabs(m_pScene->m_Stars[i].vPos.y) > 35.0f) nHighEarly++;
        if (std::fabs(m_pScene->m_Stars[NUM_STARS - 1 - i].vPos.y) > 35.0f) nHighLate++;
    }
    EXPECT_GT(nHighEarly, 100);
    EXPECT_EQ(nHighLate, 0);
}

TEST_F(SceneTest, SameSeedSameField) {
    // No seed is set again here. The second scene matches only if its initialisation starts the
    // sequence afresh from the override instead of continuing where the first scene stopped.
    CScreensaver second;
    second.PreInit();
    second.OneTimeSceneInit();
    for (int i = 0; i < NUM_STARS; i += 97) {
        EXPECT_EQ(second.m_Stars[i].vPos, m_pScene->m_Stars[i].vPos);
        EXPECT_EQ(second.m_Stars[i].vColor, m_pScene->m_Stars[i].vColor);
    }
}

TEST_F(SceneTest, SatelliteOrbit) {
    const struct {
        float t;
        D3DXVECTOR3 pos;
    } cases[] = {{0.0f, {-550.5f, -16.1f, 129.6f}}, {10.0f, {-475.3f, 70.8f, -298.7f}}};
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    for (const auto& c : cases) {
        m_pScene->UpdateSatellites(c.t);
        const D3DXMATRIX& W = m_pScene->m_matSatellites[0];
        // With D3DX row vectors the translation sits in the fourth row, so these three elements
        // are the satellite's world position.
        const D3DXVECTOR3 P(W._41, W._42, W._43);
        EXPECT_NEAR(P.x, c.pos.x, 0.1f);
        EXPECT_NEAR(P.y, c.pos.y, 0.1f);
        EXPECT_NEAR(P.z, c.pos.z, 0.1f);
        EXPECT_NEAR(Length(P), 565.8f, 0.1f);
        // UpdateSatellites also hands the position to the camera, which steers its visits by it.
        // The comparison is exact because both must hold the same values.
        EXPECT_EQ(pCamera->m_vObservedPos[0], P);
    }
    // At later times only the radius is checked: the orbit must neither widen nor shrink as the
    // time grows.
    for (float t : {3.0f, 100.0f, 5000.0f}) {
        m_pScene->UpdateSatellites(t);
        EXPECT_NEAR(Length(pCamera->m_vObservedPos[0]), 565.8f, 0.1f) << t;
    }
}

TEST_F(SceneTest, SatelliteShrinksWithTheCameraDistance) {
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    // The first call only serves to learn where the satellite is at t = 7. Repeating the same time
    // below keeps it there, so the eye can be placed at a chosen distance and the scale alone
    // changes.
    m_pScene->UpdateSatellites(7.0f);
    const D3DXVECTOR3 P = pCamera->m_vObservedPos[0];
    const struct {
        float d;
        float scale;
    } cases[] = {{185.0f, 13.5f / 185.0f}, {500.0f, 13.5f / 500.0f}, {0.0f, 13.5f}};
    // The scale is 13.5 over the distance, for example 13.5 / 500 = 0.027. With the eye exactly on
    // the satellite it must be 13.5 and not the result of a division by zero.
    for (const auto& c : cases) {
        pCamera->m_vEye = P + D3DXVECTOR3(0.0f, c.d, 0.0f);
        m_pScene->UpdateSatellites(7.0f);
        const D3DXMATRIX& W = m_pScene->m_matSatellites[0];
        // Rows of rotations times a uniform scale: each row's length is the scale.
        const D3DXVECTOR3 row0(W._11, W._12, W._13), row2(W._31, W._32, W._33);
        EXPECT_NEAR(Length(row0), c.scale, c.scale * 1e-4f) << c.d;
        EXPECT_NEAR(Length(row2), c.scale, c.scale * 1e-4f) << c.d;
        EXPECT_TRUE(std::isfinite(W._11));
    }
}

TEST_F(SceneTest, EyeFollowingMatrixTracksTheEye) {
    SAppConfig::GetInstance()->m_bMoveCamera = 0;  // a camera that does not move
    const D3DXMATRIX before = m_pScene->m_matCamTranslation;
    // The time moves on to 12 seconds, so the unchanged matrix is due to the setting and not to a
    // standing clock.
    m_pScene->m_fTime = 12.0f;
    m_pScene->FrameMove();
    EXPECT_EQ(m_pScene->m_matCamTranslation, before);

    SAppConfig::GetInstance()->m_bMoveCamera = 1;
    // A pointer, not a copy, so each comparison below reads the eye as the latest FrameMove left
    // it.
    const D3DXVECTOR3* pEye = &CCameraWrapper::Instance()->m_vEye;
    // 3000 frames at 30 per second cover 100 seconds, well past the end of the approach. Checking
    // every frame also catches an error that builds up slowly.
    for (int i = 0; i < 3000; i++) {
        m_pScene->m_fTime = i / 30.0f;
        m_pScene->m_fElapsedTime = 1 / 30.0f;
        m_pScene->FrameMove();
        const D3DXMATRIX& M = m_pScene->m_matCamTranslation;
        ASSERT_NEAR(M._41, pEye->x, 0.05f) << i;
        ASSERT_NEAR(M._42, pEye->y, 0.05f) << i;
        ASSERT_NEAR(M._43, pEye->z, 0.05f) << i;
    }
    // After all those updates the matrix must still be a pure translation, with no scale or
    // rotation crept into it.
    const D3DXMATRIX& M = m_pScene->m_matCamTranslation;
    EXPECT_EQ(M._11, 1.0f);
    EXPECT_EQ(M._22, 1.0f);
    EXPECT_EQ(M._33, 1.0f);
    EXPECT_EQ(M._12, 0.0f);
    EXPECT_EQ(M._44, 1.0f);
}

}  // namespace
