// AmbientSynth.h - the default ambient loop: slow pads over eight chords, a soft bass, bell
// glints, air and a hall. Everything is laid on a circular timeline, so the result is periodic.
#pragma once

#include <cstdint>
#include <vector>

struct MusicParams {
    int nRate = 44100;
    double dSectionSeconds = 10.0;  // one chord; the loop is eight of them
    uint32_t nSeed = 0x5eed1e55;
};

// Interleaved stereo floats, one loop period long; sample 0 follows the last sample seamlessly.
std::vector<float> RenderAmbientLoop(const MusicParams& params);
