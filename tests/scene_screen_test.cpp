// The screen-space helpers and the mesh lighting, read back from an offscreen OpenGL context:
// fades, rectangle sizes in pixels, the rotated quad, the state they leave, and the lighting
// factors of the planet and shaded passes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "saver/scene/Camera.h"
#include "saver/scene/DeviceObjects.h"
#include "saver/core/GL.h"
#include "saver/core/Misc.h"
#include "saver/scene/SmartMesh.h"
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
                 "\"pWorldMatrix != __null\" in saver/scene/SmartMesh\\.cpp:[0-9]+ \\(_RenderShaded\\)");
    EXPECT_DEATH(mesh.RenderEarth(nullptr, 0, 0),
                 "\"pWorldMatrix != __null\" in saver/scene/SmartMesh\\.cpp:[0-9]+ \\(_RenderEarth\\)");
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

// Meshes whose corners meet with equal and with different attributes, drawn through the mesh's
// shared vertices, must give the picture of every corner sent on its own with its own colour, and
// leave the last corner's colour current: a grid of 5,600 triangles (more than one draw's worth of
// indices) with a texture seam down one column and a crease of normals down another, and 22,001
// triangles with corners of their own but the last, which shares a corner with the first (too far
// apart for 16-bit indices).
TEST_F(ScreenTest, MeshDrawsSharedCornersAsTheirOwn) {
    constexpr int NX = 70, NY = 40, SEAM = 23, CREASE = 51;
    D3DXVECTOR3 L(-700.0f, 200.0f, 0.0f);
    D3DXVec3Normalize(&L, &L);
    std::vector<std::array<float, 3>> v;
    for (int y = 0; y <= NY; y++)
        for (int x = 0; x <= NX; x++) v.push_back({-1.0f + 2.0f * x / NX, -1.0f + 2.0f * y / NY, 0.0f});
    const auto normal = [](float a, float b, float* n) {
        n[0] = std::sin(a);
        n[1] = std::sin(b) * std::cos(a);
        n[2] = std::cos(a) * std::cos(b);
    };
    // Cell (x, y)'s two triangles, clockwise on the screen so that the mesh's culling of front
    // faces keeps them; corner(cx, cy, t, j) fills in the rest.
    const auto cell = [&](int x, int y, auto corner, std::vector<SMs3dTriangle>* pTris) {
        const int q[2][3][2] = {{{x, y}, {x, y + 1}, {x + 1, y}}, {{x + 1, y}, {x, y + 1}, {x + 1, y + 1}}};
        for (const auto& c : q) {
            SMs3dTriangle t{};
            for (int j = 0; j < 3; j++) {
                t.v[j] = (uint16_t)(c[j][1] * (NX + 1) + c[j][0]);
                t.t[j] = (float)c[j][1] / NY;
                corner(c[j][0], c[j][1], &t, j);
            }
            pTris->push_back(t);
        }
    };
    std::vector<SMs3dTriangle> grid, apart;
    for (int y = 0; y < NY; y++)
        for (int x = 0; x < NX; x++)
            cell(x, y, [&](int cx, int cy, SMs3dTriangle* t, int j) {
                normal(0.05f * cx + (cx == CREASE && x >= CREASE ? 0.9f : 0.0f), 0.07f * cy, t->normal[j]);
                // Right of the seam the texture starts again from 0.
                t->s[j] = (cx == SEAM && x >= SEAM) ? 0.0f : 0.37f * cx / NX + (cx > SEAM ? -0.4f : 0.0f);
            }, &grid);
    for (int i = 0; (int)apart.size() < 22000; i++)
        cell(i % NX, (i / NX) % NY, [&](int cx, int, SMs3dTriangle* t, int j) {
            normal(0.00005f * ((int)apart.size() * 3 + j), 0.3f, t->normal[j]);
            t->s[j] = 0.37f * cx / NX;
        }, &apart);
    apart.push_back(apart[1]);
    normal(0.2f, 1.1f, apart.back().normal[1]);
    normal(0.3f, 1.2f, apart.back().normal[2]);
    apart.back().v[0] = apart[0].v[0];
    apart.back().s[0] = apart[0].s[0];
    apart.back().t[0] = apart[0].t[0];
    std::copy(apart[0].normal[0], apart[0].normal[0] + 3, apart.back().normal[0]);

    CScenePack pack({{"Grid.mdl", MakeMs3d(v, grid, 0, "Day.png")}, {"Apart.mdl", MakeMs3d(v, apart, 0, "Day.png")}});
    ASSERT_TRUE(pack.IsOpen());
    Open(160, 120);
    CFakeSys sys;
    GLuint day = 0;
    glGenTextures(1, &day);
    glBindTexture(GL_TEXTURE_2D, day);
    std::vector<unsigned char> texels(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = (unsigned char)(i * 7919 % 251);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    sys.m_Textures["Day.png"] = day;
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    const float K[4] = {0.9f, 0.8f, 0.7f, 1.0f};

    for (const auto& c : {std::make_pair("Grid", &grid), std::make_pair("Apart", &apart)}) {
        CSmartMesh mesh;
        ASSERT_EQ(mesh.Init(c.first), 1);
        Clear(0, 0, 0);
        glColor4fv(K);
        mesh.RenderShaded(0.0, 0.0, &world, false);
        float current[4];
        glGetFloatv(GL_CURRENT_COLOR, current);
        Read();
        const std::vector<unsigned char> shared = m_Pixels;

        Clear(0, 0, 0);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, day);
        float last[4] = {};
        glBegin(GL_TRIANGLES);
        for (const SMs3dTriangle& t : *c.second)
            for (int j = 0; j < 3; j++) {
                const float* n = t.normal[j];
                const float f = CSmartMesh::ShadedFactor(n[0] * L.x + n[1] * L.y + n[2] * L.z);
                for (int k = 0; k < 3; k++) last[k] = f * K[k];
                last[3] = K[3];
                glColor4fv(last);
                glTexCoord2f(t.s[j], t.t[j]);
                glVertex3fv(v[t.v[j]].data());
            }
        glEnd();
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        Read();
        EXPECT_TRUE(m_Pixels == shared) << c.first;
        for (int k = 0; k < 4; k++) EXPECT_EQ(current[k], last[k]) << c.first << " " << k;
    }
    glDeleteTextures(1, &day);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
