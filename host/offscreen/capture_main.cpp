// capture_main.cpp - halcyra-capture: writes reproducible PNG frames of the scene without a
// window, for looking at the picture and for comparing it between builds.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/offscreen/Capture.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            printf("usage: halcyra-capture [options]\n%s", CaptureUsage());
            return 0;
        }
    }
    SCaptureOptions options;
    options.sPack = HALCYRA_DEFAULT_PACK;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, 1, &options, &error)) {
        fprintf(stderr, "halcyra-capture: %s\n%s", error.c_str(), CaptureUsage());
        return 2;
    }
    SCaptureStats stats;
    const int nResult = RunCapture(options, &error, &stats);
    if (stats.nFrames > 0) {
        fprintf(stderr, "halcyra-capture: %d frames at %dx%d, %.1f ms CPU and %.1f ms wall per frame\n",
                stats.nFrames, options.nWidth, options.nHeight, 1000.0 * stats.dCpuSeconds / stats.nFrames,
                1000.0 * stats.dWallSeconds / stats.nFrames);
    }
    if (nResult != 0) fprintf(stderr, "halcyra-capture: %s\n", error.c_str());
    return nResult;
}
