// Capture.h - reproducible offscreen frames of the scene: a simulated clock that steps exactly
// 1/30 s, fixed random seeds, and one PNG per frame. Used by halcyra-capture and by the
// `halcyra --offscreen` mode.
#pragma once

#include <string>

struct SCaptureOptions {
    int nWidth = 1280;
    int nHeight = 720;
    double dTime = 0.0;      // scene time of the first frame, seconds
    int nFrames = 1;
    unsigned int nSeed = 1;  // replaces both random seeds
    std::string sOutput = ".";
    std::string sPack;       // the media pack; empty means the caller's default
};

struct SCaptureStats {
    int nFrames = 0;
    double dCpuSeconds = 0.0;   // process CPU time spent drawing (all GL threads included)
    double dWallSeconds = 0.0;  // wall time spent drawing
};

// Reads --size WxH --time T --frames N --seed S --output DIR --pack PATH from argv[first..argc);
// "--offscreen" is accepted and ignored. False with a plain message on a bad or unknown option.
bool ParseCaptureOptions(int argc, const char* const* argv, int first, SCaptureOptions* pOptions,
                         std::string* pError);
const char* CaptureUsage();

// The simulated clock replaces GetTime() until removed; each step advances it by 1/30 s.
void CaptureClockInstall();
void CaptureClockStep();
void CaptureClockRemove();
// Sets the frame clock so that the next frame shows scene time dTime and each later one 1/30 s more.
void CaptureStartSceneClock(double dTime);

// DIR/frame_0000.png, DIR/frame_0001.png, ...
std::string CaptureFramePath(const SCaptureOptions& options, int nFrame);

// Opens the pack, creates a context, starts the saver on it as the only (main) display and
// writes the frames. 0 on success; otherwise a plain message in *pError.
int RunCapture(const SCaptureOptions& options, std::string* pError, SCaptureStats* pStats);
