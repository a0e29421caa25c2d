// Offscreen OpenGL: several compatibility contexts in one process, each with its own picture,
// switched like several displays, read back top row first and written to PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "saver/core/GL.h"
#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"

namespace {

// Fills the top half red and the bottom half blue: a flipped read-back shows at once.
void PaintTopRedBottomBlue(int width, int height)
{
    // glClear ignores the viewport but obeys the scissor box, so two clipped clears paint the
    // halves without any geometry. Window y counts up from the bottom, so the box starting at
    // height / 2 is the upper half; with an odd height it also takes the extra row.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, height / 2, width, height - height / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, width, height / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left enabled, the scissor test would confine later clears in this context to the bottom
    // half.
    glDisable(GL_SCISSOR_TEST);
}

// Packs a pixel as 0xRRGGBBAA, with y counted from the top row. Rows must be tightly packed, and x
// and y must lie inside the picture because nothing checks them.
unsigned int PixelAt(const std::vector<unsigned char>& rgba, int width, int x, int y)
{
    const unsigned char* p = &rgba[((size_t)y * width + x) * 4];
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

TEST(Offscreen, CompatibilityContextWithTheFixedFunctionExtensions)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(64, 48)) << ctx.Error();
    // No MakeCurrent comes before this: the test relies on Create leaving the new context current.
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    ASSERT_NE(version, nullptr);
    ASSERT_NE(extensions, nullptr) << "a core profile has no extension string";
    EXPECT_NE(std::string(extensions).find("ARB_multitexture"), std::string::npos);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 48);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    // Immediate mode draws.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 1, 0);
    // With the matrices still at identity, corners at -1 and 1 span the whole viewport, so the
    // centre pixel must turn green.
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(ctx.ReadPixels(&rgba));
    EXPECT_EQ(PixelAt(rgba, 64, 32, 24), 0x00FF00FFu);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(Offscreen, SeveralContextsKeepTheirOwnPicturesAcrossSwitches)
{
    // The sizes differ so that a viewport query tells which context is current.
    COffscreenContext a, b;
    ASSERT_TRUE(a.Create(40, 20)) << a.Error();
    ASSERT_TRUE(b.Create(16, 32)) << b.Error();

    ASSERT_TRUE(a.MakeCurrent());
    PaintTopRedBottomBlue(a.Width(), a.Height());
    ASSERT_TRUE(b.MakeCurrent());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Back to the first: its viewport and picture are its own.
    ASSERT_TRUE(a.MakeCurrent());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 40);

    std::vector<unsigned char> pa, pb;
    ASSERT_TRUE(a.ReadPixels(&pa));
    ASSERT_TRUE(b.ReadPixels(&pb));  // not current: read back all the same
    ASSERT_EQ(pa.size(), 40u * 20u * 4u);
    ASSERT_EQ(pb.size(), 16u * 32u * 4u);
    EXPECT_EQ(PixelAt(pa, 40, 0, 0), 0xFF0000FFu) << "row 0 is the top row";
    // The last pixel of the buffer: (19 * 40 + 39) * 4 = 3196, four bytes short of 3200.
    EXPECT_EQ(PixelAt(pa, 40, 39, 19), 0x0000FFFFu);
    EXPECT_EQ(PixelAt(pb, 16, 8, 16), 0x00FF00FFu);

    // Reading b left a current.
    GLint after[4] = {};
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(after[2], 40);

    ASSERT_TRUE(b.Resize(24, 8)) << b.Error();
    ASSERT_TRUE(b.ReadPixels(&pb));
    EXPECT_EQ(pb.size(), 24u * 8u * 4u);
    // Releasing one context must leave the other usable, while the released one refuses to become
    // current.
    a.Release();
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(a.MakeCurrent());
    EXPECT_TRUE(b.MakeCurrent());
}

TEST(Offscreen, SavesWhatItShowsAsPng)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(30, 10)) << ctx.Error();
    PaintTopRedBottomBlue(30, 10);
    const std::string path = std::string(HALCYRA_BINARY_DIR) + "/foundation_offscreen_smoke.png";
    ASSERT_TRUE(ctx.SavePng(path.c_str())) << ctx.Error();

    int w = 0, h = 0, n = 0;
    // The final 4 forces RGBA output whatever the file stores; n receives the file's own channel
    // count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 10);
    // Copied first, since stb_image owns the buffer until stbi_image_free.
    std::vector<unsigned char> file(data, data + (size_t)w * h * 4);
    stbi_image_free(data);
    // Ten rows split evenly: 0 to 4 are red, 5 to 9 blue.
    EXPECT_EQ(PixelAt(file, 30, 5, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(file, 30, 5, 9), 0x0000FFFFu);

    EXPECT_FALSE(WritePngRGBA("/nonexistent-dir/x.png", 30, 10, file.data()));
    // This path was writable above, so the zero width alone must cause the refusal.
    EXPECT_FALSE(WritePngRGBA(path.c_str(), 0, 10, file.data()));
    EXPECT_FALSE(ctx.Create(0, 10));
}

}  // namespace
