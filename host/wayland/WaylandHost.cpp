// WaylandHost.cpp - the registry, the outputs and their layer surfaces, the seat (overlay only)
// and the event loop. Outputs are placed from their logical positions (xdg-output); the one at
// the desktop origin, or else the first the compositor named, is the main display. An output's
// frame is drawn only once the compositor has used its last one, so covered or switched-off
// outputs cost nothing. A change in the outputs rebuilds every view.
#include "host/wayland/WaylandHost.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/DesktopPlacement.h"
#include "host/HostClock.h"
#include "host/HostLoop.h"
#include "host/ScreenSaverView.h"
#include "host/wayland/WaylandGlobals.h"
#include "host/wayland/WaylandViewPlatform.h"
#include "saver/resources/PackReader.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

// Outputs come and go in bursts (a dock, a mode change): rebuild once they have settled.
const double REBUILD_SETTLE = 0.5;
// Seconds between two frame rate lines. Run checks it only after a tick, so a line can come
// slightly later.
const double FPS_REPORT = 2.0;
// A frame the compositor has not used for this long is on an output that is covered or off.
const double MAIN_HIDDEN = 0.25;

class CWaylandHost;

// One output, from its announcement until GlobalRemove or the host's destructor. The surface,
// layer and view are shorter lived: Build makes them and TearDown drops them. Listeners keep the
// plain address of this struct, so it must stay where it is on the heap while m_Outputs grows.
struct SOutput {
    CWaylandHost* host = nullptr;
    uint32_t nGlobal = 0;
    wl_output* pOutput = nullptr;
    zxdg_output_v1* pXdg = nullptr;
    std::string sName;
    // Logical desktop frame (y downwards); from xdg-output, else from the output's own events.
    int x = 0, y = 0, width = 0, height = 0;
    // Set by the first xdg-output event. From then on the output's own geometry and mode no longer
    // touch the frame.
    bool bLogical = false;
    // The mode is in pixels. The scale is also used as the surface's buffer scale, so it matters
    // even where xdg-output gives the frame.
    int nModeW = 0, nModeH = 0, nScale = 1;

    wl_surface* pSurface = nullptr;
    zwlr_layer_surface_v1* pLayer = nullptr;
    int nConfW = 0, nConfH = 0;  // the configured size, surface coordinates
    bool bConfigured = false;
    std::unique_ptr<HalcyraScreenSaverView> view;
    CWaylandViewPlatform* platform = nullptr;  // owned by the view
    // The platform's frame count at the last report; ReportFps takes the difference.
    long nReported = 0;
    bool bMain = false;
};

class CWaylandHost {
public:
    CWaylandHost(const SWaylandHostOptions& options, CHostSignals* pSignals)
        : m_Options(options), m_pSignals(pSignals) {}
    ~CWaylandHost();
    int Run();

    // Registry and object events.
    void Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void GlobalRemove(uint32_t name);
    void SeatCapabilities(uint32_t caps);
    void PointerAt(wl_surface* surface, double sx, double sy);
    void PointerEnter(uint32_t serial, wl_surface* surface, double sx, double sy);
    void End() { m_bEnd = true; }
    void Configure(SOutput* o, uint32_t serial, uint32_t w, uint32_t h);
    void Closed(SOutput* o);
    // Only notes the wish, since it is called from event handlers; Run does the work. Each call
    // moves the deadline on: requests at 10.0 and 10.3 lead to a single rebuild, not before 10.8.
    void RequestRebuild() {
        m_bRebuild = true;
        m_dRebuildAt = HostNow() + REBUILD_SETTLE;
    }
    bool Overlay() const { return m_Options.eKind == SWaylandHostOptions::OVERLAY; }

private:
    int Connect();
    void WatchOutput(SOutput* o);
    bool Build();
    void TearDown();
    void Tick(double now);
    void ReportFps(double now);
    bool Pump(double until);

    SWaylandHostOptions m_Options;
    CHostSignals* m_pSignals;
    wl_display* m_pDisplay = nullptr;
    wl_registry* m_pRegistry = nullptr;
    wl_compositor* m_pCompositor = nullptr;
    zwlr_layer_shell_v1* m_pLayerShell = nullptr;
    zxdg_output_manager_v1* m_pXdgManager = nullptr;
    wl_seat* m_pSeat = nullptr;
    wl_pointer* m_pPointer = nullptr;
    wl_keyboard* m_pKeyboard = nullptr;
    // The surface the pointer last entered. Motion events do not name one, so it has to be
    // remembered.
    wl_surface* m_pPointerSurface = nullptr;
    SWaylandGlobals m_Globals;  // all the compositor offers, for the message on what it lacks
    std::vector<std::unique_ptr<SOutput>> m_Outputs;
    SWaylandEgl m_Egl;
    bool m_bEnd = false;
    bool m_bRebuild = false;
    // Set when a view could not be made, so that Run ends with status 1.
    bool m_bFailed = false;
    double m_dRebuildAt = 0.0;
    double m_dFpsSince = 0.0;
};

// ---- listeners -------------------------------------------------------------------------------

void OutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                    const char*, const char*, int32_t) {
    auto* o = static_cast<SOutput*>(data);
    if (!o->bLogical) {
        o->x = x;
        o->y = y;
    }
}
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    auto* o = static_cast<SOutput*>(data);
    // An output may list several modes; only the one in use counts.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        o->nModeW = w;
        o->nModeH = h;
    }
}
// Closes a batch of output events, so mode and scale are both up to date when they are combined:
// 3840x2160 at scale 2 gives 1920x1080.
void OutputDone(void* data, wl_output*) {
    auto* o = static_cast<SOutput*>(data);
    if (!o->bLogical && o->nModeW > 0) {
        // Without xdg-output: the mode in pixels over the integer scale.
        o->width = o->nModeW / (o->nScale > 0 ? o->nScale : 1);
        o->height = o->nModeH / (o->nScale > 0 ? o->nScale : 1);
    }
}
void OutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<SOutput*>(data)->nScale = factor > 0 ? factor : 1;
}
void OutputName(void* data, wl_output*, const char* name) {
    static_cast<SOutput*>(data)->sName = name ? name : "";
}
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener OUTPUT_LISTENER = {OutputGeometry, OutputMode, OutputDone, OutputScale,
                                            OutputName, OutputDescription};

void XdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<SOutput*>(data);
    o->x = x;
    o->y = y;
    o->bLogical = true;
}
void XdgSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
    auto* o = static_cast<SOutput*>(data);
    o->width = w;
    o->height = h;
    o->bLogical = true;
}
void XdgDone(void*, zxdg_output_v1*) {}
void XdgName(void* data, zxdg_output_v1*, const char* name) {
    auto* o = static_cast<SOutput*>(data);
    // The name from wl_output, if it came first, is kept; this one fills in for compositors whose
    // wl_output sends none.
    if (o->sName.empty() && name) o->sName = name;
}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener XDG_OUTPUT_LISTENER = {XdgPosition, XdgSize, XdgDone, XdgName,
                                                     XdgDescription};

void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
    auto* o = static_cast<SOutput*>(data);
    o->host->Configure(o, serial, w, h);
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* o = static_cast<SOutput*>(data);
    o->host->Closed(o);
}
const zwlr_layer_surface_v1_listener LAYER_LISTENER = {LayerConfigure, LayerClosed};

void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    static_cast<CWaylandHost*>(data)->PointerEnter(serial, surface, wl_fixed_to_double(x),
                                                   wl_fixed_to_double(y));
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    // Null stands for the surface remembered from the last enter event.
    static_cast<CWaylandHost*>(data)->PointerAt(nullptr, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    // Only a press ends the saver. The release of a button that was already down at the start does
    // not.
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<CWaylandHost*>(data)->End();
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener POINTER_LISTENER = {PointerEnter, PointerLeave, PointerMotion, PointerButton,
    PointerAxis, PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, PointerAxisValue120};

// The descriptor is handed to this process with the event, so it must be closed even though the
// keymap is not read; otherwise each keymap event would leak one.
void KeyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void KeyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    // As with buttons, a release is ignored, so letting go of the key that launched the saver does
    // not end it.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) static_cast<CWaylandHost*>(data)->End();
}
void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener KEYBOARD_LISTENER = {KeyboardKeymap, KeyboardEnter, KeyboardLeave,
                                                KeyboardKey, KeyboardModifiers, KeyboardRepeat};

void SeatCapabilities(void* data, wl_seat*, uint32_t caps) {
    static_cast<CWaylandHost*>(data)->SeatCapabilities(caps);
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener SEAT_LISTENER = {SeatCapabilities, SeatName};

void RegistryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    static_cast<CWaylandHost*>(data)->Global(registry, name, interface, version);
}
void RegistryRemove(void* data, wl_registry*, uint32_t name) {
    static_cast<CWaylandHost*>(data)->GlobalRemove(name);
}
const wl_registry_listener REGISTRY_LISTENER = {RegistryGlobal, RegistryRemove};

// Binds at the lower of the two versions: offered 6 and wanted 4 gives 4, offered 2 gives 2.
// Asking for more than is offered is a protocol error, and going above the wanted version could
// bring events for which the listener tables have no entry.
template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t want) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, offered < want ? offered : want));
}

// ---- the host --------------------------------------------------------------------------------

void CWaylandHost::Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    const std::string iface = interface;
    m_Globals.Saw(iface);
    if (iface == wl_compositor_interface.name) {
        m_pCompositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (iface == zwlr_layer_shell_v1_interface.name) {
        m_pLayerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 3);
    } else if (iface == zxdg_output_manager_v1_interface.name) {
        m_pXdgManager = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
        // The manager may be announced after some outputs. Those are caught up here; outputs that
        // come later are handled by the call in the next branch.
        for (auto& o : m_Outputs) WatchOutput(o.get());
    } else if (iface == wl_output_interface.name) {
        auto o = std::make_unique<SOutput>();
        o->host = this;
        o->nGlobal = name;
        o->pOutput = Bind<wl_output>(registry, name, &wl_output_interface, version, 4);
        // The listener gets the heap address, which stays the same when the unique_ptr moves into
        // m_Outputs below.
        wl_output_add_listener(o->pOutput, &OUTPUT_LISTENER, o.get());
        WatchOutput(o.get());
        m_Outputs.push_back(std::move(o));
        // This also happens for the outputs found during Connect, but the first Build clears the
        // request, so the start does not build twice.
        RequestRebuild();
    } else if (iface == wl_seat_interface.name && Overlay() && !m_pSeat) {
        // Only the overlay takes input, and only from the first seat. Without a seat no pointer or
        // keyboard is ever created, so a wallpaper cannot be ended by a key or click.
        m_pSeat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(m_pSeat, &SEAT_LISTENER, this);
    }
}

void CWaylandHost::WatchOutput(SOutput* o) {
    // Called both when the manager and when an output appears, in either order, so it does nothing
    // until both exist and nothing the second time.
    if (!m_pXdgManager || o->pXdg) return;
    o->pXdg = zxdg_output_manager_v1_get_xdg_output(m_pXdgManager, o->pOutput);
    zxdg_output_v1_add_listener(o->pXdg, &XDG_OUTPUT_LISTENER, o);
}

// The name may belong to a global of another kind; then no output matches and nothing happens.
void CWaylandHost::GlobalRemove(uint32_t name) {
    for (auto it = m_Outputs.begin(); it != m_Outputs.end(); ++it) {
        if ((*it)->nGlobal != name) continue;
        // Every view goes before the output does: the scene's render units belong together.
        TearDown();
        SOutput* o = it->get();
        if (o->pXdg) zxdg_output_v1_destroy(o->pXdg);
        // The release request exists only from a certain version on. It tells the compositor that
        // the output is no longer used, while the plain destroy only drops the local object.
        if (wl_output_get_version(o->pOutput) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(o->pOutput);
        else
            wl_output_destroy(o->pOutput);
        // Frees the SOutput after its protocol objects are gone, so no listener is left with its
        // address. The erase also invalidates the iterator, hence the return right after.
        m_Outputs.erase(it);
        RequestRebuild();
        return;
    }
}

// The event carries the full set of capabilities, not a change, so it is compared with the devices
// held. An unplugged device is dropped, and one that comes back gets a new object and listener.
void CWaylandHost::SeatCapabilities(uint32_t caps) {
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !m_pPointer) {
        m_pPointer = wl_seat_get_pointer(m_pSeat);
        wl_pointer_add_listener(m_pPointer, &POINTER_LISTENER, this);
    } else if (!pointer && m_pPointer) {
        wl_pointer_destroy(m_pPointer);
        m_pPointer = nullptr;
    }
    if (keyboard && !m_pKeyboard) {
        m_pKeyboard = wl_seat_get_keyboard(m_pSeat);
        wl_keyboard_add_listener(m_pKeyboard, &KEYBOARD_LISTENER, this);
    } else if (!keyboard && m_pKeyboard) {
        wl_keyboard_destroy(m_pKeyboard);
        m_pKeyboard = nullptr;
    }
}

void CWaylandHost::PointerEnter(uint32_t serial, wl_surface* surface, double sx, double sy) {
    wl_pointer_set_cursor(m_pPointer, serial, nullptr, 0, 0);  // no cursor over the screen saver
    PointerAt(surface, sx, sy);
}

// Surface coordinates count from the top, so the y is flipped with the surface's own height, not
// the buffer's: at height 1080, sy 80 becomes 1000. Outputs without a view are passed over.
void CWaylandHost::PointerAt(wl_surface* surface, double sx, double sy) {
    if (surface) m_pPointerSurface = surface;
    for (auto& o : m_Outputs)
        if (o->pSurface && o->pSurface == m_pPointerSurface && o->view)
            o->view->mouseMoved(sx, (double)o->nConfH - sy);  // the view counts y upwards
}

void CWaylandHost::Configure(SOutput* o, uint32_t serial, uint32_t w, uint32_t h) {
    // The protocol wants each configure acknowledged before the commit that answers it.
    zwlr_layer_surface_v1_ack_configure(o->pLayer, serial);
    // The first configure after a surface is made is the one Build waits for, so it is only
    // stored. A later one with another size means the view no longer fits, and asks for a rebuild.
    const bool changed = o->bConfigured && ((int)w != o->nConfW || (int)h != o->nConfH);
    o->nConfW = (int)w;
    o->nConfH = (int)h;
    o->bConfigured = true;
    if (changed) RequestRebuild();
}

void CWaylandHost::Closed(SOutput*) {
    // The compositor took the surface away (its output went, say): start again on what is left.
    RequestRebuild();
}

// Returns 0 when ready to build, 1 when EGL cannot be opened, and 2 when there is no compositor or
// no layer shell. With bFallbackQuietly a missing layer shell gives WAYLAND_NO_LAYER_SHELL
// instead, without a message, so the caller can tell it from the other endings.
int CWaylandHost::Connect() {
    m_pDisplay = wl_display_connect(nullptr);
    if (!m_pDisplay) {
        const char* name = getenv("WAYLAND_DISPLAY");
        fprintf(stderr, "halcyra: no Wayland compositor to connect to (WAYLAND_DISPLAY is %s)\n",
                name && *name ? name : "not set");
        return 2;
    }
    m_pRegistry = wl_display_get_registry(m_pDisplay);
    wl_registry_add_listener(m_pRegistry, &REGISTRY_LISTENER, this);
    // The globals, then the outputs' descriptions.
    wl_display_roundtrip(m_pDisplay);
    // The outputs are bound by handlers that run during the first trip, so their events are only
    // certain to have arrived after this one. Without it their sizes could still be 0 and Build
    // would skip them.
    wl_display_roundtrip(m_pDisplay);
    if (!m_pCompositor || !m_pLayerShell) {
        if (m_Options.bFallbackQuietly) return WAYLAND_NO_LAYER_SHELL;
        const std::string gap = m_Globals.WindowGap();
        fprintf(stderr, "halcyra: this Wayland compositor offers no layer shell (zwlr_layer_shell_v1), "
                        "which --%s needs; %s\n", Overlay() ? "wayland-overlay" : "wallpaper",
                gap.empty() ? "halcyra without a mode falls back to full-screen windows here"
                            : ("nor can halcyra open full-screen windows here: " + gap).c_str());
        return 2;
    }
    std::string error;
    if (!m_Egl.Open(m_pDisplay, &error)) {
        fprintf(stderr, "halcyra: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Expects no surfaces or views to exist, as at the start or after TearDown, because it overwrites
// the pointers. It works in passes: create and commit every surface, wait once for the sizes, make
// the views, then start them. False means that a view could not be made.
bool CWaylandHost::Build() {
    // Cleared first, so that a change arriving during the round trip below can ask for another
    // rebuild.
    m_bRebuild = false;
    const bool overlay = Overlay();
    std::vector<SOutput*> usable;
    for (auto& o : m_Outputs)
        if (o->width > 0 && o->height > 0) usable.push_back(o.get());
    if (usable.empty()) return true;  // nothing to draw on until an output comes

    for (SOutput* o : usable) {
        o->pSurface = wl_compositor_create_surface(m_pCompositor);
        o->pLayer = zwlr_layer_shell_v1_get_layer_surface(m_pLayerShell, o->pSurface, o->pOutput,
            overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
            overlay ? "halcyra" : "halcyra-wallpaper");
        zwlr_layer_surface_v1_add_listener(o->pLayer, &LAYER_LISTENER, o);
        // A size of 0 by 0 leaves the choice to the compositor; together with the four anchors it
        // stretches the surface across the output. The result arrives in Configure.
        zwlr_layer_surface_v1_set_size(o->pLayer, 0, 0);
        zwlr_layer_surface_v1_set_anchor(o->pLayer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
            ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(o->pLayer, -1);  // over panels, to the edges
        // The overlay asks for keyboard focus so that a key press can end it; the wallpaper must
        // never take it.
        zwlr_layer_surface_v1_set_keyboard_interactivity(o->pLayer, overlay ? 1 : 0);
        if (!overlay) {
            // A wallpaper takes no input: an empty input region lets it through.
            wl_region* none = wl_compositor_create_region(m_pCompositor);
            wl_surface_set_input_region(o->pSurface, none);
            wl_region_destroy(none);
        }
        wl_surface_set_buffer_scale(o->pSurface, o->nScale);
        o->bConfigured = false;
        // A commit without a buffer is what prompts the first configure. The layer shell forbids
        // attaching a buffer before that configure has been acknowledged, so no view may draw yet.
        wl_surface_commit(o->pSurface);
    }
    wl_display_roundtrip(m_pDisplay);

    // The main display: Wayland names no primary, so the output at the desktop origin, else
    // the first one named.
    std::vector<SDesktopMonitor> monitors;
    for (SOutput* o : usable) monitors.push_back({{o->x, o->y, o->width, o->height}, false});
    // The monitors were listed in the order of usable, so the index fits both.
    SOutput* main = usable[MainMonitor(monitors)];
    // The main output goes first here, and the loops below make and start its view before the
    // others.
    std::vector<SOutput*> order = {main};
    for (SOutput* o : usable)
        if (o != main) order.push_back(o);

    for (SOutput* o : order) {
        if (!o->bConfigured) continue;
        // A configured 0 leaves that dimension to us, so the output's logical size is taken. The
        // outcome is stored back because PointerAt flips y with nConfH.
        const int w = o->nConfW > 0 ? o->nConfW : o->width;
        const int h = o->nConfH > 0 ? o->nConfH : o->height;
        o->nConfW = w;
        o->nConfH = h;
        wl_region* opaque = wl_compositor_create_region(m_pCompositor);
        wl_region_add(opaque, 0, 0, w, h);
        // Tells the compositor that nothing behind the surface shows through, so it need not draw
        // it. The surface takes a copy of the region, which can therefore be destroyed at once.
        wl_surface_set_opaque_region(o->pSurface, opaque);
        wl_region_destroy(opaque);

        SHostFrame f = HostFrameFromDesktop(o->x, o->y, w, h, main->x, main->y, main->height);
        // A mirror of the main output gets the same picture, half a pixel off the origin so that
        // it is not a second main display (a second clock step and a second music).
        if (o != main && f.x == 0 && f.y == 0) f.x = 0.5;
        auto platform = std::make_unique<CWaylandViewPlatform>(m_Egl, o->pSurface, w * o->nScale,
                                                               h * o->nScale, &m_bEnd);
        // The plain pointer has to be taken before ownership moves into the view.
        o->platform = platform.get();
        o->view = HalcyraScreenSaverView::initWithFrame(f.x, f.y, f.width, f.height, false,
                                                        std::move(platform));
        if (!o->view) {
            // The platform was handed over with the failed call, so the borrowed pointer must not
            // be kept. The surfaces already made are left to TearDown.
            o->platform = nullptr;
            m_bFailed = true;
            return false;
        }
        // The view's frame is in logical units, but its drawing size is in pixels: 1920x1080 at
        // scale 2 is drawn at 3840x2160, matching the buffer scale set above.
        o->view->setFrameSize(w * o->nScale, h * o->nScale);
        o->bMain = o == main;
        o->nReported = 0;
    }
    // Views start only once all of them exist.
    for (SOutput* o : order)
        if (o->view) o->view->startAnimation();
    wl_display_flush(m_pDisplay);
    return true;
}

void CWaylandHost::TearDown() {
    std::vector<HalcyraScreenSaverView*> views;
    for (auto& o : m_Outputs) views.push_back(o->view.get());
    // All views are stopped together before any is destroyed. After that each output is taken
    // apart from the inside out: the view that draws on the surface, then the layer role, then the
    // surface itself.
    StopViewsMainLast(views);
    for (auto& o : m_Outputs) {
        o->view.reset();
        o->platform = nullptr;
        o->bMain = false;
        if (o->pLayer) zwlr_layer_surface_v1_destroy(o->pLayer);
        if (o->pSurface) wl_surface_destroy(o->pSurface);
        o->pLayer = nullptr;
        o->pSurface = nullptr;
        o->bConfigured = false;
    }
    // The surface is gone, and a new one might get the same address. Motion is ignored until the
    // pointer enters a surface again.
    m_pPointerSurface = nullptr;
}

void CWaylandHost::Tick(double now) {
    // Outputs whose last frame the compositor has not used yet are covered or off: they wait.
    // The main view's frames move the scene's clock, so while it has been hidden a while and
    // another output is drawn, it is drawn too.
    SOutput* main = nullptr;
    bool any = false;
    for (auto& o : m_Outputs) {
        if (!o->view) continue;
        if (o->bMain) main = o.get();
        if (!o->platform->FramePending()) any = true;
    }
    // With every output still waiting, nothing is drawn, not even the main view.
    if (!any) return;
    // A short wait is normal between two frames, so it does not count as hidden. With another
    // output free, a main view pending for 0.1 s is left alone, while one pending for 0.3 s is
    // drawn regardless.
    const bool mainHidden = main && main->platform->FramePending() &&
                            now - main->platform->PendingSince() > MAIN_HIDDEN;
    // The main view first: the others then draw the moment it has just stepped to.
    if (main && (!main->platform->FramePending() || mainHidden)) main->view->animateOneFrame();
    for (auto& o : m_Outputs)
        if (o->view && o.get() != main && !o->platform->FramePending()) o->view->animateOneFrame();
}

// Prints each output's frames since the last report over the time passed: 120 frames in 2.0 s read
// 60.0. The caller makes sure the span is at least FPS_REPORT, so it never divides by 0.
void CWaylandHost::ReportFps(double now) {
    const double span = now - m_dFpsSince;
    std::string line = "halcyra: frames per second:";
    for (auto& o : m_Outputs) {
        if (!o->platform) continue;
        const long n = o->platform->FramesDrawn();
        char part[96];
        // A long output name is cut to fit the buffer.
        snprintf(part, sizeof(part), " %s %.1f", o->sName.empty() ? "?" : o->sName.c_str(),
                 (double)(n - o->nReported) / span);
        line += part;
        o->nReported = n;
    }
    fprintf(stderr, "%s\n", line.c_str());
    m_dFpsSince = now;
}

// Reads and dispatches events until `until` or a signal; false when the connection broke.
bool CWaylandHost::Pump(double until) {
    // Preparing a read fails while events are still queued, so those are dispatched first. Once it
    // succeeds, every path below must either read or cancel.
    while (wl_display_prepare_read(m_pDisplay) != 0)
        if (wl_display_dispatch_pending(m_pDisplay) < 0) return false;
    // EAGAIN only means that the socket is full; the rest stays queued for a later flush. Other
    // errors mean the connection is lost.
    if (wl_display_flush(m_pDisplay) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(m_pDisplay);
        return false;
    }
    pollfd pfd = {wl_display_get_fd(m_pDisplay), POLLIN, 0};
    const int ready = m_pSignals->Wait(&pfd, 1, until - HostNow());
    if (ready > 0 && (pfd.revents & POLLIN)) {
        // Reading uses up the prepared read even when it fails, so no cancel is needed here. The
        // events are only queued; their handlers run in the dispatch at the end.
        if (wl_display_read_events(m_pDisplay) < 0) return false;
    } else {
        // Nothing to read, because of the timeout, a signal or an error. A prepared read left open
        // would make a later read wait for it.
        wl_display_cancel_read(m_pDisplay);
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP))) return false;
    }
    return wl_display_dispatch_pending(m_pDisplay) >= 0;
}

int CWaylandHost::Run() {
    const int status = Connect();
    if (status != 0) return status;
    if (!Build()) return 1;
    CFramePacer pacer(HostNow());
    m_dFpsSince = pacer.Next();
    int result = 0;
    while (!m_bEnd && !m_pSignals->Raised()) {
        if (!Pump(pacer.Next())) {
            // The compositor went away: the session is over, and so is the screen saver.
            fprintf(stderr, "halcyra: lost the connection to the Wayland compositor\n");
            result = 1;
            break;
        }
        // The handlers run by Pump may have asked for the end, in which case no further frame or
        // rebuild is wanted.
        if (m_bEnd || m_pSignals->Raised()) break;
        const double now = HostNow();
        if (m_bRebuild && now >= m_dRebuildAt) {
            TearDown();
            // Collects output events that are still on their way, so that Build works from the
            // current sizes and positions.
            wl_display_roundtrip(m_pDisplay);
            if (!Build()) {
                result = 1;
                break;
            }
        }
        // Pump also returns when events arrive before the next frame is due. Without this check,
        // moving the mouse would speed up the ticks.
        if (!pacer.Due(now)) continue;
        Tick(now);
        pacer.Ticked(now);
        if (m_Options.bFps && now - m_dFpsSince >= FPS_REPORT) ReportFps(now);
    }
    TearDown();
    if (m_bFailed) result = 1;
    return result;
}

CWaylandHost::~CWaylandHost() {
    // Covers the early returns from Run, which skip its own TearDown. Views and surfaces must go
    // while EGL and the connection still exist, then EGL, then the protocol objects, and the
    // connection last.
    TearDown();
    if (!m_pDisplay) return;
    m_Egl.Close();
    if (m_pPointer) wl_pointer_destroy(m_pPointer);
    if (m_pKeyboard) wl_keyboard_destroy(m_pKeyboard);
    if (m_pSeat) wl_seat_destroy(m_pSeat);
    for (auto& o : m_Outputs) {
        if (o->pXdg) zxdg_output_v1_destroy(o->pXdg);
        wl_output_destroy(o->pOutput);
    }
    m_Outputs.clear();
    if (m_pXdgManager) zxdg_output_manager_v1_destroy(m_pXdgManager);
    // Its destroy request exists from version 3; an older binding is only forgotten.
    if (m_pLayerShell && zwlr_layer_shell_v1_get_version(m_pLayerShell) >= 3)
        zwlr_layer_shell_v1_destroy(m_pLayerShell);
    else if (m_pLayerShell)
        wl_proxy_destroy((wl_proxy*)m_pLayerShell);
    if (m_pCompositor) wl_compositor_destroy(m_pCompositor);
    if (m_pRegistry) wl_registry_destroy(m_pRegistry);
    // Sends the destroy requests still queued, since disconnecting does not flush them.
    wl_display_flush(m_pDisplay);
    wl_display_disconnect(m_pDisplay);
}

}  // namespace

int RunWaylandHost(const SWaylandHostOptions& options) {
    int status;
    {
        // Declared before the host, which keeps a pointer to it, and so destroyed after it. The
        // inner block ends both, and with them the views, before CPackReader::Done is called.
        CHostSignals signals;
        CWaylandHost host(options, &signals);
        status = host.Run();
    }
    CPackReader::Done();
    return status;
}
