// Capture.h - reproducible offscreen frames of the scene: a simulated clock that steps exactly
// 1/30 s, fixed random seeds, and one PNG per frame, for the `halcyra --offscreen` mode.
#pragma once

#include <string>
#include <vector>

struct SCaptureOptions {
    int nWidth = 1280;
    int nHeight = 720;
    double dTime = 0.0;      // scene time of the first frame, seconds
    int nFrames = 1;
    double dEvery = 0.0;     // scene seconds between pictures; 0: every frame
    unsigned int nSeed = 1;  // replaces both random seeds
    std::string sOutput = ".";
    std::string sContactSheet;  // a PNG of every picture shrunk into a grid; empty: none
    std::string sVideo;         // a clip (.webm or .mp4) of the main display instead of PNGs
    bool bClipMusic = true;     // the clip carries the music, at fClipVolume (0 to 1)
    float fClipVolume = 1.0f;
};

// The simulated clock replaces GetTime() until removed; each step advances it by 1/30 s.
void CaptureClockInstall();
void CaptureClockStep();
void CaptureClockRemove();
// Sets the frame clock so that the next frame shows scene time dTime and each later one 1/30 s more.
void CaptureStartSceneClock(double dTime);
// A capture that starts at dTime runs the frames before it without drawing them, from the
// saver's start: everything that changes from frame to frame (the captions and photos, the noise,
// the satellite's scale) is then where a running saver has it, and the picture at dTime is frame
// dTime * 30 of a capture from 0. Returns how many whole frames come first; *pOffset receives
// the scene time of the first of them (below one frame step, 0 when dTime is on the 1/30 grid).
long long CaptureFramesBefore(double dTime, double* pOffset);
// Frames from one picture to the next for --every (at least 1).
long long CaptureStride(double dEvery);

// DIR/frame_0000.png, DIR/frame_0001.png, ...
std::string CaptureFramePath(const SCaptureOptions& options, int nFrame);

class COffscreenContext;
// Writes the context's picture as it is seen: opaque. The blended passes leave the framebuffer's
// alpha below 1 where they drew, which a screen ignores but a PNG viewer would show.
bool CaptureSavePng(COffscreenContext* pContext, const std::string& path, std::string* pError = nullptr);
// The same picture as top-down RGBA pixels.
bool CaptureOpaquePixels(COffscreenContext* pContext, std::vector<unsigned char>* pPixels);
