// AmbientSynth.h - the default ambient loop: slow pads over eight chords, a soft bass, bell
// glints, air and a hall. Everything is laid on a circular timeline, so the result is periodic.
#pragma once

#include <cstdint>
#include <vector>

struct MusicParams {
    int nRate = 44100;
    // One chord; the loop is eight of them. 8 s keeps the whole-track decode at start-up under
    // a third of the main display's time to its first frame (10 s came close to it).
    double dSectionSeconds = 8.0;
    uint32_t nSeed = 0x5eed1e55;
};

// Interleaved stereo floats, one loop period long; sample 0 follows the last sample seamlessly.
std::vector<float> RenderAmbientLoop(const MusicParams& params);
