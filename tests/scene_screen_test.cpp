// The screen-space helpers and the mesh lighting, read back from an offscreen OpenGL context:
// fades, rectangle sizes in pixels, the rotated quad, the state they leave, and the lighting
// factors of the planet and shaded passes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Camera.h"
#include "DeviceObjects.h"
#include "GL.h"
#include "Misc.h"
#include "SmartMesh.h"
#include "host/offscreen/OffscreenContext.h"
#include "scene_fixtures.h"

namespace {

struct SRgb {
    int r, g, b;
};

class ScreenTest : public ::testing::Test {
protected:
    void Open(int w, int h) {
        ASSERT_TRUE(m_Context.Create(w, h)) << m_Context.Error();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
    }
    void Clear(float r, float g, float b) {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void Read() { ASSERT_TRUE(m_Context.ReadPixels(&m_Pixels)); }
    // x from the left, y from the bottom as OpenGL counts.
    SRgb At(int x, int y) const {
        const unsigned char* p = &m_Pixels[((size_t)(m_Context.Height() - 1 - y) * m_Context.Width() + x) * 4];
        return {p[0], p[1], p[2]};
    }
    bool IsWhite(int x, int y) const { return At(x, y).r > 250 && At(x, y).g > 250; }
    GLuint SolidTexture(unsigned char r, unsigned char g, unsigned char b) {
        GLuint tex = 0;
        const unsigned char texel[4] = {r, g, b, 255};
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        return tex;
    }
    static GLint Depth(GLenum which) {
        GLint n = 0;
        glGetIntegerv(which, &n);
        return n;
    }
    COffscreenContext m_Context;
    std::vector<unsigned char> m_Pixels;
    CDeviceObjects m_Objects;
};

TEST_F(ScreenTest, FadeToBlack) {
    Open(64, 48);
    const struct {
        float alpha;
        int r, g, b;
    } cases[] = {{0.0f, 51, 102, 153}, {1.0f, 0, 0, 0}, {0.5f, 26, 51, 77}};
    for (const auto& c : cases) {
        Clear(0.2f, 0.4f, 0.6f);
        m_Objects.FadeToBlack(c.alpha, false);
        Read();
        for (const auto& xy : {std::pair<int, int>{0, 0}, {63, 47}, {32, 24}, {0, 47}}) {
            const SRgb p = At(xy.first, xy.second);
            EXPECT_NEAR(p.r, c.r, 1) << c.alpha;
            EXPECT_NEAR(p.g, c.g, 1) << c.alpha;
            EXPECT_NEAR(p.b, c.b, 1) << c.alpha;
        }
    }
}

TEST_F(ScreenTest, RectangleHeightIsMeasuredInViewportWidths) {
    Open(800, 600);
    const GLuint white = SolidTexture(255, 255, 255);
    Clear(0, 0, 0);
    m_Objects.RenderTextureWithAlpha(white, 0.25f, 0.25f, 0.1f, 0.1f, 1.0f, 0, 0, 1, 1, false);
    Read();
    int nRows = 0, nColumns = 0;
    for (int y = 0; y < 600; y++) nRows += IsWhite(180, y);
    for (int x = 0; x < 800; x++) nColumns += IsWhite(x, 150);
    EXPECT_NEAR(nRows, 200, 1);  // h x 800
    EXPECT_NEAR(nColumns, 200, 1);
    EXPECT_TRUE(IsWhite(80, 60));
    EXPECT_FALSE(IsWhite(79, 59));

    // Additive: the picture is added with the alpha as its brightness.
    Clear(0.2f, 0.2f, 0.2f);
    m_Objects.RenderTextureWithAlpha(white, 0.25f, 0.25f, 0.1f, 0.1f, 0.5f, 0, 0, 1, 1, true);
    Read();
    EXPECT_NEAR(At(180, 150).r, 51 + 127, 2);
    EXPECT_NEAR(At(10, 10).r, 51, 1);
}

TEST_F(ScreenTest, RotatedQuad) {
    Open(800, 600);
    const struct {
        float angle;
        float left, right, bottom, top;  // the expected extent, in the unit square
    } cases[] = {{0.0f, 0.2f, 0.4f, 0.4f, 0.5f}, {1.5707964f, 0.25f, 0.35f, 0.35f, 0.55f}};
    for (const auto& c : cases) {
        Clear(0, 0, 0);
        MiscSet2D();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        m_Objects.DrawQuad2D(0.2f, 0.4f, 0.4f, 0.5f, 0, 0, 1, 1, 0xFFFFFFFFu, c.angle, 1.0f);
        MiscRestore3D();
        Read();
        int minX = 800, maxX = -1, minY = 600, maxY = -1;
        for (int y = 0; y < 600; y++) {
            for (int x = 0; x < 800; x++) {
                if (!IsWhite(x, y)) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        EXPECT_NEAR(minX, c.left * 800, 1.5) << c.angle;
        EXPECT_NEAR(maxX + 1, c.right * 800, 1.5) << c.angle;
        EXPECT_NEAR(minY, c.bottom * 600, 1.5) << c.angle;
        EXPECT_NEAR(maxY + 1, c.top * 600, 1.5) << c.angle;
    }
}

TEST_F(ScreenTest, HelpersRestoreStacksAndEnableBits) {
    Open(32, 32);
    const GLuint tex = SolidTexture(255, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    const GLint projection = Depth(GL_PROJECTION_STACK_DEPTH);
    const GLint modelview = Depth(GL_MODELVIEW_STACK_DEPTH);
    for (int helper = 0; helper < 2; helper++) {
        if (helper == 0) m_Objects.FadeToBlack(0.3f, false);
        if (helper == 1) m_Objects.RenderTextureWithAlpha(tex, 0.1f, 0.1f, 0, 0, 1, 0, 0, 1, 1, true);
        EXPECT_EQ(Depth(GL_PROJECTION_STACK_DEPTH), projection);
        EXPECT_EQ(Depth(GL_MODELVIEW_STACK_DEPTH), modelview);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(MeshLighting, Factors) {
    const struct {
        float nDotL, planet, shaded;
    } cases[] = {{1.0f, 1.0f, 1.0f}, {0.5f, 0.6f, 0.75f}, {0.0f, 0.1f, 0.25f}, {-1.0f, 0.1f, 0.25f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(CSmartMesh::PlanetFactor(c.nDotL), c.planet) << c.nDotL;
        EXPECT_FLOAT_EQ(CSmartMesh::ShadedFactor(c.nDotL), c.shaded) << c.nDotL;
    }
    EXPECT_NEAR(CSmartMesh::SpecularAlpha(0.9f), 0.0343f, 1e-4f);
    EXPECT_FLOAT_EQ(CSmartMesh::SpecularAlpha(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(CSmartMesh::SpecularAlpha(-0.5f), 0.0f);
    EXPECT_FLOAT_EQ(CSmartMesh::SpecularAlpha(1.5f), 1.0f);
}

// A lit pass without a world matrix is a programming error, named as the condition was written.
TEST_F(ScreenTest, LitPassesRequireAWorldMatrix) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Open(4, 4);
    CSmartMesh mesh;
    EXPECT_DEATH(mesh.RenderShaded(0.0, 0.0, nullptr, false),
                 "\"pWorldMatrix != __null\" in saver/SmartMesh\\.cpp:[0-9]+ \\(_RenderShaded\\)");
    EXPECT_DEATH(mesh.RenderEarth(nullptr, 0, 0),
                 "\"pWorldMatrix != __null\" in saver/SmartMesh\\.cpp:[0-9]+ \\(_RenderEarth\\)");
}

// One clockwise triangle over the whole viewport (front faces are culled, as in the models),
// with all three normals the same.
std::string OneTriangle(const D3DXVECTOR3& n, int8_t nMaterial) {
    SMs3dTriangle t = {{0, 1, 2}, {{n.x, n.y, n.z}, {n.x, n.y, n.z}, {n.x, n.y, n.z}}};
    return MakeMs3d({{{-1, -1, 0}}, {{-1, 3, 0}}, {{3, -1, 0}}}, {t}, nMaterial, "Day.png");
}

TEST_F(ScreenTest, MeshPassesLightFromTheSun) {
    D3DXVECTOR3 L(-700.0f, 200.0f, 0.0f);
    D3DXVec3Normalize(&L, &L);
    const D3DXVECTOR3 side(0.0f, 0.0f, 1.0f);
    CScenePack pack({{"Lit.mdl", OneTriangle(L, 0)},
                     {"Edge.mdl", OneTriangle(side, 0)},
                     {"Dark.mdl", OneTriangle(-L, 5)},   // material out of range
                     {"Bare.mdl", OneTriangle(L, -1)}});  // no material
    ASSERT_TRUE(pack.IsOpen());
    Open(16, 16);
    CFakeSys sys;
    sys.m_Textures["Day.png"] = SolidTexture(255, 0, 0);  // every material's picture
    const GLuint night = SolidTexture(0, 0, 255);
    const GLuint green = SolidTexture(0, 255, 0);         // what a caller binds
    // An eye square to the sun and to every normal below keeps n.H at most 0.71: a highlight of
    // 0.71^32, nothing.
    CCameraWrapper::Instance()->m_vEye = D3DXVECTOR3(L.y, -L.x, 0.0f) * 1000.0f;
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);

    const struct {
        const char* mesh;
        SRgb textured;    // shaded with the mesh's own textures: a group without one is untextured
        SRgb untextured;  // shaded over the caller's green texture
        SRgb planet;      // c^2 of the day picture plus (1 - c) of the night picture
    } cases[] = {
        {"Lit", {255, 0, 0}, {0, 255, 0}, {255, 0, 0}},
        {"Edge", {64, 0, 0}, {0, 64, 0}, {3, 0, 230}},
        {"Dark", {64, 64, 64}, {0, 64, 0}, {3, 3, 232}},
        {"Bare", {255, 255, 255}, {0, 255, 0}, {255, 255, 255}},
    };
    auto expectNear = [this](const SRgb& want, const char* what, const char* mesh) {
        const SRgb got = At(8, 8);
        EXPECT_NEAR(got.r, want.r, 2) << what << " " << mesh;
        EXPECT_NEAR(got.g, want.g, 2) << what << " " << mesh;
        EXPECT_NEAR(got.b, want.b, 2) << what << " " << mesh;
    };
    for (const auto& c : cases) {
        CSmartMesh mesh;
        ASSERT_EQ(mesh.Init(c.mesh), 1) << c.mesh;
        EXPECT_EQ(std::string(mesh.GetFilename()), std::string(c.mesh) + ".mdl");

        for (bool bUntextured : {false, true}) {
            Clear(0, 0, 0);
            glActiveTexture(GL_TEXTURE0);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, green);
            glColor4f(1, 1, 1, 1);
            mesh.RenderShaded(0.0, 0.0, &world, bUntextured);
            glDisable(GL_TEXTURE_2D);
            Read();
            expectNear(bUntextured ? c.untextured : c.textured, bUntextured ? "untextured" : "textured", c.mesh);
        }

        Clear(0, 0, 0);
        glColor4f(1, 1, 1, 1);
        mesh.RenderEarth(&world, night, 0);
        Read();
        expectNear(c.planet, "planet", c.mesh);
    }
    CCameraWrapper::ReleaseCamera();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
