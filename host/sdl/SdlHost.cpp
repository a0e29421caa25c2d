// SdlHost.cpp - windows on every display (y-down desktop frames turned into the views' y-up
// host frames, the primary display at (0, 0)), a window handed over by a locker (placed among the
// monitors, its scene shared with the locker's other processes), the tick on the host loop's own
// pacing (swap interval 1 is refused under Xvfb), and the orderly end.
#include "host/sdl/SdlHost.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/DesktopPlacement.h"
#include "host/HostClock.h"
#include "host/HostLoop.h"
#include "host/SceneRecord.h"
#include "host/ScreenSaverView.h"
#include "host/sdl/ForeignWindow.h"
#include "host/sdl/FpsCounter.h"
#include "host/sdl/SdlViewPlatform.h"
#include "saver/resources/PackReader.h"
#include "saver/core/SharedScene.h"

namespace {

// A locker's window that moved or changed size is placed anew once it has kept still this long.
const double RESIZE_SETTLE = 0.3;

struct SSlot {
    std::unique_ptr<HalcyraScreenSaverView> view;
    CSdlViewPlatform* platform = nullptr;  // owned by the view
    CFpsCounter fps;
    int nWidth = 0, nHeight = 0;  // the window's size, for y-up mouse positions
};

class CSdlHost {
public:
    CSdlHost(const SSdlHostOptions& options, CHostSignals* pSignals)
        : m_Options(options), m_pSignals(pSignals) {}
    int Run();

private:
    bool MakeWindows();
    SDL_Window* AdoptForeignWindow();
    bool AddView(SDL_Window* window, double x, double y, int w, int h, int pixelW, int pixelH);
    void HandleEvent(const SDL_Event& e);
    SHostFrame PlaceForeignWindow(int w, int h, bool bStarting);
    void FollowForeignWindow();
    void Tick();
    void StopAll();
    SSlot* SlotOf(Uint32 windowID);

    SSdlHostOptions m_Options;
    CHostSignals* m_pSignals;
    std::vector<std::unique_ptr<SSlot>> m_Slots;
    CForeignWindow m_Foreign;
    bool m_bEnd = false;
    int m_nPendingW = 0, m_nPendingH = 0;
    unsigned int m_nPendingConfigures = 0, m_nPlacedConfigures = 0;
    double m_dPendingSince = -1.0;
    bool m_bShared = false;
    SSharedScene m_Shared = {};
};

bool CSdlHost::AddView(SDL_Window* window, double x, double y, int w, int h, int pixelW, int pixelH) {
    auto slot = std::make_unique<SSlot>();
    auto platform = std::make_unique<CSdlViewPlatform>(window, &m_bEnd);
    slot->platform = platform.get();
    slot->view = HalcyraScreenSaverView::initWithFrame(x, y, w, h,
        m_Options.eKind == SSdlHostOptions::PREVIEW, std::move(platform));
    if (!slot->view) return false;
    slot->nWidth = w;
    slot->nHeight = h;
    slot->view->setFrameSize(pixelW, pixelH);
    if (m_Options.bFps) {
        SSlot* s = slot.get();
        slot->view->setOverlay([s] { s->fps.Draw(); });
    }
    m_Slots.push_back(std::move(slot));
    return true;
}

SDL_Window* CSdlHost::AdoptForeignWindow() {
    SDL_Window* window = SDL_CreateWindowFrom((void*)(uintptr_t)m_Foreign.DrawableId());
    if (!window) {
        fprintf(stderr, "halcyra: cannot use X window 0x%lx: %s\n", m_Foreign.DrawableId(), SDL_GetError());
        return nullptr;
    }
    // A window destroyed while SDL read its attributes leaves SDL without a visual, and its
    // context creation would crash: the locker is gone, so end quietly.
    if (!m_Foreign.Exists()) {
        SDL_DestroyWindow(window);
        m_bEnd = true;
        return nullptr;
    }
    return window;
}

bool CSdlHost::MakeWindows() {
    const Uint32 gl = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (m_Options.eKind == SSdlHostOptions::EMBED) {
        std::string error;
        if (!m_Foreign.Open(m_Options.nForeignWindow, &error)) {
            fprintf(stderr, "halcyra: %s\n", error.c_str());
            return false;
        }
        int w = 0, h = 0;
        m_Foreign.Poll(&w, &h);
        m_nPlacedConfigures = m_Foreign.Configures();
        const SHostFrame f = PlaceForeignWindow(w, h, true);
        SDL_Window* window = AdoptForeignWindow();
        if (!window) return false;
        // SDL does not follow a foreign window's size: ours comes from the watcher.
        return AddView(window, f.x, f.y, f.width, f.height, w, h);
    }
    if (m_Options.eKind != SSdlHostOptions::FULL_SCREEN) {
        const int w = m_Options.nWidth, h = m_Options.nHeight;
        SDL_Window* window = SDL_CreateWindow(
            m_Options.eKind == SSdlHostOptions::PREVIEW ? "Halcyra preview" : "Halcyra",
            SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, gl);
        if (!window) {
            fprintf(stderr, "halcyra: cannot open a window: %s\n", SDL_GetError());
            return false;
        }
        int pw = w, ph = h;
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        return AddView(window, 0, 0, w, h, pw, ph);
    }

    const int count = SDL_GetNumVideoDisplays();
    if (count < 1) {
        fprintf(stderr, "halcyra: no display: %s\n", SDL_GetError());
        return false;
    }
    SDL_Rect primary;
    SDL_GetDisplayBounds(0, &primary);
    // Display 0 is the primary; its view is made, and later started, first.
    for (int i = 0; i < count; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        SHostFrame f = HostFrameFromDesktop(b.x, b.y, b.w, b.h, primary.x, primary.y, primary.h);
        SDL_Window* window = SDL_CreateWindow("Halcyra", b.x, b.y, b.w, b.h,
                                              gl | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
        if (!window) {
            fprintf(stderr, "halcyra: cannot open a window on display %d: %s\n", i, SDL_GetError());
            continue;
        }
        int pw = b.w, ph = b.h;
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        AddView(window, f.x, f.y, f.width, f.height, pw, ph);
    }
    SDL_ShowCursor(SDL_DISABLE);
    return !m_Slots.empty();
}

SSlot* CSdlHost::SlotOf(Uint32 windowID) {
    for (auto& s : m_Slots)
        if (SDL_GetWindowID(s->platform->Window()) == windowID) return s.get();
    return nullptr;
}

void CSdlHost::HandleEvent(const SDL_Event& e) {
    const bool fullScreen = m_Options.eKind == SSdlHostOptions::FULL_SCREEN;
    switch (e.type) {
    case SDL_QUIT:
        m_bEnd = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_bEnd = true;
        break;
    case SDL_KEYDOWN:
        if (m_Options.eKind != SSdlHostOptions::EMBED) m_bEnd = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (fullScreen) m_bEnd = true;
        break;
    case SDL_MOUSEMOTION:
        if (fullScreen) {
            if (SSlot* s = SlotOf(e.motion.windowID))
                s->view->mouseMoved(e.motion.x, (double)s->nHeight - e.motion.y);
        }
        break;
    default:
        break;
    }
}

SHostFrame CSdlHost::PlaceForeignWindow(int w, int h, bool bStarting) {
    SDesktopRect rc{0, 0, w, h};
    std::vector<SDesktopMonitor> monitors;
    SDesktopPlacement p = PlaceOnDesktop(rc, monitors);  // a display of its own
    if (m_Foreign.QueryDesktop(&rc, &monitors)) p = PlaceOnDesktop(rc, monitors);
    if (bStarting && p.bWholeMonitor) {
        // One of a locker's windows, one per monitor: draw one scene with the others. A record
        // that cannot be used leaves a scene of our own, still placed among the monitors.
        const double now = GetTime();
        SSceneRecord record;
        bool adopted = false;
        std::string why;
        if (!JoinSceneRecord(SceneRecordPath(getenv("DISPLAY")), now, (unsigned int)(long long)now,
                             SCENE_JOIN_WINDOW, &record, &adopted, &why))
            fprintf(stderr, "halcyra: cannot share one scene with the other monitors through %s; this one draws its own\n",
                    why.c_str());
        m_bShared = true;
        m_Shared.nSeed = record.nSeed;
        m_Shared.dStartTime = record.dStart;
    }
    if (m_bShared) {
        // The seed and the clock stay; only the desktop changed.
        m_Shared.rcUnion = p.rcUnion;
        SetSharedScene(&m_Shared);
    }
    return p.frame;
}

void CSdlHost::FollowForeignWindow() {
    int w = 0, h = 0;
    if (!m_Foreign.Poll(&w, &h)) {
        m_bEnd = true;  // the locker destroyed its window
        return;
    }
    SSlot* s = m_Slots.front().get();
    const unsigned int configures = m_Foreign.Configures();
    if (w == s->nWidth && h == s->nHeight && configures == m_nPlacedConfigures) {
        m_dPendingSince = -1.0;
        return;
    }
    const double now = HostNow();
    if (w != m_nPendingW || h != m_nPendingH || configures != m_nPendingConfigures || m_dPendingSince < 0) {
        // The picture follows at once; the view takes its new place once the window keeps still.
        m_nPendingW = w;
        m_nPendingH = h;
        m_nPendingConfigures = configures;
        m_dPendingSince = now;
        s->view->setFrameSize(w, h);
        return;
    }
    if (now - m_dPendingSince < RESIZE_SETTLE || w < 1 || h < 1) return;
    m_dPendingSince = -1.0;
    m_nPlacedConfigures = configures;
    // The view moves rather than starting again: the music and the scene go on.
    const SHostFrame f = PlaceForeignWindow(w, h, false);
    s->view->setFrame(f.x, f.y, f.width, f.height);
    s->nWidth = w;
    s->nHeight = h;
}

void CSdlHost::StopAll() {
    std::vector<HalcyraScreenSaverView*> views;
    for (auto& s : m_Slots) views.push_back(s->view.get());
    StopViewsMainLast(views);
    m_Slots.clear();
}

void CSdlHost::Tick() {
    for (auto& s : m_Slots) {
        s->view->animateOneFrame();
        if (m_Options.bFps) s->fps.Frame(HostNow());
    }
}

int CSdlHost::Run() {
    if (!MakeWindows()) return m_bEnd ? 0 : 1;  // a locker window that vanished is a clean end
    const double windowsMade = HostNow();
    for (auto& s : m_Slots) s->view->startAnimation();
    const double firstFrame = HostNow();

    long frames = 0;
    CFramePacer pacer(HostNow());
    while (!m_bEnd && !m_pSignals->Raised()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleEvent(e);
        if (m_Options.eKind == SSdlHostOptions::EMBED) FollowForeignWindow();
        if (m_bEnd || m_pSignals->Raised() || m_Slots.empty()) break;
        Tick();
        ++frames;
        pacer.Ticked(HostNow());
        m_pSignals->Wait(nullptr, 0, pacer.Next() - HostNow());
    }
    const double endTime = HostNow();
    // On the views' clock, from the first frame on screen: what the mouse filter's grace counts.
    const double shown =
        HalcyraScreenSaverView::FirstFrameTime() >= 0 ? GetTime() - HalcyraScreenSaverView::FirstFrameTime() : 0.0;
    StopAll();
    if (m_Options.bFps && m_Options.dStartTime > 0) {
        const double span = endTime - firstFrame;
        fprintf(stderr,
                "halcyra: first frame %.0f ms after start (windows and contexts %.0f ms, views started "
                "%.0f ms later); %ld ticks in %.1f s (%.1f per second); the first frame was up %.2f s\n",
                1000.0 * (firstFrame - m_Options.dStartTime), 1000.0 * (windowsMade - m_Options.dStartTime),
                1000.0 * (firstFrame - windowsMade), frames, span, span > 0 ? frames / span : 0.0, shown);
    }
    return 0;
}

}  // namespace

int RunSdlHost(const SSdlHostOptions& options) {
    CHostSignals signals;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // We are the screen saver: do not hold off the system's own blanking or a locker.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // With a full-screen window per display, focus moving between them must not minimise any.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL drops a click read within 10 ms of the window's focus event as the click that focused
    // it: a click during a slow start comes out of the queue right behind that event, and must
    // still end the saver.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (options.eKind == SSdlHostOptions::EMBED) SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    // A full-screen window has no decorations to draw, and the decoration library only prints
    // lines about its missing plugins that mean nothing to the saver's user.
    if (options.eKind == SSdlHostOptions::FULL_SCREEN) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "halcyra: cannot start the video system: %s\n", SDL_GetError());
        return 1;
    }
    // A DISPLAY or WAYLAND_DISPLAY that nothing answers leaves SDL its offscreen driver, which
    // would draw for nobody until killed: that is a missing display, said as one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy")) && !(asked && SDL_strstr(asked, driver))) {
        const char* x = SDL_getenv("DISPLAY");
        const char* wl = SDL_getenv("WAYLAND_DISPLAY");
        fprintf(stderr, "halcyra: no display to draw on: nothing answers at%s%s%s%s; to draw offscreen: "
                "halcyra --offscreen --output DIR\n", x && *x ? " DISPLAY=" : "", x && *x ? x : "",
                wl && *wl ? " WAYLAND_DISPLAY=" : "", wl && *wl ? wl : "");
        SDL_Quit();
        return 2;
    }
    if (!SDL_strcmp(driver, "x11")) CForeignWindow::InstallLenientErrorHandler();
    CSdlViewPlatform::SetPixelFormat();
    int status;
    {
        CSdlHost host(options, &signals);
        status = host.Run();
    }
    CPackReader::Done();
    SDL_Quit();
    return status;
}
