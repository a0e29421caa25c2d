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

#include "host/HostClock.h"
#include "host/PackChoice.h"
#include "host/ScreenSaverView.h"
#include "host/SessionBus.h"
#include "host/gtk/SheetLauncher.h"
#include "host/idle/IdleWatchRun.h"
#include "host/linux/OffscreenRun.h"
#include "host/linux/Options.h"
#include "host/sdl/SdlHost.h"
#include "host/wayland/WaylandGlobals.h"
#include "host/wayland/WaylandHost.h"
#include "saver/core/HeapPolicy.h"
#include "saver/resources/PackReader.h"
#include "saver/scene/TrueSky.h"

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

// The world's pack beside the program first (a build tree), then in the installed data folder.
// Without one the saver still runs and shows its failure screen, which names the path tried and
// why it failed; the installed path is the one a user would look for.
std::string FindMediaPack(const std::string& given, const std::string& world) {
    const SPackChoice choice =
        ChooseMediaPack(given, world, {ProgramFolder(), std::string(HALCYRA_DATADIR)}, IsReadableFile);
    HalcyraScreenSaverView::SetMediaPackNotice(choice.sNotice);
    if (given.empty()) CPackReader::SetPlacesSearched(choice.searched);
    return choice.sPath;
}

// Neither X nor Wayland is named, nor a video driver asked of SDL: a console or an ssh session,
// where SDL would quietly draw into its offscreen driver, for nobody.
bool NoDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = getenv(name);
        if (value && *value) return false;
    }
    fputs("halcyra: no display to draw on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
          "to draw offscreen: halcyra --offscreen --output DIR\n", stderr);
    return true;
}

#ifdef __GLIBC__
// While a display's start holds freed memory (see HeapPolicy.h), glibc neither trims the heap nor
// maps big blocks apart: each freed image takes the next one's texels or the driver's storage for
// it instead of fresh pages, which cost about a millisecond a megabyte in page faults. Afterwards
// its limits are those its own adjustment reaches (32 MB for mapping apart) and its default for
// trimming.
void HoldFreedMemory(bool bHold) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, bHold ? 1 << 30 : 128 << 10);
}

void ReleaseFreedMemory() { malloc_trim(0); }
#endif

}  // namespace

int main(int argc, char** argv) {
    const double start = HostNow();
#ifdef __GLIBC__
    // One heap for every thread: the texture workers, llvmpipe's and OpenAL's threads each kept an
    // arena of their own, together about 20 MB that a running saver never used again. They
    // allocate rarely, so sharing costs no measurable time.
    mallopt(M_ARENA_MAX, 1);
    SHeapPolicy heap;
    heap.pHold = HoldFreedMemory;
    heap.pRelease = ReleaseFreedMemory;
    HeapPolicySet(heap);
#endif
    SHostCommandLine line;
    std::string error;
    bool autoWayland = false;
    if (!ParseCommandLine(argc, argv, &line, &error)) {
        fprintf(stderr, "halcyra: %s\n", error.c_str());
        return 2;
    }
    switch (line.eMode) {
    case SHostCommandLine::HELP:
        fputs(Usage().c_str(), stdout);
        return 0;
    case SHostCommandLine::VERSION:
        printf("halcyra %s\n", HALCYRA_VERSION);
        return 0;
    case SHostCommandLine::CONFIGURE:
        return RunConfigureSheet(argc, argv);
    case SHostCommandLine::PRINT_SETTINGS:
        HalcyraScreenSaverView::SetRunOverrides(line.overrides);
        fputs(SettingsDump(HalcyraScreenSaverView::RunSettings()).c_str(), stdout);
        return 0;
    case SHostCommandLine::IDLE_WATCH: {
        SIdleWatchOptions watch;
        HalcyraScreenSaverView::SetRunOverrides(line.overrides);  // -idle-minutes N for this run
        const int stored = HalcyraScreenSaverView::RunSettings().m_nIdleMinutes;
        const int minutes = stored < 1 ? 1 : stored > 120 ? 120 : stored;
        watch.nDelaySeconds = (unsigned int)(line.nIdleSeconds > 0 ? line.nIdleSeconds : 60 * minutes);
        watch.saverArgs = line.saverArgs;
        // A bare X session without a bus has no GNOME to ask: no bus is launched to find out.
        StopSessionBusAutolaunch();
        return RunIdleWatch(watch);
    }
    case SHostCommandLine::AUTO: {
        const char* x11 = getenv("DISPLAY");
        const char* wl = getenv("WAYLAND_DISPLAY");
        autoWayland = !(x11 && *x11) && wl && *wl;
        line.eMode = autoWayland ? SHostCommandLine::WAYLAND_OVERLAY : SHostCommandLine::FULL_SCREEN;
        break;
    }
    default:
        break;
    }

    // The world (stored, or -world for this run) picks the pack unless --pack names one.
    HalcyraScreenSaverView::SetRunOverrides(line.overrides);
    const std::string world = HalcyraScreenSaverView::RunSettings().m_sWorld;
    const std::string pack = FindMediaPack(line.sPack, world);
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
        // The first picture shows the true sky at --date.
        if (line.bDateGiven) TrueSkySetClock(line.dDate - line.capture.dTime);
        const int status = RunOffscreen(line.capture, line.layout, &error);
        if (status != 0 && !error.empty()) fprintf(stderr, "halcyra: %s\n", error.c_str());
        CPackReader::Done();
        return status;
    }
    // A screen saver starts no helper daemons: no session bus is launched for the window's sake.
    StopSessionBusAutolaunch();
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
    if (NoDisplay()) return 2;
    // SDL's Wayland start crashes on a compositor without a seat (weston's headless backend).
    const std::string problem = SdlWaylandProblem(autoWayland);
    if (!problem.empty()) {
        fprintf(stderr, "halcyra: %s\n", problem.c_str());
        return 2;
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
