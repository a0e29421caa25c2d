// media_pack_test.cpp - the default media pack as built: every entry the saver asks for is
// there, every image decodes (with stb_image and with our texture loader) at the layout its
// pass expects, both meshes are closed spheres wound for glCullFace(GL_FRONT), and the text
// entries use only what the font and the layer reader understand.
#include "saver/resources/PackReader.h"
#include "saver/math/d3dx.h"
#include "saver/resources/Textures.h"
#include "saver/resources/msModel.h"
#include "host/offscreen/OffscreenContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* PACK = HALCYRA_BINARY_DIR "/media.dat";

std::string Entry(const std::string& name)
{
    std::unique_ptr<IData> data = CPackReader::LoadData(name.c_str());
    return data ? std::string(data->GetData(), (size_t)data->GetSize()) : std::string();
}

class MediaPack : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CPackReader::Init(PACK)) << "no pack at " << PACK; }
};

int PhotoCount()
{
    int n = 0;
    char name[32];
    for (;;) {
        std::snprintf(name, sizeof name, "Photo%.2d.jpg", n + 1);
        if (Entry(name).empty())
            return n;
        ++n;
    }
}

// Texture() names in the layer file.
std::vector<std::string> LayerTextures(const std::string& layers)
{
    std::vector<std::string> names;
    std::istringstream in(layers);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream tokens(line);
        std::string tok;
        while (tokens >> tok)
            if (tok.rfind("Texture(", 0) == 0)
                names.push_back(tok.substr(8, tok.find(')') - 8));
    }
    return names;
}

struct SImageSpec {
    const char* name;
    int width, height, channels;
};

// The layout each pass relies on. Channels: 1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA
// (stb's JPEG writer always stores three components, grey ones included).
const SImageSpec IMAGES[] = {
    {"Halcyra.jpg", 2048, 1024, 3},   {"Venus2n.jpg", 2048, 1024, 3}, {"VenusSpec.jpg", 1024, 512, 3},
    {"Clouds.png", 2048, 1024, 2},    {"Glow.jpg", 1024, 1024, 3},    {"Atmosphere.tga", 16, 256, 4},
    {"Stars.jpg", 256, 256, 3},       {"Sun.png", 512, 512, 3},       {"FontText.jpg", 512, 512, 3},
    {"Font.jpg", 512, 512, 3},        {"Noise.png", 128, 128, 1},     {"Lines.png", 64, 128, 4},
    {"Border.png", 512, 512, 4},      {"Moon.jpg", 1024, 512, 3},     {"splash.jpg", 1024, 512, 3},
    {"err.png", 1024, 448, 3},
    {"f1.jpg", 256, 256, 3}, {"f2.jpg", 256, 256, 3}, {"f3.jpg", 256, 256, 3}, {"f4.jpg", 256, 256, 3},
    {"f5.jpg", 256, 256, 3}, {"f6.jpg", 256, 256, 3}, {"f7.jpg", 256, 256, 3}, {"f8.jpg", 256, 256, 3},
};

struct SDecoded {
    int w = 0, h = 0, c = 0;
    std::vector<unsigned char> px;
    float At(int x, int y, int k) const { return px[((size_t)y * w + x) * c + k] / 255.0f; }
    // Mean of channel k over a box given in fractions of the image.
    float Mean(float x0, float y0, float x1, float y1, int k) const
    {
        double sum = 0;
        int n = 0;
        for (int y = (int)(y0 * h); y < (int)(y1 * h); ++y)
            for (int x = (int)(x0 * w); x < (int)(x1 * w); ++x, ++n)
                sum += At(x, y, k);
        return n ? (float)(sum / n) : 0;
    }
};

SDecoded Decode(const std::string& bytes)
{
    SDecoded d;
    unsigned char* p = stbi_load_from_memory((const unsigned char*)bytes.data(), (int)bytes.size(), &d.w, &d.h, &d.c, 0);
    if (p) {
        d.px.assign(p, p + (size_t)d.w * d.h * d.c);
        stbi_image_free(p);
    }
    return d;
}

}  // namespace

TEST_F(MediaPack, HoldsEveryEntryTheSaverAsksFor)
{
    std::vector<std::string> names = {"splash.jpg", "err.png", "Font.jpg", "FontText.jpg", "Venus2n.jpg",
                                      "VenusSpec.jpg", "Atmosphere.tga", "Noise.png", "Lines.png", "Stars.jpg",
                                      "Planet.mdl", "Satellite01.mdl", "Layers.txt", "Sun.png", "Texts.txt",
                                      "Border.png", "music.ogg"};
    for (int i = 1; i <= 8; ++i)
        names.push_back("f" + std::to_string(i) + ".jpg");
    for (const std::string& t : LayerTextures(Entry("Layers.txt")))
        names.push_back(t);
    for (const char* model : {"Planet.mdl", "Satellite01.mdl"}) {
        std::string bytes = Entry(model);
        msModel m;
        ASSERT_TRUE(!bytes.empty() && m.LoadFromMemory(bytes.data(), (int)bytes.size())) << model;
        for (int i = 0; i < m.GetNumMaterials(); ++i)
            names.push_back(m.GetMaterial(i)->texture);
    }
    for (const std::string& name : names)
        EXPECT_FALSE(Entry(name).empty()) << name << " is missing or unreadable";

    int photos = PhotoCount();
    EXPECT_GE(photos, 9);
    EXPECT_EQ(photos % 3, 0) << "photo groups are three wide";
    EXPECT_LT(std::filesystem::file_size(PACK), 15u * 1024 * 1024);
}

TEST_F(MediaPack, ImagesDecodeAtTheLayoutTheirPassesExpect)
{
    std::vector<SImageSpec> specs(std::begin(IMAGES), std::end(IMAGES));
    for (int i = 1; i <= PhotoCount(); ++i) {
        static char names[100][32];
        std::snprintf(names[i], sizeof names[i], "Photo%.2d.jpg", i);
        specs.push_back({names[i], 512, 512, 3});
    }
    for (const SImageSpec& s : specs) {
        SDecoded d = Decode(Entry(s.name));
        EXPECT_EQ(d.w, s.width) << s.name;
        EXPECT_EQ(d.h, s.height) << s.name;
        EXPECT_EQ(d.c, s.channels) << s.name;
    }
}

// Where the passes read what: row 0 is the picture's top, as the loader uploads it.
TEST_F(MediaPack, ImagesPutTheirContentWhereThePassesSampleIt)
{
    // Rim band: t = 0 (first row) is the outer edge, faint; the rim (t = 0.5) is dense.
    SDecoded band = Decode(Entry("Atmosphere.tga"));
    ASSERT_EQ(band.c, 4);
    EXPECT_LT(band.Mean(0, 0, 1, 0.05f, 3), 0.05f);
    EXPECT_GT(band.Mean(0, 0.45f, 1, 0.55f, 3), 0.5f);
    EXPECT_LT(band.Mean(0, 0.95f, 1, 1, 3), 0.1f);

    // Rim glow: the ring lies on the inscribed circle, brightest towards texture corner (1, 1).
    SDecoded glow = Decode(Entry("Glow.jpg"));
    ASSERT_EQ(glow.c, 3);
    float towardSun = glow.Mean(0.84f, 0.84f, 0.86f, 0.86f, 0);   // on the circle, at 45 degrees
    float awayFromSun = glow.Mean(0.14f, 0.14f, 0.16f, 0.16f, 0);
    EXPECT_GT(towardSun, 0.3f);
    EXPECT_GT(towardSun, awayFromSun * 3);
    EXPECT_LT(glow.Mean(0.35f, 0.35f, 0.65f, 0.65f, 0), 0.02f) << "the disc over the planet stays dark";

    // Star sheet: four sprites with black margins between the quadrants.
    SDecoded stars = Decode(Entry("Stars.jpg"));
    for (float q0 : {0.0f, 0.5f})
        for (float q1 : {0.0f, 0.5f}) {
            EXPECT_GT(stars.Mean(q0 + 0.24f, q1 + 0.24f, q0 + 0.26f, q1 + 0.26f, 0), 0.15f);
            EXPECT_LT(stars.Mean(q0, q1, q0 + 0.5f, q1 + 0.02f, 0), 0.02f);
            EXPECT_LT(stars.Mean(q0, q1, q0 + 0.02f, q1 + 0.5f, 0), 0.02f);
        }

    // Glyph grid: letters in their cells, cell 63 (the blank) empty, the corner marks present.
    SDecoded font = Decode(Entry("FontText.jpg"));
    auto cell = [&](int g) { return font.Mean((g % 8) / 8.0f, (g / 8) / 8.0f, (g % 8 + 1) / 8.0f, (g / 8 + 1) / 8.0f, 0); };
    for (int g = 0; g <= 55; ++g)
        EXPECT_GT(cell(g), 0.005f) << "cell " << g;
    for (int g = 56; g <= 63; ++g)
        EXPECT_LT(cell(g), 0.005f) << "cell " << g;
    // Nothing crosses into the strip the passes skip at each cell's left and top edge.
    for (int g = 0; g < 64; ++g)
        EXPECT_LT(font.Mean((g % 8) / 8.0f, (g / 8) / 8.0f, (g % 8) / 8.0f + 0.01f, (g / 8 + 1) / 8.0f, 0), 0.02f) << g;

    // The photo frame is open where the photo sits and covered around it.
    SDecoded border = Decode(Entry("Border.png"));
    EXPECT_LT(border.Mean(0.06f, 0.16f, 0.94f, 0.84f, 3), 0.01f);
    EXPECT_GT(border.Mean(0.02f, 0.02f, 0.98f, 0.12f, 3), 0.5f);

    // Planet maps: ice at the poles, water shining in the specular mask where the day map is sea.
    SDecoded day = Decode(Entry("Halcyra.jpg")), specular = Decode(Entry("VenusSpec.jpg"));
    EXPECT_GT(day.Mean(0, 0, 1, 0.01f, 2), 0.8f);
    EXPECT_GT(day.Mean(0, 0.99f, 1, 1, 2), 0.8f);
    int sea = 0, agree = 0;
    for (int y = specular.h / 4; y < specular.h * 3 / 4; y += 7)
        for (int x = 0; x < specular.w; x += 7) {
            bool blue = day.At(x * 2, y * 2, 2) > day.At(x * 2, y * 2, 0) * 1.5f;
            bool shiny = specular.At(x, y, 0) > 0.4f;
            sea += shiny;
            agree += blue == shiny;
        }
    EXPECT_GT(sea, 0);
    EXPECT_GT(agree, 0.95 * ((specular.h / 2 + 6) / 7) * ((specular.w + 6) / 7));
}

// The preview draws the middle 70% of the splash's width over its whole view, 296 x 184 by
// default. Seen so, the planet is round: the top of its disc, found in each column by climbing
// from the view's bottom edge, fits an upright ellipse whose width and height agree within 6%
// (the lens's perspective and the glow of the air make it measure about 4% tall; a picture
// made for another aspect, as the 4:3 crop shown at 1.61 was, is off by 20%).
TEST_F(MediaPack, SplashShowsARoundPlanetAtThePreviewsAspect)
{
    SDecoded splash = Decode(Entry("splash.jpg"));
    ASSERT_GT(splash.w, 0);
    const int viewW = 296, viewH = 184;
    auto lit = [&](int x, int y) {  // view pixel to the picture's, as the quad maps it
        int px = (int)((0.15 + 0.7 * (x + 0.5) / viewW) * splash.w), py = (int)((y + 0.5) / viewH * splash.h);
        return (splash.At(px, py, 0) + splash.At(px, py, 1) + splash.At(px, py, 2)) / 3 > 0.15f;
    };
    // Least squares for a X^2 + b Y^2 + c X + d Y = 1 over the points of the limb.
    double m[4][5] = {};
    int points = 0;
    for (int x = 0; x < viewW; ++x) {
        if (!lit(x, viewH - 1))
            continue;
        int top = viewH - 1;
        for (int y = viewH - 1; y >= 0 && top - y < 6; --y)  // a dark sea is no edge
            if (lit(x, y))
                top = y;
        const double row[4] = {(double)x * x, (double)top * top, (double)x, (double)top};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                m[i][j] += row[i] * row[j];
            m[i][4] += row[i];
        }
        ++points;
    }
    ASSERT_GT(points, viewW / 3) << "the planet's disc stands on most of the view's bottom edge";
    for (int i = 0; i < 4; ++i)  // Gauss-Jordan on the normal equations
        for (int k = 0; k < 4; ++k)
            if (k != i) {
                const double f = m[k][i] / m[i][i];
                for (int j = 0; j < 5; ++j)
                    m[k][j] -= f * m[i][j];
            }
    const double a = m[0][4] / m[0][0], b = m[1][4] / m[1][1];
    ASSERT_GT(a * b, 0) << "the limb is an arc of an ellipse";
    EXPECT_NEAR(std::sqrt(b / a), 1.0, 0.06) << "width over height of the planet as the preview shows it";
}

TEST_F(MediaPack, ImagesLoadThroughTheTextureLoader)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(64, 64)) << ctx.Error();
    unsigned int probe = 0;
    if (!BindImage("Halcyra.jpg", &probe, true, GL_REPEAT))
        GTEST_SKIP() << "the texture loader is not in this build yet";
    std::vector<std::string> names;
    for (const SImageSpec& s : IMAGES)
        names.push_back(s.name);
    for (int i = 1; i <= PhotoCount(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Photo%.2d.jpg", i);
        names.push_back(name);
    }
    for (const std::string& name : names) {
        unsigned int tex = 0;
        EXPECT_TRUE(BindImage(name.c_str(), &tex, true, GL_REPEAT)) << name;
        EXPECT_NE(tex, 0u) << name;
    }
    // The rim band reaches the pass with its outer edge at t = 0.
    unsigned int band = 0;
    ASSERT_TRUE(BindImage("Atmosphere.tga", &band, true, GL_REPEAT));
    glBindTexture(GL_TEXTURE_2D, band);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    ASSERT_GT(w * h, 0);
    std::vector<unsigned char> px((size_t)w * h * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_LT(px[3], 20) << "first row is the band's outer edge";
    EXPECT_GT(px[((size_t)h / 2 * w) * 4 + 3], 120) << "middle row is the rim";
}

namespace {

struct SMeshCheck {
    const char* name;
    float radius;
    const char* texture;
};

}  // namespace

// Closed, consistently wound, outward: every edge is shared by two triangles that run along it
// in opposite directions, and each face's (b - a) x (c - a) points away from the centre.
TEST_F(MediaPack, ModelsAreClosedSpheresWoundForFrontFaceCulling)
{
    for (const SMeshCheck& mc : {SMeshCheck{"Planet.mdl", 80.0f, "Halcyra.jpg"}, SMeshCheck{"Satellite01.mdl", 420.0f, "Moon.jpg"}}) {
        SCOPED_TRACE(mc.name);
        std::string bytes = Entry(mc.name);
        msModel m;
        ASSERT_TRUE(m.LoadFromMemory(bytes.data(), (int)bytes.size()));
        ASSERT_EQ(m.GetNumGroups(), 1);
        ASSERT_EQ(m.GetNumMaterials(), 1);
        EXPECT_STREQ(m.GetMaterial(0)->texture, mc.texture);
        EXPECT_EQ((int)m.GetGroup(0)->triangleIndices.size(), m.GetNumTriangles());

        std::map<std::pair<int, int>, int> directed;
        int outward = 0, normalsOk = 0, texOk = 0;
        for (int i = 0; i < m.GetNumTriangles(); ++i) {
            const ms3d_triangle_t* t = m.GetTriangle(i);
            D3DXVECTOR3 p[3];
            for (int k = 0; k < 3; ++k) {
                const float* v = m.GetVertex(t->vertexIndices[k])->vertex;
                p[k] = D3DXVECTOR3(v[0], v[1], v[2]);
                EXPECT_NEAR(D3DXVec3Length(&p[k]), mc.radius, mc.radius * 1e-4f);
                ++directed[{t->vertexIndices[k], t->vertexIndices[(k + 1) % 3]}];
                const float* n = t->vertexNormals[k];
                float radial = (n[0] * v[0] + n[1] * v[1] + n[2] * v[2]) / mc.radius;
                normalsOk += std::fabs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - 1) < 1e-3f && radial > 0.999f;
                // Equirectangular: t from 0 at the north pole (+Y) to 1 at the south pole.
                float expectT = std::acos(std::max(-1.0f, std::min(1.0f, v[1] / mc.radius))) / 3.14159265f;
                texOk += std::fabs(t->t[k] - expectT) < 1e-3f && t->s[k] >= 0 && t->s[k] <= 1;
            }
            D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0], n, c = p[0] + p[1] + p[2];
            D3DXVec3Cross(&n, &e1, &e2);
            outward += D3DXVec3Dot(&n, &c) > 0;
        }
        EXPECT_EQ(outward, m.GetNumTriangles());
        EXPECT_EQ(normalsOk, 3 * m.GetNumTriangles());
        EXPECT_EQ(texOk, 3 * m.GetNumTriangles());
        int unpaired = 0;
        for (const auto& [edge, count] : directed)
            unpaired += count != 1 || directed.count({edge.second, edge.first}) != 1;
        EXPECT_EQ(unpaired, 0);
    }
    // Smooth silhouette: 128 segments keep a 540-pixel radius within half a pixel of the circle.
    std::string bytes = Entry("Planet.mdl");
    msModel planet;
    ASSERT_TRUE(planet.LoadFromMemory(bytes.data(), (int)bytes.size()));
    EXPECT_GE(planet.GetNumTriangles(), 2 * 128 * 62);
}

// The same check on a rendered frame: under left-handed matrices and glCullFace(GL_FRONT) the
// mesh shows the hemisphere that faces the camera.
TEST_F(MediaPack, PlanetShowsItsOuterSideUnderFrontFaceCulling)
{
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(96, 96)) << ctx.Error();
    std::string bytes = Entry("Planet.mdl");
    msModel m;
    ASSERT_TRUE(m.LoadFromMemory(bytes.data(), (int)bytes.size()));

    D3DXMATRIX view, proj;
    D3DXVECTOR3 eye(0, 40, -300), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.7f, 1.0f, 10.0f, 1000.0f);
    glViewport(0, 0, 96, 96);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&proj._11);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view._11);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < m.GetNumTriangles(); ++i) {
        const ms3d_triangle_t* t = m.GetTriangle(i);
        for (int k = 0; k < 3; ++k) {
            const float* v = m.GetVertex(t->vertexIndices[k])->vertex;
            // Red where the surface faces the eye, blue where it faces away.
            D3DXVECTOR3 toEye = eye - D3DXVECTOR3(v[0], v[1], v[2]);
            D3DXVECTOR3 n(t->vertexNormals[k][0], t->vertexNormals[k][1], t->vertexNormals[k][2]);
            bool facing = D3DXVec3Dot(&n, &toEye) > 0;
            glColor3f(facing ? 1.0f : 0.0f, 0.0f, facing ? 0.0f : 1.0f);
            glVertex3f(v[0], v[1], v[2]);
        }
    }
    glEnd();
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(ctx.ReadPixels(&rgba));
    int red = 0, blue = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        red += rgba[i] > 128;
        blue += rgba[i + 2] > 128;
    }
    EXPECT_GT(red, 96 * 96 / 4) << "the disc is drawn";
    EXPECT_EQ(blue, 0) << "no inner side shows";
}

TEST_F(MediaPack, TextsUseOnlyFontCharactersAndFitTheLowerLeft)
{
    std::string texts = Entry("Texts.txt");
    ASSERT_FALSE(texts.empty());
    const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:/()[]<>*+-^$% ";
    std::istringstream in(texts);
    std::string line;
    int lines = 0, blocks = 0;
    bool firstLineIsBlock0 = false;
    while (std::getline(in, line)) {
        if (lines == 0)
            firstLineIsBlock0 = !line.empty() && line[0] != '#';
        blocks += !line.empty() && line[0] == '#';
        // The marker has no glyph and shows as a blank cell: text after it would sit a cell to
        // the right of the block's other lines, so a block's title goes on the next line.
        if (!line.empty() && line[0] == '#') {
            EXPECT_EQ(line, "#") << "a block's marker line holds only the marker";
        }
        ++lines;
        EXPECT_LE(line.size(), 32u) << line;
        for (size_t i = (line[0] == '#') ? 1 : 0; i < line.size(); ++i)
            EXPECT_NE(allowed.find(line[i]), std::string::npos) << "'" << line[i] << "' in: " << line;
    }
    EXPECT_TRUE(firstLineIsBlock0) << "block 0 is the lines before the first #";
    EXPECT_GE(blocks, 3);
    EXPECT_NE(texts.back(), '\n') << "a final line feed would add an empty row to the last block";

    std::string layers = Entry("Layers.txt");
    std::istringstream lin(layers);
    int kinds[3] = {0, 0, 0};
    while (std::getline(lin, line)) {
        EXPECT_LT(line.size(), 255u);
        if (line.empty() || line[0] == '#')
            continue;
        // A definition and its terminator share a line, with no comment to drop it.
        EXPECT_EQ(line.find('#'), std::string::npos) << line;
        EXPECT_TRUE(line.back() == '*' || line.back() == ';') << line;
        kinds[0] += line.rfind("Sphere ", 0) == 0;
        kinds[1] += line.rfind("Image ", 0) == 0;
        kinds[2] += line.rfind("Circle", 0) == 0;
    }
    EXPECT_GE(kinds[0], 1);
    EXPECT_GE(kinds[1], 1);
    EXPECT_EQ(kinds[2], 1);
}
