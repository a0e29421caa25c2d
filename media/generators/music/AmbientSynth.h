// AmbientSynth.h - the default ambient loop: slow pads over sixteen chords, a soft bass, bell
// glints, air and a hall. Everything is laid on a circular timeline, so the result is periodic.
#pragma once

#include <cstdint>
#include <vector>

struct MusicParams {
    int nRate = 44100;
    // The mean length of a chord; the loop is sixteen of them, about 2 min 16 s. The saver
    // decodes the whole track into one buffer (10.8 MB a minute), so longer costs memory.
    double dSectionSeconds = 8.25;
    uint32_t nSeed = 0x5eed1e55;
};

// Interleaved stereo floats, one loop period long; sample 0 follows the last sample seamlessly.
std::vector<float> RenderAmbientLoop(const MusicParams& params);
