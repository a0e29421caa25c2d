// Reverb.cpp - eight delay lines mixed by a Householder matrix, each with a one-pole damping
// filter and a gain set from its length for the wanted decay time; stereo in, stereo out.
#include "Reverb.h"

#include <cmath>

namespace {

const int kLines = 8;
// Mutually prime lengths (in samples at 44.1 kHz) spread between 37 and 110 ms, so the echo
// density builds fast and no two lines reinforce one pitch.
const int kLengths[kLines] = {1637, 1861, 2213, 2539, 2857, 3299, 3907, 4831};

}  // namespace

std::vector<float> ProcessLoop(const std::vector<float>& dry, const ReverbParams& params) {
    const size_t frames = dry.size() / 2;
    std::vector<float> wet(dry.size(), 0.0f);
    if (frames == 0) return wet;

    const double scale = params.nRate / 44100.0;
    std::vector<std::vector<float>> lines(kLines);
    int length[kLines];
    float gain[kLines];
    float lowpass[kLines] = {};
    int pos[kLines] = {};
    for (int i = 0; i < kLines; i++) {
        length[i] = (int)(kLengths[i] * scale);
        lines[i].assign(length[i], 0.0f);
        // -60 dB after fDecaySeconds: each pass through a line of d samples loses 60 d / (T rate) dB.
        gain[i] = (float)pow(10.0, -3.0 * length[i] / (params.fDecaySeconds * params.nRate));
    }
    const size_t preDelay = (size_t)(params.fPreDelaySeconds * params.nRate);
    const float damp = params.fDamping;

    for (int turn = 0; turn < 2; turn++) {
        for (size_t n = 0; n < frames; n++) {
            size_t src = (n + frames - preDelay % frames) % frames;
            float inL = dry[src * 2], inR = dry[src * 2 + 1];

            float out[kLines];
            float sum = 0.0f;
            for (int i = 0; i < kLines; i++) {
                float v = lines[i][pos[i]];
                lowpass[i] += (1.0f - damp) * (v - lowpass[i]);
                out[i] = lowpass[i] * gain[i];
                sum += out[i];
            }
            // Householder reflection: energy-preserving and dense, at the cost of one sum.
            const float k = 2.0f / kLines;
            for (int i = 0; i < kLines; i++) {
                float in = (i & 1) ? inR : inL;
                lines[i][pos[i]] = out[i] - k * sum + in;
                if (++pos[i] == length[i]) pos[i] = 0;
            }
            if (turn == 1) {
                // Opposite-signed taps decorrelate the two sides.
                wet[n * 2] = (out[0] - out[2] + out[4] - out[6] + out[1] * 0.5f - out[7] * 0.5f) * 0.35f;
                wet[n * 2 + 1] = (out[1] - out[3] + out[5] - out[7] + out[0] * 0.5f - out[6] * 0.5f) * 0.35f;
            }
        }
    }
    return wet;
}
