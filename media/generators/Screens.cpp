// Screens.cpp - the preview splash (shown cropped to the middle 70% of its width over the
// whole view) and the error screen (shown in the middle 60% x 40% of the view).
#include "Planet.h"
#include "Render.h"
#include "Text.h"

namespace mediagen {

namespace {

void CentreText(Image& img, const CFont& font, float cx, float baseline, const std::string& s, const Vec3& colour,
                float tracking = 0, float opacity = 1)
{
    font.Draw(img, cx - font.Measure(s, tracking) * 0.5f + tracking * 0.5f, baseline, s, colour, tracking, opacity);
}

// The preview draws the middle 70% of the splash's width over the whole view, 296 x 184 by
// default. The picture is a power of two (no resampling at upload) whose pixels are shown
// 2.42 wide by 2.78 tall, so it is laid out in the view's own units and drawn anamorphically:
// the planet comes out round and the words upright at the view's aspect.
const int kSplashW = 1024, kSplashH = 512;
const float kViewW = 296, kViewH = 184, kCrop = 0.7f;
const float kPxX = kCrop * kSplashW / kViewW, kPxY = kSplashH / kViewH;  // picture pixels per view pixel

float SplashX(float viewX)
{
    return (1 - kCrop) * 0.5f * kSplashW + viewX * kPxX;
}

Bytes MakeSplash()
{
    SFrame f(kSplashW, kSplashH);
    f.aspect = (kSplashW / kPxX) / kViewH;
    AddStars(f, 4242, 700, 0.3f, 0.5f);
    // Halcyra low in the frame, lit from above and a little to the left, its moon to one side.
    // A long lens from far off: a sphere this far below the axis of a wide one looks egg-shaped.
    SCamera cam(Vec3(0, 0.35f, -9.0f), Vec3(0, 0.55f, 0), 20.5f);
    const Vec3 sun(-0.05f, 0.3f, -0.95f);
    RenderPlanet(f, cam, {Vec3(0.1f, -1.05f, 0), 1.45f, Normalize(Vec3(0.2f, 1, 0.1f)), 3.3f}, sun, 0.85f);
    RenderMoon(f, cam, {Vec3(-1.55f, 0.62f, 0.8f), 0.14f, Vec3(0, 1, 0), 1.0f}, sun, 1.0f);
    Image img = Finish(f);

    // Sizes in view pixels; the fonts are squeezed across by the pixels' shape.
    const float squeeze = kPxX / kPxY;
    CFont title("DejaVuSans-Bold.ttf", 27 * kPxY, squeeze);
    CFont sub("DejaVuSansCondensed-Bold.ttf", 11.5f * kPxY, squeeze);
    const float cx = SplashX(kViewW * 0.5f);
    CentreText(img, title, cx, 36 * kPxY, "HALCYRA", Vec3(0.93f, 0.96f, 1.0f), 6 * kPxX);
    CentreText(img, sub, cx, 55 * kPxY, "A WORLD TURNING IN QUIET SPACE", Vec3(0.70f, 0.82f, 0.96f), 1.2f * kPxX);
    return EncodeJpg(img, 92);
}

Bytes MakeError()
{
    const int W = 1024, H = 448;
    Image img(W, H, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float v = (float)y / H;
            img.SetRgb(x, y, Mix(Rgb(16, 24, 40), Rgb(6, 9, 16), v));
        }
    // A thin frame and a warning mark beside the message.
    const Vec3 amber = Rgb(240, 176, 80), line = Rgb(90, 120, 160);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool frame = (x >= 14 && x < 17) || (x >= W - 17 && x < W - 14) || (y >= 14 && y < 17) || (y >= H - 17 && y < H - 14);
            bool inside = x >= 14 && x < W - 14 && y >= 14 && y < H - 14;
            if (frame && inside)
                img.SetRgb(x, y, line);
            float dx = x - 110.0f, dy = y - 185.0f, r = std::sqrt(dx * dx + dy * dy);
            float ring = Saturate(1 - std::fabs(r - 52) / 4.0f);
            if (ring > 0)
                img.SetRgb(x, y, Mix(img.GetRgb(x, y), amber, ring));
        }
    CFont mark("DejaVuSans-Bold.ttf", 72);
    CentreText(img, mark, 110, 211, "!", amber);

    CFont title("DejaVuSans-Bold.ttf", 40);
    CFont body("DejaVuSans.ttf", 25);
    const Vec3 white = Rgb(236, 240, 246), grey = Rgb(170, 184, 204);
    title.Draw(img, 200, 165, "Halcyra cannot start", white);
    const char* LINES[] = {
        "Your graphics driver does not offer what Halcyra needs",
        "(OpenGL multitexturing with texture combiners),",
        "or the media pack media.dat is missing or damaged.",
        "Update the graphics driver, or reinstall Halcyra.",
    };
    float y = 225;
    for (const char* l : LINES) {
        body.Draw(img, 200, y, l, grey);
        y += 40;
    }
    return EncodePng(img, false);
}

CRegister regSplash("splash.jpg", MakeSplash, 5);
CRegister regError("err.png", MakeError, 2);

}  // namespace

}  // namespace mediagen
