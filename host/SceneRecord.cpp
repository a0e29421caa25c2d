// SceneRecord.cpp - the shared-scene record: one line of text in a file that only its owner may
// read or write, in a folder only its owner may enter, read and rewritten under flock so that two
// processes arriving together agree.
#include "host/SceneRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A record whose start lies further than this from now was not written by a process of this
// activation (whose start is at most a few join windows back): a planted or damaged one, and
// printing it could run to hundreds of digits.
const double MAX_RECORD_AGE = 24.0 * 3600.0;

bool Parse(const char* text, double dNow, SSceneRecord* pOut) {
    SSceneRecord r;
    char end = 0;
    if (sscanf(text, "halcyra-scene 1 %u %lf %lf%c", &r.nSeed, &r.dStart, &r.dJoined, &end) != 4 ||
        end != '\n' || !std::isfinite(r.dStart) || !std::isfinite(r.dJoined) || r.dStart > r.dJoined ||
        std::fabs(r.dStart - dNow) > MAX_RECORD_AGE || std::fabs(r.dJoined - dNow) > MAX_RECORD_AGE)
        return false;
    *pOut = r;
    return true;
}

// Only a regular file of our own that nobody else may touch, and that no other name reaches, is
// trusted: another user could have planted it, or linked our name to a file of ours elsewhere.
const char* Untrusted(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != geteuid()) return "it belongs to another user";
    if (st.st_mode & 077) return "others may read or write it";
    if (st.st_nlink != 1) return "it has more than one name (a hard link)";
    return nullptr;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The record's folder, made if missing: ours alone, else the record is not used.
const char* PrivateFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "its folder cannot be made";
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "its folder is not a folder";
    if (st.st_uid != geteuid()) return "its folder belongs to another user";
    if (st.st_mode & 077) return "others may enter its folder";
    return nullptr;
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
    return dir + "/halcyra-" + std::to_string((unsigned long)geteuid()) + "/scene-" + key;
}

bool JoinSceneRecord(const std::string& path, double dNow, unsigned int nFreshSeed, double dWindow,
                     SSceneRecord* pOut, bool* pAdopted, std::string* pWhy) {
    const SSceneRecord fresh{nFreshSeed, dNow, dNow};
    *pOut = fresh;
    *pAdopted = false;
    const auto refuse = [&](const std::string& why) {
        if (pWhy) *pWhy = path + ": " + why;
        return false;
    };
    if (pWhy) pWhy->clear();
    if (const char* why = PrivateFolder(Folder(path))) return refuse(why);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return refuse(errno == ELOOP ? "it is a symbolic link" : strerror(errno));
    if (const char* why = Untrusted(fd)) {
        close(fd);
        return refuse(why);
    }
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return refuse("it cannot be locked");
    }
    char text[128] = {0};
    const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
    SSceneRecord old;
    if (n > 0 && Parse(text, dNow, &old) && dNow - old.dJoined <= dWindow && old.dJoined - dNow <= 1.0) {
        *pOut = old;
        *pAdopted = true;
    }
    // The join time moves on, so every process of one activation finds the record fresh even when
    // the last arrives a little after the window of the first.
    pOut->dJoined = std::max(dNow, pOut->dJoined);
    char line[128];
    const int len = snprintf(line, sizeof(line), "halcyra-scene 1 %u %.6f %.6f\n", pOut->nSeed,
                             pOut->dStart, pOut->dJoined);
    // A line that did not fit is not written at all: never more than was formatted.
    const bool fits = len > 0 && (size_t)len < sizeof(line);
    const bool ok = fits && ftruncate(fd, 0) == 0 && pwrite(fd, line, (size_t)len, 0) == len;
    flock(fd, LOCK_UN);
    close(fd);
    if (!ok && !*pAdopted) {
        *pOut = fresh;
        return refuse(fits ? "it cannot be written" : "the time is out of range");
    }
    return true;
}
