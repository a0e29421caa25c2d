// photos_folder_test.cpp - the user's own pictures: which files a folder offers, framing to the
// photo frame's shape without squeezing, the worker that makes them ahead, and a folder of
// twenty pictures of mixed sizes and aspects drawn by the photo groups into an offscreen frame;
// and the pack's photos, held as textures only while their group is near.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "host/offscreen/OffscreenContext.h"
#include "saver/core/AppConfig.h"
#include "saver/resources/ImageDecode.h"
#include "saver/resources/Textures.h"
#include "saver/scene/DeviceObjects.h"
#include "saver/core/Drawer.h"
#include "saver/resources/SharedPhotos.h"
#include "saver/core/GL.h"
#include "saver/resources/PhotoFolder.h"
#include "saver/core/Screensaver.h"
#include "scene_fixtures.h"
#include "resources_fixtures.h"

namespace fs = std::filesystem;

namespace {

// A white disc of 35% of the shorter side in the middle of a background of the given grey level,
// with a black bar down the left edge (which a centre crop of a wide picture removes).
SDecodedImage Disc(int w, int h, int channels, unsigned char background) {
    SDecodedImage im;
    im.width = w;
    im.height = h;
    im.channels = channels;
    im.pixels.assign((size_t)w * h * channels, 0);
    const double r = 0.35 * std::min(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - w * 0.5, dy = y + 0.5 - h * 0.5;
            unsigned char v = dx * dx + dy * dy < r * r ? 255 : x < w / 20 ? 0 : background;
            unsigned char* p = &im.pixels[((size_t)y * w + x) * channels];
            for (int k = 0; k < channels; ++k) p[k] = v;
            if (channels == 2 || channels == 4) p[channels - 1] = 255;
        }
    return im;
}

// The box of the bright pixels (min channel above 200) inside a rectangle of an RGB(A) image.
struct SBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};
SBox BrightBox(const std::vector<unsigned char>& px, int stride, int channels, int rx0, int ry0, int rx1,
               int ry1) {
    SBox b;
    for (int y = ry0; y < ry1; ++y)
        for (int x = rx0; x < rx1; ++x) {
            const unsigned char* p = &px[((size_t)y * stride + x) * channels];
            if (std::min({p[0], p[1], p[2]}) <= 200) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
    return b;
}

class PhotoFolderTest : public testing::Test {
protected:
    void SetUp() override {
        m_Dir = MakeTempDir("photos");
        ASSERT_FALSE(m_Dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        if (!getenv("HALCYRA_KEEP_TEST_FILES")) fs::remove_all(m_Dir, ec);
    }
    fs::path m_Dir;
};

}  // namespace

TEST_F(PhotoFolderTest, ScanOffersThePictureNamesInOrder) {
    for (const char* name : {"b holiday.JPG", "a.jpeg", "c.png", "d.Png", "e.jpe", ".hidden.jpg", "notes.txt",
                             "noext", "jpg"})
        std::ofstream(m_Dir / name) << "x";
    fs::create_directory(m_Dir / "folder.jpg");
    ASSERT_EQ(mkfifo((m_Dir / "fifo.png").c_str(), 0600), 0);
    const std::string d = m_Dir.string() + "/";
    EXPECT_EQ(CPhotoFolder::Scan(m_Dir.string()),
              (std::vector<std::string>{d + "a.jpeg", d + "b holiday.JPG", d + "c.png", d + "d.Png", d + "e.jpe"}));
    EXPECT_TRUE(CPhotoFolder::Scan((m_Dir / "missing").string()).empty());
    EXPECT_TRUE(CPhotoFolder::Scan("").empty());
}

// Whatever the picture's shape, the frame's window (rows 11% to 89%, shown 1/0.78 times as wide
// as high) shows the disc round and centred, and the window is filled.
TEST_F(PhotoFolderTest, FramingCropsToTheWindowWithoutSqueezing) {
    struct SCase {
        int w, h, channels;
    };
    const SCase cases[] = {{1600, 1200, 3}, {1200, 1600, 3}, {1280, 720, 3}, {720, 1280, 1},
                           {2500, 500, 3},  {500, 2500, 4},  {300, 300, 2},  {64, 50, 3},
                           {3, 2, 3},       {1, 1, 3}};
    const int S = CPhotoFolder::SIDE;
    const int top = (int)std::lround(0.11 * S), bottom = (int)std::lround(0.89 * S);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.channels));
        SDecodedImage framed;
        ASSERT_TRUE(CPhotoFolder::Frame(Disc(c.w, c.h, c.channels, 90), &framed));
        ASSERT_EQ(framed.width, S);
        ASSERT_EQ(framed.height, S);
        ASSERT_EQ(framed.channels, 3);
        if (c.w < 10) continue;  // too small to hold a disc: only the shape is checked
        const SBox b = BrightBox(framed.pixels, S, 3, 0, top, S, bottom);
        ASSERT_GT(b.x1, 0);
        EXPECT_NEAR(b.Width(), b.Height(), 0.03 * b.Height() + 2) << "squeezed";
        EXPECT_NEAR((b.x0 + b.x1) * 0.5, S * 0.5, 3);
        EXPECT_NEAR((b.y0 + b.y1) * 0.5, S * 0.5, 3);
        // The disc is 70% of the shorter side: a wide picture fills the window's height, a tall
        // one its width.
        const bool wide = (double)c.h / c.w <= 0.78;
        const double expected = wide ? 0.7 * 0.78 * S : 0.7 * std::min(c.w, c.h) * S / c.w;
        EXPECT_NEAR(b.Height(), expected, 0.02 * S + 2);
    }
}

TEST_F(PhotoFolderTest, TheWorkerMakesWhatIsWantedAndRefusesWhatIsNoPicture) {
    const SDecodedImage disc = Disc(400, 300, 3, 90);
    ASSERT_TRUE(stbi_write_jpg((m_Dir / "a.jpg").c_str(), 400, 300, 3, disc.pixels.data(), 90));
    ASSERT_TRUE(stbi_write_png((m_Dir / "b.png").c_str(), 400, 300, 3, disc.pixels.data(), 0));
    std::ofstream(m_Dir / "c.jpg") << "not a picture";
    std::ofstream(m_Dir / "d.png");  // empty
    ASSERT_EQ(mkfifo((m_Dir / "e.jpg").c_str(), 0600), 0);
    std::vector<std::string> files;
    for (const char* name : {"a.jpg", "b.png", "c.jpg", "d.png", "e.jpg"}) files.push_back((m_Dir / name).string());

    testing::internal::CaptureStderr();
    {
    CPhotoFolder folder(files);
    ASSERT_EQ(folder.Count(), 5);
    SDecodedImage framed;
    folder.Want({1});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    CPhotoFolder::EResult r = CPhotoFolder::PENDING;
    while ((r = folder.Take(1, &framed)) == CPhotoFolder::PENDING && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(r, CPhotoFolder::READY);
    EXPECT_EQ(framed.width, CPhotoFolder::SIDE);
    // Taken once: the worker holds it no longer.
    EXPECT_EQ(folder.Take(1, &framed), CPhotoFolder::PENDING);

    const CPhotoFolder::EResult expected[] = {CPhotoFolder::READY, CPhotoFolder::READY, CPhotoFolder::FAILED,
                                              CPhotoFolder::FAILED, CPhotoFolder::FAILED};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(folder.Wait(i, &framed), expected[i]) << files[(size_t)i];
    EXPECT_EQ(folder.Wait(5, &framed), CPhotoFolder::FAILED);
    EXPECT_EQ(folder.Wait(-1, &framed), CPhotoFolder::FAILED);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(folder.Wait(i, &framed), expected[i]) << "asked again";
    }
    // Each picture that cannot be shown says so once, by its name.
    const std::string said = testing::internal::GetCapturedStderr();
    std::string want;
    for (const char* name : {"c.jpg", "d.png", "e.jpg"})
        want += "halcyra: " + (m_Dir / name).string() +
                ": not a picture Halcyra can show (damaged, or more than 64 megapixels); its frame stays empty\n";
    EXPECT_EQ(said, want);
}

// Twenty pictures of mixed sizes and aspects, each shown in turn as the newest photo of a group:
// it is the right picture, and its disc is round on screen.
TEST_F(PhotoFolderTest, TwentyPicturesOfMixedShapesShowUnsqueezed) {
    struct SSize {
        int w, h;
    };
    const SSize sizes[] = {{1200, 900}, {900, 1200}, {1280, 720}, {720, 1280}, {800, 800},
                           {640, 480},  {1500, 300}, {300, 1500}, {300, 200},  {200, 300},
                           {1024, 768}, {768, 1024}, {600, 450},  {450, 600},  {960, 540},
                           {540, 960},  {500, 500},  {250, 250},  {1000, 500}, {500, 1000}};
    const int N = 20;
    for (int k = 0; k < N; ++k) {
        // Any names; JPEG and PNG mixed. The grey of the background tells the pictures apart.
        const SDecodedImage disc = Disc(sizes[k].w, sizes[k].h, 3, (unsigned char)(20 + 8 * k));
        const std::string path = (m_Dir / ("pic " + std::string(1, (char)('a' + k)) + (k % 3 ? ".jpg" : ".PNG"))).string();
        ASSERT_TRUE(k % 3 ? stbi_write_jpg(path.c_str(), disc.width, disc.height, 3, disc.pixels.data(), 95)
                          : stbi_write_png(path.c_str(), disc.width, disc.height, 3, disc.pixels.data(), 0));
    }

    const int W = 960, H = 540;
    COffscreenContext context;
    ASSERT_TRUE(context.Create(W, H)) << context.Error();
    SAppConfig::GetInstance()->SetDefaults();
    CScreensaver* pScene = CScreensaver::Instance();
    pScene->m_rcRender = SRect{0, 0, W, H};
    pScene->m_rcTotal = pScene->m_rcRender;
    pScene->m_fTime = 10.0f;
    pScene->m_fElapsedTime = 0.0f;
    CDeviceObjects& o = pScene->m_DeviceObjects[0];
    // The frame, noise and scan bar drawn clear, so only the photos show.
    GLuint clear = 0;
    const unsigned char texel[4] = {0, 0, 0, 0};
    glGenTextures(1, &clear);
    glBindTexture(GL_TEXTURE_2D, clear);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    o.m_nBorderTexture = o.m_nNoiseTexture = o.m_nLinesTexture = clear;
    o.m_vTexts.assign(1, std::vector<std::string>(1, "x"));
    o.m_pPhotoFolder.reset(new CPhotoFolder(CPhotoFolder::Scan(m_Dir.string())));
    ASSERT_EQ(o.m_pPhotoFolder->Count(), N);
    o.m_vPhotos.assign(N, 0);
    o.m_vPhotoOrder.clear();
    for (int i = 0; i < N; ++i) o.m_vPhotoOrder.push_back(i);

    // The newest photo of a group at 9 s: slot 2, centred at (0.24, 0.15), 0.2 wide.
    const double a = (double)W / H;
    const double px0 = (0.14 + 0.088 * 0.2 * 0.5) * W, pw = 0.912 * 0.2 * W;
    const double pyUp = (0.05 + 0.14432001 * 0.2 * a) * H, ph = a * 0.78 * 0.912 * 0.2 * H;
    const int rx0 = (int)std::ceil(px0) + 1, rx1 = (int)std::floor(px0 + pw) - 1;
    const int ry0 = (int)std::ceil(H - pyUp - ph) + 1, ry1 = (int)std::floor(H - pyUp) - 1;
    for (int k = 0; k < N; ++k) {
        SCOPED_TRACE("picture " + std::to_string(k) + ", " + std::to_string(sizes[k].w) + "x" +
                     std::to_string(sizes[k].h));
        o.m_nTextStage = 1;
        o.m_fPhotoTime = 9.0f;
        o.m_nPhotoIndex = k + N - 2;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        o.RenderTexts();
        std::vector<unsigned char> px;
        ASSERT_TRUE(context.ReadPixels(&px));
        if (getenv("HALCYRA_KEEP_TEST_FILES"))
            context.SavePng((m_Dir / ("frame" + std::to_string(k) + ".png")).c_str());
        const SBox b = BrightBox(px, W, 4, rx0, ry0, rx1, ry1);
        ASSERT_GT(b.x1, 0) << "no disc";
        EXPECT_NEAR(b.Width(), b.Height(), 0.03 * b.Height() + 2) << "squeezed";
        EXPECT_GT(b.x0, rx0) << "the disc is cut";
        EXPECT_LT(b.x1, rx1 - 1) << "the disc is cut";
        EXPECT_NEAR((b.x0 + b.x1) * 0.5, (rx0 + rx1) * 0.5, 3);
        // The background beside the disc is this picture's grey.
        const unsigned char* p = &px[((size_t)((ry0 + ry1) / 2) * W + (rx1 - 3)) * 4];
        EXPECT_NEAR(p[1], 20 + 8 * k, 10);
    }
    o.Release();
    glDeleteTextures(1, &clear);
    o.m_vTexts.clear();
    o.m_vPhotoOrder.clear();
}

// A camera held upright stores the picture on its side with an Exif orientation: the framed
// picture stands as it was taken. The mark is the picture's top-left corner as seen.
TEST_F(PhotoFolderTest, ExifOrientationTurnsThePictureUpright) {
    // Seen: 300 wide, 400 high, a white block in its top-left corner.
    SDecodedImage seen;
    seen.width = 300;
    seen.height = 400;
    seen.channels = 3;
    seen.pixels.assign(300 * 400 * 3, 60);
    for (int y = 40; y < 140; ++y)
        for (int x = 0; x < 100; ++x)
            for (int k = 0; k < 3; ++k) seen.pixels[((size_t)y * 300 + x) * 3 + k] = 255;
    struct SCase {
        int orientation;
        bool bigEndian;
    };
    for (const SCase c : {SCase{1, false}, SCase{3, true}, SCase{6, false}, SCase{8, true}, SCase{5, false},
                          SCase{2, false}, SCase{7, true}, SCase{4, false}}) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        // Stored as the camera would store it: the inverse turn of what the tag asks for.
        SDecodedImage stored = seen;
        const int inverse[9] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
        stored = CPhotoFolder::Oriented(seen, inverse[c.orientation]);
        if (c.orientation == 6) {
            // Tag 6 is a camera turned clockwise: its sensor saw the scene turned the other way,
            // so the block is at the stored picture's bottom left.
            ASSERT_EQ(stored.width, 400);
            EXPECT_EQ(stored.pixels[((size_t)250 * 400 + 50) * 3], 255);
            EXPECT_EQ(stored.pixels[((size_t)50 * 400 + 50) * 3], 60);
        }
        ASSERT_TRUE(stbi_write_jpg((m_Dir / "s.jpg").c_str(), stored.width, stored.height, 3, stored.pixels.data(), 95));
        std::ifstream in(m_Dir / "s.jpg", std::ios::binary);
        std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An APP1 segment with one IFD entry: orientation (0x0112), SHORT, 1.
        const bool be = c.bigEndian;
        auto u16 = [be](unsigned v) { return be ? std::string{(char)(v >> 8), (char)v} : std::string{(char)v, (char)(v >> 8)}; };
        auto u32 = [&](unsigned v) { return be ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
        const std::string tiff = std::string(be ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) +
                                 u32(1) + u16((unsigned)c.orientation) + u16(0) + u32(0);
        const std::string exif = std::string("Exif\0\0", 6) + tiff;
        const std::string app1 = std::string("\xFF\xE1", 2) + (char)((exif.size() + 2) >> 8) + (char)(exif.size() + 2) + exif;
        jpeg.insert(2, app1);
        std::ofstream(m_Dir / "s.jpg", std::ios::binary) << jpeg;
        EXPECT_EQ(CPhotoFolder::JpegOrientation((const unsigned char*)jpeg.data(), jpeg.size()), c.orientation);

        SDecodedImage framed;
        ASSERT_TRUE(CPhotoFolder::Load((m_Dir / "s.jpg").string(), &framed));
        // Portrait: the window is the full width; the block is in its left quarter, near the top.
        const int S = CPhotoFolder::SIDE;
        const SBox b = BrightBox(framed.pixels, S, 3, 0, 0, S, S);
        ASSERT_GT(b.x1, 0);
        EXPECT_LT(b.x0, S / 20);
        EXPECT_NEAR(b.x1, S / 3, S / 20);
        EXPECT_LT(b.y1, S / 2);
    }
}

// The pack's photos: none is decoded at the start; while the groups go by, only the group on show
// (or, during the caption before it, the group to come) is held as textures, and each holds
// exactly what the pack's entry gives as a texture of its own, repeating as the pack's do.
TEST_F(PhotoFolderTest, ThePacksPhotosAreTexturesOnlyWhileTheirGroupIsNear) {
    const int N = 7, W = 64, H = 48;
    COffscreenContext context;
    ASSERT_TRUE(context.Create(W, H)) << context.Error();
    std::vector<std::pair<std::string, std::string>> entries = {{"Layers.txt", "Circle *\n"}};
    for (int k = 0; k < N; ++k) {
        const SDecodedImage disc = Disc(k % 2 ? 64 : 40, 32, 3, (unsigned char)(30 + 25 * k));
        const std::string path = (m_Dir / "p").string();
        ASSERT_TRUE(k % 2 ? stbi_write_jpg(path.c_str(), disc.width, disc.height, 3, disc.pixels.data(), 90)
                          : stbi_write_png(path.c_str(), disc.width, disc.height, 3, disc.pixels.data(), 0));
        std::ifstream in(path, std::ios::binary);
        char name[32];
        snprintf(name, sizeof(name), "Photo%.2d.jpg", k + 1);
        entries.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    CScenePack pack(entries);
    ASSERT_TRUE(pack.IsOpen());
    auto level0 = [] {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<unsigned char> rgba((size_t)w * h * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    std::vector<std::vector<unsigned char>> expected;
    for (int k = 0; k < N; ++k) {
        unsigned int t = 0;
        ASSERT_TRUE(BindImage(entries[(size_t)k + 1].first.c_str(), &t, true, GL_REPEAT));
        expected.push_back(level0());
        glDeleteTextures(1, &t);
    }

    SAppConfig::GetInstance()->SetDefaults();
    CScreensaver* pScene = CScreensaver::Instance();
    pScene->m_rcRender = SRect{0, 0, W, H};
    pScene->m_rcTotal = pScene->m_rcRender;
    CFakeSys sys;
    CDeviceObjects& o = pScene->m_DeviceObjects[0];
    ASSERT_EQ(o.Init(), 1);
    ASSERT_EQ(o.m_vPhotos, std::vector<GLuint>(N, 0));
    o.m_vTexts.assign(1, std::vector<std::string>(1, "x"));
    pScene->m_fElapsedTime = 0.25f;
    int groups = 0;
    std::vector<bool> seen(N, false);
    for (int frame = 0; frame < 400; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int before = o.m_nPhotoIndex;
        o.RenderTexts();
        groups += o.m_nPhotoIndex != before;
        std::vector<int> group;
        for (int i = 0; i < 3; ++i) group.push_back(o.m_vPhotoOrder[(size_t)((o.m_nPhotoIndex + i) % N)]);
        for (int k = 0; k < N; ++k) {
            const GLuint t = o.m_vPhotos[(size_t)k];
            if (!t) continue;
            ASSERT_NE(std::find(group.begin(), group.end(), k), group.end()) << "photo " << k << " is held";
            seen[(size_t)k] = true;
            glBindTexture(GL_TEXTURE_2D, t);
            GLint wrap[2] = {0, 0};
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
            EXPECT_EQ(wrap[0], GL_REPEAT);
            EXPECT_EQ(wrap[1], GL_REPEAT);
            EXPECT_EQ(level0(), expected[(size_t)k]) << "photo " << k;
        }
    }
    EXPECT_GE(groups, 3) << "the groups went by";
    EXPECT_EQ(seen, std::vector<bool>(N, true)) << "every photo came";
    o.Release();
    EXPECT_EQ(o.m_vPhotos.size(), 0u);
    o.m_vTexts.clear();
    o.m_vPhotoOrder.clear();
}

// Displays whose contexts share objects hold one texture per picture, which goes with the last of
// them; a display of no group keeps its own, and a picture of another source, count, index or
// group is another picture.
TEST_F(PhotoFolderTest, DisplaysOfOneShareGroupHoldOneTexturePerPicture) {
    COffscreenContext context;
    ASSERT_TRUE(context.Create(8, 8)) << context.Error();
    auto texture = [] {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);  // a name becomes a texture at its first bind
        glBindTexture(GL_TEXTURE_2D, 0);
        return t;
    };
    const CSharedPhotos::SKey key{1, true, 12, 4};
    const GLuint shared = texture();
    CSharedPhotos::Add(key, shared);
    EXPECT_EQ(CSharedPhotos::Take(key), shared);
    const CSharedPhotos::SKey others[] = {{2, true, 12, 4}, {1, false, 12, 4}, {1, true, 11, 4}, {1, true, 12, 5}, {0, true, 12, 4}};
    for (const CSharedPhotos::SKey& other : others)
        EXPECT_EQ(CSharedPhotos::Take(other), 0u) << other.nGroup << other.bPack << other.nCount << other.nIndex;
    CSharedPhotos::Drop(key, shared);
    EXPECT_TRUE(glIsTexture(shared)) << "the second display still shows it";
    CSharedPhotos::Drop(key, shared);
    EXPECT_FALSE(glIsTexture(shared));
    EXPECT_EQ(CSharedPhotos::Take(key), 0u);

    const CSharedPhotos::SKey alone{0, true, 12, 4};
    const GLuint own = texture();
    CSharedPhotos::Add(alone, own);
    EXPECT_EQ(CSharedPhotos::Take(alone), 0u);
    CSharedPhotos::Drop(alone, own);
    EXPECT_FALSE(glIsTexture(own));
}
