// MusicMain.cpp - halcyra-music: synthesises the default ambient loop, encodes it as Ogg Vorbis
// and checks the decoded file: peak at most -1 dBFS and a seam no louder than -60 dBFS.
// Usage: halcyra-music OUT.ogg [--seconds-per-chord S]   (prints the decoded statistics)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "AmbientSynth.h"
#include "OggEncoder.h"

namespace {

// Vorbis quality 0.3 (about 100 kbit/s) is clean for soft pads, and decodes and unpacks a tenth
// faster than 0.5: the whole track is decoded before the first frame.
const float kQuality = 0.3f;
const double kPeakLimitDb = -1.0;
const double kSeamLimitDb = -60.0;

double ToDb(double v) {
    return v > 0 ? 20.0 * log10(v) : -200.0;
}

struct Stats {
    long frames = 0;
    int rate = 0, channels = 0;
    double peak = 0, rms = 0;
    double seam = 0;        // largest step across the loop point, both channels
    double medianStep = 0;  // the usual sample-to-sample step, for scale
};

bool DecodeStats(const char* path, Stats* st) {
    OggVorbis_File vf;
    if (ov_fopen(path, &vf) != 0) return false;
    vorbis_info* vi = ov_info(&vf, -1);
    st->rate = (int)vi->rate;
    st->channels = vi->channels;
    std::vector<short> pcm;
    char buf[8192];
    int bitstream = 0;
    long n;
    while ((n = ov_read(&vf, buf, sizeof(buf), 0, 2, 1, &bitstream)) > 0)
        pcm.insert(pcm.end(), (short*)buf, (short*)(buf + n));
    ov_clear(&vf);
    if (n < 0 || st->channels != 2 || pcm.size() < 4) return false;
    st->frames = (long)(pcm.size() / 2);
    double sum = 0;
    int peak = 0;
    for (short s : pcm) {
        peak = abs(s) > peak ? abs(s) : peak;
        sum += (double)s * s;
    }
    st->peak = peak / 32768.0;
    st->rms = sqrt(sum / pcm.size()) / 32768.0;
    size_t last = pcm.size() - 2;
    st->seam = std::max(abs(pcm[0] - pcm[last]), abs(pcm[1] - pcm[last + 1])) / 32768.0;
    std::vector<int> steps;
    for (size_t i = 2; i < pcm.size(); i += 2 * 97) steps.push_back(abs(pcm[i] - pcm[i - 2]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    st->medianStep = steps[steps.size() / 2] / 32768.0;
    return true;
}

// The loop is periodic, so any sample may be its first. The phrase rests around sample 0;
// start where both channels move least across the join, and are quiet there.
size_t BestStart(const std::vector<float>& loop, int rate, const std::vector<size_t>& tried) {
    const long frames = (long)(loop.size() / 2);
    long best = 0;
    double bestCost = 1e30;
    for (long d = -(long)(0.25 * rate); d <= (long)(0.25 * rate); d++) {
        size_t k = (size_t)((d + frames) % frames), j = (size_t)((d - 1 + frames) % frames);
        double step = fmax(fabs(loop[k * 2] - loop[j * 2]), fabs(loop[k * 2 + 1] - loop[j * 2 + 1]));
        double level = fmax(fabs(loop[k * 2]), fabs(loop[k * 2 + 1]));
        double cost = step + 0.05 * level;
        bool fresh = true;
        for (size_t t : tried) fresh &= (k > t ? k - t : t - k) > 256;
        if (fresh && cost < bestCost) {
            bestCost = cost;
            best = (long)k;
        }
    }
    return (size_t)best;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    MusicParams params;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--seconds-per-chord") && i + 1 < argc) params.dSectionSeconds = atof(argv[++i]);
        else if (!out && argv[i][0] != '-') out = argv[i];
        else out = nullptr, i = argc;
    }
    if (!out || params.dSectionSeconds < 2.0 || params.dSectionSeconds > 30.0) {
        fprintf(stderr, "usage: %s OUT.ogg [--seconds-per-chord 2..30]\n", argv[0]);
        return 2;
    }

    std::vector<float> loop = RenderAmbientLoop(params);
    const size_t frames = loop.size() / 2;
    float peak = 0;
    for (float v : loop) peak = fmaxf(peak, fabsf(v));

    // Vorbis does not keep the waveform exactly: check the decoded file, and if the join or the
    // peak misses its limit, try the next quietest start or a lower level. The search is fixed,
    // so the same sources still give the same bytes.
    double target = pow(10.0, -1.8 / 20.0);
    std::vector<size_t> tried;
    Stats st;
    for (int attempt = 0; attempt < 8; attempt++) {
        size_t start = BestStart(loop, params.nRate, tried);
        std::vector<float> pcm(loop.size());
        const float g = (float)(target / peak);
        for (size_t i = 0; i < frames; i++) {
            pcm[i * 2] = loop[((i + start) % frames) * 2] * g;
            pcm[i * 2 + 1] = loop[((i + start) % frames) * 2 + 1] * g;
        }
        if (!WriteOggVorbis(out, pcm, 2, params.nRate, kQuality) || !DecodeStats(out, &st)) {
            fprintf(stderr, "%s: cannot write or read back %s\n", argv[0], out);
            return 1;
        }
        bool peakOk = ToDb(st.peak) <= kPeakLimitDb, seamOk = ToDb(st.seam) <= kSeamLimitDb;
        if (peakOk && seamOk) break;
        if (!peakOk) target *= 0.97;
        if (!seamOk) tried.push_back(start);
    }
    printf("music.ogg: %.1f s, %d Hz, %d channels; peak %.2f dBFS, RMS %.2f dBFS, "
           "seam %.1f dBFS (median step %.1f dBFS)\n",
           (double)st.frames / st.rate, st.rate, st.channels, ToDb(st.peak), ToDb(st.rms), ToDb(st.seam),
           ToDb(st.medianStep));
    if (st.frames != (long)frames || ToDb(st.peak) > kPeakLimitDb || ToDb(st.seam) > kSeamLimitDb) {
        fprintf(stderr, "%s: the decoded loop misses its limits\n", argv[0]);
        return 1;
    }
    return 0;
}
