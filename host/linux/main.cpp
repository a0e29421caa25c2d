// main.cpp - the `halcyra` program: finds the media pack, reads the command line and runs the
// chosen mode: full screen on every display, a window, the preview, a locker's window, offscreen
// frames, or the settings sheet.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/ScreenSaverView.h"
#include "host/gtk/SheetLauncher.h"
#include "host/linux/OffscreenRun.h"
#include "host/linux/Options.h"
#include "host/sdl/SdlHost.h"
#include "saver/PackReader.h"

namespace {

bool IsReadableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::string ProgramFolder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string path(buf);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Beside the program first (a build tree), then the installed data folder. Without one the saver
// still runs and shows its failure screen, which names the path tried and why it failed; the
// installed path is the one a user would look for.
std::string FindMediaPack(const std::string& given) {
    if (!given.empty()) return given;
    const std::string beside = ProgramFolder() + "/media.dat";
    const std::string installed = std::string(HALCYRA_DATADIR) + "/media.dat";
    if (IsReadableFile(beside)) return beside;
    return installed;
}

}  // namespace

int main(int argc, char** argv) {
    const double start = SdlHostNow();
    SHostCommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) {
        fprintf(stderr, "halcyra: %s\n", error.c_str());
        return 2;
    }
    switch (line.eMode) {
    case SHostCommandLine::HELP:
        fputs(Usage(), stdout);
        return 0;
    case SHostCommandLine::VERSION:
        printf("halcyra %s\n", HALCYRA_VERSION);
        return 0;
    case SHostCommandLine::CONFIGURE:
        return RunConfigureSheet(argc, argv);
    case SHostCommandLine::AUTO: {
        const char* x11 = getenv("DISPLAY");
        const char* wl = getenv("WAYLAND_DISPLAY");
        line.eMode = (x11 && *x11) || (wl && *wl) ? SHostCommandLine::FULL_SCREEN : SHostCommandLine::OFFSCREEN;
        break;
    }
    default:
        break;
    }

    const std::string pack = FindMediaPack(line.sPack.empty() ? line.capture.sPack : line.sPack);
    HalcyraScreenSaverView::SetMediaPackPath(pack);

    SRunOverrides overrides = line.overrides;
    if (line.eMode == SHostCommandLine::OFFSCREEN) {
        overrides.bEnableSounds = 0;  // frames on a simulated clock have no use for the music
        HalcyraScreenSaverView::SetRunOverrides(overrides);
        const int status = RunOffscreen(line.capture, line.layout, &error);
        if (status != 0 && !error.empty()) fprintf(stderr, "halcyra: %s\n", error.c_str());
        CPackReader::Done();
        return status;
    }
    HalcyraScreenSaverView::SetRunOverrides(overrides);

    SSdlHostOptions sdl;
    sdl.eKind = line.eMode == SHostCommandLine::WINDOW    ? SSdlHostOptions::WINDOW
                : line.eMode == SHostCommandLine::PREVIEW ? SSdlHostOptions::PREVIEW
                : line.eMode == SHostCommandLine::EMBED   ? SSdlHostOptions::EMBED
                                                          : SSdlHostOptions::FULL_SCREEN;
    sdl.nWidth = line.nWidth;
    sdl.nHeight = line.nHeight;
    sdl.nForeignWindow = line.nForeignWindow;
    sdl.bFps = line.bFps;
    sdl.dStartTime = start;
    return RunSdlHost(sdl);
}
