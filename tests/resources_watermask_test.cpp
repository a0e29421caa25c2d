// resources_watermask_test.cpp - the open-water mask on a small synthetic day map: open sea full,
// land, ice and the shore dark, the coast a ramp rather than a step, the map's east and west
// edges one coast, and unusable input refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "saver/resources/WaterMask.h"

namespace {

const int W = 64, H = 32;
const uint8_t DEEP[3] = {2, 4, 52}, SHELF[3] = {30, 140, 160}, LAND[3] = {60, 90, 30}, DESERT[3] = {230, 190, 130},
              ICE[3] = {232, 240, 246}, SHADED_ICE[3] = {170, 190, 225};

// Land in columns 0..19 (desert in its middle rows), a shelf sea in 20..23, deep sea beyond; ice
// caps in the top and bottom three rows; one island texel at (44, 16).
std::vector<uint8_t> Map(int nChannels) {
    std::vector<uint8_t> map((size_t)W * H * nChannels, 255);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t* c = x < 20 ? (y > 12 && y < 18 ? DESERT : LAND) : x < 24 ? SHELF : DEEP;
            if (y < 3 || y >= H - 3) c = (x % 2) ? ICE : SHADED_ICE;
            if (x == 44 && y == 16) c = LAND;
            for (int k = 0; k < 3; k++) map[((size_t)y * W + x) * nChannels + k] = c[k];
        }
    return map;
}

int At(const std::vector<uint8_t>& m, int x, int y) { return m[(size_t)y * W + x]; }

TEST(WaterMask, OpenSeaIsFullLandIceAndShoreAreDark) {
    for (int channels : {3, 4}) {
        const std::vector<uint8_t> map = Map(channels);
        const std::vector<uint8_t> m = DeriveWaterMask(map.data(), W, H, channels);
        ASSERT_EQ(m.size(), (size_t)W * H);
        struct { int x, y, lo, hi; const char* what; } CASES[] = {
            {34, 10, 255, 255, "open deep sea"},   {50, 24, 255, 255, "open deep sea"},
            {10, 8, 0, 0, "green land"},           {10, 15, 0, 0, "desert"},
            {40, 1, 0, 0, "ice"},                  {41, 1, 0, 0, "blue-shaded ice"},
            {34, 3, 0, 80, "sea beside the ice"},  {20, 10, 0, 80, "shelf sea at the shore"},
            {44, 16, 0, 0, "the island"},          {45, 16, 0, 80, "sea beside the island"},
            {63, 10, 0, 80, "east edge, beside the west edge's land"},
        };
        for (const auto& c : CASES) {
            EXPECT_GE(At(m, c.x, c.y), c.lo) << c.what << " with " << channels << " channels";
            EXPECT_LE(At(m, c.x, c.y), c.hi) << c.what << " with " << channels << " channels";
        }
        EXPECT_EQ(m, DeriveWaterMask(Map(3).data(), W, H, 3)) << "alpha must not matter";
    }
}

TEST(WaterMask, TheCoastIsARampOfATexelOrTwo) {
    const std::vector<uint8_t> map = Map(3);
    const std::vector<uint8_t> m = DeriveWaterMask(map.data(), W, H, 3);
    // Along a row from the land out to sea: never falling, at least two texels part-lit, no jump
    // of more than about half the range between neighbours, full by the third texel out.
    int between = 0;
    for (int x = 19; x < 30; x++) {
        EXPECT_LE(At(m, x, 10), At(m, x + 1, 10)) << x;
        EXPECT_LE(std::abs(At(m, x + 1, 10) - At(m, x, 10)), 140) << x;
        between += At(m, x, 10) > 0 && At(m, x, 10) < 255;
    }
    EXPECT_GE(between, 2);
    EXPECT_EQ(At(m, 22, 10), 255);
    // Round the island the glint comes back on every side alike.
    EXPECT_EQ(At(m, 46, 16), At(m, 42, 16));
    EXPECT_EQ(At(m, 44, 18), At(m, 44, 14));
    EXPECT_GT(At(m, 46, 16), At(m, 45, 16));
}

TEST(WaterMask, ShareAndUnusableInput) {
    std::vector<uint8_t> sea((size_t)W * H * 3);
    for (size_t i = 0; i < sea.size(); i += 3) sea[i + 2] = 60;
    const std::vector<uint8_t> all = DeriveWaterMask(sea.data(), W, H, 3);
    EXPECT_DOUBLE_EQ(OpenWaterShare(all, W, H), 1.0);
    const std::vector<uint8_t> map = Map(3);
    const double share = OpenWaterShare(DeriveWaterMask(map.data(), W, H, 3), W, H);
    EXPECT_GT(share, 0.45);
    EXPECT_LT(share, 0.62);
    std::vector<uint8_t> land(sea.size(), 100);
    EXPECT_EQ(OpenWaterShare(DeriveWaterMask(land.data(), W, H, 3), W, H), 0.0);

    EXPECT_TRUE(DeriveWaterMask(nullptr, W, H, 3).empty());
    EXPECT_TRUE(DeriveWaterMask(sea.data(), 0, H, 3).empty());
    EXPECT_TRUE(DeriveWaterMask(sea.data(), W, -1, 3).empty());
    EXPECT_TRUE(DeriveWaterMask(sea.data(), W, H, 1).empty());
    EXPECT_EQ(OpenWaterShare(all, W, H + 1), 0.0);
}

}  // namespace
