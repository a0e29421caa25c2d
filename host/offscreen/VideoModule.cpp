// VideoModule.cpp - finds and loads the clip encoder's module (libhalcyra-video.so), the one
// part of the program that links FFmpeg, the first time a clip is asked for.
#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "VideoPaths.h"
#include "host/ModulePlaces.h"
#include "host/offscreen/VideoEncoder.h"

namespace {

const SModulePlaces kPlaces = {"HALCYRA_VIDEO_MODULE", HALCYRA_VIDEO_MODULE_FROM_BINDIR, HALCYRA_VIDEO_BUILD_DIR,
                               HALCYRA_VIDEO_MODULE_BUILD_DIR, HALCYRA_VIDEO_MODULE_INSTALLED_DIR,
                               HALCYRA_VIDEO_MODULE_NAME};

}  // namespace

std::unique_ptr<CVideoEncoder> CVideoEncoder::Load(std::string* pError) {
    static HalcyraVideoEncoderEntry s_entry = nullptr;
    std::string reasons;
    for (const std::string& path : ModuleCandidates(kPlaces)) {
        if (s_entry) break;
        if (access(path.c_str(), F_OK) != 0) continue;
        // Never closed: FFmpeg's libraries keep thread-local state to the end of the process.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reasons += std::string("; ") + dlerror();
            continue;
        }
        s_entry = reinterpret_cast<HalcyraVideoEncoderEntry>(dlsym(handle, HALCYRA_VIDEO_MODULE_ENTRY));
        if (!s_entry || !std::unique_ptr<CVideoEncoder>(s_entry(HALCYRA_VIDEO_MODULE_ABI))) {
            s_entry = nullptr;
            reasons += "; " + path + " is from another version of Halcyra";
        }
    }
    CVideoEncoder* encoder = s_entry ? s_entry(HALCYRA_VIDEO_MODULE_ABI) : nullptr;
    if (!encoder)
        *pError = "clips need the clip encoder " HALCYRA_VIDEO_MODULE_NAME ", which is not installed: install the "
                  "package " HALCYRA_VIDEO_PACKAGE + reasons;
    return std::unique_ptr<CVideoEncoder>(encoder);
}
