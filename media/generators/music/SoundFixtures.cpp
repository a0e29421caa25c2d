// SoundFixtures.cpp - halcyra-sound-fixtures: the small Ogg files the sound tests play. The
// tests link the saver's decoder (maybe Tremor), so the libvorbis encoder runs here, at build time.
// Usage: halcyra-sound-fixtures DIR    (writes DIR/tone.ogg and DIR/pages.ogg)
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "OggEncoder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    // tone.ogg: a quarter second of 400 Hz at half scale on both channels: exactly 100 cycles, so
    // it loops without a click, and a second of capture crosses its end four times.
    // pages.ogg: the same tone for eight seconds, long enough to span several Ogg pages, so a test
    // can damage a page in the middle or forge the last one.
    const int rate = 44100;
    struct Fixture {
        const char* name;
        int frames;
    } fixtures[] = {{"tone.ogg", rate / 4}, {"pages.ogg", rate * 8}};
    for (const Fixture& fx : fixtures) {
        std::vector<float> pcm((size_t)fx.frames * 2);
        for (int i = 0; i < fx.frames; i++) {
            float v = (float)(0.5 * sin(2.0 * M_PI * 400.0 * i / rate));
            pcm[(size_t)i * 2] = v;
            pcm[(size_t)i * 2 + 1] = v;
        }
        std::string path = std::string(argv[1]) + "/" + fx.name;
        if (!WriteOggVorbis(path.c_str(), pcm, 2, rate, 0.6f)) {
            fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
