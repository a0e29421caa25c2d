// passes_maskeddraw_test.cpp - draws cut down to where their texture is not empty, against the
// driver itself: the picture drawn through the scissor rectangles must equal the one drawn whole,
// byte for byte, at every size (so at every mipmap level), wrap mode and blend the cut is used
// with, and the cut must leave some of the screen out. Mesh triangles left out and sprites cut to
// their outline likewise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "saver/core/GL.h"
#include "saver/gl/MaskedDraw.h"
#include "saver/gl/SpriteOutline.h"
#include "saver/gl/TextureMask.h"

namespace {

constexpr int W = 480, H = 360, TEX = 64;

// A ring with an empty middle and empty corners, a few stray texels in one corner (as a
// compressed picture leaves them), and a transparent copy of the same in alpha.
std::vector<unsigned char> RingTexels() {
    std::vector<unsigned char> t(TEX * TEX * 4, 0);
    for (int y = 0; y < TEX; ++y)
        for (int x = 0; x < TEX; ++x) {
            const double r = std::hypot((x + 0.5) / TEX - 0.5, (y + 0.5) / TEX - 0.5);
            unsigned char* p = &t[(y * TEX + x) * 4];
            if (r > 0.38 && r < 0.46) {
                p[0] = (unsigned char)(40 + 5 * x % 200);
                p[1] = (unsigned char)(30 + 7 * y % 200);
                p[2] = 90;
                p[3] = (unsigned char)(60 + (x * y) % 190);
            }
        }
    for (int k = 0; k < 3; ++k) t[((2 + 3 * k) * TEX + 60 - k) * 4 + 1] = 9;
    return t;
}

class MaskedDrawTest : public ::testing::Test {
protected:
    COffscreenContext m_Context;
    GLuint m_nTexture = 0;
    CTextureMask m_Mask;

    void SetUp() override {
        ASSERT_TRUE(m_Context.Create(W, H)) << m_Context.Error();
        glViewport(0, 0, W, H);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glGenTextures(1, &m_nTexture);
        glBindTexture(GL_TEXTURE_2D, m_nTexture);
        // The whole chain by halving, as the texture loader builds it.
        std::vector<unsigned char> level = RingTexels();
        for (int k = 0, n = TEX; n >= 1; ++k, n /= 2) {
            glTexImage2D(GL_TEXTURE_2D, k, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            if (n == 1) break;
            std::vector<unsigned char> half((n / 2) * (n / 2) * 4);
            for (int y = 0; y < n / 2; ++y)
                for (int x = 0; x < n / 2; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const auto at = [&](int dx, int dy) { return level[((2 * y + dy) * n + 2 * x + dx) * 4 + c]; };
                        half[(y * (n / 2) + x) * 4 + c] = (unsigned char)((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) >> 2);
                    }
            level.swap(half);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    void TearDown() override { glDeleteTextures(1, &m_nTexture); }

    std::vector<unsigned char> Picture() {
        std::vector<unsigned char> pixels;
        EXPECT_TRUE(m_Context.ReadPixels(&pixels));
        return pixels;
    }
};

// A textured quad (strip order) with the texture's corners at its corners.
struct SQuad {
    float p[4][3];
};
const float QUAD_ST[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

void DrawQuad(const SQuad& q) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2fv(QUAD_ST[k]);
        glVertex3fv(q.p[k]);
    }
    glEnd();
}

// Pieces of a grid over the quad, as a caller describes a sprite.
void QuadPieces(CMaskedDraw& cut, const SQuad& q, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float xyz[4][3], st[4][2];
            const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
            for (int k = 0; k < 4; ++k) {
                const float a = (float)ci[k] / n, b = (float)cj[k] / n;
                for (int d = 0; d < 3; ++d) xyz[k][d] = q.p[0][d] + a * (q.p[2][d] - q.p[0][d]) + b * (q.p[1][d] - q.p[0][d]);
                st[k][0] = a;
                st[k][1] = b;
            }
            cut.Piece(xyz, st, 4);
        }
}

// Rotated squares from a few pixels (the coarsest levels) to larger than the picture, some
// half outside it.
std::vector<SQuad> Quads(unsigned int seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-0.2f, 1.2f), angle(0.0f, 6.2831853f), size(0.0f, 1.0f);
    std::vector<SQuad> quads;
    for (int i = 0; i < 40; ++i) {
        const float cx = pos(rng), cy = pos(rng), a = angle(rng);
        const float h = 0.01f * std::pow(60.0f, size(rng));  // 6 to 380 pixels across
        const float ux = h * std::cos(a), uy = h * std::sin(a) * W / H, vx = -h * std::sin(a), vy = h * std::cos(a) * W / H;
        quads.push_back(SQuad{{{cx - ux - vx, cy - uy - vy, 0}, {cx - ux + vx, cy - uy + vy, 0},
                               {cx + ux - vx, cy + uy - vy, 0}, {cx + ux + vx, cy + uy + vy, 0}}});
    }
    return quads;
}

TEST_F(MaskedDrawTest, SpritesCutToTheirTextureDrawTheSamePicture) {
    struct {
        GLenum src, dst;
        CTextureMask::EEmpty empty;
        GLint wrap;
        bool bScissor;  // a scissor of the caller's own, which the cut must keep within and restore
    } const cases[] = {
        {GL_ONE, GL_ONE, CTextureMask::EMPTY_RGB, GL_REPEAT, false},
        {GL_ONE, GL_ONE, CTextureMask::EMPTY_RGB, GL_CLAMP, false},
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, CTextureMask::EMPTY_ALPHA, GL_CLAMP_TO_EDGE, false},
        {GL_ONE, GL_ONE, CTextureMask::EMPTY_RGB, GL_REPEAT, true},
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const std::vector<SQuad> quads = Quads(3);
    for (const auto& c : cases) {
        glBlendFunc(c.src, c.dst);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.wrap);
        ASSERT_TRUE(m_Mask.Build(m_nTexture, c.empty));
        glScissor(17, 9, 101, 77);
        if (c.bScissor) glEnable(GL_SCISSOR_TEST);
        glColor4f(0.9f, 0.7f, 0.5f, 0.8f);
        std::vector<unsigned char> whole;
        for (int pass = 0; pass < 2; ++pass) {
            glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
            glDisable(GL_SCISSOR_TEST);
            glClear(GL_COLOR_BUFFER_BIT);
            if (c.bScissor) glEnable(GL_SCISSOR_TEST);
            int nLarge = 0, nTrimmed = 0;
            for (const SQuad& q : quads) {
                CMaskedDraw& cut = CMaskedDraw::Scratch();
                float x0 = 1, x1 = 0, y0 = 1, y1 = 0;
                for (const auto& p : q.p) {
                    x0 = std::fmin(x0, p[0]), x1 = std::fmax(x1, p[0]);
                    y0 = std::fmin(y0, p[1]), y1 = std::fmax(y1, p[1]);
                }
                const long nBox = (long)(std::fmax(0.0f, std::fmin(x1, 1.0f) - std::fmax(x0, 0.0f)) * W *
                                         std::fmax(0.0f, std::fmin(y1, 1.0f) - std::fmax(y0, 0.0f)) * H);
                if (pass == 0) {
                    DrawQuad(q);
                    continue;
                }
                ASSERT_TRUE(cut.Begin(m_Mask));
                QuadPieces(cut, q, 16);
                long nCut = 0;
                cut.Draw([&](const CMaskedDraw::SRect4& r) {
                    nCut += (long)r.w * r.h;
                    DrawQuad(q);
                });
                if (nBox > 150 * 150) {
                    ++nLarge;
                    nTrimmed += nCut < nBox * 3 / 4;
                }
                // The caller's scissor state, as it was.
                GLint box[4];
                glGetIntegerv(GL_SCISSOR_BOX, box);
                EXPECT_EQ(box[0], 17);
                EXPECT_EQ(box[3], 77);
                EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) != 0, c.bScissor);
            }
            if (pass == 0) {
                whole = Picture();
            } else {
                EXPECT_TRUE(Picture() == whole) << "blend " << c.src << " wrap " << c.wrap << " scissor " << c.bScissor;
                // Something is left out: large sprites' rectangles cover less than their boxes.
                EXPECT_GE(nTrimmed, 2) << "wrap " << c.wrap;
                EXPECT_GT(nLarge, 4);
            }
        }
        glDisable(GL_SCISSOR_TEST);
    }
}

TEST_F(MaskedDrawTest, PerspectiveDiscCutByWedgesDrawsTheSamePicture) {
    // A cone of wedges from a centre behind the picture plane to a ring, seen in perspective
    // from several distances, as the image layers' disc is drawn.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glBlendFunc(GL_ONE, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    ASSERT_TRUE(m_Mask.Build(m_nTexture, CTextureMask::EMPTY_RGB));
    constexpr int STEPS = 40, BANDS = 12;
    for (const float fDist : {1.8f, 4.0f, 30.0f}) {
        glLoadIdentity();
        glTranslatef(0.3f, -0.1f, -fDist);
        glRotatef(25.0f, 1.0f, 0.4f, 0.0f);
        std::vector<float> xyz, st;
        for (int j = 0; j <= STEPS; ++j) {
            const float a = 6.2831853f * (float)(j % STEPS) / STEPS;
            const float ring[5] = {std::cos(a), std::sin(a), 0.0f, 0.5f + 0.7f * std::cos(a + 0.3f), 0.5f + 0.7f * std::sin(a + 0.3f)};
            const float centre[5] = {0.0f, 0.0f, -0.8f, 0.5f, 0.5f};
            xyz.insert(xyz.end(), ring, ring + 3);
            st.insert(st.end(), ring + 3, ring + 5);
            xyz.insert(xyz.end(), centre, centre + 3);
            st.insert(st.end(), centre + 3, centre + 5);
        }
        const auto strip = [&](int first, int count) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int i = first; i < first + count; ++i) {
                glTexCoord2fv(&st[2 * i]);
                glVertex3fv(&xyz[3 * i]);
            }
            glEnd();
        };
        glClearColor(0.05f, 0.1f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(0.6f, 0.6f, 0.6f, 1.0f);
        strip(0, 2 * STEPS + 2);
        const std::vector<unsigned char> whole = Picture();

        glClear(GL_COLOR_BUFFER_BIT);
        CMaskedDraw& cut = CMaskedDraw::Scratch();
        ASSERT_TRUE(cut.Begin(m_Mask));
        for (int j = 0; j < STEPS; ++j)
            for (int k = 0; k < BANDS; ++k) {
                const float f[4] = {(float)k / BANDS, (float)k / BANDS, (float)(k + 1) / BANDS, (float)(k + 1) / BANDS};
                const int e[4] = {2 * j, 2 * j + 2, 2 * j + 2, 2 * j};
                float p[4][3], t[4][2];
                for (int i = 0; i < 4; ++i) {
                    for (int d = 0; d < 3; ++d) p[i][d] = xyz[3 * (2 * j + 1) + d] + f[i] * (xyz[3 * e[i] + d] - xyz[3 * (2 * j + 1) + d]);
                    for (int d = 0; d < 2; ++d) t[i][d] = st[2 * (2 * j + 1) + d] + f[i] * (st[2 * e[i] + d] - st[2 * (2 * j + 1) + d]);
                }
                cut.Piece(p, t, 4);
            }
        double wx[2 * STEPS + 2], wy[2 * STEPS + 2];
        for (int i = 0; i < 2 * STEPS + 2; ++i) ASSERT_TRUE(cut.Window(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], &wx[i], &wy[i]));
        int nRuns = 0;
        const int nRects = cut.Draw([&](const CMaskedDraw::SRect4& r) {
            for (int j = 0; j < STEPS; ++j)
                if (CMaskedDraw::Meets(r, &wx[2 * j], &wy[2 * j])) {
                    strip(2 * j, 3);  // each wedge on its own, from its even vertex
                    ++nRuns;
                }
        });
        EXPECT_TRUE(Picture() == whole) << "distance " << fDist;
        if (fDist < 2.0f) {
            EXPECT_GT(nRects, 1) << "distance " << fDist;  // the middle left out
        }
        EXPECT_GT(nRuns, 0);
    }
}

TEST_F(MaskedDrawTest, MeshTrianglesLeftOutChangeNothing) {
    // A curved grid of small triangles in perspective, the texture repeating twice across it by
    // the texture matrix, as a cloud shell is drawn: the triangles MayChange turns down, left
    // out, leave the same picture at every distance (so at every mipmap level), and some go.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 100.0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(2.0f, 2.0f, 1.0f);
    ASSERT_TRUE(m_Mask.Build(m_nTexture, CTextureMask::EMPTY_ALPHA, 256));
    constexpr int N = 48;
    std::vector<float> xyz, st;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            for (const int k : {0, 1, 2, 1, 3, 2}) {
                const float a = (float)(i + (k & 1)) / N, b = (float)(j + (k >> 1)) / N;
                const float p[3] = {2.0f * a - 1.0f, 2.0f * b - 1.0f, -0.6f * (a - 0.5f) * (a - 0.5f)};
                xyz.insert(xyz.end(), p, p + 3);
                st.push_back(a);
                st.push_back(b);
            }
    for (const float fDist : {1.6f, 3.0f, 12.0f}) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.1f, 0.05f, -fDist);
        glRotatef(35.0f, 1.0f, 0.3f, 0.0f);
        const auto draw = [&](const std::vector<bool>* pKeep) {
            glClearColor(0.2f, 0.3f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor4f(0.9f, 0.8f, 0.7f, 0.85f);
            glBegin(GL_TRIANGLES);
            for (size_t t = 0; t < xyz.size() / 9; ++t) {
                if (pKeep && !(*pKeep)[t]) continue;
                for (int c = 0; c < 3; ++c) {
                    glTexCoord2fv(&st[6 * t + 2 * c]);
                    glVertex3fv(&xyz[9 * t + 3 * c]);
                }
            }
            glEnd();
            return Picture();
        };
        const std::vector<unsigned char> whole = draw(nullptr);
        CMaskedDraw& cut = CMaskedDraw::Scratch();
        ASSERT_TRUE(cut.Begin(m_Mask));
        // Asked whole, and with the levels found empty beforehand (under the texture matrix).
        std::vector<bool> keep, keepKnown;
        for (size_t t = 0; t < xyz.size() / 9; ++t) {
            float p[3][3], c[3][2];
            double s0 = 1e9, s1 = -1e9, t0 = 1e9, t1 = -1e9;
            for (int k = 0; k < 3; ++k) {
                for (int d = 0; d < 3; ++d) p[k][d] = xyz[9 * t + 3 * k + d];
                for (int d = 0; d < 2; ++d) c[k][d] = st[6 * t + 2 * k + d];
                s0 = std::min(s0, 2.0 * c[k][0]);
                s1 = std::max(s1, 2.0 * c[k][0]);
                t0 = std::min(t0, 2.0 * c[k][1]);
                t1 = std::max(t1, 2.0 * c[k][1]);
            }
            keep.push_back(cut.MayChange(p, c, 3));
            keepKnown.push_back(cut.MayChange(p, c, 3, m_Mask.EmptyLevels(s0, s1, t0, t1, GL_REPEAT, GL_REPEAT)));
        }
        EXPECT_TRUE(draw(&keep) == whole) << "distance " << fDist;
        EXPECT_TRUE(draw(&keepKnown) == whole) << "distance " << fDist;
        EXPECT_GE(std::count(keepKnown.begin(), keepKnown.end(), false), std::count(keep.begin(), keep.end(), false));
        if (fDist < 2.0f) {
            EXPECT_GT(std::count(keep.begin(), keep.end(), false), (long)keep.size() / 50) << "distance " << fDist;
        }
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(MaskedDrawTest, SpriteOutlinedAddsWhatTheWholeSquareAdds) {
    // Magnified additive sprites, rotated and stretched, drawn whole and as their outline's fan:
    // outside the octagon nothing rounds above black, inside the fan's own plane equations may
    // round a sample differently, never by more than a step. The corners must go.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBlendFunc(GL_ONE, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    for (const GLint wrap : {GL_REPEAT, GL_CLAMP_TO_EDGE}) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        // Green dim enough that the stray texels by the edge add nothing.
        const unsigned char aColour[3] = {200, 10, 90};
        CSpriteOutline outline;
        ASSERT_TRUE(outline.Build(m_nTexture, aColour));
        for (const float a : {0.0f, 0.7f, 2.1f}) {
            const float h = 0.4f, cx = 0.45f, cy = 0.55f;
            const float ux = h * std::cos(a), uy = h * std::sin(a) * 1.3f, vx = -h * std::sin(a), vy = h * std::cos(a) * 1.3f;
            CVertexBatch quad;
            const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            for (int k = 0; k < 4; ++k)
                quad.Add(cx + corner[k][0] * ux + corner[k][1] * vx, cy + corner[k][0] * uy + corner[k][1] * vy, 0.0f,
                         QUAD_ST[k][0], QUAD_ST[k][1]);
            glClearColor(0.1f, 0.05f, 0.2f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor4ub(aColour[0], aColour[1], aColour[2], 255);
            quad.Draw(GL_TRIANGLE_STRIP, CVertexBatch::TEX0);
            const std::vector<unsigned char> whole = Picture();
            glClear(GL_COLOR_BUFFER_BIT);
            const int n = outline.Cut(&quad);
            ASSERT_GE(n, 5);
            quad.Draw(GL_TRIANGLE_FAN, CVertexBatch::TEX0, 0, (size_t)n);
            const std::vector<unsigned char> cut = Picture();
            int nWorst = 0;
            for (size_t i = 0; i < whole.size(); ++i) nWorst = std::max(nWorst, std::abs((int)whole[i] - (int)cut[i]));
            EXPECT_LE(nWorst, 1) << "angle " << a;
        }
    }
    // A picture that reaches its edge while repeating: the far side is read too, so no outline.
    std::vector<unsigned char> edge(TEX * TEX * 4, 0);
    edge[(5 * TEX + 0) * 4] = 255;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEX, TEX, 0, GL_RGBA, GL_UNSIGNED_BYTE, edge.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    const unsigned char aWhite[3] = {255, 255, 255};
    CSpriteOutline outline;
    EXPECT_FALSE(outline.Build(m_nTexture, aWhite));
}

TEST(TextureMaskTest, AnswersForTheTexelsFilteringCanReach) {
    COffscreenContext context;
    ASSERT_TRUE(context.Create(8, 8)) << context.Error();
    // 16 x 16, one lit texel at (15, 8), no mipmaps.
    std::vector<unsigned char> t(16 * 16 * 4, 0);
    t[(8 * 16 + 15) * 4 + 0] = 1;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    CTextureMask mask;
    ASSERT_TRUE(mask.Build(tex, CTextureMask::EMPTY_RGB));
    struct {
        double s0, s1, t0, t1;
        GLint wrap;
        bool bMay;
    } const cases[] = {
        {0.1, 0.5, 0.1, 0.9, GL_REPEAT, false},        // far from it
        {0.8, 0.9, 0.5, 0.55, GL_REPEAT, true},         // two texels from it: filtering and rounding reach
        {0.1, 0.5, 0.5, 0.55, GL_CLAMP_TO_EDGE, false},
        {0.0, 0.02, 0.5, 0.55, GL_REPEAT, true},        // across the left edge, wrapped to it
        {0.0, 0.02, 0.5, 0.55, GL_CLAMP_TO_EDGE, false},
        {1.3, 1.5, 0.5, 0.55, GL_CLAMP_TO_EDGE, true},  // beyond the right edge: the edge texel
        {1.3, 1.5, 0.5, 0.55, GL_MIRRORED_REPEAT, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask.MaySample(c.s0, c.s1, c.t0, c.t1, 0.0, c.wrap, c.wrap), c.bMay)
            << c.s0 << "-" << c.s1 << " wrap " << c.wrap;
    // An incomplete chain under a mipmapped filter samples nothing a mask can describe.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_FALSE(mask.Build(tex, CTextureMask::EMPTY_RGB));
    EXPECT_TRUE(mask.MaySample(0.1, 0.2, 0.1, 0.2, 0.0, GL_REPEAT, GL_REPEAT));
    glDeleteTextures(1, &tex);
}

}  // namespace
