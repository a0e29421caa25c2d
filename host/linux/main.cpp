// main.cpp - the `halcyra` program: finds the media pack, reads the command line and runs the
// chosen mode: full screen on every display, a window, the preview, a locker's window, offscreen
// frames, or the settings sheet.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/ScreenSaverView.h"
#include "host/gtk/SheetLauncher.h"
#include "host/idle/IdleWatchRun.h"
#include "host/linux/OffscreenRun.h"
#include "host/linux/Options.h"
#include "host/sdl/SdlHost.h"
#include "host/wayland/WaylandHost.h"
#include "saver/resources/PackReader.h"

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
#ifdef __GLIBC__
    // One heap for every thread: the texture workers, llvmpipe's and OpenAL's threads each kept an
    // arena of their own, together about 20 MB that a running saver never used again. They
    // allocate rarely, so sharing costs no measurable time.
    mallopt(M_ARENA_MAX, 1);
#endif
    SHostCommandLine line;
    bool bTour = false;  // no display and no offscreen options: the first minute, to look at
    std::string error;
    bool autoWayland = false;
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
    case SHostCommandLine::IDLE_WATCH: {
        SIdleWatchOptions watch;
        HalcyraScreenSaverView::SetRunOverrides(line.overrides);  // -idle-minutes N for this run
        const int stored = HalcyraScreenSaverView::RunSettings().m_nIdleMinutes;
        const int minutes = stored < 1 ? 1 : stored > 120 ? 120 : stored;
        watch.nDelaySeconds = (unsigned int)(line.nIdleSeconds > 0 ? line.nIdleSeconds : 60 * minutes);
        watch.saverArgs = line.saverArgs;
        return RunIdleWatch(watch);
    }
    case SHostCommandLine::AUTO: {
        const char* x11 = getenv("DISPLAY");
        const char* wl = getenv("WAYLAND_DISPLAY");
        line.eMode = x11 && *x11 ? SHostCommandLine::FULL_SCREEN
                     : wl && *wl ? SHostCommandLine::WAYLAND_OVERLAY
                                 : SHostCommandLine::OFFSCREEN;
        autoWayland = line.eMode == SHostCommandLine::WAYLAND_OVERLAY;
        bTour = line.eMode == SHostCommandLine::OFFSCREEN && !line.bCaptureGiven;
        break;
    }
    default:
        break;
    }

    const std::string pack = FindMediaPack(line.sPack.empty() ? line.capture.sPack : line.sPack);
    HalcyraScreenSaverView::SetMediaPackPath(pack);

    SRunOverrides overrides = line.overrides;
    if (line.eMode == SHostCommandLine::OFFSCREEN) {
        // A clip carries the music the saver would play; the views themselves play none.
        HalcyraScreenSaverView::SetRunOverrides(overrides);
        const SAppConfig run = HalcyraScreenSaverView::RunSettings();
        line.capture.bClipMusic = run.m_bEnableSounds != 0;
        line.capture.fClipVolume = (float)SAppConfig::Percent(run.m_nSoundVolume) / 100.0f;
        overrides.Set(&SAppConfig::m_bEnableSounds, 0);  // frames on a simulated clock have no use for the music
        HalcyraScreenSaverView::SetRunOverrides(overrides);
        if (bTour) {
            // Past the opening fade, a picture every 5 s of the first minute and a sheet of them.
            line.capture.sOutput = "halcyra-frames";
            line.capture.dTime = 5.0;
            line.capture.dEvery = 5.0;
            line.capture.nFrames = 12;
            line.capture.sContactSheet = "halcyra-frames/contact-sheet.png";
        }
        const int status = RunOffscreen(line.capture, line.layout, &error);
        if (status != 0 && !error.empty()) fprintf(stderr, "halcyra: %s\n", error.c_str());
        if (bTour && status != 1) {
            char cwd[PATH_MAX];
            const std::string dir = std::string(getcwd(cwd, sizeof(cwd)) ? cwd : ".") + "/halcyra-frames";
            printf("No display here, so Halcyra drew the first minute offscreen: a picture every 5 s\n"
                   "in %s/frame_0000.png ... frame_0011.png (5 s to 60 s)\n"
                   "and all of them on one sheet in %s/contact-sheet.png.\n"
                   "Any other moment: halcyra --offscreen --time T [--frames N] [--every S] --output DIR\n"
                   "A clip with its music: halcyra --offscreen --time 0 --frames 600 --video clip.webm\n",
                   dir.c_str(), dir.c_str());
        }
        CPackReader::Done();
        return status;
    }
    const bool wallpaper = line.eMode == SHostCommandLine::WALLPAPER;
    if (wallpaper && !overrides.Has(&SAppConfig::m_bEnableSounds)) overrides.Set(&SAppConfig::m_bEnableSounds, 0);  // music only if asked
    HalcyraScreenSaverView::SetRunOverrides(overrides);
    if (wallpaper || line.eMode == SHostCommandLine::WAYLAND_OVERLAY) {
        SWaylandHostOptions wl;
        wl.eKind = wallpaper ? SWaylandHostOptions::WALLPAPER : SWaylandHostOptions::OVERLAY;
        wl.bFps = line.bFps;
        wl.bFallbackQuietly = autoWayland;
        const int status = RunWaylandHost(wl);
        // Without the layer shell (GNOME), the default mode takes SDL's full-screen windows.
        if (status != WAYLAND_NO_LAYER_SHELL) return status;
    }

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
