// Capture.cpp - what makes offscreen frames reproducible: a simulated clock with fixed
// 1/30 s steps (the seeds are fixed by the caller through MiscSetSeedOverride), and opaque PNGs.
#include "host/offscreen/Capture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"
#include "saver/core/Drawer.h"

namespace {

// Reads the frame options and drives the scene from a clock that moves only when told to, so a
// frame's time does not depend on how long drawing takes. CaptureClockInstall has to come before
// CaptureStartSceneClock, which lines the frame timer up with the simulated time; CaptureClockStep
// then advances it, and CaptureClockRemove ends it. Seconds become frame counts on the same 1/30 s
// grid in CaptureFramesBefore and CaptureStride. The simulated time is one variable for the whole
// process, so all views drawn in a run share it.
const double FRAME_STEP = 1.0 / 30.0;
double g_dSimulatedTime = 0.0;

double SimulatedTime() { return g_dSimulatedTime; }

}  // namespace

void CaptureClockInstall() {
    g_dSimulatedTime = 0.0;
    SetTimeSource(SimulatedTime);
}

void CaptureClockStep() { g_dSimulatedTime += FRAME_STEP; }

void CaptureClockRemove() { SetTimeSource(nullptr); }

void CaptureStartSceneClock(double dTime) {
    // With the smoothed step already at 1/30 s, every update adds exactly the simulated step.
    g_Timer.m_dElapsed = FRAME_STEP;
    // Starts one step early because the next update adds a step before the frame shows: for dTime
    // 5 the timer holds about 4.967 and the first frame lands on 5.
    g_Timer.m_dTime = dTime - FRAME_STEP;
    // GetTime() must already be the simulated clock here, or the first update would measure its
    // step from an unrelated time.
    g_Timer.m_dLastTime = GetTime();
}

long long CaptureFramesBefore(double dTime, double* pOffset) {
    const double frames = dTime * 30.0;
    // The small margin keeps a product that rounding left just under a whole number from losing a
    // frame. Off the grid, 0.75 s is 22.5 frames: n is 22 and the offset half a frame, about
    // 0.0167 s, from which 22 steps reach 0.75 s.
    long long n = (long long)std::floor(frames + 1e-6);
    if (n < 0) n = 0;
    // Within a millionth of a frame counts as on the grid, so 0.7 s is 21 frames exactly.
    const double rest = frames - (double)n;
    *pOffset = rest > 1e-6 ? rest / 30.0 : 0.0;
    return n;
}

long long CaptureStride(double dEvery) {
    // Rounds to the nearest whole frame, so spacing can differ slightly from the request: 5 s is
    // 150 frames, while 0.04 s is 1.2 frames and becomes 1.
    const long long n = (long long)std::llround(dEvery * 30.0);
    return n < 1 ? 1 : n;
}

bool CaptureOpaquePixels(COffscreenContext* pContext, std::vector<unsigned char>* pPixels) {
    if (!pContext->ReadPixels(pPixels)) return false;
    // Alpha is every fourth byte, starting at index 3; the colours stay as they were read.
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
    // Four digits are a minimum, not a limit: frame 10000 becomes frame_10000.png, and names then
    // no longer sort in frame order as plain text.
    snprintf(name, sizeof(name), "frame_%04d.png", nFrame);
    return (std::filesystem::path(options.sOutput) / name).string();
}
