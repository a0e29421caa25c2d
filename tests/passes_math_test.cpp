// passes_math_test.cpp - the arithmetic behind the scene's passes, without OpenGL: the horizon
// circle, rim glow and rim band, flare visibility, edge fade and angles, the star quadrants, the
// satellite label, the captions file, glyph cells, and the caption and photo schedules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "saver/scene/DeviceObjects.h"
#include "saver/scene/Passes.h"

namespace {

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Len(const D3DXVECTOR3& a) { return std::sqrt(Dot(a, a)); }

// An eye on the -z axis and a sun whose line of sight from the eye passes m radii (of size
// fRadius) from the planet's centre, on the planet's side (u < 0).
void SightAt(float fEyeDist, float m, float fRadius, D3DXVECTOR3* pEye, D3DXVECTOR3* pSun) {
    *pEye = D3DXVECTOR3(0.0f, 0.0f, -fEyeDist);
    const float s = m * fRadius / fEyeDist;  // sine of the angle between the sight line and the centre
    const D3DXVECTOR3 dir(s, 0.0f, std::sqrt(1.0f - s * s));
    *pSun = *pEye + dir * 5000.0f;
}

}  // namespace

TEST(PassesLayers, HorizonCircleForEyeAtTwoRadii) {
    SHorizonCircle c;
    ASSERT_TRUE(HorizonCircle(D3DXVECTOR3(0.0f, 0.0f, 160.6f), D3DXVECTOR3(-700.0f, 200.0f, 0.0f), &c));
    EXPECT_NEAR(c.fDist, 120.45f, 1e-4);
    EXPECT_NEAR(c.fRadius, 80.3f * std::sqrt(0.75f), 1e-4);
    EXPECT_NEAR(c.fRadius, 69.54f, 0.01);
    EXPECT_NEAR(c.vCentre.x, 0.0f, 1e-5);
    EXPECT_NEAR(c.vCentre.y, 0.0f, 1e-5);
    EXPECT_NEAR(c.vCentre.z, 40.15f, 1e-4);
    // A and B are unit vectors spanning the circle's plane, perpendicular to the view axis.
    const D3DXVECTOR3 v(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(Len(c.vA), 1.0f, 1e-6);
    EXPECT_NEAR(Len(c.vB), 1.0f, 1e-6);
    EXPECT_NEAR(Dot(c.vA, v), 0.0f, 1e-6);
    EXPECT_NEAR(Dot(c.vB, v), 0.0f, 1e-6);
    EXPECT_NEAR(Dot(c.vA, c.vB), 0.0f, 1e-6);
    // B points to the reference's (the sun's) side: -x here.
    EXPECT_LT(c.vB.x, -0.9f);
    // Every point of the circle lies on the sphere, where the line of sight touches it.
    for (float a : {0.0f, 1.0f, 2.5f, 4.0f}) {
        const D3DXVECTOR3 p = c.vCentre + c.vB * (c.fRadius * std::cos(a)) + c.vA * (c.fRadius * std::sin(a));
        EXPECT_NEAR(Len(p), 80.3f, 1e-3);
        const D3DXVECTOR3 vToEye = D3DXVECTOR3(0.0f, 0.0f, 160.6f) - p;
        EXPECT_NEAR(Dot(p, vToEye), 0.0f, 0.05f);
    }
}

TEST(PassesLayers, EyeInsideTheSphereHasNoHorizon) {
    SHorizonCircle c;
    EXPECT_FALSE(HorizonCircle(D3DXVECTOR3(0.0f, 0.0f, 80.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f), &c));
    EXPECT_FALSE(HorizonCircle(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f), &c));
    EXPECT_TRUE(HorizonCircle(D3DXVECTOR3(0.0f, 80.3f, 0.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f), &c));
}

TEST(PassesLayers, RimGlowBrightness) {
    struct Case {
        float m, n, o, b;
    } cases[] = {
        {0.9f, 0.8f, 1.6f, 0.5f},         // brightening as the hidden sun nears the rim
        {1.0f, 0.8f, 1.6f, 1.0f},         // brightest exactly on the rim
        {1.2f, 0.8f, 1.6f, 0.4f / 0.6f},  // fading outside
        {1.7f, 0.8f, 1.6f, 0.0f},
        {0.8f, 0.8f, 1.6f, 0.0f},
        {0.5f, 0.8f, 1.6f, 0.0f},
        {0.99f, 1.0f, 1.0f, 0.0f},  // the defaults never show
        {1.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(RimGlow(c.m, c.n, c.o), c.b, 1e-5) << "m = " << c.m;
}

TEST(PassesLayers, ImageLayerBrightnessFromEyeAndSun) {
    D3DXVECTOR3 eye, sun;
    SightAt(300.0f, 0.9f, 80.3f, &eye, &sun);
    EXPECT_NEAR(ImageLayerBrightness(true, 0.8f, 1.6f, eye, sun), 0.3f, 1e-3);
    SightAt(300.0f, 1.2f, 80.3f, &eye, &sun);
    EXPECT_NEAR(ImageLayerBrightness(true, 0.8f, 1.6f, eye, sun), 0.4f, 1e-3);
    SightAt(300.0f, 1.7f, 80.3f, &eye, &sun);
    EXPECT_EQ(ImageLayerBrightness(true, 0.8f, 1.6f, eye, sun), 0.0f);
    // The sun on the eye's side of the planet (u > 0): nothing, even if the line passes close.
    const D3DXVECTOR3 eye2(0.0f, 0.0f, -300.0f), sun2(0.0f, 0.0f, -5000.0f);
    EXPECT_EQ(ImageLayerBrightness(true, 0.8f, 1.6f, eye2, sun2), 0.0f);
    // Without "sunalpha" always 0.6.
    EXPECT_FLOAT_EQ(ImageLayerBrightness(false, 0.8f, 1.6f, eye2, sun2), 0.6f);
}

TEST(PassesLayers, ImageLayerColor) {
    EXPECT_EQ(ImageLayerColor(0.6f, true), 0x99999999u);
    EXPECT_EQ(ImageLayerColor(0.6f, false), 0x99FFFFFFu);
    EXPECT_EQ(ImageLayerColor(0.3f, false), 0x4CFFFFFFu);
    EXPECT_EQ(ImageLayerColor(0.0f, true), 0u);
}

TEST(PassesLayers, RimBandColor) {
    D3DXVECTOR3 l(-700.0f, 200.0f, 0.0f);
    l = l / Len(l);
    // Facing away from the sun (N.L <= -0.2) the band is exactly the ambient colour.
    const D3DXVECTOR3 side(0.0f, 0.0f, 1.0f);  // perpendicular to the light
    for (const D3DXVECTOR3& n : {l * -1.0f, (side * 0.9f - l * 0.4359f) / Len(side * 0.9f - l * 0.4359f)}) {
        ASSERT_LE(Dot(n, l), -0.2f);
        const D3DXVECTOR3 c = RimBandColor(n);
        EXPECT_EQ(c.x, AMBIENT_CIRCLE.x);
        EXPECT_EQ(c.y, AMBIENT_CIRCLE.y);
        EXPECT_EQ(c.z, AMBIENT_CIRCLE.z);
    }
    EXPECT_FLOAT_EQ(AMBIENT_CIRCLE.x, 0.10588236f);
    EXPECT_FLOAT_EQ(AMBIENT_CIRCLE.z, 0.11764707f);
    EXPECT_EQ(AMBIENT_CIRCLE.w, 0.0f);
    // Facing the sun: ambient plus the full pale blue.
    const D3DXVECTOR3 lit = RimBandColor(l);
    EXPECT_FLOAT_EQ(lit.x, AMBIENT_CIRCLE.x + 0.39607847f);
    EXPECT_FLOAT_EQ(lit.y, AMBIENT_CIRCLE.y + 0.59607846f);
    EXPECT_FLOAT_EQ(lit.z, AMBIENT_CIRCLE.z + 0.7686275f);
    // Side-on (N.L = 0): f = 0.2.
    EXPECT_NEAR(RimBandColor(side).z, AMBIENT_CIRCLE.z + 0.2f * 0.7686275f, 1e-6);
}

TEST(PassesFlares, Visibility) {
    D3DXVECTOR3 eye, sun;
    // Line of sight 0.9 and 1.1 radii from the centre, the eye far enough for a soft edge of 0.2.
    const float fEyeDist = 0.2f * 150.0f / 0.11f;
    SightAt(fEyeDist, 0.9f, 85.3f, &eye, &sun);
    EXPECT_NEAR(FlareVisibility(eye, sun, sun), 0.5f, 1e-3);
    SightAt(fEyeDist, 1.1f, 85.3f, &eye, &sun);
    EXPECT_NEAR(FlareVisibility(eye, sun, sun), 1.5f, 1e-3);
    SightAt(fEyeDist, 0.7f, 85.3f, &eye, &sun);
    EXPECT_EQ(FlareVisibility(eye, sun, sun), 0.0f);
    SightAt(fEyeDist, 1.3f, 85.3f, &eye, &sun);
    EXPECT_EQ(FlareVisibility(eye, sun, sun), 1.0f);
    // Looking straight away from the sun.
    EXPECT_EQ(FlareVisibility(eye, eye - (sun - eye), sun), 0.0f);
    // A view direction with x = y = 0 exactly.
    const D3DXVECTOR3 eye2(10.0f, 20.0f, -300.0f);
    EXPECT_EQ(FlareVisibility(eye2, eye2 + D3DXVECTOR3(0.0f, 0.0f, 1.0f), eye2 + D3DXVECTOR3(0.1f, 0.0f, 1.0f)),
              0.0f);
    // The sight line leading away from the planet (h > 0) is never hidden.
    const D3DXVECTOR3 eye3(0.0f, 0.0f, -300.0f), sun3(0.0f, 50.0f, -5000.0f);
    EXPECT_EQ(FlareVisibility(eye3, sun3, sun3), 1.0f);
}

TEST(PassesFlares, EdgeFade) {
    SRect rc = {0, 0, 320, 180};
    const SFlareFrame f = FlareFrame(rc, rc, 0, 0);
    const float w = 0.05f * 180.0f;
    struct Case {
        float sx, sy, vis;
    } cases[] = {
        {160.0f, 90.0f, 1.0f},      // inside
        {0.0f, 90.0f, 1.0f},        // on L: no reduction
        {-w / 2, 90.0f, 0.5f},      // L - w/2: half
        {-w - 0.01f, 90.0f, 0.0f},  // beyond L - w: nothing
        {160.0f, -w / 2, 0.5f},     {160.0f, -w - 1, 0.0f},   {320.0f + w / 2, 90.0f, 0.5f},
        {320.0f + w + 1, 90.0f, 0.0f}, {160.0f, 180.0f + w / 2, 0.5f}, {160.0f, 180.0f + w + 1, 0.0f},
        {-w / 2, -w / 2, 0.25f},    // a corner fades by both edges
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FlareEdgeFade(1.0f, c.sx, c.sy, f), c.vis, 1e-5) << c.sx << ", " << c.sy;
    EXPECT_NEAR(FlareEdgeFade(0.8f, -w / 2, 90.0f, f), 0.4f, 1e-5);
}

TEST(PassesFlares, FrameOfUnitAndUnion) {
    // Each display alone: its own rectangle, centre in the middle.
    const SRect a = {0, 0, 1920, 1080}, b = {0, 1920, 3840, 1080};
    SFlareFrame f = FlareFrame(b, b, 0, 0);
    EXPECT_EQ(f.L, 0.0f);
    EXPECT_EQ(f.T, 0.0f);
    EXPECT_EQ(f.R, 1920.0f);
    EXPECT_EQ(f.B, 1080.0f);
    EXPECT_EQ(f.cx, 960.0f);
    EXPECT_EQ(f.cy, 540.0f);
    // Spanning, side by side: the right display sees the union reach 1920 px to its left.
    const SRect total = {0, 0, 3840, 1080};
    f = FlareFrame(b, total, 0, 0);
    EXPECT_EQ(f.L, -1920.0f);
    EXPECT_EQ(f.R, 1920.0f);
    EXPECT_EQ(f.cx, 0.0f);
    EXPECT_EQ(f.cy, 540.0f);
    (void)a;
    // A shorter display top-aligned beside the main one (host y upwards: its lower edge is at 56).
    // The union's upper edge is the display's own, its lower edge 56 px below the display.
    const SRect c = {56, 1920, 3200, 1080}, total2 = {0, 0, 3200, 1080};
    f = FlareFrame(c, total2, 0, 0);
    EXPECT_EQ(f.T, 0.0f);
    EXPECT_EQ(f.B, 1080.0f);
    EXPECT_EQ(f.cy, 540.0f);
}

TEST(PassesFlares, ElementAngles) {
    const SFlare plain = {3, 0.5f, 0.1f, 0, false, false};
    const SFlare streak = {7, 0.0f, 0.02f, 0, false, true};
    const SFlare rotating = {4, 0.0f, 0.25f, 0, true, false};
    // The sun at the screen centre: dx = dy = 0, plain elements take 3 pi / 2.
    EXPECT_FLOAT_EQ(FlareAngle(plain, 0.7f, 0.0f, 0.0f), 4.712389f);
    EXPECT_FLOAT_EQ(FlareAngle(plain, 0.7f, 0.5f, 0.0f), 1.5707964f);
    EXPECT_FLOAT_EQ(FlareAngle(plain, 0.7f, 0.5f, 0.5f), 3.1415927f - std::atan(1.0f));
    EXPECT_FLOAT_EQ(FlareAngle(plain, 0.7f, 0.5f, -0.5f), std::atan(1.0f));
    EXPECT_FLOAT_EQ(FlareAngle(streak, 0.7f, 0.5f, 0.5f), -1.5707964f);
    EXPECT_FLOAT_EQ(FlareAngle(rotating, 0.7f, 0.5f, 0.5f), 0.7f);
}

TEST(PassesFlares, ChainTable) {
    const int textures[14] = {8, 4, 7, 2, 5, 3, 6, 2, 3, 5, 3, 5, 6, 1};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(FlareArray[i].nTexture, textures[i]) << i;
    EXPECT_TRUE(FlareArray[1].bRotate);
    EXPECT_TRUE(FlareArray[2].bStreak);
    EXPECT_EQ(FlareArray[7].dwColor & 0xFFFFFFu, 0x36366Eu);
    EXPECT_FLOAT_EQ(FlareArray[13].fPos, 0.7f);
    EXPECT_FLOAT_EQ(FlareArray[9].fHalfSize, 0.1f);
}

TEST(PassesStars, QuadrantBySize) {
    struct Case {
        float d, s0, t0;
    } cases[] = {{0.2f, 0.5f, 0.0f}, {0.849f, 0.5f, 0.0f}, {0.85f, 0.0f, 0.5f}, {0.9f, 0.0f, 0.5f},
                 {0.95f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        float s0 = -1, t0 = -1;
        StarQuadrant(c.d, &s0, &t0);
        EXPECT_EQ(s0, c.s0) << c.d;
        EXPECT_EQ(t0, c.t0) << c.d;
    }
}

TEST(PassesSatellite, LabelPulseAndLayout) {
    EXPECT_EQ(SatelliteLabelColor(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(SatelliteLabelColor(1.5f), 0x33333333u);
    EXPECT_EQ(SatelliteLabelColor(1.25f), 0x99999999u);
    // Label point 40 px above the satellite at (400, 300) on an 800 x 600 viewport.
    const SLabelLayout l = SatelliteLabelLayout(D3DXVECTOR3(400, 260, 0.5f), D3DXVECTOR3(400, 300, 0.5f), 800, 600, 4);
    const float xs[4] = {360, 440, 440, 360}, ys[4] = {260, 260, 340, 340};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(l.aCornerX[k], xs[k] / 800 - 0.0125f) << k;
        EXPECT_FLOAT_EQ(l.aCornerY[k], ys[k] / 600 - 0.0125f) << k;
    }
    // "Moon" starts 0.03 of the width left of the frame's centre, half a half-size above its top.
    EXPECT_FLOAT_EQ(l.fNameX, 0.5f - 0.03f);
    EXPECT_FLOAT_EQ(l.fNameY, 240.0f / 600 - 0.0125f);
}

TEST(PassesTexts, CaptionsFileBlocks) {
    using Blocks = std::vector<std::vector<std::string>>;
    struct Case {
        std::string text;
        Blocks blocks;
    } cases[] = {
        {"one\ntwo", {{"one", "two"}}},
        {"one\n#two\nthree\n", {{"one"}, {"#two", "three", ""}}},
        {"#a\n#b", {{}, {"#a"}, {"#b"}}},  // a leading "#" leaves block 0 empty
        {"a\r\n\nb", {{"a\r", "", "b"}}},   // carriage returns and empty lines stay
        {"", {{""}}},
        {" #not a block", {{" #not a block"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTexts(c.text.data(), (int)c.text.size()), c.blocks) << c.text;
}

TEST(PassesTexts, CaptionsLineLength) {
    const std::string line255(255, 'x');
    std::string text = line255 + "\nnext";
    EXPECT_EQ(ParseTexts(text.data(), (int)text.size()), (std::vector<std::vector<std::string>>{{line255, "next"}}));
    // A longer line keeps its first 255 characters; its tail (even a "#") starts nothing new.
    text = line255 + "#tail\nnext";
    EXPECT_EQ(ParseTexts(text.data(), (int)text.size()), (std::vector<std::vector<std::string>>{{line255, "next"}}));
}

TEST(PassesTexts, GlyphCells) {
    const std::string chars = "a%bAZz09.,:/()[]<>*+-^$ #!~";
    const int cells[] = {0, 55, 1, 0, 25, 25, 26, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                         44, 45, 46, 47, 48, 49, 50, 63, 63, 63, 63};
    for (size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(GlyphCell((unsigned char)chars[i]), cells[i]) << chars[i];
    EXPECT_EQ(GlyphCell(0), 63);
    EXPECT_EQ(GlyphCell(200), 63);
    // Cell 55: column 7, row 6, inset by 0.01.
    float s0, t0, s1, t1;
    GlyphTexCoords(55, &s0, &t0, &s1, &t1);
    EXPECT_FLOAT_EQ(s0, 0.885f);
    EXPECT_FLOAT_EQ(t0, 0.76f);
    EXPECT_FLOAT_EQ(s1, 1.0f);
    EXPECT_FLOAT_EQ(t1, 0.875f);
}

TEST(PassesTexts, CaptionScheduleOfAThirtyCharacterLine) {
    const std::vector<std::string> block = {std::string(30, 'x')};
    float fChars = 0, fAlpha = 1;
    int nFullFrame = 0, nFadeFrame = 0, nEndFrame = 0;
    std::vector<int> shown;
    for (int frame = 1; frame <= 100 && !nEndFrame; ++frame) {
        int nDrawn = 0;
        const bool bEnd = CaptionStep(block, 0.1f, true, &fChars, &fAlpha, [&](size_t, int c) { nDrawn = c; });
        shown.push_back(nDrawn);
        if (!nFullFrame && nDrawn >= 30) nFullFrame = frame;
        if (!nFadeFrame && fAlpha < 1.0f) nFadeFrame = frame;
        if (bEnd) nEndFrame = frame;
    }
    // 1.5 characters a frame; complete after 2 s, fading from 40 characters, replaced after 50.
    EXPECT_EQ(shown[0], 1);
    EXPECT_EQ(shown[1], 3);
    EXPECT_EQ(nFullFrame, 20);
    EXPECT_EQ(nFadeFrame, 27);
    EXPECT_EQ(nEndFrame, 34);
    EXPECT_EQ(fChars, 0.0f);
    EXPECT_EQ(fAlpha, 1.0f);
}

TEST(PassesTexts, CaptionScheduleEdgeCases) {
    float fChars = 0, fAlpha = 1;
    int nCalls = 0;
    // An empty block is fully shown at once and gives way after 20 characters' time (4/3 s).
    int nEnd = 0;
    for (int frame = 1; frame <= 100 && !nEnd; ++frame)
        if (CaptionStep({}, 0.1f, true, &fChars, &fAlpha, [&](size_t, int) { ++nCalls; })) nEnd = frame;
    EXPECT_EQ(nEnd, 14);
    EXPECT_EQ(nCalls, 0);
    // Captions off: the block passes in its first frame.
    fChars = 0;
    EXPECT_TRUE(CaptionStep({"hello"}, 0.1f, false, &fChars, &fAlpha, [&](size_t, int) {}));
    // Later lines wait for earlier ones, and the block bottom-aligns.
    fChars = 6.9f;
    std::vector<int> counts;
    CaptionStep({"abcd", "efgh", "ij"}, 0.1f, true, &fChars, &fAlpha, [&](size_t, int c) { counts.push_back(c); });
    EXPECT_EQ(counts, (std::vector<int>{8, 4}));
    EXPECT_FLOAT_EQ(CaptionLineY(3, 2), 0.94f);
    EXPECT_FLOAT_EQ(CaptionLineY(3, 0), 0.88f);
}

TEST(PassesTexts, PhotoGroupLayout) {
    SPhotoSlot s[3];
    // T = 3.1: the first photo dims and keeps some noise, the second is a thin growing line.
    ASSERT_EQ(PhotoGroupLayout(3.1f, s), 2);
    EXPECT_NEAR(s[0].b, 0.95f, 1e-5);
    EXPECT_NEAR(s[0].fNoise, 0.9f, 1e-5);
    EXPECT_FLOAT_EQ(s[0].w, 0.2f);
    EXPECT_NEAR(s[1].w, 0.08f, 1e-5);
    EXPECT_FLOAT_EQ(s[1].h, 0.06f);
    EXPECT_NEAR(s[1].b, 0.6f, 1e-5);
    EXPECT_NEAR(s[1].fNoise, 0.6f, 1e-5);
    EXPECT_NEAR(s[1].x, 0.18f - 0.04f, 1e-6);
    EXPECT_NEAR(s[1].y, 0.2f - 0.03f, 1e-6);
    // T = 9.75: the group fades, every brightness halved.
    ASSERT_EQ(PhotoGroupLayout(9.75f, s), 3);
    EXPECT_NEAR(s[2].b, 0.5f, 1e-5);
    EXPECT_NEAR(s[1].b, 0.25f, 1e-5);
    EXPECT_NEAR(s[0].b, 0.25f, 1e-5);
    EXPECT_EQ(s[0].fNoise, 0.0f);
    EXPECT_EQ(s[1].fNoise, 0.0f);
    // Opening: the height grows from 0.06 to 0.2 between 0.25 and 0.5 s.
    ASSERT_EQ(PhotoGroupLayout(0.375f, s), 1);
    EXPECT_FLOAT_EQ(s[0].w, 0.2f);
    EXPECT_NEAR(s[0].h, 0.2f * (0.3f + 0.7f * 0.5f), 1e-6);
    ASSERT_EQ(PhotoGroupLayout(0.0f, s), 1);
    EXPECT_EQ(s[0].w, 0.0f);
    EXPECT_FLOAT_EQ(s[0].b, 0.5f);
    ASSERT_EQ(PhotoGroupLayout(6.0f, s), 3);
    ASSERT_EQ(PhotoGroupLayout(2.99f, s), 1);
}

TEST(PassesTexts, ScanBar) {
    for (float t = 0.0f; t < 10.0f; t += 0.37f)
        for (int i = 0; i < 3; ++i) {
            const float p = ScanBarPhase(t, i);
            EXPECT_LE(p, 1.0f);
            EXPECT_GT(p, -1.0f);
        }
    // Slot 0 runs once per 1/0.3 s.
    EXPECT_NEAR(ScanBarPhase(0.0f, 0), ScanBarPhase(10.0f / 3.0f, 0), 1e-4);
    EXPECT_FLOAT_EQ(ScanBarAlpha(0.8f, 0.0f), 0.8f);
    EXPECT_NEAR(ScanBarAlpha(0.8f, 0.95f), 0.4f, 1e-5);
    EXPECT_NEAR(ScanBarAlpha(0.8f, -0.95f), 0.4f, 1e-5);
}

TEST(PassesTexts, GreyColor) {
    EXPECT_EQ(GreyARGB(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(GreyARGB(0.5f), 0x7F7F7F7Fu);
    EXPECT_EQ(GreyARGB(-0.1f), 0u);
}
