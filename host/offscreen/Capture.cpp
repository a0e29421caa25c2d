// Capture.cpp - what makes offscreen frames reproducible: the options, a simulated clock with fixed
// 1/30 s steps (the seeds are fixed by the caller through MiscSetSeedOverride), and opaque PNGs.
#include "host/offscreen/Capture.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"
#include "saver/core/Drawer.h"

namespace {

const double FRAME_STEP = 1.0 / 30.0;
double g_dSimulatedTime = 0.0;

double SimulatedTime() { return g_dSimulatedTime; }

bool ParseInt(const char* s, long lo, long hi, long* pOut) {
    char* end = nullptr;
    errno = 0;
    const long v = strtol(s, &end, 10);
    if (errno || end == s || *end || v < lo || v > hi) return false;
    *pOut = v;
    return true;
}

bool ParseSize(const char* s, int* pW, int* pH) {
    int w = 0, h = 0;
    char extra = 0;
    if (sscanf(s, "%dx%d%c", &w, &h, &extra) != 2) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    *pW = w;
    *pH = h;
    return true;
}

}  // namespace

const char* CaptureUsage() {
    return "options: --size WxH (default 1280x720)  --time T (scene seconds of the first frame, default 0)\n"
           "         --frames N (default 1)  --every S (scene seconds between frames, default: every 1/30 s)\n"
           "         --seed S (default 1)  --output DIR (default .)\n"
           "         --pack PATH (the media pack)  --contact-sheet FILE (every picture in one PNG)\n"
           "         --video FILE.webm|FILE.mp4 (a clip with the music instead of PNGs)\n";
}

bool ParseCaptureOptions(int argc, const char* const* argv, int first, SCaptureOptions* pOptions,
                         std::string* pError) {
    for (int i = first; i < argc; i++) {
        const std::string opt = argv[i];
        if (opt == "--offscreen") continue;
        if (i + 1 >= argc) {
            *pError = "missing value after " + opt;
            return false;
        }
        const char* value = argv[++i];
        long n = 0;
        if (opt == "--size") {
            if (!ParseSize(value, &pOptions->nWidth, &pOptions->nHeight)) {
                *pError = std::string("bad --size '") + value + "', expected WxH from 1x1 to 16384x16384";
                return false;
            }
        } else if (opt == "--time") {
            char* end = nullptr;
            const double t = strtod(value, &end);
            if (end == value || *end || !std::isfinite(t) || t < 0.0 || t > 1e7) {
                *pError = std::string("bad --time '") + value + "', expected seconds from 0";
                return false;
            }
            pOptions->dTime = t;
        } else if (opt == "--every") {
            char* end = nullptr;
            const double t = strtod(value, &end);
            if (end == value || *end || !std::isfinite(t) || t < 0.0 || t > 1e6) {
                *pError = std::string("bad --every '") + value + "', expected seconds from 0";
                return false;
            }
            pOptions->dEvery = t;
        } else if (opt == "--frames") {
            if (!ParseInt(value, 1, 1000000, &n)) {
                *pError = std::string("bad --frames '") + value + "', expected a count from 1";
                return false;
            }
            pOptions->nFrames = (int)n;
        } else if (opt == "--seed") {
            if (!ParseInt(value, 0, 4294967295L, &n)) {
                *pError = std::string("bad --seed '") + value + "', expected 0 to 4294967295";
                return false;
            }
            pOptions->nSeed = (unsigned int)n;
        } else if (opt == "--output") {
            if (!*value) {
                *pError = "empty --output";
                return false;
            }
            pOptions->sOutput = value;
        } else if (opt == "--pack") {
            pOptions->sPack = value;
        } else if (opt == "--contact-sheet") {
            pOptions->sContactSheet = value;
        } else if (opt == "--video") {
            if (!*value) {
                *pError = "empty --video";
                return false;
            }
            pOptions->sVideo = value;
        } else {
            *pError = "unknown option " + opt;
            return false;
        }
    }
    return true;
}

void CaptureClockInstall() {
    g_dSimulatedTime = 0.0;
    SetTimeSource(SimulatedTime);
}

void CaptureClockStep() { g_dSimulatedTime += FRAME_STEP; }

void CaptureClockRemove() { SetTimeSource(nullptr); }

void CaptureStartSceneClock(double dTime) {
    // With the smoothed step already at 1/30 s, every update adds exactly the simulated step.
    g_Timer.m_dElapsed = FRAME_STEP;
    g_Timer.m_dTime = dTime - FRAME_STEP;
    g_Timer.m_dLastTime = GetTime();
}

long long CaptureFramesBefore(double dTime, double* pOffset) {
    const double frames = dTime * 30.0;
    long long n = (long long)std::floor(frames + 1e-6);
    if (n < 0) n = 0;
    // Within a millionth of a frame counts as on the grid, so 0.7 s is 21 frames exactly.
    const double rest = frames - (double)n;
    *pOffset = rest > 1e-6 ? rest / 30.0 : 0.0;
    return n;
}

long long CaptureStride(double dEvery) {
    const long long n = (long long)std::llround(dEvery * 30.0);
    return n < 1 ? 1 : n;
}

bool CaptureOpaquePixels(COffscreenContext* pContext, std::vector<unsigned char>* pPixels) {
    if (!pContext->ReadPixels(pPixels)) return false;
    for (size_t i = 3; i < pPixels->size(); i += 4) (*pPixels)[i] = 255;
    return true;
}

bool CaptureSavePng(COffscreenContext* pContext, const std::string& path, std::string* pError) {
    std::vector<unsigned char> pixels;
    if (!CaptureOpaquePixels(pContext, &pixels)) {
        if (pError) *pError = "cannot read the picture back";
        return false;
    }
    return WritePngRGBA(path.c_str(), pContext->Width(), pContext->Height(), pixels.data(), pError);
}

std::string CaptureFramePath(const SCaptureOptions& options, int nFrame) {
    char name[32];
    snprintf(name, sizeof(name), "frame_%04d.png", nFrame);
    return (std::filesystem::path(options.sOutput) / name).string();
}
