// AmbientSynth.cpp - composes and renders the ambient loop. Each note is rendered on its own
// time axis and added into the loop modulo its length, so a note that rings past the end
// carries on at the start; the air and the hall run around the loop twice for the same reason.
#include "AmbientSynth.h"

#include <cmath>

#include "Reverb.h"

namespace {

const double kTwoPi = 6.283185307179586;
const int kVoices = 6;

struct Chord {
    double weight;       // length against the mean chord
    int notes[kVoices];  // lowest first
    int topMovesTo;      // the top voice steps here part-way through the chord (0: it stays)
};

// Sixteen chords around D major with a Lydian colour. The first eight state the progression;
// the second eight develop it with longer chords, wider and higher voicings, a borrowed C major
// seventh and moving top voices, and lean back into the first chord across the loop point.
// The upper voices move by steps, so the crossfades sound like one pad breathing.
const Chord CHORDS[] = {
    {1.00, {38, 45, 54, 61, 64, 69}, 0},   // Dmaj9
    {1.00, {35, 42, 50, 57, 61, 66}, 0},   // Bm9
    {1.10, {43, 50, 54, 57, 61, 69}, 0},   // Gmaj9 (#11 colour from C#)
    {0.90, {45, 52, 59, 61, 64, 71}, 0},   // A sus2
    {1.00, {40, 47, 55, 62, 66, 71}, 69},  // Em9, the ninth falling to the seventh
    {0.85, {42, 49, 57, 61, 64, 69}, 0},   // F#m7
    {1.10, {43, 50, 59, 62, 66, 69}, 0},   // Gmaj7
    {0.95, {45, 52, 55, 62, 64, 67}, 0},   // A7sus4
    {1.25, {43, 50, 57, 61, 64, 69}, 71},  // G6/9 with the raised eleventh
    {1.00, {40, 50, 55, 57, 62, 66}, 0},   // Em11
    {1.20, {36, 43, 52, 55, 59, 64}, 66},  // Cmaj7, borrowed, its top rising to the Lydian F#
    {1.00, {35, 45, 50, 54, 57, 64}, 0},   // Bm7(11)
    {0.90, {42, 45, 50, 57, 62, 66}, 0},   // D over F#
    {1.15, {43, 54, 57, 62, 66, 69}, 71},  // Gmaj9, high
    {1.00, {45, 50, 55, 57, 62, 64}, 0},   // A sus4
    {1.10, {45, 49, 52, 57, 59, 64}, 66},  // A add9, the top rising towards D's ninth
};
const int kChords = sizeof(CHORDS) / sizeof(CHORDS[0]);

// The bells sound chord tones within this range, high above the pads.
const int kBellLow = 74, kBellHigh = 93;

class Rng {
public:
    explicit Rng(uint32_t seed) : m_n(seed ? seed : 1) {}
    uint32_t Next() {  // xorshift32: fixed, portable, reproducible
        m_n ^= m_n << 13;
        m_n ^= m_n >> 17;
        m_n ^= m_n << 5;
        return m_n;
    }
    double Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }
    double Range(double a, double b) { return a + (b - a) * Uniform(); }

private:
    uint32_t m_n;
};

double MidiToHz(double note) {
    return 440.0 * pow(2.0, (note - 69.0) / 12.0);
}

// Chamberlin state-variable filter; stable while the cutoff stays below a sixth of the rate.
struct Svf {
    float low = 0, band = 0;
    float Lowpass(float in, float f, float q) {
        low += f * band;
        float high = in - low - q * band;
        band += f * high;
        return low;
    }
    float Bandpass(float in, float f, float q) {
        Lowpass(in, f, q);
        return band;
    }
};

float SvfCoef(double cutoff, int rate) {
    if (cutoff > rate / 6.5) cutoff = rate / 6.5;
    return (float)(2.0 * sin(M_PI * cutoff / rate));
}

class Loop {
public:
    Loop(size_t frames) : m_nFrames(frames), m_data(frames * 2, 0.0f) {}
    // A cursor that wraps at the end: notes write sample by sample without a division each.
    struct Cursor {
        Loop& loop;
        size_t i;
        void Add(float l, float r) {
            loop.m_data[i * 2] += l;
            loop.m_data[i * 2 + 1] += r;
            if (++i == loop.m_nFrames) i = 0;
        }
    };
    Cursor At(long frame) {
        long n = (long)m_nFrames;
        return Cursor{*this, (size_t)(((frame % n) + n) % n)};
    }
    size_t Frames() const { return m_nFrames; }
    std::vector<float>& Data() { return m_data; }

private:
    size_t m_nFrames;
    std::vector<float> m_data;
};

// Equal-power pan: -1 left, +1 right.
void PanGains(double pan, float* l, float* r) {
    double a = (pan + 1.0) * M_PI * 0.25;
    *l = (float)cos(a);
    *r = (float)sin(a);
}

// A single-cycle table of a soft, saw-like spectrum, band-limited for the note's pitch.
std::vector<float> PadTable(double hz, int partials, double rolloff, Rng& rng) {
    const int size = 4096;
    std::vector<float> table(size + 1, 0.0f);
    int top = (int)(9000.0 / hz);
    if (top > partials) top = partials;
    if (top < 1) top = 1;
    for (int k = 1; k <= top; k++) {
        double amp = exp(-(k - 1) / rolloff) / k;
        double phase = rng.Range(0, kTwoPi);  // random phases keep the sum from peaking
        // The partial is a rotating phasor: one sine and cosine per partial, not per sample.
        double c = cos(kTwoPi * k / size), sn = sin(kTwoPi * k / size);
        double re = cos(phase), im = sin(phase);
        for (int i = 0; i < size; i++) {
            table[i] += (float)(amp * im);
            double nr = re * c - im * sn;
            im = re * sn + im * c;
            re = nr;
        }
    }
    table[size] = table[0];
    float peak = 0;
    for (float v : table) peak = fmaxf(peak, fabsf(v));
    for (float& v : table) v /= peak;
    return table;
}

float ReadTable(const std::vector<float>& table, double phase) {
    double x = phase * 4096.0;
    int i = (int)x;
    float f = (float)(x - i);
    return table[i] + f * (table[i + 1] - table[i]);
}

struct PadNote {
    double start, length;     // seconds on the loop's timeline
    double fadeIn, fadeOut;   // equal-power rise and fall
    double note;
    float gain;
    double pan;
    bool bBass;
    double open;              // how far the filter opens at the note's brightest
};

// One pad or bass note: three detuned oscillators, each through its own slowly opening filter.
void RenderPadNote(Loop& loop, const PadNote& n, int rate, Rng& rng) {
    const double length = n.length, pan = n.pan;
    const bool bBass = n.bBass;
    const double hz = MidiToHz(n.note);
    std::vector<float> table = PadTable(hz, bBass ? 4 : 18, bBass ? 1.2 : 4.5, rng);
    const double detune[3] = {-7.0, 0.4, 6.5};  // cents
    const double spread[3] = {-0.55, 0.0, 0.55};
    double phase[3], vibRate[3], vibPhase[3];
    float gl[3], gr[3];
    Svf filter[3];
    for (int o = 0; o < 3; o++) {
        phase[o] = rng.Uniform();
        vibRate[o] = rng.Range(0.07, 0.19);
        vibPhase[o] = rng.Range(0, kTwoPi);
        double p = pan + (bBass ? 0.3 : 1.0) * spread[o];
        PanGains(p < -1 ? -1 : p > 1 ? 1 : p, &gl[o], &gr[o]);
    }
    Loop::Cursor out = loop.At((long)floor(n.start * rate));
    const long count = (long)(length * rate);
    const double brightPeak = rng.Range(0.35, 0.65);
    // Envelope, filter and vibrato move slowly: compute them once per block of 32 samples.
    const int block = 32;
    double inc[3];
    float f = 0, g = 0;
    for (long i = 0; i < count; i++) {
        if (i % block == 0) {
            double t = (double)(i + block / 2) / rate;
            double u = t / length;
            // Equal-power rise and fall over `fade`, so overlapping chords keep a steady loudness.
            double env = 1.0;
            if (t < n.fadeIn) env = sin(0.5 * M_PI * t / n.fadeIn);
            else if (t > length - n.fadeOut) env = t < length ? sin(0.5 * M_PI * (length - t) / n.fadeOut) : 0.0;
            // The filter opens towards the middle of the note and closes again: the pad breathes.
            double bright = exp(-pow((u - brightPeak) / 0.32, 2.0));
            f = SvfCoef(hz * (bBass ? 2.5 : 1.6 + n.open * bright), rate);
            g = (float)(env * n.gain / 3.0);
            for (int o = 0; o < 3; o++) {
                double cents = detune[o] + 2.0 * sin(kTwoPi * vibRate[o] * t + vibPhase[o]);
                inc[o] = hz * pow(2.0, cents / 1200.0) / rate;
            }
        }
        float l = 0, r = 0;
        for (int o = 0; o < 3; o++) {
            phase[o] += inc[o];
            if (phase[o] >= 1.0) phase[o] -= 1.0;
            float s = filter[o].Lowpass(ReadTable(table, phase[o]), f, 1.1f);
            l += s * gl[o];
            r += s * gr[o];
        }
        out.Add(l * g, r * g);
    }
}

// A soft bell: a few nearly harmonic partials, the upper ones dying first.
void RenderGlint(Loop& loop, double start, double note, float gain, double pan, int rate) {
    const double hz = MidiToHz(note);
    const double ratio[4] = {1.0, 2.001, 3.007, 4.95};
    const double amp[4] = {1.0, 0.28, 0.09, 0.035};
    const double decay[4] = {2.6, 1.3, 0.7, 0.35};
    float gl, gr;
    PanGains(pan, &gl, &gr);
    Loop::Cursor out = loop.At((long)floor(start * rate));
    const long count = (long)(8.0 * rate);
    // Each partial is a rotating phasor that shrinks by a fixed factor per sample.
    double re[4], im[4], cr[4], ci[4];
    for (int k = 0; k < 4; k++) {
        double w = kTwoPi * hz * ratio[k] / rate, d = exp(-1.0 / (decay[k] * rate));
        re[k] = amp[k];
        im[k] = 0.0;
        cr[k] = d * cos(w);
        ci[k] = d * sin(w);
    }
    const long attack = (long)(0.012 * rate);
    for (long i = 0; i < count; i++) {
        double s = 0;
        for (int k = 0; k < 4; k++) {
            double nr = re[k] * cr[k] - im[k] * ci[k];
            im[k] = re[k] * ci[k] + im[k] * cr[k];
            re[k] = nr;
            s += im[k];
        }
        double a = i < attack ? sin(0.5 * M_PI * i / attack) : 1.0;
        float v = (float)(s * a * gain);
        out.Add(v * gl, v * gr);
    }
}

// Air: noise through a band-pass that drifts, swelling and settling like a slow wind. The
// drift is a sum of slow waves with whole numbers of cycles per loop, so it is periodic, and
// their periods (a fifth, a seventh, an eleventh of the loop) share no grid with the chords.
void RenderAir(Loop& loop, float gain, int rate, Rng& rng) {
    const size_t frames = loop.Frames();
    const double period = (double)frames / rate;
    std::vector<float> noise(frames * 2);
    for (float& v : noise) v = (float)rng.Range(-1.0, 1.0);
    Svf band[2], soft[2];
    std::vector<float>& data = loop.Data();
    for (int turn = 0; turn < 2; turn++) {  // the second turn starts from the first turn's state
        float f = 0, swell = 0;
        const float fSoft = SvfCoef(5200.0, rate);
        for (size_t n = 0; n < frames; n++) {
            if (n % 32 == 0) {
                double x = kTwoPi * (double)n / rate / period;
                double sweep = 0.5 + 0.35 * sin(5.0 * x + 0.7) + 0.15 * sin(11.0 * x + 1.9);
                swell = (float)(0.72 + 0.18 * sin(7.0 * x + 2.1) + 0.1 * sin(3.0 * x + 0.4));
                f = SvfCoef(900.0 + 2600.0 * sweep, rate);
            }
            for (int c = 0; c < 2; c++) {
                float b = band[c].Bandpass(noise[n * 2 + c], f, 1.6f);
                float s = soft[c].Lowpass(b, fSoft, 1.3f);
                if (turn == 1) data[n * 2 + c] += s * swell * gain;
            }
        }
    }
}

// A slow leveller: halves, in decibels, how far the level over two seconds strays from the
// track's typical level, so a run of bells or a thin chord neither swells nor sags the music.
// It reads the level around the loop, so the gain at the end leads into the gain at the start.
void Level(std::vector<float>& mix, int rate) {
    const long block = 1024;
    const long frames = (long)(mix.size() / 2);
    const long blocks = frames / block + 1;
    std::vector<double> power(blocks, 0.0);
    for (long i = 0; i < frames; i++) power[i / block] += mix[i * 2] * mix[i * 2] + mix[i * 2 + 1] * mix[i * 2 + 1];
    const long reach = rate / block;  // one second either side
    std::vector<double> level(blocks);
    double sum = 0;
    for (long k = -reach; k <= reach; k++) sum += power[(k + blocks) % blocks];
    double logMean = 0;
    for (long b = 0; b < blocks; b++) {
        level[b] = log(sum + 1e-12);
        logMean += level[b] / blocks;
        sum += power[(b + reach + 1) % blocks] - power[(b - reach + blocks) % blocks];
    }
    std::vector<float> gain(blocks);
    for (long b = 0; b < blocks; b++) gain[b] = (float)exp(-0.25 * (level[b] - logMean));
    // Each block's gain holds at its centre; between centres it moves in a straight line.
    for (long i = 0; i < frames; i++) {
        double x = (double)(i - block / 2) / block;
        long b0 = (long)floor(x);
        float f = (float)(x - b0), g0 = gain[(b0 + blocks) % blocks], g1 = gain[(b0 + 1) % blocks];
        float g = g0 + f * (g1 - g0);
        mix[i * 2] *= g;
        mix[i * 2 + 1] *= g;
    }
}

}  // namespace

std::vector<float> RenderAmbientLoop(const MusicParams& params) {
    const int rate = params.nRate;
    double weights = 0;
    for (const Chord& c : CHORDS) weights += c.weight;
    const size_t frames = (size_t)llround(params.dSectionSeconds * weights * rate);
    const double total = (double)frames / rate;
    Rng rng(params.nSeed);

    // Where each chord starts and how long it lasts; the last one leads into the first. The
    // track starts and ends in the middle of the first chord, where the pads are steady, so
    // the join is inside a held chord rather than a change.
    double at[kChords + 1], len[kChords];
    at[0] = -0.5 * CHORDS[0].weight * total / weights;
    for (int s = 0; s < kChords; s++) {
        len[s] = CHORDS[s].weight * total / weights;
        at[s + 1] = at[s] + len[s];
    }
    // The crossfade into chord s, centred on its start: a share of the shorter of the two.
    auto fadeInto = [&](int s) { return 0.45 * fmin(len[s], len[(s + kChords - 1) % kChords]); };

    Loop pads(frames), bells(frames), air(frames);
    for (int s = 0; s < kChords; s++) {
        const Chord& chord = CHORDS[s];
        const double fadeIn = fadeInto(s), fadeOut = fadeInto((s + 1) % kChords);
        const bool bLater = s >= kChords / 2;  // the development: brighter, slower to settle
        for (int v = 0; v < kVoices; v++) {
            PadNote n;
            n.bBass = v == 0;
            n.note = chord.notes[v];
            n.start = at[s] - fadeIn * 0.5 + rng.Range(-0.3, 0.3) + (n.bBass ? 0.0 : 0.15 * v);
            n.length = at[s + 1] + fadeOut * 0.5 + rng.Range(-0.2, 0.4) - n.start;
            n.fadeIn = fadeIn;
            n.fadeOut = fadeOut;
            n.gain = n.bBass ? 0.22f : (float)(0.16 / (1.0 + 0.18 * (v - 1)));
            n.pan = n.bBass ? 0.0 : -0.6 + 1.2 * ((v * 37 + s * 11) % 10) / 9.0;
            n.open = bLater ? 4.5 + 2.0 * (v / (double)kVoices) : 4.5;
            if (v == kVoices - 1 && chord.topMovesTo) {
                // The top voice steps part-way through: two notes crossfading over 2.5 s.
                const double move = at[s] + len[s] * 0.55, glide = 2.5;
                PadNote second = n;
                n.length = move + glide * 0.5 - n.start;
                n.fadeOut = glide;
                second.note = chord.topMovesTo;
                second.start = move - glide * 0.5;
                second.length -= second.start - n.start;
                second.fadeIn = glide;
                RenderPadNote(pads, second, rate, rng);
            }
            RenderPadNote(pads, n, rate, rng);
            if (n.bBass) {
                // A quiet octave above gives the bass a voice on small speakers.
                PadNote octave = n;
                octave.note += 12;
                octave.gain *= 0.3f;
                RenderPadNote(pads, octave, rate, rng);
            }
        }
    }

    // Bells at unhurried, irregular moments, now and then two or three in a short phrase, each
    // a tone of the chord that sounds under it; the development rings a little more often.
    // None starts just before the join, where the encoder may shorten the held chord a little.
    int previous = 0;
    for (double t = rng.Range(0.5, 2.5); t < total - 5.0;) {
        int s = 0;
        while (s + 1 < kChords && at[s + 1] <= t) s++;
        int tones[kBellHigh - kBellLow + 1], count = 0;  // rising, each once
        for (int note = kBellLow; note <= kBellHigh; note++) {
            bool bInChord = false;
            for (int v = 1; v < kVoices; v++) bInChord |= (note - CHORDS[s].notes[v]) % 12 == 0;
            if (bInChord && note != previous) tones[count++] = note;
        }
        const int phrase = rng.Uniform() < 0.3 ? 2 + (int)(rng.Uniform() * 2.0) : 1;
        int pick = (int)(rng.Uniform() * count);
        double when = t;
        for (int k = 0; k < phrase; k++) {
            // One draw per statement: the order of arguments is up to the compiler.
            const float gain = (float)rng.Range(0.045, 0.08) * (k ? 0.8f : 1.0f);
            const double pan = rng.Range(-0.8, 0.8);
            RenderGlint(bells, when, tones[pick], gain, pan, rate);
            previous = tones[pick];
            when += rng.Range(0.35, 0.9);
            pick = (pick + 1 + (int)(rng.Uniform() * 2.0)) % count;
        }
        t += s >= kChords / 2 ? rng.Range(2.0, 7.0) : rng.Range(2.5, 8.5);
    }

    RenderAir(air, 0.11f, rate, rng);

    std::vector<float>& p = pads.Data();
    std::vector<float>& b = bells.Data();
    std::vector<float>& a = air.Data();
    std::vector<float> send(frames * 2);
    for (size_t i = 0; i < send.size(); i++) send[i] = 0.55f * p[i] + 1.0f * b[i] + 0.6f * a[i];

    ReverbParams hall;
    hall.nRate = rate;
    hall.fDecaySeconds = 6.5f;
    hall.fDamping = 0.45f;
    std::vector<float> wet = ProcessLoop(send, hall);

    std::vector<float> out(frames * 2);
    for (size_t i = 0; i < out.size(); i++) out[i] = 0.62f * p[i] + 0.35f * b[i] + 0.5f * a[i] + 0.8f * wet[i];

    Level(out, rate);

    // A gentle top-end roll-off, run around the loop twice like everything else.
    float lp[2] = {0, 0};
    const float k = 1.0f - (float)exp(-kTwoPi * 7000.0 / rate);
    for (int turn = 0; turn < 2; turn++)
        for (size_t i = 0; i < out.size(); i++) {
            float& state = lp[i & 1];
            state += k * (out[i] - state);
            if (turn == 1) out[i] = state;
        }
    return out;
}
