// OggEncoder.h - writes interleaved float stereo to an Ogg Vorbis file with libvorbis.
// A fixed stream serial keeps the output byte-identical from build to build.
#pragma once

#include <vector>

bool WriteOggVorbis(const char* path, const std::vector<float>& interleaved, int channels, int rate,
                    float quality);
