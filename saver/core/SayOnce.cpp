// SayOnce.cpp - the lines already said, under a lock: loads run on the texture and photo workers.
#include "core/SayOnce.h"

#include <cstdio>
#include <mutex>
#include <set>

void SayOnce(const std::string& sLine) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(mutex);
    if (said.insert(sLine).second) fprintf(stderr, "halcyra: %s\n", sLine.c_str());
}
