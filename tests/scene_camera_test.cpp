// The camera path: the approach, the orbit, the visit windows with their alternating swing, the
// tempo from the setting, and an elevation that stays defined however long the saver runs.
#include <gtest/gtest.h>

#include <cmath>

#include "saver/core/AppConfig.h"
#include "saver/scene/Camera.h"

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAppConfig::GetInstance()->SetDefaults();
        m_pCamera = CCameraWrapper::Instance();
    }
    void TearDown() override {
        CCameraWrapper::ReleaseCamera();
        SAppConfig::GetInstance()->SetDefaults();
    }
    // Fixes phase and tempo so that every case sees the same path.
    void Start(float fPhase, int nSpeed) {
        SAppConfig::GetInstance()->m_nCameraSpeed = nSpeed;
        m_pCamera->Init();
        m_pCamera->m_fPhase = fPhase;
        m_pCamera->m_vObservedPos[0] = D3DXVECTOR3(400.0f, 10.0f, 400.0f);
    }
    CCameraWrapper* m_pCamera = nullptr;
};

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST_F(CameraTest, SpeedSettingGivesTheTempo) {
    const struct {
        int nSetting;
        float fSpeed;
    } cases[] = {{0, 0.5f}, {50, 1.0f}, {100, 1.5f},
                 // A hand-edited store beyond the slider's range: held at its ends.
                 {-50, 0.5f}, {250, 1.5f}};
    for (const auto& c : cases) {
        SAppConfig::GetInstance()->m_nCameraSpeed = c.nSetting;
        m_pCamera->Init();
        EXPECT_FLOAT_EQ(m_pCamera->m_fSpeed, c.fSpeed) << c.nSetting;
        EXPECT_EQ(m_pCamera->m_nObservedSat, -1);
        EXPECT_EQ(m_pCamera->m_fObserveTime, 0.0f);
        EXPECT_GE(m_pCamera->m_fPhase, 0.0f);
        EXPECT_LE(m_pCamera->m_fPhase, 0.99f);
    }
}

TEST_F(CameraTest, StartsFarOutWithTheViewTurnedAQuarterPiAway) {
    for (float fPhase : {0.0f, 0.37f, 0.99f}) {
        Start(fPhase, 50);
        m_pCamera->Update(0.0f, 0.0f);
        const D3DXVECTOR3 E = m_pCamera->m_vEye;
        EXPECT_NEAR(Length(E), 1500.0f, 0.01f);
        const float A0 = 25.0f * fPhase * 0.05f;
        EXPECT_NEAR(E.x, 1500.0f * std::sin(A0) * std::cos(std::sin(2 * A0) * 0.1f * 3.1415927f), 0.05f);

        // The target circles the centre at radius 50, 1.1 times as fast as the camera.
        const D3DXVECTOR3 P(50.0f * std::cos(1.1f * A0), 0.0f, -50.0f * std::sin(1.1f * A0));
        const D3DXVECTOR3 toTarget = P - E, toLook = m_pCamera->m_vLookAt - E;
        // A turn about the vertical: the height is kept and the horizontal part turns by pi/4.
        EXPECT_NEAR(toLook.y, toTarget.y, 1e-3f);
        const D3DXVECTOR3 flatTarget(toTarget.x, 0, toTarget.z), flatLook(toLook.x, 0, toLook.z);
        const float cosAngle = Dot(flatTarget, flatLook) / (Length(flatTarget) * Length(flatLook));
        EXPECT_NEAR(std::acos(cosAngle), 0.7853982f, 1e-3f);
        // Turned by -pi/4 about the vertical: the turn from target to view points down.
        EXPECT_LT(toTarget.z * toLook.x - toTarget.x * toLook.z, 0.0f);
    }
}

TEST_F(CameraTest, RadiusIsContinuousWhenTheApproachEnds) {
    for (int nSpeed : {0, 50, 100}) {
        Start(0.5f, nSpeed);
        const float k = m_pCamera->m_fSpeed;
        const float tEnd = 10.0f / k;
        m_pCamera->Update(tEnd - 0.001f, 0.0f);
        const float before = Length(m_pCamera->m_vEye);
        m_pCamera->Update(tEnd + 0.001f, 0.0f);
        const float after = Length(m_pCamera->m_vEye);
        EXPECT_NEAR(before, after, 0.05f) << nSpeed;
        const float orbit = (std::sin(tEnd * 0.2f * k) + 1.0f) * 55.0f + 210.0f;
        EXPECT_NEAR(after, orbit, 0.05f);
        EXPECT_GE(after, 210.0f);
        EXPECT_LE(after, 320.0f);
    }
}

// With visits on, the eye follows the same orbit as with visits off, except strictly inside
// (0.5, 9.5) of each window, where it hangs 170 to 200 units beyond the satellite.
TEST_F(CameraTest, VisitWindowAtNormalSpeed) {
    Start(0.25f, 50);
    bool bVisited = false;
    for (int i = 0; i <= 7500; i++) {
        const float t = i * 0.01f;
        SAppConfig::GetInstance()->m_bObserveSatellites = 0;
        m_pCamera->Update(t, 0.0f);
        const D3DXVECTOR3 orbitEye = m_pCamera->m_vEye;
        SAppConfig::GetInstance()->m_bObserveSatellites = 1;
        m_pCamera->Update(t, 0.0f);
        const float ot = m_pCamera->m_fObserveTime;

        if (t < 30.0f - 1e-3f) { ASSERT_EQ(ot, 0.0f) << t; }
        if (t > 30.001f && t < 39.999f) { ASSERT_NEAR(ot, t - 30.0f, 1e-3f) << t; }
        if (t > 40.001f && t < 59.999f) { ASSERT_EQ(ot, 0.0f) << t; }
        ASSERT_LT(ot, 10.0f);
        if (t >= 10.0f) { ASSERT_EQ(m_pCamera->m_nObservedSat, 0); }

        if (ot > 0.5f && ot < 9.5f) {
            const float d = Length(m_pCamera->m_vEye - m_pCamera->m_vObservedPos[0]);
            ASSERT_GE(d, 169.99f) << t;
            ASSERT_LE(d, 200.01f) << t;
            bVisited = true;
        } else {
            ASSERT_EQ(m_pCamera->m_vEye, orbitEye) << t;
        }
    }
    EXPECT_TRUE(bVisited);
}

TEST_F(CameraTest, SwingChangesSideFromVisitToVisit) {
    Start(0.6f, 50);
    const struct {
        float t0;
        float fSign;
    } windows[] = {{30.0f, -1.0f}, {60.0f, 1.0f}, {90.0f, -1.0f}, {120.0f, 1.0f}};
    for (const auto& w : windows) {
        int nChecked = 0;
        for (float dt = 1.0f; dt < 9.0f; dt += 0.5f) {
            const float t = w.t0 + dt;
            m_pCamera->Update(t, 0.0f);
            const D3DXVECTOR3 S = m_pCamera->m_vObservedPos[0];
            const D3DXVECTOR3 O = m_pCamera->m_vEye - S;
            // The sideways part of the offset survives the up-down turn about this axis.
            const D3DXVECTOR3 axis(S.z, 0.0f, -S.x);
            const float sinW = std::sin(t * 0.2f + 13.2f * 0.6f);
            if (std::fabs(sinW) < 0.2f) continue;
            EXPECT_GT(Dot(O, axis) * sinW * w.fSign, 0.0f) << t;
            // The camera looks through the satellite towards the planet.
            EXPECT_NEAR(Length(m_pCamera->m_vLookAt - S), Length(O), 1e-2f);
            nChecked++;
        }
        EXPECT_GT(nChecked, 4);
    }
}

TEST_F(CameraTest, VisitsOffLeaveTheVisitStateAlone) {
    SAppConfig::GetInstance()->m_bObserveSatellites = 0;
    Start(0.1f, 50);
    for (float t : {0.0f, 15.0f, 35.0f, 65.0f}) {
        m_pCamera->Update(t, 0.0f);
        EXPECT_EQ(m_pCamera->m_fObserveTime, 0.0f);
        EXPECT_EQ(m_pCamera->m_nObservedSat, -1);
    }
}

TEST_F(CameraTest, ElevationStaysDefinedForever) {
    // Where the 32-bit truncation is defined the result is the plain formula.
    for (float A : {0.0f, 0.3f, 3.0f, 1000.0f, 10000.0f}) {
        const int m = (int)(A * 200000.0f) % 628318;
        EXPECT_EQ(CCameraWrapper::BobAngle(A), std::sin((float)m / 100000.0f) * 0.1f * 3.1415927f) << A;
    }
    // Far beyond it (weeks of scene time) it stays a bob of at most 0.1 pi.
    for (float A : {10738.0f, 20000.0f, 1e6f, 3e7f}) {
        const float B = CCameraWrapper::BobAngle(A);
        EXPECT_TRUE(std::isfinite(B));
        EXPECT_LE(std::fabs(B), 0.1f * 3.1415927f + 1e-6f);
    }
    Start(0.3f, 100);
    m_pCamera->Update(3.0e6f, 0.0f);  // about 35 days
    EXPECT_TRUE(std::isfinite(m_pCamera->m_vEye.x));
    EXPECT_LE(Length(m_pCamera->m_vEye), 320.5f);
}

TEST_F(CameraTest, StillCameraSettingFreezesThePath) {
    Start(0.2f, 50);
    m_pCamera->Update(5.0f, 0.0f);
    const D3DXVECTOR3 E = m_pCamera->m_vEye;
    SAppConfig::GetInstance()->m_bMoveCamera = 0;
    m_pCamera->Update(25.0f, 0.0f);
    EXPECT_EQ(m_pCamera->m_vEye, E);
}

}  // namespace
