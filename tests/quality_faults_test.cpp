// quality_faults_test.cpp - damaged media packs through the whole saver, view to passes: a
// truncated archive, flipped bytes inside an entry, a wrong password, models whose counts lie, a
// layer file of garbage and a captions file of one 10,000-character line. Each either shows the
// error screen naming what failed (a required entry: the planet mesh, the layer file and the
// textures they name) or runs the scene with what is usable, and never crashes.
#include <gtest/gtest.h>

#include <fstream>

#include "quality_fixtures.h"
#include "saver/scene/Passes.h"
#include "saver/core/Screensaver.h"

namespace {

enum EOutcome { ERROR_SCREEN, SCENE };

// Flips bytes in the middle of an entry's stored data, found through its local header.
bool FlipEntryBytes(const std::string& path, const std::string& name) {
    std::string zip = ReadFile(path);
    const std::string header = std::string("PK\x03\x04", 4);
    for (size_t at = zip.find(header); at != std::string::npos; at = zip.find(header, at + 4)) {
        const unsigned n = (unsigned char)zip[at + 26] | (unsigned char)zip[at + 27] << 8;
        const unsigned x = (unsigned char)zip[at + 28] | (unsigned char)zip[at + 29] << 8;
        if (zip.compare(at + 30, n, name) != 0) continue;
        const size_t data = at + 30 + n + x;
        const uint32_t size = (unsigned char)zip[at + 18] | (unsigned char)zip[at + 19] << 8 |
                              (unsigned char)zip[at + 20] << 16 | (uint32_t)(unsigned char)zip[at + 21] << 24;
        for (size_t i = data + size / 2; i < data + size / 2 + 16 && i < zip.size(); ++i) zip[i] ^= 0x5A;
        return WriteFile(path, zip);
    }
    return false;
}

// A model whose vertex (or triangle) count says more than the file holds.
std::string LyingMesh(bool triangles) {
    std::string s = TinyMesh(40.15f, "Venus2n.jpg");
    const size_t at = triangles ? 14 + 2 + 6 * 15 : 14;  // after the header, or after the vertices
    s[at] = (char)0x60;
    s[at + 1] = (char)0xEA;
    return s;
}

std::string Garbage(size_t n) {
    std::string s;
    uint32_t x = 12345;
    const char* words[] = {"Sphere", "Image", "Circle", "*", ";", "Texture(", "Color(", "Scale(", "#", ")",
                           "Mapping(,", "Coefs(1e39,", "Speed(nan)", "Texture(Clouds.png)", "\n", "\t"};
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        if (x >> 31) s += words[(x >> 16) % 16];
        else s.push_back((char)(x >> 8));
    }
    return s;
}

struct SFaultCase {
    const char* name;
    EOutcome expected;
    void (*damage)(std::vector<SPackEntry>* entries);  // before the pack is written
    void (*damageFile)(const std::string& path);       // after
    const char* password;                                // null: the right one
    const char* failure;                                 // what the failure line names
};

const SFaultCase CASES[] = {
    {"truncated", ERROR_SCREEN, nullptr,
     [](const std::string& p) {
         std::string z = ReadFile(p);
         WriteFile(p, z.substr(0, z.size() / 2));
     }, nullptr, "damaged.dat: not a media pack"},
    {"planet entry flipped", ERROR_SCREEN, nullptr,
     [](const std::string& p) { ASSERT_TRUE(FlipEntryBytes(p, "Planet.mdl")); }, nullptr,
     "damaged.dat: Planet.mdl: damaged"},
    {"photo entry flipped", SCENE, nullptr,
     [](const std::string& p) { ASSERT_TRUE(FlipEntryBytes(p, "Photo03.jpg")); }, nullptr, nullptr},
    {"wrong password", ERROR_SCREEN, nullptr, nullptr, "not-the-password", "damaged.dat: wrong password"},
    {"planet vertex count lies", ERROR_SCREEN,
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Planet.mdl")->bytes = LyingMesh(false); }, nullptr, nullptr,
     "Planet.mdl: not a MilkShape 3D model"},
    {"satellite triangle count lies", SCENE,
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Satellite01.mdl")->bytes = LyingMesh(true); }, nullptr, nullptr,
     nullptr},
    // Garbage names textures the pack does not hold.
    {"layer file of garbage", ERROR_SCREEN,
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Layers.txt")->bytes = Garbage(8000); }, nullptr, nullptr,
     "missing (named by Layers.txt)"},
    {"captions of one 10000-character line", SCENE,
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Texts.txt")->bytes = "#" + std::string(10000, 'W'); }, nullptr,
     nullptr, nullptr},
};

TEST(QualityFaults, DamagedPackThroughTheSaver) {
    UseQualityEnvironment();
    SRunOverrides overrides;
    overrides.Set(&SAppConfig::m_bEnableSounds, 1);
    overrides.Set(&SAppConfig::m_bShowTexts, 1);
    overrides.Set(&SAppConfig::m_bShowPhotos, 1);
    HalcyraScreenSaverView::SetRunOverrides(overrides);
    SetTimeSource(QualityClock);
    const std::vector<SPackEntry> intact = BuiltPackEntries(true);
    ASSERT_FALSE(intact.empty());
    const std::string password = CPackReader::GetPassword();
    for (const SFaultCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string path = FixturePath("damaged.dat");
        ASSERT_TRUE(WriteDamagedPack(path, intact, c.damage, password.c_str()));
        if (c.damageFile) c.damageFile(path);
        if (c.password) CPackReader::SetPassword(c.password);
        HalcyraScreenSaverView::SetMediaPackPath(path);

        COffscreenViewPlatform* platform = nullptr;
        auto view = MakeQualityView(0, 64, 48, &platform);
        ASSERT_TRUE(view);
        view->startAnimation();
        const bool scene = view->saver().m_pDrawer->m_bInitialized;
        EXPECT_EQ(scene ? SCENE : ERROR_SCREEN, c.expected);
        if (!scene && c.failure) {
            EXPECT_NE(view->failureLine().find(c.failure), std::string::npos) << view->failureLine();
        }
        // Long enough for the first caption to type itself out and the photos to come.
        for (int f = 0; f < 200; ++f) {
            QualityNow() += 0.1;
            view->animateOneFrame();
        }
        std::vector<unsigned char> pixels;
        EXPECT_TRUE(platform->Context().ReadPixels(&pixels));
        if (scene) {
            CScreensaver* pScene = CScreensaver::Instance();
            const unsigned int unit = pScene->FindRender(&view->saver().m_pDrawer->m_RenderInfo);
            ASSERT_EQ(unit, 0u) << "a fresh scene for each start";
            CDeviceObjects& d = pScene->m_DeviceObjects[unit];
            for (const auto& block : d.m_vTexts)
                for (const std::string& line : block) EXPECT_LE(line.size(), (size_t)TEXT_MAX_LINE);
            if (strstr(c.name, "photo")) {
                EXPECT_EQ(d.m_vPhotos.size(), 2u) << "photos up to the damaged one";
            }
            EXPECT_GT(d.m_nTextStage + d.m_nPhotoIndex, 0) << "the overlays moved on";
        }
        view->stopAnimation();
        view.reset();
        EXPECT_EQ(CScreensaver::pInstance, nullptr) << "the stop left the scene behind";
        CPackReader::SetPassword(password.c_str());
    }
    SetTimeSource(nullptr);
    CPackReader::Done();
}

}  // namespace
