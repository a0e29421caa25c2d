// Assert.cpp - the stop for programming errors: prints the failed condition as written and the
// source file relative to the repository, then aborts (always, also in release builds).
#include "core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The build maps the source root away (-fmacro-prefix-map); this also covers a compiler that
// left the path absolute, by cutting it at the last top-level folder of the tree.
const char* RepoRelative(const char* file)
{
    if (!file)
        return "?";
    if (file[0] != '/')
        return file;
    const char* best = nullptr;
    for (const char* dir : {"/saver/", "/host/", "/media/", "/tests/", "/bench/", "/fuzz/"}) {
        for (const char* p = strstr(file, dir); p; p = strstr(p + 1, dir))
            if (!best || p > best)
                best = p;
    }
    return best ? best + 1 : file;
}

}  // namespace

void HalcyraAssertFailed(const char* condition, const char* file, int line, const char* function)
{
    fprintf(stderr, "Assertion failed: \"%s\" in %s:%d (%s)\n", condition ? condition : "?",
            RepoRelative(file), line, function ? function : "?");
    fflush(stderr);
    abort();
}
