// passes_render_test.cpp - the scene's passes drawn into a small offscreen context: what they
// request and draw with the sun switched off, the eye inside the planet, the OpenGL state they
// leave behind, the glyph cells on screen and the caption/photo schedule across frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "saver/core/AppConfig.h"
#include "saver/scene/Camera.h"
#include "saver/scene/DeviceObjects.h"
#include "saver/core/Drawer.h"
#include "saver/core/GL.h"
#include "saver/core/Screensaver.h"

namespace {

// The viewport is square to match the aspect ratio of 1 in SetUp, and tests index a pixel as (y *
// SIZE + x) * 4. Coverage thresholds are fractions of its 64 * 64 = 4096 pixels.
constexpr int SIZE = 64;

// Stands in for the drawer: records every texture asked for and answers with a white texture
// (or the glyph-coded font for "FontText.jpg").
class CRecordingSys : public ISys {
public:
    // Names in the order they were asked for, repeats included. The fixture fills its textures
    // through the static functions below, not through GetTexture, so the list starts each test
    // empty and can be compared as a whole.
    std::vector<std::string> m_vRequests;
    unsigned int GetTexture(const char* name, bool) override {
        m_vRequests.push_back(name);
        return std::string(name) == "FontText.jpg" ? FontTexture() : WhiteTexture();
    }
    bool IsMainScreen() override { return true; }

    // Each call uploads a new texture into the current context, so a context has to exist before
    // the first call. SetUp therefore creates it before ResetObjects.
    static unsigned int WhiteTexture() {
        static const unsigned char white[4 * 4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                       255, 255, 255, 255};
        return Upload(4, white);
    }
    // 8 x 8 cells of 8 x 8 texels; cell g is red 4 * g, so a pixel tells which cell was drawn.
    static unsigned int FontTexture() {
        std::vector<unsigned char> texels(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                unsigned char* p = &texels[(size_t)(y * 64 + x) * 4];
                // The texel at x = 60, y = 50 lies in column 7 of row 6, which is cell 55, so its
                // red is 220. The last cell, 63, gives 252, which still fits in a byte.
                p[0] = (unsigned char)(4 * ((y / 8) * 8 + x / 8));
                p[1] = 0;
                // A constant blue marks every texel of the font. Cell 0 has red 0, and without the
                // blue it could not be told from the black background.
                p[2] = 200;
                p[3] = 255;
            }
        return Upload(64, texels.data());
    }
    static unsigned int Upload(int n, const unsigned char* rgba) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Only level 0 is uploaded, and the default minifying filter wants mipmaps, so without
        // this line the texture would be incomplete and not sampled. Nearest filtering also keeps
        // the cell codes exact, because blending two neighbouring cells would give the red of a
        // third.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return tex;
    }
};

class PassesRender : public testing::Test {
protected:
    COffscreenContext m_Context;
    CRecordingSys m_Sys;
    // Borrowed from the scene singleton, which outlives the fixture. What one test leaves in it
    // would reach the next, hence ResetObjects.
    CDeviceObjects* m_pObjects = nullptr;
    ISys* m_pOldSys = nullptr;

    // The order matters: the context comes first because ResetObjects uploads textures, and
    // m_pObjects has to be set before ResetObjects and SetEye, which both write through it.
    void SetUp() override {
        ASSERT_TRUE(m_Context.Create(SIZE, SIZE)) << m_Context.Error();
        m_pOldSys = g_pSys;
        g_pSys = &m_Sys;
        SAppConfig::GetInstance()->SetDefaults();
        m_pObjects = &CScreensaver::Instance()->m_DeviceObjects[0];
        ResetObjects();
        CScreensaver* pScene = CScreensaver::Instance();
        pScene->m_rcRender = SRect{0, 0, SIZE, SIZE};
        pScene->m_rcTotal = pScene->m_rcRender;
        pScene->m_bAllScreensSame = true;
        pScene->m_fTime = 10.0f;
        pScene->m_fElapsedTime = 0.1f;
        D3DXMatrixIdentity(&pScene->m_matSatellites[0]);
        SetEye(D3DXVECTOR3(0.0f, 0.0f, -400.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        glMatrixMode(GL_PROJECTION);
        // The angle is 2 * atan(0.5), so half the visible height equals half the distance. From
        // the default eye, 400 units from the origin, the view reaches 200 units up, down and to
        // each side at the origin.
        D3DXMatrixPerspectiveFovLH(&m_matProj, 0.9273f, 1.0f, 10.0f, 10000.0f);
        glLoadMatrixf(m_matProj);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(CCameraWrapper::Instance()->m_matView);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Runs while m_Context and m_Sys still exist, since members are destroyed only after it.
    // g_pSys has to be put back here, or it would point at the destroyed m_Sys, and the settings
    // are shared with every other test in the process.
    void TearDown() override {
        m_pObjects->m_vLayers.clear();
        g_pSys = m_pOldSys;
        SAppConfig::GetInstance()->SetDefaults();
    }

    // Puts the captions, photos and flares back to the start of the schedule: step 0, no time
    // spent, no photo shown yet. Tests that run several cases call it between them, because
    // RenderTexts carries its progress from frame to frame in these fields.
    void ResetObjects() {
        CDeviceObjects& o = *m_pObjects;
        o.m_vLayers.clear();
        o.m_vSatelliteMeshes.clear();
        o.m_vTexts.clear();
        o.m_vPhotos.clear();
        o.m_vPhotoOrder.clear();
        o.m_nTextStage = 0;
        o.m_fTextChars = 0;
        o.m_fPhotoTime = 0;
        o.m_fTextAlpha = 1;
        o.m_nPhotoIndex = 0;
        o.m_fNoiseU = o.m_fNoiseV = 0;
        o.m_fFlareVisibility = 0;
        const GLuint white = CRecordingSys::WhiteTexture();
        o.m_nFontTextTexture = CRecordingSys::FontTexture();
        o.m_nBorderTexture = o.m_nAtmosphereTexture = o.m_nNoiseTexture = o.m_nLinesTexture = white;
        o.m_nStarsTexture = white;
        for (GLuint& t : o.m_aFlareTextures) t = white;
        D3DXMatrixIdentity(&o.m_matPlanet);
    }

    // Moves the eye and loads the matching view matrix, leaving GL_MODELVIEW current. It also
    // resets the observed satellite to none, so a test that wants the camera at a satellite has to
    // set m_nObservedSat afterwards.
    void SetEye(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
        CCameraWrapper* pCamera = CCameraWrapper::Instance();
        pCamera->m_vEye = eye;
        pCamera->m_vLookAt = at;
        pCamera->m_fSpeed = 1.0f;
        pCamera->m_fObserveTime = 0.0f;
        pCamera->m_nObservedSat = -1;
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&pCamera->m_matView, &eye, &at, &up);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(pCamera->m_matView);
        // The sun keeps the same offset from the eye wherever the eye goes. In the default view
        // along +z that offset has no forward part, so the sun is out of sight until a test looks
        // along it.
        m_pObjects->m_vSunPos = eye + D3DXVECTOR3(-700.0f, 200.0f, 0.0f);
    }

    std::vector<unsigned char> Pixels() {
        std::vector<unsigned char> rgba;
        EXPECT_TRUE(m_Context.ReadPixels(&rgba));
        return rgba;
    }
    // Counts pixels with any colour at all. Alpha is left out, so a pixel drawn in opaque black
    // counts as unlit.
    int LitPixels() {
        const std::vector<unsigned char> p = Pixels();
        int n = 0;
        for (size_t i = 0; i < p.size(); i += 4) n += (p[i] | p[i + 1] | p[i + 2]) != 0;
        return n;
    }

    D3DXMATRIX m_matProj;
};

// The state a pass has to hand back unchanged. The matrix mode and the active texture unit are not
// part of it; a test that cares about the mode reads it separately.
struct SEnableState {
    GLboolean depth, blend, cull, tex0, tex1, lighting;
    GLint nModelDepth, nProjDepth, nTexDepth;
    bool operator==(const SEnableState& o) const {
        return depth == o.depth && blend == o.blend && cull == o.cull && tex0 == o.tex0 && tex1 == o.tex1 &&
               lighting == o.lighting && nModelDepth == o.nModelDepth && nProjDepth == o.nProjDepth &&
               nTexDepth == o.nTexDepth;
    }
};

SEnableState Capture() {
    SEnableState s;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    s.depth = glIsEnabled(GL_DEPTH_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.lighting = glIsEnabled(GL_LIGHTING);
    glActiveTexture(GL_TEXTURE1);
    s.tex1 = glIsEnabled(GL_TEXTURE_2D);
    // Unit 0 is selected last on purpose: the texture matrix stack belongs to the active unit, so
    // the depth read below is that of unit 0. Capture leaves unit 0 active whatever was active
    // before.
    glActiveTexture(GL_TEXTURE0);
    s.tex0 = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.nModelDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.nProjDepth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.nTexDepth);
    glMatrixMode((GLenum)mode);
    return s;
}

}  // namespace

TEST_F(PassesRender, SunSwitchedOffRequestsAndDrawsNothingOfIt) {
    // Looking straight at the sun, which the flares would show.
    const D3DXVECTOR3 eye(0.0f, 0.0f, -400.0f);
    SetEye(eye, eye + D3DXVECTOR3(-700.0f, 200.0f, 0.0f));
    SAppConfig::GetInstance()->m_bShowSun = 0;
    // Zeroed handles make a texture created despite the switch show up as a nonzero one.
    for (GLuint& t : m_pObjects->m_aFlareTextures) t = 0;
    EXPECT_EQ(m_pObjects->CreateFlare(), 1);
    EXPECT_TRUE(m_Sys.m_vRequests.empty());
    for (GLuint t : m_pObjects->m_aFlareTextures) EXPECT_EQ(t, 0u);
    // Real textures go back in, so that the draws below would light pixels if they ignored the
    // switch.
    for (GLuint& t : m_pObjects->m_aFlareTextures) t = CRecordingSys::WhiteTexture();
    // 0.7 is neither the reset value 0 nor the full value 1, so any write by PreRenderFlares would
    // be noticed.
    m_pObjects->m_fFlareVisibility = 0.7f;
    EXPECT_EQ(m_pObjects->PreRenderFlares(0.0f), 1);
    EXPECT_EQ(m_pObjects->m_fFlareVisibility, 0.7f);
    EXPECT_EQ(m_pObjects->RenderSun(0.0f, m_pObjects->m_vSunPos), 1);
    EXPECT_EQ(m_pObjects->RenderFlares(0.0f, &m_matProj), 1);
    EXPECT_EQ(LitPixels(), 0);

    // Switched on, the same view shows both.
    SAppConfig::GetInstance()->m_bShowSun = 1;
    m_pObjects->CreateFlare();
    const std::vector<std::string> expected = {"Sun.png", "f1.jpg", "f2.jpg", "f3.jpg", "f4.jpg",
                                               "f5.jpg",  "f6.jpg", "f7.jpg", "f8.jpg"};
    // The list still holds everything since the start of the test, so equality also proves that
    // the first CreateFlare added nothing. The order counts too: the sun, then f1 to f8.
    EXPECT_EQ(m_Sys.m_vRequests, expected);
    m_pObjects->PreRenderFlares(0.0f);
    // Nothing in the frame hides the sun, and a single call takes the value from 0.7 to exactly 1.
    EXPECT_EQ(m_pObjects->m_fFlareVisibility, 1.0f);
    m_pObjects->RenderSun(0.0f, m_pObjects->m_vSunPos);
    const int nSun = LitPixels();
    EXPECT_GT(nSun, SIZE * SIZE / 4);
    // Wipes the sun so that the count below belongs to the flares alone.
    glClear(GL_COLOR_BUFFER_BIT);
    m_pObjects->RenderFlares(0.0f, &m_matProj);
    EXPECT_GT(LitPixels(), 0);
}

TEST_F(PassesRender, EyeInsideThePlanetDrawsNoImageOrCircle) {
    SetEye(D3DXVECTOR3(0.0f, 0.0f, -50.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    SLayerImage* pImage = new SLayerImage();
    pImage->m_nTexture = CRecordingSys::WhiteTexture();
    m_pObjects->m_vLayers.emplace_back(pImage);
    // Depth testing is off by default in OpenGL. Switching it on means that a pass which disables
    // it and then leaves early fails the comparison.
    glEnable(GL_DEPTH_TEST);
    const SEnableState before = Capture();
    m_pObjects->RenderLayerImage(0.0f, 0);
    m_pObjects->RenderCircle();
    EXPECT_TRUE(Capture() == before);
    EXPECT_EQ(LitPixels(), 0);
    // Outside, the same two layers cover the planet's disc and its rim.
    SetEye(D3DXVECTOR3(0.0f, 0.0f, -400.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    m_pObjects->RenderLayerImage(0.0f, 0);
    // More than 512 of the 4096 pixels.
    EXPECT_GT(LitPixels(), SIZE * SIZE / 8);
    glClear(GL_COLOR_BUFFER_BIT);
    m_pObjects->RenderCircle();
    const std::vector<unsigned char> p = Pixels();
    EXPECT_EQ(p[(size_t)(SIZE / 2 * SIZE + SIZE / 2) * 4], 0);  // the band leaves the disc's middle alone
    EXPECT_GT(LitPixels(), 0);
}

TEST_F(PassesRender, PassesRestoreEnableBitsAndMatrixStacks) {
    SLayerImage* pImage = new SLayerImage();
    pImage->m_bSunAlpha = false;
    m_pObjects->m_vLayers.emplace_back(pImage);
    SLayerSphere* pSphere = new SLayerSphere();  // no mesh: only the state handling runs
    m_pObjects->m_vLayers.emplace_back(pSphere);
    // One block and one photo are enough for both kinds of step: step 0 shows the caption, step 1
    // the photo group.
    m_pObjects->m_vTexts = {{"Hello", "World"}};
    m_pObjects->m_vPhotos = {CRecordingSys::WhiteTexture()};
    m_pObjects->m_vPhotoOrder = {0};
    m_pObjects->m_fFlareVisibility = 1.0f;
    CCameraWrapper::Instance()->m_nObservedSat = 0;
    CCameraWrapper::Instance()->m_fObserveTime = 2.0f;

    // The closures share the fixture's objects, so the two RenderTexts entries set their step
    // first instead of relying on what ran before. The sphere entry puts GL_MODELVIEW back because
    // that pass leaves the texture matrix current, and later passes would otherwise start in the
    // wrong mode.
    const std::vector<std::pair<const char*, std::function<void()>>> passes = {
        {"RenderStars", [&] { m_pObjects->RenderStars(); }},
        {"RenderSun", [&] { m_pObjects->RenderSun(0.0f, m_pObjects->m_vSunPos); }},
        {"PreRenderFlares", [&] { m_pObjects->PreRenderFlares(0.0f); }},
        {"RenderFlares", [&] { m_pObjects->RenderFlares(0.0f, &m_matProj); }},
        {"RenderLayerImage", [&] { m_pObjects->RenderLayerImage(0.0f, 0); }},
        {"RenderLayerSphere", [&] { m_pObjects->RenderLayerSphere(0.0f, 1); glMatrixMode(GL_MODELVIEW); }},
        {"RenderCircle", [&] { m_pObjects->RenderCircle(); }},
        {"RenderSatellites", [&] { m_pObjects->RenderSatellites(0.0f, &m_matProj, true); }},
        {"OutText2", [&] { m_pObjects->OutText2(0.1f, 0.1f, 0.1f, 0.1f, 0xFFFFFFFF, "abc", 100); }},
        {"OutChar", [&] { m_pObjects->OutChar(0.1f, 0.1f, 0.1f, 0.1f, 0xFFFFFFFF, 51); }},
        {"RenderTexts caption", [&] { m_pObjects->m_nTextStage = 0; m_pObjects->RenderTexts(); }},
        {"RenderTexts photos", [&] { m_pObjects->m_nTextStage = 1; m_pObjects->RenderTexts(); }},
    };
    // Two starting states, so that a pass which forgets to restore a bit shows in either.
    for (bool bDepth : {true, false}) {
        // The two rounds give depth, culling and blending opposite values. With a single round, a
        // pass that always ends by disabling blending would go unnoticed if blending was off to
        // begin with.
        if (bDepth) glEnable(GL_DEPTH_TEST), glDisable(GL_CULL_FACE), glDisable(GL_BLEND);
        else glDisable(GL_DEPTH_TEST), glEnable(GL_CULL_FACE), glEnable(GL_BLEND);
        for (const auto& pass : passes) {
            // Taken anew before each pass, so a state leaked by one pass is reported under its own
            // name and not blamed on those after it.
            const SEnableState before = Capture();
            pass.second();
            EXPECT_TRUE(Capture() == before) << pass.first;
            // Reading the error also clears it, so each pass answers for its own.
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << pass.first;
        }
    }
    GLint mode = 0;
    m_pObjects->RenderLayerSphere(0.0f, 1);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);  // the sphere pass leaves the texture matrix current
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(PassesRender, TextShowsTheGlyphCellsOfEachCharacter) {
    // w = 0.25 of the viewport: each glyph has a strip no neighbour overlaps.
    const float x = 0.05f, w = 0.25f;
    // With 0 as the last argument no character shows; with 100 the whole string does.
    m_pObjects->OutText2(x, 0.25f, w, 0.5f, 0xFFFFFFFF, "a%b", 0);
    EXPECT_EQ(LitPixels(), 0);
    m_pObjects->OutText2(x, 0.25f, w, 0.5f, 0xFFFFFFFF, "a%b", 100);
    const std::vector<unsigned char> p = Pixels();
    // The probes are 0.8 * w apart: 0.125, 0.325 and 0.525 of the width, or about columns 8, 20
    // and 33 of 64.
    const float probes[3] = {x + 0.3f * w, x + 1.1f * w, x + 1.9f * w};
    // The letters a and b are the cells 0 and 1 and the percent sign is cell 55, so the reds
    // expected below are 0, 220 and 4.
    const int cells[3] = {0, 55, 1};
    for (int k = 0; k < 3; ++k) {
        const int px = (int)(probes[k] * SIZE), py = SIZE / 2;  // ReadPixels is top row first
        EXPECT_EQ(p[(size_t)(py * SIZE + px) * 4], 4 * cells[k]) << "glyph " << k;
        EXPECT_EQ(p[(size_t)(py * SIZE + px) * 4 + 2], 200) << "glyph " << k;
    }
    // Nothing drawn beyond the third glyph, nor above the text.
    EXPECT_EQ(p[(size_t)(SIZE / 2 * SIZE + (int)((x + 1.2f * w + w) * SIZE) + 1) * 4 + 2], 0);
    // Row 8 is at 0.125 of the height, above the text's top edge at 0.25.
    EXPECT_EQ(p[(size_t)(SIZE / 8 * SIZE + (int)(probes[0] * SIZE)) * 4 + 2], 0);
}

TEST_F(PassesRender, PhotoGroupEndsAtTenSeconds) {
    m_pObjects->m_vTexts = {{"one"}, {"two"}};
    m_pObjects->m_vPhotos = {CRecordingSys::WhiteTexture(), CRecordingSys::WhiteTexture(),
                             CRecordingSys::WhiteTexture()};
    m_pObjects->m_vPhotoOrder = {2, 0, 1};
    m_pObjects->m_nTextStage = 1;
    // 9.75 and the step of 0.125 are exact in binary, so the times can be compared for equality.
    // The first frame reaches 9.875 and stays in the group; the second reaches exactly 10 and ends
    // it.
    m_pObjects->m_fPhotoTime = 9.75f;
    CScreensaver::Instance()->m_fElapsedTime = 0.125f;
    m_pObjects->RenderTexts();
    EXPECT_EQ(m_pObjects->m_nTextStage, 1);
    EXPECT_GT(LitPixels(), 0);
    EXPECT_EQ(m_pObjects->m_fPhotoTime, 9.875f);
    m_pObjects->RenderTexts();
    EXPECT_EQ(m_pObjects->m_nTextStage, 2);
    EXPECT_EQ(m_pObjects->m_fPhotoTime, 0.0f);
    // A finished group moves the index on by its three photos. The index is not wrapped at the
    // number of photos, which is also three here.
    EXPECT_EQ(m_pObjects->m_nPhotoIndex, 3);
    // The last photo group gives way to block 0.
    m_pObjects->m_nTextStage = 3;
    // 9.99 + 0.125 passes 10 without hitting it exactly. Two caption blocks make steps 0 to 3, so
    // step 3 is followed by step 0.
    m_pObjects->m_fPhotoTime = 9.99f;
    m_pObjects->RenderTexts();
    EXPECT_EQ(m_pObjects->m_nTextStage, 0);
}

TEST_F(PassesRender, SwitchedOffStepsPassInOneFrame) {
    struct Case {
        int texts, photos;
        std::vector<int> stages;  // the step after each of four frames, starting at 0
        // With both switched off, the four frames pass two photo groups of three photos each,
        // hence 6. A group that is skipped still uses up its photos.
        int nPhotoIndex;
        bool bDrawn;
    } cases[] = {
        {0, 0, {1, 2, 3, 0}, 6, false},
        {1, 0, {0, 0, 0, 0}, 0, true},  // the caption takes its time
        {0, 1, {1, 1, 1, 1}, 0, true},  // the caption passes, the photo group stays
    };
    for (const Case& c : cases) {
        // The previous case leaves its step, times and photo index in the shared objects; each
        // case has to start from step 0.
        ResetObjects();
        glClear(GL_COLOR_BUFFER_BIT);
        SAppConfig::GetInstance()->m_bShowTexts = c.texts;
        SAppConfig::GetInstance()->m_bShowPhotos = c.photos;
        m_pObjects->m_vTexts = {{"first line"}, {"second"}};
        m_pObjects->m_vPhotos = {CRecordingSys::WhiteTexture(), CRecordingSys::WhiteTexture(),
                                 CRecordingSys::WhiteTexture()};
        m_pObjects->m_vPhotoOrder = {0, 1, 2};
        std::vector<int> stages;
        for (int frame = 0; frame < 4; ++frame) {
            m_pObjects->RenderTexts();
            stages.push_back(m_pObjects->m_nTextStage);
        }
        EXPECT_EQ(stages, c.stages) << c.texts << c.photos;
        EXPECT_EQ(m_pObjects->m_nPhotoIndex, c.nPhotoIndex) << c.texts << c.photos;
        // The frame is not cleared between the four calls, so this covers anything drawn in any of
        // them.
        EXPECT_EQ(LitPixels() > 0, c.bDrawn) << c.texts << c.photos;
    }
}

TEST_F(PassesRender, NoCaptionsAndFewPhotosAreHarmless) {
    // No captions file and no photos: both kinds of step pass, nothing is drawn, nothing divides.
    for (int frame = 0; frame < 6; ++frame) m_pObjects->RenderTexts();
    EXPECT_EQ(LitPixels(), 0);
    EXPECT_EQ(m_pObjects->m_nTextStage, 0);
    // One photo: every slot of a group shows it.
    m_pObjects->m_vPhotos = {CRecordingSys::WhiteTexture()};
    m_pObjects->m_vPhotoOrder = {0};
    m_pObjects->m_nTextStage = 1;
    // One frame adds 0.1 s, so the group is at 7.1 of its 10 seconds and must still be open.
    m_pObjects->m_fPhotoTime = 7.0f;
    m_pObjects->RenderTexts();
    EXPECT_EQ(m_pObjects->m_nTextStage, 1);
    EXPECT_GT(LitPixels(), 0);
}

namespace {

// Counts the draws it is asked for.
class CCountingMesh : public CMeshI {
public:
    // Only RenderShaded adds to this. The other methods give fixed answers and draw nothing, so
    // pixels lit in a test with this mesh come from elsewhere.
    int m_nShaded = 0;
    int GetType() override { return 1; }
    int Init(const char*) override { return 1; }
    int Render(double, double, D3DXMATRIX*, bool) override { return 1; }
    int RenderShaded(double, double, D3DXMATRIX*, bool) override { return ++m_nShaded, 1; }
    int RenderEarth(D3DXMATRIX*, unsigned int, unsigned int) override { return 1; }
    void Update(float) override {}
    int Release() override { return 1; }
    const char* GetFilename() override { return "Counting.mdl"; }
};

}  // namespace

TEST_F(PassesRender, SatelliteSideAndLabel) {
    CCountingMesh mesh;
    // The list holds the address of a local object, which is why it is emptied at the end of the
    // test: the scene's objects live on after the mesh is gone.
    m_pObjects->m_vSatelliteMeshes = {&mesh};
    D3DXMATRIX& W = CScreensaver::Instance()->m_matSatellites[0];
    // The eye is on -z: a satellite at +z is behind the planet, one at z = 0 (q = 0) in front.
    struct Case {
        float z;
        int nBefore, nAfter;
    } cases[] = {{300.0f, 1, 0}, {0.0f, 0, 1}, {-300.0f, 0, 1}};
    for (const Case& c : cases) {
        D3DXMatrixTranslation(&W, 200.0f, 0.0f, c.z);
        mesh.m_nShaded = 0;
        // False is the pass before the planet's layers, true the one after them. Each satellite
        // must be drawn in exactly one of the two.
        m_pObjects->RenderSatellites(0.0f, &m_matProj, false);
        EXPECT_EQ(mesh.m_nShaded, c.nBefore) << c.z;
        m_pObjects->RenderSatellites(0.0f, &m_matProj, true);
        // The counter runs on from the first pass, so the sum is compared: 1 + 0 for z = 300, 0 +
        // 1 for z = 0 and z = -300.
        EXPECT_EQ(mesh.m_nShaded, c.nBefore + c.nAfter) << c.z;
        // The position is handed to the camera in every case, whichever side the satellite is on.
        EXPECT_EQ(CCameraWrapper::Instance()->m_vObservedPos[0], D3DXVECTOR3(200.0f, 0.0f, c.z));
    }
    // The label: only after the layers, only while the camera is at the satellite, only with texts.
    D3DXMatrixTranslation(&W, 0.0f, -20.0f, -100.0f);
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    pCamera->m_nObservedSat = 0;
    struct Label {
        float t;
        int bTexts;
        bool bAfter, bShown;
    } labels[] = {{2.0f, 1, true, true},   {2.0f, 1, false, false}, {2.0f, 0, true, false},
                  {0.5f, 1, true, false},  {9.5f, 1, true, false},  {0.0f, 1, true, false},
                  {9.49f, 1, true, true}};
    // Together the rows fix the time window: hidden at 0 and 0.5 s, shown at 2 and 9.49 s, hidden
    // again from 9.5 s, so the upper end is exclusive. The second and third rows change only the
    // pass or the setting at a time when the label would show.
    for (const Label& l : labels) {
        glClear(GL_COLOR_BUFFER_BIT);
        pCamera->m_fObserveTime = l.t;
        SAppConfig::GetInstance()->m_bShowTexts = l.bTexts;
        m_pObjects->RenderSatellites(0.0f, &m_matProj, l.bAfter);
        EXPECT_EQ(LitPixels() > 0, l.bShown) << l.t << " " << l.bTexts << " " << l.bAfter;
    }
    m_pObjects->m_vSatelliteMeshes.clear();
}
