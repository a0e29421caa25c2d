// fuzz_settings.cpp - the settings store over an arbitrary key file: it opens (as settings or as
// unparsable), answers every key, and a write that follows keeps the file readable.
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
    atexit([] { unlink(g_sPath.c_str()); });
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
    int sum = 0;
    for (const char* key : KEYS) sum += store.HasKey(key) ? store.IntegerForKey(key) : 0;
    (void)sum;
    // One input in eight is also written back and read again: the rewrite must parse.
    if (size && data[0] % 8 == 0) {
        store.SetInteger(size % 101, "SoundVolume");
        if (store.Synchronize()) {
            CSettingsStore again(g_sPath);
            if (again.WasUnparsable() || again.IntegerForKey("SoundVolume") != (int)(size % 101))
                abort();
        }
    }
    return 0;
}
