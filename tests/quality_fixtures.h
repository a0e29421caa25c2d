// quality_fixtures.h - what the soak, cycle and fault tests share: a small media pack made from
// the built one (every entry kept, images shrunk to 8x8 and meshes to a few triangles, so a start
// costs little), views on offscreen contexts, and a settable clock.
#pragma once

#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "host/ScreenSaverView.h"
#include "host/offscreen/OffscreenViewPlatform.h"
#include "resources_fixtures.h"
#include "saver/resources/PackReader.h"
#include "scene_fixtures.h"

// OpenAL Soft reads its configuration at the first call: the null output lets the music decode
// and play on a machine without sound, so each test process chooses it before anything starts.
// The settings store goes to a directory of this process, so a developer's settings stay out.
inline void UseQualityEnvironment() {
    const std::string conf = FixturePath("alsoft.conf");
    WriteFile(conf, "[general]\ndrivers = null\n");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("XDG_CONFIG_HOME", FixtureDir().c_str(), 1);
}

// An uncompressed 8x8 32-bit TGA of one colour: stb_image reads it whatever the entry's name.
inline std::string TinyTga(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    std::string s(18, '\0');
    s[2] = 2;  // uncompressed true colour
    s[12] = 8;
    s[14] = 8;
    s[16] = 32;
    s[17] = 8 | 0x20;  // 8 alpha bits, top-left origin
    for (int i = 0; i < 64; i++) {
        s.push_back((char)b);
        s.push_back((char)g);
        s.push_back((char)r);
        s.push_back((char)a);
    }
    return s;
}

// A closed octahedron of radius r: enough mesh for every lit pass.
inline std::string TinyMesh(float r, const char* texture) {
    std::vector<std::array<float, 3>> v = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    std::vector<SMs3dTriangle> t;
    const uint16_t faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (const auto& f : faces) {
        SMs3dTriangle tri{};
        for (int j = 0; j < 3; j++) {
            tri.v[j] = f[j];
            for (int k = 0; k < 3; k++) tri.normal[j][k] = v[f[j]][k] / r;
        }
        t.push_back(tri);
    }
    return MakeMs3d(v, t, 0, texture);
}

inline bool EndsWithCase(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Every entry of the built pack, in its order; images, meshes and music made small if asked.
inline std::vector<SPackEntry> BuiltPackEntries(bool bSmall) {
    std::vector<SPackEntry> entries;
    const std::string built = std::string(HALCYRA_BINARY_DIR) + "/media.dat";
    zip_t* za = zip_open(built.c_str(), ZIP_RDONLY, nullptr);
    if (!za) return entries;
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, (zip_uint64_t)i, 0));
    zip_discard(za);
    if (!CPackReader::Init(built.c_str())) return entries;
    for (const std::string& name : names) {
        SPackEntry e;
        e.name = name;
        e.deflate = true;
        const bool image = EndsWithCase(name, ".jpg") || EndsWithCase(name, ".png") ||
                           EndsWithCase(name, ".tga") || EndsWithCase(name, ".dds");
        if (bSmall && image) {
            e.bytes = TinyTga((unsigned char)(name.size() * 40), 160, 200, 200);
        } else if (bSmall && EndsWithCase(name, ".mdl")) {
            e.bytes = TinyMesh(name[0] == 'P' ? 40.15f : 4.0f, name[0] == 'P' ? "Venus2n.jpg" : "Moon.jpg");
        } else if (bSmall && EndsWithCase(name, ".ogg")) {
            // The quarter second tone of the sound fixtures stands in for the music.
            e.bytes = ReadFile(std::string(HALCYRA_BINARY_DIR) + "/tests/data/sound/tone.ogg");
        } else {
            std::unique_ptr<IData> data = CPackReader::LoadData(name.c_str());
            if (data) e.bytes.assign(data->GetData(), (size_t)data->GetSize());
        }
        entries.push_back(e);
    }
    CPackReader::Done();
    return entries;
}

inline SPackEntry* FindEntry(std::vector<SPackEntry>* entries, const char* name) {
    for (SPackEntry& e : *entries)
        if (strcasecmp(e.name.c_str(), name) == 0) return &e;
    return nullptr;
}

// The clock the frame clock reads: each Tick moves it by the given step.
inline double& QualityNow() {
    static double now = 1000.0;
    return now;
}
inline double QualityClock() { return QualityNow(); }

// Display d of a row of w x h displays, the main one (d = 0) at the origin.
inline std::unique_ptr<HalcyraScreenSaverView> MakeQualityView(int d, int w, int h,
                                                               COffscreenViewPlatform** ppPlatform = nullptr) {
    auto platform = std::make_unique<COffscreenViewPlatform>(w, h);
    if (ppPlatform) *ppPlatform = platform.get();
    auto view = HalcyraScreenSaverView::initWithFrame(d * w, 0, w, h, false, std::move(platform));
    if (view) view->setFrameSize(w, h);
    return view;
}

inline bool Finite(const float* p, int n) {
    for (int i = 0; i < n; i++)
        if (!std::isfinite(p[i])) return false;
    return true;
}
