// fuzz_settings.cpp - the settings store over an arbitrary key file: it opens (as settings or as
// partly unreadable), answers every key, and a write that follows changes only what it set.
#include "host/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_sPath;

const char* const KEYS[] = {"SoundVolume", "EnableSounds", "ShowTexts", "ShowPhotos",
                            "ObserveSatellites", "AllScreensSame", "CameraSpeed"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    g_sPath = std::string(shm) + "/halcyra-fuzz-settings-" + std::to_string(getpid()) + ".conf";
    atexit([] {
        unlink(g_sPath.c_str());
        unlink((g_sPath + ".bak").c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FILE* f = fopen(g_sPath.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    } else {
        return 0;
    }
    CSettingsStore store(g_sPath);
    bool has[7];
    int value[7];
    for (int k = 0; k < 7; ++k) {
        has[k] = store.HasKey(KEYS[k]);
        value[k] = store.IntegerForKey(KEYS[k]);
    }
    const bool unread = store.WasUnparsable();
    // One input in eight is also written back and read again: the value set reads back, the
    // lines it could not read stay as they were, and no other setting changed.
    if (size && data[0] % 8 == 0) {
        store.SetInteger(size % 101, "SoundVolume");
        if (store.Synchronize()) {
            CSettingsStore again(g_sPath);
            if (again.IntegerForKey("SoundVolume") != (int)(size % 101) || again.WasUnparsable() != unread)
                abort();
            for (int k = 1; k < 7; ++k)
                if (again.HasKey(KEYS[k]) != has[k] || again.IntegerForKey(KEYS[k]) != value[k])
                    abort();
        }
    }
    return 0;
}
