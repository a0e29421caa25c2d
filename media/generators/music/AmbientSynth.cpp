// AmbientSynth.cpp - composes and renders the ambient loop. Each note is rendered on its own
// time axis and added into the loop modulo its length, so a note that rings past the end
// carries on at the start; the air and the hall run around the loop twice for the same reason.
#include "AmbientSynth.h"

#include <cmath>

#include "Reverb.h"

namespace {

const double kTwoPi = 6.283185307179586;
const int kSections = 8;
const int kVoices = 6;
const double kBreath = 1.2;  // seconds of rest in the pads around the loop point

// Eight chords around D major with a Lydian colour, lowest note first; the upper voices move by
// steps so the crossfades sound like one pad breathing rather than chords being switched.
const int CHORDS[kSections][kVoices] = {
    {38, 45, 54, 61, 64, 69},  // Dmaj9
    {35, 42, 50, 57, 61, 66},  // Bm9
    {43, 50, 54, 57, 61, 69},  // Gmaj9(#11 colour from C#)
    {45, 52, 59, 61, 64, 71},  // A sus2
    {40, 47, 55, 62, 66, 71},  // Em9
    {42, 49, 57, 61, 64, 69},  // F#m7
    {43, 50, 59, 62, 66, 69},  // Gmaj7
    {45, 52, 55, 62, 64, 67},  // A7sus4, leaning back into D
};

// The bells pick from these, high up, so they float above the pads.
const int GLINT_SCALE[] = {74, 76, 78, 81, 83, 85, 86, 88, 90, 93};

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
    void Add(long frame, float l, float r) {
        long n = (long)m_nFrames;
        size_t i = (size_t)(((frame % n) + n) % n);
        m_data[i * 2] += l;
        m_data[i * 2 + 1] += r;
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
        for (int i = 0; i < size; i++) table[i] += (float)(amp * sin(kTwoPi * k * i / size + phase));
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

// One pad or bass note: three detuned oscillators, each through its own slowly opening filter.
void RenderPadNote(Loop& loop, double start, double length, double fade, double note, float gain,
                   double pan, bool bBass, int rate, Rng& rng) {
    const double hz = MidiToHz(note);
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
    const long first = (long)(start * rate);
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
            if (t < fade) env = sin(0.5 * M_PI * t / fade);
            else if (t > length - fade) env = t < length ? sin(0.5 * M_PI * (length - t) / fade) : 0.0;
            // The filter opens towards the middle of the note and closes again: the pad breathes.
            double bright = exp(-pow((u - brightPeak) / 0.32, 2.0));
            f = SvfCoef(hz * (bBass ? 2.5 : 1.6 + 4.5 * bright), rate);
            g = (float)(env * gain / 3.0);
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
        loop.Add(first + i, l * g, r * g);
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
    const long first = (long)(start * rate);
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
        loop.Add(first + i, v * gl, v * gr);
    }
}

// Air: noise through a band-pass that drifts, swelling and settling like a slow wind.
void RenderAir(Loop& loop, float gain, int rate, Rng& rng) {
    const size_t frames = loop.Frames();
    const double period = (double)frames / rate;
    std::vector<float> noise(frames * 2);
    for (float& v : noise) v = (float)rng.Range(-1.0, 1.0);
    Svf band[2], soft[2];
    for (int turn = 0; turn < 2; turn++) {  // the second turn starts from the first turn's state
        float f = 0, swell = 0;
        const float fSoft = SvfCoef(5200.0, rate);
        for (size_t n = 0; n < frames; n++) {
            if (n % 32 == 0) {
                double t = (double)n / rate;
                // Whole numbers of cycles per loop keep the modulation periodic.
                double sweep = 0.5 + 0.5 * sin(kTwoPi * 3.0 * t / period + 0.7);
                // Least air at the loop point, where the phrase rests.
                double rest = sin(M_PI * t / period);
                swell = (float)((0.1 + 0.9 * rest * rest) * (0.7 + 0.3 * sin(kTwoPi * 5.0 * t / period + 2.1)));
                f = SvfCoef(900.0 + 2600.0 * sweep, rate);
            }
            for (int c = 0; c < 2; c++) {
                float b = band[c].Bandpass(noise[n * 2 + c], f, 1.6f);
                float s = soft[c].Lowpass(b, fSoft, 1.3f);
                if (turn == 1) loop.Add((long)n, c == 0 ? (float)(s * swell * gain) : 0.0f,
                                        c == 1 ? (float)(s * swell * gain) : 0.0f);
            }
        }
    }
}

}  // namespace

std::vector<float> RenderAmbientLoop(const MusicParams& params) {
    const int rate = params.nRate;
    const double section = params.dSectionSeconds;
    const size_t frames = (size_t)llround(section * kSections * rate);
    Rng rng(params.nSeed);

    Loop pads(frames), bells(frames), air(frames);

    // Each chord fades in over the end of the one before: a note starts half a fade before its
    // section and ends half a fade after it.
    const double fade = section * 0.45;
    for (int s = 0; s < kSections; s++) {
        for (int v = 0; v < kVoices; v++) {
            bool bBass = v == 0;
            double note = CHORDS[s][v];
            double start = s * section - fade * 0.5 + rng.Range(-0.3, 0.3) + (bBass ? 0.0 : 0.15 * v);
            double length = section + fade + rng.Range(-0.2, 0.4);
            // The phrase breathes out at the loop point: the last chord has faded before it and
            // the first swells in after it, so only the hall's tail crosses the join.
            if (s == 0) {
                double shift = kBreath * 0.5 - start;
                start += shift;
                length -= shift;
            }
            if (s == kSections - 1) length = kSections * section - kBreath * 0.5 - start;
            float gain = bBass ? 0.22f : (float)(0.16 / (1.0 + 0.18 * (v - 1)));
            double pan = bBass ? 0.0 : -0.6 + 1.2 * ((v * 37 + s * 11) % 10) / 9.0;
            RenderPadNote(pads, start, length, fade, note, gain, pan, bBass, rate, rng);
            // A quiet octave above gives the bass a voice on small speakers.
            if (bBass) RenderPadNote(pads, start, length, fade, note + 12, gain * 0.3f, 0.0, true, rate, rng);
        }
    }

    // A handful of bells per chord, at unhurried, irregular moments.
    const int scaleSize = sizeof(GLINT_SCALE) / sizeof(GLINT_SCALE[0]);
    for (int s = 0; s < kSections; s++) {
        int count = 1 + (int)(rng.Uniform() * 2.5);
        for (int g = 0; g < count; g++) {
            double start = s * section + rng.Range(0.8, section - 0.8);
            if (s == 0 && start < 3.0) start += 3.0;  // no bell across the rest at the join
            if (s == kSections - 1 && start > kSections * section - 9.0) start -= 6.0;
            // Prefer bells that belong to the chord of the moment.
            int note = GLINT_SCALE[rng.Next() % scaleSize];
            for (int tries = 0; tries < 6; tries++) {
                bool inChord = false;
                for (int v = 1; v < kVoices; v++) inChord |= (note - CHORDS[s][v]) % 12 == 0;
                if (inChord) break;
                note = GLINT_SCALE[rng.Next() % scaleSize];
            }
            // One draw per statement: the order of arguments is up to the compiler.
            const float gain = (float)rng.Range(0.05, 0.085);
            const double pan = rng.Range(-0.8, 0.8);
            RenderGlint(bells, start, note, gain, pan, rate);
        }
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
