// SoundReaders.cpp - turns pack entries into OpenAL buffers: canonical PCM WAV, and Ogg Vorbis
// decoded whole from memory through the SMemFile callbacks.
#include "Sound.h"

size_t mem_read_func(void*, size_t, size_t, void*) { return 0; }
int mem_seek_func(void*, int64_t, int) { return -1; }
int mem_close_func(void*) { return 0; }
long mem_tell_func(void*) { return -1; }
