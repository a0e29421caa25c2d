// SceneRecord.cpp - the shared-scene record: one line of text in a file that only its owner may
// read or write, read and rewritten under flock so that two processes arriving together agree.
#include "host/SceneRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool Parse(const char* text, SSceneRecord* pOut) {
    SSceneRecord r;
    char end = 0;
    if (sscanf(text, "halcyra-scene 1 %u %lf %lf%c", &r.nSeed, &r.dStart, &r.dJoined, &end) != 4 ||
        end != '\n' || !std::isfinite(r.dStart) || !std::isfinite(r.dJoined) || r.dStart > r.dJoined)
        return false;
    *pOut = r;
    return true;
}

// Only a regular file of our own that nobody else may touch is trusted: in /tmp another user
// could have planted it.
bool Private(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

std::string SceneRecordPath(const char* displayName) {
    std::string key = displayName && *displayName ? displayName : "default";
    for (char& c : key)
        if (!isalnum((unsigned char)c) && c != '.' && c != '-') c = '_';
    const char* run = getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') return std::string(run) + "/halcyra-scene-" + key;
    const char* tmp = getenv("TMPDIR");
    const std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
    return dir + "/halcyra-" + std::to_string((unsigned long)geteuid()) + "-scene-" + key;
}

bool JoinSceneRecord(const std::string& path, double dNow, unsigned int nFreshSeed, double dWindow,
                     SSceneRecord* pOut, bool* pAdopted) {
    const SSceneRecord fresh{nFreshSeed, dNow, dNow};
    *pOut = fresh;
    *pAdopted = false;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (!Private(fd) || flock(fd, LOCK_EX) != 0) {
        close(fd);
        return false;
    }
    char text[128] = {0};
    const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
    SSceneRecord old;
    if (n > 0 && Parse(text, &old) && dNow - old.dJoined <= dWindow && old.dJoined - dNow <= 1.0) {
        *pOut = old;
        *pAdopted = true;
    }
    // The join time moves on, so every process of one activation finds the record fresh even when
    // the last arrives a little after the window of the first.
    pOut->dJoined = std::max(dNow, pOut->dJoined);
    char line[128];
    const int len = snprintf(line, sizeof(line), "halcyra-scene 1 %u %.6f %.6f\n", pOut->nSeed,
                             pOut->dStart, pOut->dJoined);
    const bool ok = ftruncate(fd, 0) == 0 && pwrite(fd, line, (size_t)len, 0) == len;
    flock(fd, LOCK_UN);
    close(fd);
    if (!ok && !*pAdopted) *pOut = fresh;
    return ok || *pAdopted;
}
