// passes_viewvolume_test.cpp - the CPU's view-volume and facing tests against the driver itself:
// whatever they drop must be what OpenGL would have drawn nothing of, so a picture drawn from
// the kept primitives alone is the same, pixel for pixel, as one drawn from all of them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "saver/core/GL.h"
#include "saver/gl/ViewVolume.h"

namespace {

constexpr int SIZE = 96;

struct STri {
    float p[3][3];
};

class ViewVolumeTest : public ::testing::Test {
protected:
    COffscreenContext m_Context;
    void SetUp() override {
        ASSERT_TRUE(m_Context.Create(SIZE, SIZE)) << m_Context.Error();
        glViewport(0, 0, SIZE, SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(7.0f, 0.3f, 1.0f, 0.2f);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);  // every fragment counts: a lost one shows
    }

    // Draws the triangles (only those kept, if asked) and returns the picture.
    std::vector<unsigned char> Draw(const std::vector<STri>& tris, bool bOnlyKept, int* pKept) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        CViewVolume view;
        view.Capture();
        glColor4f(0.02f, 0.03f, 0.05f, 0.0f);
        glBegin(GL_TRIANGLES);
        *pKept = 0;
        for (const STri& t : tris) {
            SViewVertex v[3];
            for (int j = 0; j < 3; ++j) v[j] = view.Classify(t.p[j][0], t.p[j][1], t.p[j][2]);
            const bool bKept = !CViewVolume::AllOutside(v[0], v[1], v[2]) && !view.FaceCulled(v[0], v[1], v[2]);
            *pKept += bKept;
            if (bOnlyKept && !bKept) continue;
            for (int j = 0; j < 3; ++j) glVertex3fv(t.p[j]);
        }
        glEnd();
        std::vector<unsigned char> pixels;
        EXPECT_TRUE(m_Context.ReadPixels(&pixels));
        return pixels;
    }
};

// Small triangles and slivers of every orientation, in and around the view, some crossing its
// sides and the near plane: the cases where rounding or clipping could decide.
std::vector<STri> Triangles(unsigned int seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-2.2f, 2.2f), depth(0.5f, 8.0f), edge(-0.3f, 0.3f), thin(-0.01f, 0.01f);
    std::vector<STri> tris;
    for (int i = 0; i < 6000; ++i) {
        const float z = -depth(rng);
        const float x = pos(rng) * -z * 0.6f, y = pos(rng) * -z * 0.6f;
        STri t;
        const float ax = edge(rng) * -z, ay = edge(rng) * -z;
        // A third of them slivers: the last corner close to the line through the first two.
        const float k = (float)(i % 7) * 0.3f - 0.6f;
        const float bx = i % 3 == 0 ? ax * k + thin(rng) * -z : edge(rng) * -z;
        const float by = i % 3 == 0 ? ay * k + thin(rng) * -z : edge(rng) * -z;
        const float dz = i % 11 == 0 ? 1.5f : 0.0f;  // some reach through the near plane
        t = STri{{{x, y, z}, {x + ax, y + ay, z + dz}, {x + bx, y + by, z}}};
        tris.push_back(t);
    }
    return tris;
}

TEST_F(ViewVolumeTest, DroppingWhatItRejectsLeavesThePictureAsItWas) {
    struct {
        bool bCull;
        GLenum mode, front;
    } const cases[] = {
        {false, GL_BACK, GL_CCW}, {true, GL_BACK, GL_CCW}, {true, GL_FRONT, GL_CCW},
        {true, GL_BACK, GL_CW},   {true, GL_FRONT_AND_BACK, GL_CCW},
    };
    const std::vector<STri> tris = Triangles(14);
    for (const auto& c : cases) {
        if (c.bCull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glCullFace(c.mode);
        glFrontFace(c.front);
        int kept = 0, all = 0;
        const std::vector<unsigned char> everything = Draw(tris, false, &all);
        const std::vector<unsigned char> keptOnly = Draw(tris, true, &kept);
        EXPECT_TRUE(everything == keptOnly) << "cull " << c.bCull << " mode " << c.mode << " front " << c.front;
        // The tests must also drop something, or they would pass by keeping everything.
        EXPECT_LT(kept, (int)tris.size() * 9 / 10) << "cull " << c.bCull << " mode " << c.mode;
    }
}

TEST_F(ViewVolumeTest, KeepsWhatLiesOnOrNearTheEdgeOfTheView) {
    glLoadIdentity();
    CViewVolume view;
    view.Capture();
    // At depth 2 the view's side is at x = 2: corners just beyond it, by a part in ten thousand,
    // may still touch the last column after rounding.
    const SViewVertex a = view.Classify(2.0002f, 0.0f, -2.0f), b = view.Classify(2.5f, 0.5f, -2.0f),
                      c = view.Classify(2.5f, -0.5f, -2.0f);
    EXPECT_FALSE(CViewVolume::AllOutside(a, b, c));
    const SViewVertex d = view.Classify(2.1f, 0.0f, -2.0f);
    EXPECT_TRUE(CViewVolume::AllOutside(d, b, c));
}

}  // namespace
