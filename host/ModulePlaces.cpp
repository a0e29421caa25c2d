// ModulePlaces.cpp - the places a run-time module may be, found from the running program.
#include "host/ModulePlaces.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string ExecutableDir() {
    char path[PATH_MAX];
    // readlink writes no terminating null, so one byte is held back for the one added below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return "";
    *slash = '\0';
    return path;
}

}  // namespace

std::vector<std::string> ModuleCandidates(const SModulePlaces& places) {
    // A variable that is set but empty still counts, and gives one empty path.
    if (const char* env = std::getenv(places.szEnv)) return {env};
    const std::string name = std::string("/") + places.szName;
    std::vector<std::string> candidates;
    const std::string exeDir = ExecutableDir();
    if (!exeDir.empty()) {
        candidates.push_back(exeDir + "/" + places.szFromBindir + name);
        const std::string buildDir = std::string(places.szBuildDir) + "/";
        // The slash ending both sides makes whole folder names match: with /src/build, a program
        // in /src/build or /src/build/bin passes, one in /src/build2 does not.
        if (*places.szBuildDir && (exeDir + "/").compare(0, buildDir.size(), buildDir) == 0)
            candidates.push_back(places.szModuleBuildDir + name);
    }
    candidates.push_back(places.szInstalledDir + name);
    return candidates;
}
