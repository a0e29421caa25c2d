// Reverb.h - a stereo feedback-delay-network hall for the generated music.
// Run circularly (ProcessLoop) its tail from the end of the loop rings on into the start.
#pragma once

#include <vector>

struct ReverbParams {
    float fDecaySeconds = 7.0f;   // RT60 at low frequencies
    float fDamping = 0.35f;       // high-frequency loss per pass through the loop (0..1)
    float fPreDelaySeconds = 0.03f;
    int nRate = 44100;
};

// Wet signal of a periodic stereo input (interleaved): the network runs twice around the loop
// and keeps the second turn, whose state at the start is the state the first turn ended in.
std::vector<float> ProcessLoop(const std::vector<float>& dry, const ReverbParams& params);
