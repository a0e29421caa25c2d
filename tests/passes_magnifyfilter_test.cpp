// passes_magnifyfilter_test.cpp - the magnifying filter lent to draws that magnify everywhere,
// against the driver itself: with or without it, every picture must be the same byte for byte,
// from sprites far larger than their texture to ones a little smaller, flat to the screen or
// tilted, and the filter must change only where it is safe and come back after the draw.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "saver/core/GL.h"
#include "saver/gl/MagnifyFilter.h"

namespace {

constexpr int W = 400, H = 300, TEX = 32;

class MagnifyFilterTest : public ::testing::Test {
protected:
    COffscreenContext m_Context;
    GLuint m_nTexture = 0;

    // Noise at every level, each level unrelated to the one above, so that any pixel sampled
    // from a smaller level shows it.
    void SetUp() override {
        ASSERT_TRUE(m_Context.Create(W, H)) << m_Context.Error();
        glViewport(0, 0, W, H);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glEnable(GL_TEXTURE_2D);
        glGenTextures(1, &m_nTexture);
        glBindTexture(GL_TEXTURE_2D, m_nTexture);
        std::mt19937 rng(5);
        for (int k = 0, n = TEX; n >= 1; ++k, n /= 2) {
            std::vector<unsigned char> level((size_t)n * n * 4);
            for (unsigned char& c : level) c = (unsigned char)(rng() % 200);
            glTexImage2D(GL_TEXTURE_2D, k, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glColor4f(0.9f, 0.8f, 0.7f, 1.0f);
    }
    void TearDown() override { glDeleteTextures(1, &m_nTexture); }

    std::vector<unsigned char> Picture() {
        std::vector<unsigned char> pixels;
        EXPECT_TRUE(m_Context.ReadPixels(&pixels));
        return pixels;
    }

    // Draws the strip once plainly and once under the filter; the two pictures must match.
    // Returns whether the filter changed.
    bool DrawBothWays(const std::vector<SVertex>& strip, const char* what) {
        const auto draw = [&] {
            glBegin(GL_TRIANGLE_STRIP);
            for (const SVertex& v : strip) {
                glTexCoord2f(v.s0, v.t0);
                glVertex3f(v.x, v.y, v.z);
            }
            glEnd();
        };
        glClearColor(0.1f, 0.0f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        const std::vector<unsigned char> plain = Picture();
        glClear(GL_COLOR_BUFFER_BIT);
        bool bChanged = false;
        {
            const CMagnifyFilter filter(GL_TRIANGLE_STRIP, strip.data(), strip.size());
            bChanged = filter.Changed();
            draw();
        }
        GLint nMin = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nMin);
        EXPECT_EQ(nMin, GL_LINEAR_MIPMAP_LINEAR) << what;
        EXPECT_TRUE(Picture() == plain) << what;
        return bChanged;
    }
};

// A rotated rectangle in window pixels (the projection maps pixels 1:1) of texels per pixel
// ku along its first side and kv along its second, centred at (cx, cy).
std::vector<SVertex> Sprite(float cx, float cy, float angle, float ku, float kv) {
    const float a = TEX / ku / 2, b = TEX / kv / 2;
    const float c = std::cos(angle), s = std::sin(angle);
    std::vector<SVertex> v(4);
    const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        const float x = corner[k][0] * a, y = corner[k][1] * b;
        v[k] = SVertex{};
        v[k].x = cx + c * x - s * y;
        v[k].y = cy + s * x + c * y;
        v[k].s0 = (corner[k][0] + 1) / 2;
        v[k].t0 = (corner[k][1] + 1) / 2;
    }
    return v;
}

void PixelProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace

TEST_F(MagnifyFilterTest, SpritesDrawTheSamePictureAndOnlyMagnifiedOnesChange) {
    PixelProjection();
    // Texels per pixel along the sides; turned, the longer side's steps along x and y each span
    // less than a pixel step along it would, and the sampler looks at those two steps.
    const float sizes[][2] = {{0.1f, 0.1f}, {0.3f, 0.05f}, {0.7f, 0.7f}, {0.7f, 0.2f}, {0.9f, 0.1f},
                              {0.9f, 0.9f}, {1.0f, 1.0f}, {1.05f, 0.3f}, {1.3f, 0.5f}, {2.5f, 2.5f}};
    int nChanged = 0, nKept = 0;
    for (const auto& k : sizes)
        for (const float angle : {0.0f, 0.4f, 2.2f}) {
            const float c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
            const double rho = std::max(std::hypot(k[0] * c, k[1] * s), std::hypot(k[0] * s, k[1] * c));
            // Half off the screen for some: what is cut away does not matter.
            const float cx = angle == 2.2f ? 20.0f : 200.0f;
            const bool bChanged = DrawBothWays(Sprite(cx, 150.0f, angle, k[0], k[1]), "sprite");
            if (std::fabs(rho - 0.95) > 0.02) {
                EXPECT_EQ(bChanged, rho < 0.95) << k[0] << " x " << k[1] << " texels a pixel, turned " << angle;
            }
            (bChanged ? nChanged : nKept)++;
        }
    EXPECT_GE(nChanged, 10);
    EXPECT_GE(nKept, 10);
}

TEST_F(MagnifyFilterTest, PerspectiveChangesOnlyWhereDepthIsEven) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.375, 0.375, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Square to the view: magnified everywhere, as the sun's sprite is.
    std::vector<SVertex> facing = Sprite(0.0f, 0.0f, 0.3f, TEX / 1.0f, TEX / 1.0f);
    for (SVertex& v : facing) v.z = -4.0f;
    EXPECT_TRUE(DrawBothWays(facing, "facing"));
    // Tilted away: magnified near the eye, minified towards its far end.
    std::vector<SVertex> tilted = facing;
    for (SVertex& v : tilted) {
        v.z = -8.0f + 8.0f * v.y;
        v.y *= 0.3f;
    }
    EXPECT_FALSE(DrawBothWays(tilted, "tilted"));
    // Through the eye's plane.
    std::vector<SVertex> behind = facing;
    behind[0].z = 1.0f;
    EXPECT_FALSE(DrawBothWays(behind, "behind"));
}

TEST_F(MagnifyFilterTest, StateThatMovesTheLevelKeepsTheFilter) {
    PixelProjection();
    const std::vector<SVertex> big = Sprite(200.0f, 150.0f, 0.2f, 0.2f, 0.2f);
    struct {
        const char* what;
        void (*set)();
        void (*reset)();
    } const cases[] = {
        {"lod bias", [] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 3.0f); },
         [] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 0.0f); }},
        {"unit bias", [] { glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 3.0f); },
         [] { glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f); }},
        {"min lod", [] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 2.5f); },
         [] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -1000.0f); }},
        {"base level", [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 2); },
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0); }},
        {"second unit", [] { glActiveTexture(GL_TEXTURE1); glEnable(GL_TEXTURE_2D); glActiveTexture(GL_TEXTURE0); },
         [] { glActiveTexture(GL_TEXTURE1); glDisable(GL_TEXTURE_2D); glActiveTexture(GL_TEXTURE0); }},
    };
    ASSERT_TRUE(DrawBothWays(big, "plain"));
    for (const auto& c : cases) {
        c.set();
        EXPECT_FALSE(DrawBothWays(big, c.what)) << c.what;
        c.reset();
    }
    // Without mipmaps there is no level to skip.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    {
        const CMagnifyFilter filter(GL_TRIANGLE_STRIP, big.data(), big.size());
        EXPECT_FALSE(filter.Changed());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}
