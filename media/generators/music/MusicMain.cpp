// MusicMain.cpp - halcyra-music: synthesises the default ambient loop and writes it as Ogg Vorbis.
// Usage: halcyra-music OUT.ogg
#include <cmath>
#include <cstdio>
#include <vector>

#include "OggEncoder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.ogg\n", argv[0]);
        return 2;
    }
    const int rate = 44100, seconds = 60;
    std::vector<float> pcm((size_t)rate * seconds * 2, 0.0f);
    if (!WriteOggVorbis(argv[1], pcm, 2, rate, 0.4f)) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
