// MusicMain.cpp - halcyra-music: synthesises the default ambient loop, encodes it as Ogg Vorbis
// and checks the decoded file: peak at most -1 dBFS, a seam step no louder than -60 dBFS, and
// 1 s levels across the join within 3 dB of the track's median.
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
const double kSeamLevelDb = 3.0;  // 1 s levels across the join, against the track's median

double ToDb(double v) {
    return v > 0 ? 20.0 * log10(v) : -200.0;
}

struct Decoded {
    int rate = 0, channels = 0;
    std::vector<short> pcm;  // interleaved stereo
    long Frames() const { return (long)(pcm.size() / 2); }
};

bool Decode(const char* path, Decoded* d) {
    OggVorbis_File vf;
    if (ov_fopen(path, &vf) != 0) return false;
    vorbis_info* vi = ov_info(&vf, -1);
    d->rate = (int)vi->rate;
    d->channels = vi->channels;
    d->pcm.clear();
    char buf[8192];
    int bitstream = 0;
    long n;
    while ((n = ov_read(&vf, buf, sizeof(buf), 0, 2, 1, &bitstream)) > 0)
        d->pcm.insert(d->pcm.end(), (short*)buf, (short*)(buf + n));
    ov_clear(&vf);
    return n == 0 && d->channels == 2 && d->rate > 0 && d->Frames() > 4 * d->rate;
}

struct Stats {
    double seconds = 0;
    double peak = 0, rms = 0;
    double seam = 0;          // largest step across the loop point, both channels
    double medianStep = 0;    // the usual sample-to-sample step, for scale
    double medianLevel = 0;   // median RMS of 1 s windows, dBFS
    double seamLevelLow = 0, seamLevelHigh = 0;  // 1 s windows across the loop point against it, dB
};

// The usual sample-to-sample step of the left channel, from a sparse sample of the track.
double MedianStep(const Decoded& d) {
    std::vector<int> steps;
    for (size_t i = 2; i < d.pcm.size(); i += 2 * 97) steps.push_back(abs(d.pcm[i] - d.pcm[i - 2]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    return steps[steps.size() / 2] / 32768.0;
}

double WindowDb(const Decoded& d, long first, long count) {
    const long frames = d.Frames();
    double e = 0;
    for (long i = 0; i < count; i++) {
        long k = ((first + i) % frames + frames) % frames;
        e += (double)d.pcm[k * 2] * d.pcm[k * 2] + (double)d.pcm[k * 2 + 1] * d.pcm[k * 2 + 1];
    }
    return 10.0 * log10(e / (2.0 * count) / (32768.0 * 32768.0) + 1e-20);
}

Stats Measure(const Decoded& d) {
    Stats st;
    const std::vector<short>& pcm = d.pcm;
    const long frames = d.Frames();
    st.seconds = (double)frames / d.rate;
    double sum = 0;
    int peak = 0;
    for (short s : pcm) {
        peak = abs(s) > peak ? abs(s) : peak;
        sum += (double)s * s;
    }
    st.peak = peak / 32768.0;
    st.rms = sqrt(sum / pcm.size()) / 32768.0;
    size_t last = pcm.size() - 2;
    st.seam = std::max(abs(pcm[0] - pcm[last]), abs(pcm[1] - pcm[last + 1])) / 32768.0;
    st.medianStep = MedianStep(d);
    // Short-term level: 1 s windows over the track, and every quarter second across the join.
    std::vector<double> levels;
    for (long w = 0; w + d.rate <= frames; w += d.rate) levels.push_back(WindowDb(d, w, d.rate));
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    st.medianLevel = levels[levels.size() / 2];
    st.seamLevelLow = 1e9, st.seamLevelHigh = -1e9;
    for (long w = -4 * d.rate; w <= 3 * d.rate; w += d.rate / 4) {
        double dev = WindowDb(d, w, d.rate) - st.medianLevel;
        st.seamLevelLow = std::min(st.seamLevelLow, dev);
        st.seamLevelHigh = std::max(st.seamLevelHigh, dev);
    }
    return st;
}

// Where the decoded track may end so that its last frame leads into its first as smoothly as
// any two neighbouring frames: within -60 dBFS on both channels, with a like slope. Coding noise
// (about -40 dBFS at this quality) makes the two ends of a stream differ by more than that, so
// the end is sought in the decoded stream, nearest the loop's own length first; what is cut
// there is at most three seconds of the held chord. 0 when there is no such frame.
long SmoothEnd(const Decoded& d, double medianStep) {
    const short* p = d.pcm.data();
    const long frames = d.Frames();
    const int stepLimit = (int)(32768.0 * pow(10.0, (kSeamLimitDb - 1.0) / 20.0));
    const int slopeLimit = (int)(3.0 * 32768.0 * medianStep);
    for (long e = frames; e > frames - 3 * d.rate; e--) {
        bool ok = true;
        for (int c = 0; c < 2 && ok; c++) {
            int step = p[c] - p[(e - 1) * 2 + c];
            int slope = (p[2 + c] - p[c]) - (p[(e - 1) * 2 + c] - p[(e - 2) * 2 + c]);
            ok = abs(step) <= stepLimit && abs(slope) <= slopeLimit;
        }
        if (ok) return e;
    }
    return 0;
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

    // Vorbis does not keep the waveform exactly: encode, find a smooth end in the decoded stream
    // and end the stream there, then check the result. If there is no smooth end or the peak
    // misses its limit, try the next quietest start or a lower level. The search is fixed, so
    // the same sources still give the same bytes.
    double target = pow(10.0, -2.2 / 20.0);  // Vorbis overshoots the peak by up to a decibel
    std::vector<size_t> tried;
    Stats st;
    bool bOk = false;
    int attempt = 0;
    for (; attempt < 8 && !bOk; attempt++) {
        size_t start = BestStart(loop, params.nRate, tried);
        std::vector<float> pcm(loop.size());
        const float g = (float)(target / peak);
        for (size_t i = 0; i < frames; i++) {
            pcm[i * 2] = loop[((i + start) % frames) * 2] * g;
            pcm[i * 2 + 1] = loop[((i + start) % frames) * 2 + 1] * g;
        }
        Decoded d;
        std::vector<VorbisPacket> packets;
        if (!EncodeVorbis(pcm, 2, params.nRate, kQuality, &packets) || !WriteOgg(out, packets) ||
            !Decode(out, &d)) {
            fprintf(stderr, "%s: cannot write or read back %s\n", argv[0], out);
            return 1;
        }
        const long end = SmoothEnd(d, MedianStep(d));
        if (end > 0 && (!WriteOgg(out, packets, end) || !Decode(out, &d))) {
            fprintf(stderr, "%s: cannot write or read back %s\n", argv[0], out);
            return 1;
        }
        st = Measure(d);
        const bool peakOk = ToDb(st.peak) <= kPeakLimitDb, seamOk = ToDb(st.seam) <= kSeamLimitDb;
        const bool levelOk = st.seamLevelLow >= -kSeamLevelDb && st.seamLevelHigh <= kSeamLevelDb;
        bOk = end > 0 && d.Frames() == end && peakOk && seamOk && levelOk;
        if (!levelOk) break;  // the composition's, not the encoder's: no start mends it
        if (!peakOk) target *= 0.97;
        if (!seamOk || end == 0) tried.push_back(start);
    }
    printf("music.ogg: %.1f s, %d Hz, 2 channels; peak %.2f dBFS, RMS %.2f dBFS, seam %.1f dBFS (median step "
           "%.1f dBFS); 1 s levels: median %.1f dBFS, across the join %+.1f to %+.1f dB; %d encoding(s)\n",
           st.seconds, params.nRate, ToDb(st.peak), ToDb(st.rms), ToDb(st.seam), ToDb(st.medianStep),
           st.medianLevel, st.seamLevelLow, st.seamLevelHigh, attempt);
    if (!bOk) {
        fprintf(stderr, "%s: the decoded loop misses its limits\n", argv[0]);
        return 1;
    }
    return 0;
}
