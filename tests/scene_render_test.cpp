// A frame through the scene driver on an offscreen context: the opening fade over the first two
// seconds, and renders other than the full one, which skip it.
#include <gtest/gtest.h>

#include <vector>

#include "saver/core/AppConfig.h"
#include "saver/scene/Camera.h"
#include "saver/core/GL.h"
#include "saver/core/Misc.h"
#include "saver/core/Screensaver.h"
#include "host/offscreen/OffscreenContext.h"
#include "scene_fixtures.h"

namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAppConfig* pConfig = SAppConfig::GetInstance();
        pConfig->SetDefaults();
        pConfig->m_bShowSun = 0;
        pConfig->m_bShowTexts = 0;
        pConfig->m_bShowPhotos = 0;
        MiscSetSeedOverride(true, 5);
        ASSERT_TRUE(m_Context.Create(160, 120)) << m_Context.Error();
        // A plain white sprite sheet, so that the stars are there to be faded. It has its mipmaps,
        // as every texture of the pack has: the star pass filters with them.
        const std::vector<unsigned char> white(4 * 4 * 4, 255);
        glGenTextures(1, &m_nStars);
        glBindTexture(GL_TEXTURE_2D, m_nStars);
        for (int level = 0, size = 4; size >= 1; level++, size /= 2)
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
        m_Sys.m_Textures["Stars.jpg"] = m_nStars;

        m_Info = SRenderInfo{true, false, SRect{0, 0, 160, 120}, 1, nullptr};
        m_pScene = CScreensaver::Instance();
        ASSERT_TRUE(m_pScene->Init());
        ASSERT_TRUE(m_pScene->CreateRender(&m_Info));
        pConfig->m_bMoveCamera = 0;  // the same picture at every time
    }
    void TearDown() override {
        m_pScene->DeleteRender(&m_Info);
        m_pScene->Done();
        CCameraWrapper::ReleaseCamera();
        CScreensaver::ReleaseSaver();
        MiscSetSeedOverride(false, 0);
        SAppConfig::GetInstance()->SetDefaults();
    }
    // The sum of all colour bytes of a frame at scene time t.
    double Brightness(float t, ERenderingType eType = RENDER_FULL) {
        m_pScene->m_fTime = t;
        m_pScene->m_fElapsedTime = 1 / 30.0f;
        if (eType == RENDER_FULL) {
            m_pScene->DrawRender(&m_Info);
        } else {
            m_pScene->Render();  // sets the state the objects expect, then draws the full frame
            m_pScene->m_pDevice->Render(t, 0, m_pScene->m_matCamTranslation, &m_pScene->m_matProjection, eType);
        }
        std::vector<unsigned char> rgba;
        EXPECT_TRUE(m_Context.ReadPixels(&rgba));
        double sum = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
        return sum;
    }

    CScenePack m_Pack{{"Layers.txt", ""}};
    CFakeSys m_Sys;
    COffscreenContext m_Context;
    GLuint m_nStars = 0;
    SRenderInfo m_Info;
    CScreensaver* m_pScene = nullptr;
};

TEST_F(RenderTest, OpeningFade) {
    const double full = Brightness(3.0f);
    ASSERT_GT(full, 1000.0) << "the stars should show";
    EXPECT_EQ(Brightness(2.0f), full);
    EXPECT_EQ(Brightness(0.0f), 0.0);
    EXPECT_NEAR(Brightness(1.0f) / full, 0.5, 0.03);
    EXPECT_NEAR(Brightness(1.5f) / full, 0.75, 0.03);
    // Only the full render rises from black.
    EXPECT_EQ(Brightness(0.0f, RENDER_NO_OVERLAY), full);
}

}  // namespace
