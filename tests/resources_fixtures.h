// resources_fixtures.h - fixture media packs for the resource tests: encrypted ZIP archives
// written with libzip at test time, in a directory of this test process.
#pragma once

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

struct SPackEntry {
    std::string name;
    std::string bytes;
    bool deflate = false;
    bool encrypt = true;
    int method = -1;  // another compression method than stored or deflate, when set
};

// A new directory /tmp/halcyra-TAG-XXXXXX; empty when it cannot be made.
inline std::string MakeTempDir(const std::string& tag) {
    std::string tmpl = "/tmp/halcyra-" + tag + "-XXXXXX";
    return mkdtemp(&tmpl[0]) ? tmpl : std::string();
}

// A directory of this process: ctest runs the cases of one binary as parallel processes.
// Removed with everything in it when the process ends.
inline std::string FixtureDir() {
    struct SDir {
        std::string path = MakeTempDir("resources");
        ~SDir() {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static SDir dir;
    return dir.path;
}

inline std::string FixturePath(const std::string& file) { return FixtureDir() + "/" + file; }

// Writes the archive; false when libzip refuses anything.
inline bool WritePack(const std::string& path, const std::vector<SPackEntry>& entries,
                      const char* password) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const SPackEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t index = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        if (zip_set_file_compression(za, (zip_uint64_t)index,
                                     e.method >= 0 ? e.method
                                     : e.deflate   ? ZIP_CM_DEFLATE
                                                   : ZIP_CM_STORE,
                                     0) != 0 ||
            (e.encrypt && zip_file_set_encryption(za, (zip_uint64_t)index, ZIP_EM_TRAD_PKWARE,
                                                  password) != 0)) {
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

// The pack of the entries as damage leaves them (no damage: as they are), written to path.
inline bool WriteDamagedPack(const std::string& path, std::vector<SPackEntry> entries,
                             void (*damage)(std::vector<SPackEntry>*), const char* password) {
    if (damage) damage(&entries);
    return WritePack(path, entries, password);
}

inline std::string ReadFile(const std::string& path) {
    std::string out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        fclose(f);
    }
    return out;
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}
