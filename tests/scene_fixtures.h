// scene_fixtures.h - small fixtures for the scene tests: a media pack written at test time, a
// texture registry stand-in that answers by name without OpenGL, a display's description for the
// saver shell, and a tiny MS3D model writer.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "saver/core/Drawer.h"
#include "saver/resources/PackReader.h"

// Opens a pack made of the given (name, bytes) entries for the life of the object.
class CScenePack {
public:
    CScenePack(std::initializer_list<std::pair<std::string, std::string>> entries)
        : CScenePack(std::vector<std::pair<std::string, std::string>>(entries)) {}
    explicit CScenePack(const std::vector<std::pair<std::string, std::string>>& entries) {
        char tmpl[] = "/tmp/halcyra-scene-XXXXXX";
        if (const char* dir = mkdtemp(tmpl)) m_sDir = dir;
        m_sPath = m_sDir + "/media.dat";
        int err = 0;
        zip_t* za = zip_open(m_sPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        m_vBytes.reserve(entries.size());
        for (const auto& e : entries) {
            m_vBytes.push_back(e.second);
            zip_source_t* src = zip_source_buffer(za, m_vBytes.back().data(), m_vBytes.back().size(), 0);
            const zip_int64_t i = zip_file_add(za, e.first.c_str(), src, ZIP_FL_ENC_RAW);
            zip_file_set_encryption(za, (zip_uint64_t)i, ZIP_EM_TRAD_PKWARE, CPackReader::GetPassword());
        }
        m_bOpen = zip_close(za) == 0 && CPackReader::Init(m_sPath.c_str());
    }
    CScenePack(const CScenePack&) = delete;
    ~CScenePack() {
        CPackReader::Done();
        std::error_code ec;
        std::filesystem::remove_all(m_sDir, ec);
    }
    bool IsOpen() const { return m_bOpen; }

private:
    std::string m_sDir, m_sPath;
    std::vector<std::string> m_vBytes;
    bool m_bOpen = false;
};

// Stands in for the drawer's registry: known names get their number, others 0. Installed as
// g_pSys for the life of the object.
class CFakeSys : public ISys {
public:
    std::map<std::string, unsigned int> m_Textures;
    std::vector<std::string> m_Requests;

    CFakeSys() { g_pSys = this; }
    ~CFakeSys() override { g_pSys = nullptr; }
    unsigned int GetTexture(const char* name, bool) override {
        m_Requests.push_back(name);
        auto it = m_Textures.find(name);
        return it == m_Textures.end() ? 0 : it->second;
    }
    bool IsMainScreen() override { return true; }
};

// The description of one display that a host hands the saver shell: its number, whether it is the
// main one (which plays the music), where it lies among the displays, and whether it is a preview.
inline SRenderInfo Display(int id, bool main, SRect rc, bool preview = false) {
    return SRenderInfo{main, preview, rc, id, nullptr};
}

// A minimal MS3D version 4 file: the given vertices and triangles in one group with one material.
struct SMs3dTriangle {
    uint16_t v[3];
    float normal[3][3];
    float s[3] = {0.5f, 0.5f, 0.5f};
    float t[3] = {0.5f, 0.5f, 0.5f};
};

inline std::string MakeMs3d(const std::vector<std::array<float, 3>>& vertices,
                            const std::vector<SMs3dTriangle>& triangles, int8_t nMaterialIndex,
                            const char* szTexture) {
    std::string s;
    auto put = [&s](const void* p, size_t n) { s.append((const char*)p, n); };
    auto u8 = [&](uint8_t v) { put(&v, 1); };
    auto u16 = [&](uint16_t v) { put(&v, 2); };
    auto i32 = [&](int32_t v) { put(&v, 4); };
    auto f32 = [&](float v) { put(&v, 4); };
    put("MS3D000000", 10);
    i32(4);
    u16((uint16_t)vertices.size());
    for (const auto& v : vertices) {
        u8(0);
        f32(v[0]); f32(v[1]); f32(v[2]);
        u8(0xFF);  // bone -1
        u8(0);
    }
    u16((uint16_t)triangles.size());
    for (const auto& t : triangles) {
        u16(0);
        for (int j = 0; j < 3; j++) u16(t.v[j]);
        for (int j = 0; j < 3; j++) for (int k = 0; k < 3; k++) f32(t.normal[j][k]);
        for (int j = 0; j < 3; j++) f32(t.s[j]);
        for (int j = 0; j < 3; j++) f32(t.t[j]);
        u8(1);
        u8(0);
    }
    u16(1);  // one group with every triangle
    u8(0);
    char name[32] = "group";
    put(name, 32);
    u16((uint16_t)triangles.size());
    for (size_t i = 0; i < triangles.size(); i++) u16((uint16_t)i);
    put(&nMaterialIndex, 1);
    u16(1);  // one material
    char mname[32] = "material";
    put(mname, 32);
    for (int i = 0; i < 16; i++) f32(1.0f);
    f32(0.0f);  // shininess
    f32(1.0f);  // transparency
    u8(0);
    char texture[128] = {};
    strncpy(texture, szTexture, sizeof(texture) - 1);
    put(texture, 128);
    char alphamap[128] = {};
    put(alphamap, 128);
    f32(24.0f);
    f32(1.0f);
    i32(30);
    u16(0);  // no joints
    return s;
}
