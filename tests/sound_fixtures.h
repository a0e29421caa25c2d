// sound_fixtures.h - what the sound tests share: an OpenAL Soft configuration chosen per test
// process (null output, wave-file capture, or no output at all), WAV images built in code, the
// tone fixture encoded at build time, and a reader for the captured wave file.
#pragma once

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "saver/sound/Sound.h"
#include "resources_fixtures.h"

#if HALCYRA_SOUND_TREMOR
#include <tremor/ivorbisfile.h>
#else
#include <vorbis/vorbisfile.h>
#endif

// OpenAL Soft reads its configuration once per process, at the first call, so a test binary
// chooses its output before it touches the layer.
inline void UseOpenAlConfig(const std::string& text) {
    const std::string path = FixturePath("alsoft.conf");
    if (FILE* f = fopen(path.c_str(), "w")) {
        fputs(text.c_str(), f);
        fclose(f);
    }
    setenv("ALSOFT_CONF", path.c_str(), 1);
}

inline void UseNullOutput() { UseOpenAlConfig("[general]\ndrivers = null\n"); }

// No backend at all: alcOpenDevice(NULL) fails, as on a machine without a sound card.
inline void UseNoOutput() { UseOpenAlConfig("[general]\ndrivers = none\n"); }

// Everything that plays lands, exact and undithered, in this file while the device is open.
inline std::string UseWaveCapture() {
    const std::string wav = FixturePath("capture.wav");
    UseOpenAlConfig("[general]\ndrivers = wave\nsample-type = int16\ndither = false\n"
                    "output-limiter = false\nfrequency = 44100\nchannels = stereo\n"
                    "[wave]\nfile = " + wav + "\n");
    return wav;
}

inline void PutLe16(std::string* s, size_t at, unsigned v) {
    (*s)[at] = (char)(v & 0xff);
    (*s)[at + 1] = (char)(v >> 8 & 0xff);
}

inline void PutLe32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) (*s)[at + i] = (char)(v >> (8 * i) & 0xff);
}

// A canonical 44-byte-header PCM WAV with `dataBytes` bytes of a ramp as its samples.
inline std::string MakeWav(unsigned channels, unsigned bits, uint32_t dataBytes, uint32_t rate = 22050) {
    std::string s(44 + dataBytes, '\0');
    memcpy(&s[0], "RIFF", 4);
    PutLe32(&s, 4, 36 + dataBytes);
    memcpy(&s[8], "WAVEfmt ", 8);
    PutLe32(&s, 16, 16);
    PutLe16(&s, 20, 1);
    PutLe16(&s, 22, channels);
    PutLe32(&s, 24, rate);
    PutLe32(&s, 28, rate * channels * bits / 8);
    PutLe16(&s, 32, channels * bits / 8);
    PutLe16(&s, 34, bits);
    memcpy(&s[36], "data", 4);
    PutLe32(&s, 40, dataBytes);
    for (uint32_t i = 0; i < dataBytes; i++) s[44 + i] = (char)(i * 7);
    return s;
}

// The quarter second of 400 Hz at half scale, stereo, that halcyra-sound-fixtures encodes.
const int kToneFrames = 44100 / 4;
inline std::string ToneOgg() {
    return ReadFile(std::string(HALCYRA_BINARY_DIR) + "/tests/data/sound/tone.ogg");
}
// The same tone for eight seconds, over several Ogg pages.
const int kPagesFrames = 44100 * 8;
inline std::string PagesOgg() {
    return ReadFile(std::string(HALCYRA_BINARY_DIR) + "/tests/data/sound/pages.ogg");
}

inline ALint BufferOf(ALuint source) {
    ALint buffer = 0;
    alGetSourcei(source, AL_BUFFER, &buffer);
    return buffer;
}

inline ALint BufferInt(ALuint buffer, ALenum param) {
    ALint v = 0;
    alGetBufferi(buffer, param, &v);
    return v;
}

inline void SleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::microseconds((long)(s * 1e6)));
}

// The samples of a captured wave file (any RIFF layout: the data chunk is looked up).
struct SCapture {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;  // interleaved

    size_t Frames() const { return channels ? samples.size() / channels : 0; }

    // Root mean square of channel c over frames [a, b), in full-scale units.
    double Rms(int c, size_t a, size_t b) const {
        double sum = 0;
        if (b > Frames()) b = Frames();
        if (a >= b) return 0;
        for (size_t i = a; i < b; i++) {
            double v = samples[i * channels + c] / 32768.0;
            sum += v * v;
        }
        return sqrt(sum / (double)(b - a));
    }
    int Peak() const {
        int p = 0;
        for (int16_t s : samples) p = abs(s) > p ? abs(s) : p;
        return p;
    }
    // First frame whose level on any channel exceeds `threshold` samples.
    size_t Onset(int threshold) const {
        for (size_t i = 0; i < samples.size(); i++)
            if (abs(samples[i]) > threshold) return i / channels;
        return Frames();
    }
};

inline bool ReadCapture(const std::string& path, SCapture* out) {
    const std::string s = ReadFile(path);
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return false;
    auto le32 = [&](size_t at) {
        return (uint32_t)(unsigned char)s[at] | (uint32_t)(unsigned char)s[at + 1] << 8 |
               (uint32_t)(unsigned char)s[at + 2] << 16 | (uint32_t)(unsigned char)s[at + 3] << 24;
    };
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= s.size()) {
        uint32_t len = le32(at + 4);
        if (s.compare(at, 4, "fmt ") == 0 && at + 24 <= s.size()) {
            out->channels = (unsigned char)s[at + 10] | (unsigned char)s[at + 11] << 8;
            out->rate = (int)le32(at + 12);
            haveFormat = true;
        } else if (s.compare(at, 4, "data") == 0 && haveFormat) {
            size_t n = std::min<size_t>(len, s.size() - at - 8) / 2;
            out->samples.resize(n);
            memcpy(out->samples.data(), s.data() + at + 8, n * 2);
            return true;
        }
        at += 8 + len + (len & 1);
    }
    return false;
}

// A whole Ogg track decoded by the saver's own decoder through the layer's memory callbacks.
struct STrack {
    int channels = 0;
    long rate = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

inline int SeekThroughLayer(void* stream, ogg_int64_t offset, int whence) {
    return mem_seek_func(stream, (int64_t)offset, whence);
}

inline bool DecodeOgg(const std::string& bytes, STrack* out) {
    SMemFile mem = {bytes.data(), (int)bytes.size(), 0};
    ov_callbacks cb = {mem_read_func, SeekThroughLayer, mem_close_func, mem_tell_func};
    OggVorbis_File vf;
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) < 0) return false;
    vorbis_info* vi = ov_info(&vf, -1);
    out->channels = vi->channels;
    out->rate = vi->rate;
    out->samples.resize((size_t)ov_pcm_total(&vf, -1) * vi->channels);
    size_t filled = 0, size = out->samples.size() * 2;
    int bitstream = 0;
    while (filled < size) {
        char* at = (char*)out->samples.data() + filled;
#if HALCYRA_SOUND_TREMOR
        long n = ov_read(&vf, at, (int)(size - filled), &bitstream);
#else
        long n = ov_read(&vf, at, (int)(size - filled), 0, 2, 1, &bitstream);
#endif
        if (n <= 0) break;
        filled += (size_t)n;
    }
    ov_clear(&vf);
    return filled == size;
}
