// NullAudio.h - the set-up the sound fuzz targets share: OpenAL Soft on its null output, so that
// the readers run on a machine without a sound device.
#pragma once

#include "saver/sound/Sound.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// OpenAL Soft reads its configuration once, at the first call: choose the null output first.
inline void InitNullAudio() {
    std::string conf = "/tmp/halcyra-fuzz-alsoft-" + std::to_string(getpid()) + ".conf";
    if (FILE* f = fopen(conf.c_str(), "w")) {
        fputs("[general]\ndrivers = null\n", f);
        fclose(f);
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    sndInit();
    unlink(conf.c_str());
}
