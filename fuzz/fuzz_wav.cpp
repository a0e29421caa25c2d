// fuzz_wav.cpp - the WAV reader over arbitrary bytes, on OpenAL Soft's null output. A buffer it
// accepts must hold no more than the file's data.
#include "fuzz/NullAudio.h"
#include "saver/sound/Sound.h"

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char none = 0;
    unsigned int buffer = sndLoadWav(size ? (const char*)data : &none, (int)size);
    if (buffer) {
        ALint bytes = 0;
        alGetBufferi(buffer, AL_SIZE, &bytes);
        if (bytes < 0 || (size_t)bytes > size) abort();
        alDeleteBuffers(1, &buffer);
    }
    alGetError();
    return 0;
}
