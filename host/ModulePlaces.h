// ModulePlaces.h - where the program looks for one of its run-time modules (the settings sheet,
// the clip encoder), so that an installed tree, a DESTDIR tree and the build tree all find theirs.
#pragma once

#include <string>
#include <vector>

struct SModulePlaces {
    const char* szEnv;             // an environment variable that names the module outright
    const char* szFromBindir;      // the installed module's folder relative to the program's
    const char* szBuildDir;        // the build tree (empty: none known): a program running from it ...
    const char* szModuleBuildDir;  // ... takes the module built here
    const char* szInstalledDir;    // the configured prefix's folder
    const char* szName;            // the module's file name
};

// The paths to try, in order: the variable's file alone when it is set; else beside the running
// program, the build tree's when the program runs from there, then the configured prefix.
std::vector<std::string> ModuleCandidates(const SModulePlaces& places);
