// Capture.cpp - drives the saver shell on an offscreen context with a simulated clock and fixed
// seeds, so that a given command line draws the same frames on every run.
#include "host/offscreen/Capture.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"
#include "saver/AppConfig.h"
#include "saver/Drawer.h"
#include "saver/GL.h"
#include "saver/Misc.h"
#include "saver/PackReader.h"
#include "saver/d3dx.h"

namespace {

const double FRAME_STEP = 1.0 / 30.0;
double g_dSimulatedTime = 0.0;

double SimulatedTime() { return g_dSimulatedTime; }

double CpuNow() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double WallNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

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

// The blended passes leave the framebuffer's alpha below 1 where they drew; a screen ignores it,
// so the picture is written opaque, as it is seen.
bool SaveOpaquePng(COffscreenContext* pContext, const std::string& path, std::vector<unsigned char>* pPixels) {
    if (!pContext->ReadPixels(pPixels)) return false;
    for (size_t i = 3; i < pPixels->size(); i += 4) (*pPixels)[i] = 255;
    return WritePngRGBA(path.c_str(), pContext->Width(), pContext->Height(), pPixels->data());
}

}  // namespace

const char* CaptureUsage() {
    return "options: --size WxH (default 1280x720)  --time T (scene seconds of the first frame, default 0)\n"
           "         --frames N (default 1)  --seed S (default 1)  --output DIR (default .)\n"
           "         --pack PATH (the media pack)\n";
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

std::string CaptureFramePath(const SCaptureOptions& options, int nFrame) {
    char name[32];
    snprintf(name, sizeof(name), "frame_%04d.png", nFrame);
    return (std::filesystem::path(options.sOutput) / name).string();
}

int RunCapture(const SCaptureOptions& options, std::string* pError, SCaptureStats* pStats) {
    std::error_code ec;
    std::filesystem::create_directories(options.sOutput, ec);
    if (!std::filesystem::is_directory(options.sOutput)) {
        *pError = "cannot create the output directory " + options.sOutput;
        return 1;
    }
    if (!CPackReader::Init(options.sPack.c_str())) {
        *pError = "cannot open the media pack " + options.sPack;
        return 1;
    }
    COffscreenContext context;
    if (!context.Create(options.nWidth, options.nHeight)) {
        *pError = "no offscreen OpenGL context: " + context.Error();
        CPackReader::Done();
        return 1;
    }

    SAppConfig* pConfig = SAppConfig::GetInstance();
    pConfig->m_bPreview = false;
    pConfig->m_bEnableSounds = 0;  // a capture is silent and must not open a sound device
    MiscSetSeedOverride(true, options.nSeed);
    CaptureClockInstall();

    SRenderInfo info = {};
    info.bMainScreen = true;
    info.bPreview = false;
    info.rcScreen = SRect{0, 0, options.nWidth, options.nHeight};
    info.nRenderID = MiscGenRenderUID();
    info.pScreenBuf = nullptr;

    CScreenSaver saver;
    saver.Init(&info);
    const bool bStarted = saver.m_pDrawer && saver.m_pDrawer->m_bInitialized;
    // The satellite's scale reads the camera of the frame before; an unsaved frame 1/30 s
    // earlier makes the first picture look as it does in a running saver.
    if (options.dTime >= FRAME_STEP) {
        CaptureStartSceneClock(options.dTime - FRAME_STEP);
        CaptureClockStep();
        saver.Draw();
    } else {
        CaptureStartSceneClock(options.dTime);
    }

    int nResult = 0;
    SCaptureStats stats;
    std::vector<unsigned char> pixels;
    for (int i = 0; i < options.nFrames; i++) {
        CaptureClockStep();
        const double cpu0 = CpuNow(), wall0 = WallNow();
        saver.Draw();
        glFinish();
        stats.dCpuSeconds += CpuNow() - cpu0;
        stats.dWallSeconds += WallNow() - wall0;
        stats.nFrames++;
        const std::string path = CaptureFramePath(options, i);
        if (!SaveOpaquePng(&context, path, &pixels)) {
            *pError = "cannot write " + path;
            nResult = 1;
            break;
        }
    }
    saver.Done();
    CaptureClockRemove();
    MiscSetSeedOverride(false, 0);
    context.Release();
    CPackReader::Done();

    if (pStats) *pStats = stats;
    if (nResult == 0 && !bStarted) {
        *pError = "the scene could not start (the frames show the error screen)";
        nResult = 2;
    }
    return nResult;
}
