// resources_texture_test.cpp - pack entries into textures on an offscreen context: sizes and the
// mipmap chain, the four formats, row order, the texture state, failures, and the ".dds" fallback
// through the drawer's registry.
#include "saver/core/Drawer.h"
#include "saver/core/GL.h"
#include "saver/resources/ImageDecode.h"
#include "saver/resources/PackReader.h"
#include "saver/resources/TextureBatch.h"
#include "saver/resources/Textures.h"
#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"
#include "resources_fixtures.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* PASSWORD = "texture-fixtures";

std::string Data(const char* file) {
    return ReadFile(std::string(HALCYRA_SOURCE_DIR) + "/tests/data/resources/" + file);
}

class TextureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<SPackEntry> entries = {
            {"Photo.jpg", Data("rgb300x200.jpg"), false},
            {"Progressive.jpg", Data("progressive.jpg"), true},
            {"Rgb64.jpg", Data("rgb64.jpg"), true},
            {"Gray.png", Data("gray.png"), true},
            {"GrayAlpha.png", Data("graya.png"), true},
            {"Rgb.png", Data("rgb.png"), true},
            {"Rgba.png", Data("rgba.png"), true},
            {"BottomUp.tga", Data("bottomup.tga"), true},
            {"TopDown.tga", Data("topdown.tga"), true},
            {"Interlaced16.png", Data("interlaced16.png"), true},
            {"Dxt1.dds", Data("dxt1.dds"), false},
            {"Dxt5.dds", Data("dxt5.dds"), false},
            {"Rgba.dds", Data("rgba.dds"), false},
            {"Marker.bmp", Data("marker.bmp"), true},
            {"Marker.psd", Data("marker.psd"), true},
            {"Marker.hdr", Data("marker.hdr"), true},
            {"Marker.gif", Data("marker.gif"), true},
            {"Fallback.dds", Data("rgb.png"), true},  // recognised by its bytes, not its name
            {"Layers.txt", Data("notimage.txt"), true},
            {"BadHuffman.jpg", Data("badhuffman.jpg"), true},
            {"UndefinedTable.jpg", Data("undefinedtable.jpg"), true},
            {"ShortRows.bmp", Data("shortbmp.bmp"), true},
        };
        // Wider than any texture may be: 16385 texels, a power of two above 16384.
        std::vector<unsigned char> wide(16385 * 4, 200);
        std::string widePath = FixturePath("wide.png");
        ASSERT_TRUE(WritePngRGBA(widePath.c_str(), 16385, 1, wide.data()));
        entries.push_back({"Wide.png", ReadFile(widePath), false});
        // Grey pictures in every channel count that holds colour, one almost grey, and a grey
        // colour JPEG: 24 x 20 (scaled up), the JPEG 64 x 64.
        struct SGrey {
            const char* name;
            int channels;
            bool bOpaque, bOneOff;
        } const greys[] = {{"GreyRgb.png", 3, true, false},
                           {"GreyRgba.png", 4, false, false},
                           {"OpaqueGreyRgba.png", 4, true, false},
                           {"AlmostGrey.png", 3, true, true}};
        for (const SGrey& g : greys) {
            std::vector<unsigned char> pixels(24 * 20 * g.channels);
            for (int i = 0; i < 24 * 20; ++i) {
                unsigned char* p = &pixels[(size_t)i * g.channels];
                p[0] = p[1] = p[2] = (unsigned char)(i * 37 % 256);
                if (g.channels == 4)
                    p[3] = g.bOpaque ? 255 : (unsigned char)(i * 11 % 256);
            }
            if (g.bOneOff)
                pixels[(7 * 24 + 5) * g.channels + 1] ^= 0x40;
            std::string path = FixturePath(g.name);
            ASSERT_TRUE(stbi_write_png(path.c_str(), 24, 20, g.channels, pixels.data(), 0));
            entries.push_back({g.name, ReadFile(path), true});
        }
        std::vector<unsigned char> grey(64 * 64 * 3);
        for (int i = 0; i < 64 * 64; ++i)
            grey[i * 3] = grey[i * 3 + 1] = grey[i * 3 + 2] = (unsigned char)((i % 64) * 4 ^ (i / 64) * 2);
        std::string jpeg = FixturePath("grey.jpg");
        ASSERT_TRUE(stbi_write_jpg(jpeg.c_str(), 64, 64, 3, grey.data(), 90));
        entries.push_back({"GreyColour.jpg", ReadFile(jpeg), true});
        for (const SPackEntry& e : entries)
            ASSERT_FALSE(e.bytes.empty()) << e.name;
        std::string path = FixturePath("textures.zip");
        ASSERT_TRUE(WritePack(path, entries, PASSWORD));
        CPackReader::SetPassword(PASSWORD);
        ASSERT_TRUE(CPackReader::Init(path.c_str()));
    }
    static void TearDownTestSuite() {
        CPackReader::Done();
        CPackReader::SetPassword(nullptr);
    }

    void SetUp() override { ASSERT_TRUE(m_Context.Create(64, 64)) << m_Context.Error(); }

    COffscreenContext m_Context;
};

GLint LevelParameter(int level, GLenum what) {
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
}

GLint TextureParameter(GLenum what) {
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    return v;
}

GLint Integer(GLenum what) {
    GLint v = -1;
    glGetIntegerv(what, &v);
    return v;
}

// Level 0 of the bound texture as RGBA, row 0 first.
std::vector<unsigned char> Level0() {
    std::vector<unsigned char> rgba((size_t)LevelParameter(0, GL_TEXTURE_WIDTH) *
                                    LevelParameter(0, GL_TEXTURE_HEIGHT) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

void ExpectTexel(const std::vector<unsigned char>& rgba, int width, int x, int y,
                 const int expected[4], int tolerance) {
    const unsigned char* p = &rgba[((size_t)y * width + x) * 4];
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(expected[k], p[k], tolerance) << "channel " << k << " at " << x << "," << y;
}

TEST_F(TextureTest, ScaledToPowersOfTwoWithTheFullChain) {
    for (bool mipmap : {true, false}) {
        SCOPED_TRACE(mipmap);
        unsigned int texture = 0;
        ASSERT_TRUE(BindImage("Photo.jpg", &texture, mipmap, GL_REPEAT));
        ASSERT_NE(0u, texture);
        EXPECT_EQ((GLint)texture, Integer(GL_TEXTURE_BINDING_2D));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

        // 300 x 200 becomes 512 x 256, then every level down to 1 x 1 and no further.
        for (int level = 0; level <= 9; ++level) {
            EXPECT_EQ(std::max(1, 512 >> level), LevelParameter(level, GL_TEXTURE_WIDTH)) << level;
            EXPECT_EQ(std::max(1, 256 >> level), LevelParameter(level, GL_TEXTURE_HEIGHT)) << level;
        }
        EXPECT_EQ(0, LevelParameter(10, GL_TEXTURE_WIDTH));
        EXPECT_EQ(GL_RGB, LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT));

        EXPECT_EQ(GL_REPEAT, TextureParameter(GL_TEXTURE_WRAP_S));
        EXPECT_EQ(GL_REPEAT, TextureParameter(GL_TEXTURE_WRAP_T));
        EXPECT_EQ(mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR,
                  TextureParameter(GL_TEXTURE_MIN_FILTER));
        EXPECT_EQ(GL_LINEAR, TextureParameter(GL_TEXTURE_MAG_FILTER));

        // The picture's top (red) is row 0; the scaling keeps the halves apart.
        std::vector<unsigned char> rgba = Level0();
        const int red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
        ExpectTexel(rgba, 512, 256, 0, red, 8);
        ExpectTexel(rgba, 512, 256, 100, red, 8);
        ExpectTexel(rgba, 512, 256, 155, blue, 8);
        ExpectTexel(rgba, 512, 256, 255, blue, 8);
        EXPECT_EQ(GL_NO_ERROR, (GLint)glGetError());
    }
}

// Every level of the chain, in every channel count, is exactly the rounded average of the 2x2
// texels of the level above.
TEST_F(TextureTest, EachLevelIsTheRoundedAverageOfTheOneAbove) {
    const struct {
        const char* name;
        GLenum format;
        int channels;
    } cases[] = {{"Gray.png", GL_LUMINANCE, 1},  {"GrayAlpha.png", GL_LUMINANCE_ALPHA, 2}, {"Rgb.png", GL_RGB, 3},
                 {"Rgba.png", GL_RGBA, 4},       {"Rgb64.jpg", GL_RGB, 3},                  {"Photo.jpg", GL_RGB, 3}};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int texture = 0;
        ASSERT_TRUE(BindImage(c.name, &texture, true, GL_REPEAT));
        ASSERT_NE(0u, texture);
        std::vector<unsigned char> above;
        int aw = 0, ah = 0;
        for (int level = 0;; ++level) {
            const int w = LevelParameter(level, GL_TEXTURE_WIDTH), h = LevelParameter(level, GL_TEXTURE_HEIGHT);
            if (w <= 0)
                break;
            std::vector<unsigned char> texels((size_t)w * h * c.channels);
            glGetTexImage(GL_TEXTURE_2D, level, c.format, GL_UNSIGNED_BYTE, texels.data());
            if (level > 0) {
                size_t wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int k = 0; k < c.channels; ++k) {
                            const int x0 = aw > 1 ? 2 * x : x, y0 = ah > 1 ? 2 * y : y;
                            const int x1 = aw > 1 ? x0 + 1 : x0, y1 = ah > 1 ? y0 + 1 : y0;
                            auto at = [&](int xx, int yy) { return above[((size_t)yy * aw + xx) * c.channels + k]; };
                            const int expected = (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) >> 2;
                            wrong += texels[((size_t)y * w + x) * c.channels + k] != expected;
                        }
                EXPECT_EQ(0u, wrong) << "level " << level;
            }
            above.swap(texels);
            aw = w;
            ah = h;
        }
        EXPECT_EQ(1, aw);
        EXPECT_EQ(1, ah);
        glDeleteTextures(1, &texture);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

TEST_F(TextureTest, LargerThanTheContextAllowsIsReduced) {
    GLint maxSize = Integer(GL_MAX_TEXTURE_SIZE);
    ASSERT_LE(maxSize, 16384);  // else the fixture does not show the reduction
    unsigned int texture = 0;
    ASSERT_TRUE(BindImage("Wide.png", &texture, true, GL_REPEAT));
    ASSERT_NE(0u, texture);
    EXPECT_EQ(maxSize, LevelParameter(0, GL_TEXTURE_WIDTH));
    EXPECT_EQ(1, LevelParameter(0, GL_TEXTURE_HEIGHT));
    EXPECT_EQ(GL_NO_ERROR, (GLint)glGetError());
}

TEST_F(TextureTest, FormatsAndRowOrder) {
    struct {
        const char* name;
        GLint format;
        int width, height;
        int top[4], bottom[4];
        int tolerance;
    } cases[] = {
        // Luminance reads back into red alone.
        {"Gray.png", GL_LUMINANCE, 16, 8, {255, 0, 0, 255}, {0, 0, 0, 255}, 0},
        {"GrayAlpha.png", GL_LUMINANCE_ALPHA, 16, 8, {255, 0, 0, 255}, {0, 0, 0, 128}, 1},
        {"Rgb.png", GL_RGB, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
        {"Rgba.png", GL_RGBA, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 128}, 1},
        {"BottomUp.tga", GL_RGB, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
        {"TopDown.tga", GL_RGB, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
        {"Progressive.jpg", GL_RGB, 64, 64, {255, 0, 0, 255}, {0, 0, 255, 255}, 8},
        {"Interlaced16.png", GL_RGB, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
        {"Dxt1.dds", GL_RGB, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
        {"Dxt5.dds", GL_RGBA, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 128}, 2},
        {"Rgba.dds", GL_RGBA, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 128}, 1},
        {"Marker.bmp", GL_RGB, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},
        {"Marker.psd", GL_RGBA, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 0},  // always 4
        {"Marker.hdr", GL_RGB, 16, 8, {255, 0, 0, 255}, {0, 0, 255, 255}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int texture = 0;
        ASSERT_TRUE(BindImage(c.name, &texture, true, GL_REPEAT));
        ASSERT_NE(0u, texture);
        EXPECT_EQ(c.format, LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT));
        EXPECT_EQ(c.width, LevelParameter(0, GL_TEXTURE_WIDTH));
        EXPECT_EQ(c.height, LevelParameter(0, GL_TEXTURE_HEIGHT));
        std::vector<unsigned char> rgba = Level0();
        ExpectTexel(rgba, c.width, c.width / 2, 0, c.top, c.tolerance);
        ExpectTexel(rgba, c.width, c.width / 2, c.height - 1, c.bottom, c.tolerance);
    }
    EXPECT_EQ(GL_NO_ERROR, (GLint)glGetError());
}

// A colour JPEG's texture holds exactly the RGB its decode gives (it is uploaded from four
// channels when its sides need no scaling), inside a start's batch or not.
TEST_F(TextureTest, AColourJpegHoldsExactlyItsDecodedTexels) {
    std::unique_ptr<IData> data = CPackReader::LoadData("Rgb64.jpg");
    ASSERT_TRUE(data);
    SDecodedImage decoded;
    ASSERT_TRUE(ImageDecode((const unsigned char*)data->GetData(), data->GetSize(), &decoded));
    ASSERT_EQ(3, decoded.channels);
    CDrawer drawer;
    g_pSys = &drawer;
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch ? "in a batch" : "alone");
        unsigned int texture = 0;
        if (batch)
            TextureBatchBegin();
        ASSERT_TRUE(BindImage("Rgb64.jpg", &texture, true, GL_REPEAT));
        if (batch) {
            TextureBatchEnd();
            TextureBatchFinish(&drawer);
        }
        TextureBind(GL_TEXTURE_2D, texture);
        EXPECT_EQ(GL_RGB, LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT));
        ASSERT_EQ(decoded.width, LevelParameter(0, GL_TEXTURE_WIDTH));
        ASSERT_EQ(decoded.height, LevelParameter(0, GL_TEXTURE_HEIGHT));
        const std::vector<unsigned char> rgba = Level0();
        size_t differing = 0;
        for (size_t i = 0; i < (size_t)decoded.width * decoded.height; ++i)
            for (int k = 0; k < 3; ++k)
                differing += rgba[i * 4 + k] != decoded.pixels[i * 3 + k];
        EXPECT_EQ(0u, differing);
        glDeleteTextures(1, &texture);
    }
    g_pSys = nullptr;
}

// The texels of every level of the bound texture (luminance spread to red, green and blue), each
// level uploaded into a new texture stored as RGB (RGBA with bAlpha), with the same filters.
unsigned int StoredWide(bool bAlpha) {
    const GLint stored = LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT);
    const bool bLuminance = stored == GL_LUMINANCE || stored == GL_LUMINANCE_ALPHA;
    const GLenum read = bLuminance ? (GLenum)stored : bAlpha ? GL_RGBA : GL_RGB;
    const int n = bAlpha ? 4 : 3, nRead = bLuminance ? n - 2 : n;
    std::vector<std::vector<unsigned char>> levels;
    std::vector<std::pair<int, int>> sides;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0; LevelParameter(level, GL_TEXTURE_WIDTH) > 0; ++level) {
        const int w = LevelParameter(level, GL_TEXTURE_WIDTH), h = LevelParameter(level, GL_TEXTURE_HEIGHT);
        std::vector<unsigned char> texels((size_t)w * h * nRead), wide((size_t)w * h * n);
        glGetTexImage(GL_TEXTURE_2D, level, read, GL_UNSIGNED_BYTE, texels.data());
        for (size_t i = 0; i < (size_t)w * h; ++i)
            for (int k = 0; k < n; ++k)
                wide[i * n + k] = texels[i * nRead + (bLuminance ? (k < 3 ? 0 : 1) : k)];
        sides.push_back({w, h});
        levels.push_back(std::move(wide));
    }
    unsigned int texture = 0;
    glGenTextures(1, &texture);
    TextureBind(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLenum format = bAlpha ? GL_RGBA : GL_RGB;
    for (size_t level = 0; level < levels.size(); ++level)
        glTexImage2D(GL_TEXTURE_2D, (GLint)level, (GLint)format, sides[level].first, sides[level].second, 0, format,
                     GL_UNSIGNED_BYTE, levels[level].data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

// A w x h view cleared to the colour, the unit square over it with y up.
void ClearUnitSquareView(int w, int h, float r, float g, float b) {
    glViewport(0, 0, w, h);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The texture on a quad over the view, tiled 2.7 times across and 1.9 times down (minified into
// its mipmaps at 64 x 64), under the texture environment given; the view's pixels.
std::vector<unsigned char> DrawTiled(COffscreenContext* context, unsigned int texture, GLenum env) {
    ClearUnitSquareView(64, 64, 0.2f, 0.4f, 0.6f);
    glEnable(GL_TEXTURE_2D);
    TextureBind(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLint)env);
    if (env == GL_COMBINE) {  // the planet's day and night blend: texture against the colour
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
    }
    glBegin(GL_QUADS);
    glColor4f(0.9f, 0.5f, 0.3f, 0.8f);
    glTexCoord2f(0.1f, 0.0f); glVertex2f(0, 0);
    glColor4f(0.2f, 0.7f, 1.0f, 0.6f);
    glTexCoord2f(2.8f, 0.3f); glVertex2f(1, 0);
    glColor4f(1.0f, 1.0f, 0.4f, 1.0f);
    glTexCoord2f(2.5f, 1.9f); glVertex2f(1, 1);
    glColor4f(0.4f, 0.1f, 0.8f, 0.7f);
    glTexCoord2f(0.0f, 1.6f); glVertex2f(0, 1);
    glEnd();
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    std::vector<unsigned char> rgba;
    EXPECT_TRUE(context->ReadPixels(&rgba));
    return rgba;
}

// A grey picture is stored as luminance (with its alpha when it has one, even an opaque one, which
// the texture environment tells from no alpha), inside a batch or not; a picture with one texel
// off grey keeps its colour. The narrow texture draws exactly the pixels of the same texels stored
// as RGB or RGBA, under every texture environment the scene uses.
TEST_F(TextureTest, AGreyPictureIsStoredNarrowAndDrawsTheSame) {
    const struct {
        const char* name;
        GLint format;
    } cases[] = {{"GreyRgb.png", GL_LUMINANCE},
                 {"GreyRgba.png", GL_LUMINANCE_ALPHA},
                 {"OpaqueGreyRgba.png", GL_LUMINANCE_ALPHA},
                 {"GreyColour.jpg", GL_LUMINANCE},
                 {"AlmostGrey.png", GL_RGB},
                 {"Rgb64.jpg", GL_RGB}};
    std::unique_ptr<IData> jpeg = CPackReader::LoadData("GreyColour.jpg");
    ASSERT_TRUE(jpeg);
    SDecodedImage decoded;
    ASSERT_TRUE(ImageDecode((const unsigned char*)jpeg->GetData(), jpeg->GetSize(), &decoded));
    ASSERT_EQ(3, decoded.channels) << "the fixture is a colour JPEG";
    for (size_t i = 0; i < decoded.pixels.size(); i += 3)
        ASSERT_TRUE(decoded.pixels[i] == decoded.pixels[i + 1] && decoded.pixels[i] == decoded.pixels[i + 2])
            << "the fixture decodes grey";
    CDrawer drawer;
    g_pSys = &drawer;
    for (const auto& c : cases) {
        for (int batch = 0; batch < 2; ++batch) {
            SCOPED_TRACE(std::string(c.name) + (batch ? " in a batch" : " alone"));
            unsigned int texture = 0;
            if (batch)
                TextureBatchBegin();
            ASSERT_TRUE(BindImage(c.name, &texture, true, GL_REPEAT));
            if (batch) {
                TextureBatchEnd();
                TextureBatchFinish(&drawer);
            }
            ASSERT_NE(0u, texture);
            TextureBind(GL_TEXTURE_2D, texture);
            EXPECT_EQ(c.format, LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT));
            const bool bAlpha = c.format == GL_LUMINANCE_ALPHA;
            const unsigned int wide = StoredWide(bAlpha);
            for (GLenum env : {GL_MODULATE, GL_REPLACE, GL_ADD, GL_BLEND, GL_COMBINE}) {
                SCOPED_TRACE(env);
                EXPECT_EQ(DrawTiled(&m_Context, wide, env), DrawTiled(&m_Context, texture, env));
            }
            glDeleteTextures(1, &wide);
            glDeleteTextures(1, &texture);
        }
    }
    g_pSys = nullptr;
    EXPECT_EQ(GL_NO_ERROR, (GLint)glGetError());
}

// Bytes that are no picture: true with texture 0, and the default texture gets the state.
// A display's start names each texture and sets its state at once, in the order of the loads;
// an image is there when its drawer first binds the texture (never while a drawer of another,
// unshared context is current), and every image after TextureBatchFinish, the same as loading
// one after another gives. Dropped images leave the names to be deleted and the next start whole.
TEST_F(TextureTest, AStartsImagesComeByTheFirstBindOrTheFinish) {
    const char* const names[] = {"Photo.jpg", "Gray.png", "GrayAlpha.png", "Rgba.png", "Dxt5.dds", "Marker.gif",
                                 "Progressive.jpg"};
    std::vector<std::vector<unsigned char>> expected;
    for (const char* name : names) {
        unsigned int t = 0;
        ASSERT_TRUE(BindImage(name, &t, true, GL_REPEAT)) << name;
        TextureBind(GL_TEXTURE_2D, t);
        expected.push_back(t ? Level0() : std::vector<unsigned char>());
        glDeleteTextures(1, &t);
    }
    CDrawer drawer, other;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "dropped" : "finished");
        g_pSys = &drawer;
        std::vector<unsigned int> textures;
        TextureBatchBegin();
        for (const char* name : names) {
            unsigned int t = 0;
            ASSERT_TRUE(BindImage(name, &t, round == 1, GL_CLAMP_TO_EDGE)) << name;
            textures.push_back(t);
            EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), (GLint)t) << name;
            EXPECT_EQ(TextureParameter(GL_TEXTURE_MIN_FILTER), round == 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
            EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        }
        TextureBatchEnd();
        EXPECT_EQ(textures[5], 0u) << "not an image the decoder reads";
        if (round == 0) {
            TextureBatchDrop(&drawer);
            glDeleteTextures((GLsizei)textures.size(), textures.data());
            continue;
        }
        g_pSys = &other;
        TextureBind(GL_TEXTURE_2D, textures[3]);
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 0) << "another context's texture of that name";
        g_pSys = &drawer;
        TextureBind(GL_TEXTURE_2D, textures[3]);
        EXPECT_EQ(Level0(), expected[3]);
        glActiveTexture(GL_TEXTURE1);
        TextureBind(GL_TEXTURE_2D, textures[0]);
        TextureBatchFinish(&drawer);
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), (GLint)textures[0]) << "the binding stays";
        glActiveTexture(GL_TEXTURE0);
        for (size_t i = 0; i < textures.size(); ++i) {
            if (!textures[i])
                continue;
            TextureBind(GL_TEXTURE_2D, textures[i]);
            EXPECT_EQ(Level0(), expected[i]) << names[i];
        }
        glDeleteTextures((GLsizei)textures.size(), textures.data());
    }
    g_pSys = nullptr;
}

TEST_F(TextureTest, NonImageGivesTextureZero) {
    unsigned int texture = 77;
    EXPECT_TRUE(BindImage("Marker.gif", &texture, true, GL_REPEAT));  // not a format of ours
    EXPECT_EQ(0u, texture);

    glDisable(GL_TEXTURE_2D);
    texture = 77;
    EXPECT_TRUE(BindImage("Layers.txt", &texture, false, GL_CLAMP_TO_EDGE));
    EXPECT_EQ(0u, texture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(0, Integer(GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, TextureParameter(GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, TextureParameter(GL_TEXTURE_WRAP_T));
    EXPECT_EQ(GL_LINEAR, TextureParameter(GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, TextureParameter(GL_TEXTURE_MAG_FILTER));
}

// Damaged JPEGs that would make the decoder write past its tables (a Huffman table of 4080
// codes) or read past them (a scan using a table never defined), and a 186-byte BMP whose header
// claims 5 x 16711677 uncompressed pixels (decoded, a quarter of a gigabyte of zeros).
TEST_F(TextureTest, DamagedImageGivesTextureZero) {
    for (const char* name : {"BadHuffman.jpg", "UndefinedTable.jpg", "ShortRows.bmp"}) {
        SCOPED_TRACE(name);
        unsigned int texture = 77;
        EXPECT_TRUE(BindImage(name, &texture, true, GL_REPEAT));
        EXPECT_EQ(0u, texture);
    }
}

// An entry that is not in the pack: false, and OpenGL is left alone.
TEST_F(TextureTest, MissingEntryTouchesNothing) {
    GLuint mine = 0;
    glGenTextures(1, &mine);
    TextureBind(GL_TEXTURE_2D, mine);
    glDisable(GL_TEXTURE_2D);
    unsigned int texture = 77;
    EXPECT_FALSE(BindImage("Nothing.png", &texture, true, GL_REPEAT));
    EXPECT_EQ(0u, texture);
    EXPECT_EQ((GLint)mine, Integer(GL_TEXTURE_BINDING_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GL_NEAREST_MIPMAP_LINEAR, TextureParameter(GL_TEXTURE_MIN_FILTER));  // GL's default
}

TEST_F(TextureTest, LookupFallsBackToTheDdsName) {
    CDrawer drawer;
    g_pSys = &drawer;
    unsigned int texture = 0;

    // "Fallback.jpg" is not in the pack; only the ".dds" name it falls back to is registered.
    EXPECT_EQ(1, TextureLookup("Fallback.jpg", &texture));
    ASSERT_NE(0u, texture);
    EXPECT_EQ(std::vector<std::string>{"Fallback.dds"}, drawer.m_TextureNames);
    const unsigned int dds = texture;
    EXPECT_EQ(1, TextureLookup("FALLBACK.JPG", &texture));
    EXPECT_EQ(dds, texture);
    EXPECT_EQ(1u, drawer.m_TextureNames.size());

    // A non-image is registered as 0; its ".dds" name is missing, so nothing more.
    EXPECT_EQ(1, TextureLookup("Layers.txt", &texture));
    EXPECT_EQ(0u, texture);
    EXPECT_EQ((std::vector<std::string>{"Fallback.dds", "Layers.txt"}), drawer.m_TextureNames);

    for (const char* name : {"", "ab", "Nothing.png"}) {
        SCOPED_TRACE(name);
        texture = 77;
        EXPECT_EQ(1, TextureLookup(name, &texture));
        EXPECT_EQ(0u, texture);
    }
    EXPECT_EQ(2u, drawer.m_TextureNames.size());

    EXPECT_EQ(1, TextureLookup("Rgba.png", &texture));
    EXPECT_NE(0u, texture);
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, TextureParameter(GL_TEXTURE_MIN_FILTER));
    EXPECT_TRUE(glIsTexture(texture));
    g_pSys = nullptr;
}

TEST_F(TextureTest, NullTextureOutIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TextureLookup("Rgb.png", nullptr), "pTexture");
}

// The photo fixture drawn over the whole view, written out to look at: red on top with the
// word at the top left, blue below with a yellow box at the bottom right.
TEST_F(TextureTest, DrawnTextureIsUpright) {
    ASSERT_TRUE(m_Context.Resize(300, 200));
    unsigned int texture = 0;
    ASSERT_TRUE(BindImage("Photo.jpg", &texture, true, GL_REPEAT));
    ASSERT_NE(0u, texture);
    ClearUnitSquareView(300, 200, 0, 1, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);  // t = 0 at the top of the view, as the splash screen draws
    glTexCoord2f(0, 1); glVertex2f(0, 0);
    glTexCoord2f(0, 0); glVertex2f(0, 1);
    glTexCoord2f(1, 0); glVertex2f(1, 1);
    glTexCoord2f(1, 1); glVertex2f(1, 0);
    glEnd();
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(m_Context.ReadPixels(&rgba));
    const int red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    const int yellow[4] = {255, 255, 0, 255};
    ExpectTexel(rgba, 300, 200, 80, red, 12);
    ExpectTexel(rgba, 300, 150, 130, blue, 12);
    ExpectTexel(rgba, 300, 260, 175, yellow, 24);
    EXPECT_TRUE(m_Context.SavePng((std::string(HALCYRA_BINARY_DIR) + "/resources_texture.png").c_str()));
}

}  // namespace
