// OggEncoder.h - encodes interleaved float audio as Vorbis with libvorbis and writes it to an
// Ogg file. A fixed stream serial keeps the output byte-identical from build to build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VorbisPacket {
    std::string bytes;
    int64_t granulepos = 0;
};

// The three header packets, then the audio packets; false when libvorbis refuses the format.
bool EncodeVorbis(const std::vector<float>& interleaved, int channels, int rate, float quality,
                  std::vector<VorbisPacket>* packets);

// endFrame > 0 ends the stream there: the last packet kept carries endFrame as its granule
// position, so decoders drop what lies beyond it (the packets before it stay as they were).
bool WriteOgg(const char* path, const std::vector<VorbisPacket>& packets, int64_t endFrame = 0);

bool WriteOggVorbis(const char* path, const std::vector<float>& interleaved, int channels, int rate,
                    float quality);
