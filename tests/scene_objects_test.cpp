// The scene objects: the fade around the camera's cuts, the noise clock, the photo order and
// starting group for any number of photos, mesh reuse by name, and Init's failure results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "saver/core/AppConfig.h"
#include "saver/scene/DeviceObjects.h"
#include "saver/core/Misc.h"
#include "scene_fixtures.h"

namespace {

// The fade is a triangle half a second to each side of a cut: at speed 1 the alpha rises from 0 to
// 1 over 0 to 0.5, is back at 0 by 1, and climbs again from 9 to 9.5.
TEST(SceneObjects, CutFadeAtNormalSpeed) {
    const struct {
        float t, alpha;
    } cases[] = {{0.0f, 0.0f},  {0.25f, 0.5f}, {0.5f, 1.0f}, {0.75f, 0.5f}, {1.0f, 0.0f},
                 {5.0f, 0.0f},  {9.0f, 0.0f},  {9.25f, 0.5f}, {9.5f, 1.0f}, {9.75f, 0.5f}};
    for (const auto& c : cases) EXPECT_NEAR(CDeviceObjects::CutFadeAlpha(1.0f, c.t), c.alpha, 1e-5f) << c.t;
    // The same shape, squeezed, at a higher tempo: the cuts come at 0.5/k and 9.5/k.
    EXPECT_NEAR(CDeviceObjects::CutFadeAlpha(1.5f, 0.5f / 1.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(CDeviceObjects::CutFadeAlpha(1.5f, 9.5f / 1.5f), 1.0f, 1e-5f);
    // At half speed, 5 seconds count as 2.5 on the scale of the table above, well between the two
    // fades, so nothing is darkened.
    EXPECT_NEAR(CDeviceObjects::CutFadeAlpha(0.5f, 5.0f), 0.0f, 1e-5f);
}

TEST(SceneObjects, NoiseClockCatchesUpByAStepPerFrame) {
    CDeviceObjects objects;
    objects.UpdateNoise(0.05f);  // strictly more than 0.05 is needed
    EXPECT_EQ(objects.m_fNoiseTime, 0.0f);
    for (int frame = 1; frame <= 5; frame++) {
        objects.UpdateNoise(1.0f);  // a jump of a whole second
        // The clock gains one step of 0.05 a call however far behind it is, so five calls with 1.0
        // bring it only to 0.25.
        EXPECT_NEAR(objects.m_fNoiseTime, 0.05f * frame, 1e-6f);
        for (float v : {objects.m_fNoiseU, objects.m_fNoiseV}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 0.99f);
            // The offsets are whole hundredths from 0.00 to 0.99; the tolerance allows for
            // hundredths that a float cannot hold exactly.
            EXPECT_NEAR(v * 100.0f, std::round(v * 100.0f), 1e-3f);
        }
    }
}

class InitTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAppConfig::GetInstance()->SetDefaults();
        // The override is set before the seeding call, and both before any Init, so that the
        // random choices repeat from one test run to the next.
        MiscSetSeedOverride(true, 77);
        MiscSeedRandom(0);
    }
    // The override is global and outlives the fixture, so it is switched off here for the tests
    // that follow.
    void TearDown() override { MiscSetSeedOverride(false, 0); }
};

// A 1 x 1 picture the decoder reads: a 24-bit BMP.
std::string TinyPicture() {
    // 14 bytes of file header, 40 of info header and 4 of pixels make 58. Fields not set below
    // stay zero, which for the compression field means uncompressed.
    std::string b(58, '\0');
    auto put = [&b](size_t at, unsigned v, int bytes) {
        // BMP numbers are stored low byte first: 58 in four bytes becomes 3A 00 00 00.
        for (int i = 0; i < bytes; i++) b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, 58, 4);   // file size
    put(10, 54, 4);  // where the pixels start
    put(14, 40, 4);  // the info header's size
    put(18, 1, 4);
    put(22, 1, 4);
    put(26, 1, 2);   // planes
    put(28, 24, 2);  // bits per pixel
    put(34, 4, 4);   // the pixels' bytes: one padded row
    return b;
}

TEST_F(InitTest, PhotoOrderAndStartingGroup) {
    // The counts lie on both sides of 6, the first with two full groups of three, and include ones
    // that leave a remainder.
    for (int n : {0, 1, 2, 3, 5, 6, 7, 12}) {
        std::vector<std::pair<std::string, std::string>> entries = {{"Layers.txt", "Circle *\n"}};
        for (int i = 1; i <= n; i++) {
            char name[32];
            snprintf(name, sizeof(name), "Photo%.2d.jpg", i);
            entries.push_back({name, TinyPicture()});
        }
        CScenePack pack(entries);
        ASSERT_TRUE(pack.IsOpen());
        for (int run = 0; run < 5; run++) {
            // Declared before objects, so it is destroyed after it.
            CFakeSys sys;
            CDeviceObjects objects;
            ASSERT_EQ(objects.Init(), 1);
            ASSERT_EQ((int)objects.m_vPhotos.size(), n);
            // A sorted copy of a permutation of 0 to n-1 must read 0, 1, 2 and so on, which rules
            // out both repeats and gaps.
            std::vector<int> sorted = objects.m_vPhotoOrder;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < n; i++) ASSERT_EQ(sorted[i], i) << "not a permutation with " << n;
            EXPECT_EQ(objects.m_nPhotoIndex % 3, 0);
            EXPECT_GE(objects.m_nPhotoIndex, 0);
            // Fewer than six photos hold at most one full group, so the start is fixed at 0. The
            // formula below would give -3 for n under 3.
            if (n < 6) {
                EXPECT_EQ(objects.m_nPhotoIndex, 0) << n;
            } else {
                // The start is the first place of a full group: 7 photos allow 0 or 3, and 12
                // allow up to 9, whose group ends at 11.
                EXPECT_LE(objects.m_nPhotoIndex, 3 * (n / 3 - 1)) << n;
            }
            objects.Release();
        }
    }
}

TEST_F(InitTest, FailureResults) {
    {
        CScenePack pack({{"Texts.txt", "hello\n"}});
        CFakeSys sys;
        CDeviceObjects objects;
        EXPECT_EQ(objects.Init(), 0) << "no Layers.txt";
        // One mesh already exists when Init gives up, so a caller must call Release after a failed
        // Init too.
        EXPECT_EQ(objects.m_vMeshes.size(), 1u);  // what was made so far is released by Release
        EXPECT_EQ(objects.Release(), 1);
        EXPECT_TRUE(objects.m_vMeshes.empty());
    }
    {
        CScenePack pack({{"Layers.txt", "Sphere Scale(1.1) *\nImage *\n"}});
        CFakeSys sys;
        sys.m_Textures["Stars.jpg"] = 9;
        CDeviceObjects objects;
        EXPECT_EQ(objects.Init(), 1) << "missing images and meshes do not stop Init";
        EXPECT_EQ(objects.m_nStarsTexture, 9u);
        EXPECT_EQ(objects.m_nPlanetNightTexture, 0u);
        ASSERT_EQ(objects.m_vLayers.size(), 2u);
        // The sphere layer points to the planet's own mesh rather than to a second copy. The cast
        // relies on the layers keeping the order of their lines in Layers.txt.
        EXPECT_EQ(static_cast<SLayerSphere*>(objects.m_vLayers[0].get())->m_pMesh, objects.m_pPlanet);
        ASSERT_EQ(objects.m_vSatelliteMeshes.size(), 1u);
        EXPECT_STREQ(objects.m_vSatelliteMeshes[0]->GetFilename(), "Satellite01.mdl");
        // The planet and the one satellite, both listed though the pack holds no model file for
        // either.
        EXPECT_EQ(objects.m_vMeshes.size(), 2u);
        objects.Release();
        EXPECT_TRUE(objects.m_vLayers.empty());
        EXPECT_TRUE(objects.m_vSatelliteMeshes.empty());
        EXPECT_TRUE(objects.m_vMeshes.empty());
    }
}

TEST_F(InitTest, AddMeshReusesAMeshWhateverTheCase) {
    CScenePack pack({});
    CFakeSys sys;
    CDeviceObjects objects;
    CMeshI* pPlanet = objects.AddMesh("Planet", MESH_PLANET);
    ASSERT_NE(pPlanet, nullptr);
    EXPECT_STREQ(pPlanet->GetFilename(), "Planet.mdl");
    // The name alone decides: a different kind passed with a known name still gives back the first
    // mesh.
    EXPECT_EQ(objects.AddMesh("planet", MESH_SATELLITE), pPlanet);
    EXPECT_EQ(objects.AddMesh("PLANET", MESH_PLANET), pPlanet);
    EXPECT_EQ(objects.m_vMeshes.size(), 1u);
    CMeshI* pOther = objects.AddMesh("Satellite01", MESH_SATELLITE);
    EXPECT_NE(pOther, pPlanet);
    EXPECT_EQ(objects.m_vMeshes.size(), 2u);
    objects.Release();
}

}  // namespace
