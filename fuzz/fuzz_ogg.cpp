// fuzz_ogg.cpp - the Ogg reader over arbitrary bytes, on OpenAL Soft's null output, and its memory
// stream callbacks driven directly by a script read from the input's first bytes: reads, seeks
// and tells must stay inside the stream whatever the offsets.
#include "fuzz/NullAudio.h"
#include "saver/sound/Sound.h"

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitNullAudio();
    return 0;
}

namespace {

// Up to 16 operations of 9 bytes: an opcode and a 64-bit argument, over the rest of the input.
void DriveCallbacks(const uint8_t* data, size_t size) {
    if (size < 1) return;
    size_t ops = data[0] % 17;
    size_t script = 1 + ops * 9;
    if (script > size) return;
    SMemFile file = {(const char*)data + script, (int)(size - script), 0};
    char out[64];
    for (size_t i = 0; i < ops; ++i) {
        const uint8_t* op = data + 1 + i * 9;
        int64_t arg;
        memcpy(&arg, op + 1, sizeof arg);
        switch (op[0] % 3) {
            case 0: {
                size_t item = (size_t)(arg & 7) + 1, count = (size_t)((arg >> 3) & 63);
                size_t n = mem_read_func(out, item, count > sizeof out / item ? sizeof out / item : count,
                                         &file);
                if (n * item > sizeof out) abort();
                break;
            }
            case 1:
                mem_seek_func(&file, arg, op[0] / 3 % 3);
                break;
            default:
                break;
        }
        long pos = mem_tell_func(&file);
        if (pos < 0 || pos > file.nSize) abort();
    }
    mem_close_func(&file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char none = 0;
    unsigned int buffer = sndLoadOgg(size ? (const char*)data : &none, (int)size);
    if (buffer) alDeleteBuffers(1, &buffer);
    alGetError();
    DriveCallbacks(data, size);
    return 0;
}
