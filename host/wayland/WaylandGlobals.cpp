// WaylandGlobals.cpp - one registry round trip on a connection of its own, and the gaps in words.
#include "host/wayland/WaylandGlobals.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace {

void RegistryGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    static_cast<SWaylandGlobals*>(data)->Saw(interface ? interface : "");
}
void RegistryRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener REGISTRY_LISTENER = {RegistryGlobal, RegistryRemove};

}  // namespace

void SWaylandGlobals::Saw(const std::string& interface) {
    // A flag is only ever set here, so the order of the announcements does not matter, and names
    // outside these four are ignored.
    if (interface == "wl_compositor") bCompositor = true;
    else if (interface == "zwlr_layer_shell_v1") bLayerShell = true;
    else if (interface == "xdg_wm_base") bXdgShell = true;
    else if (interface == "wl_seat") bSeat = true;
}

// Names only the first gap found, and leaves bLayerShell out because SDL's windows do not use it.
std::string SWaylandGlobals::WindowGap() const {
    if (!bCompositor) return "no compositor global (wl_compositor)";
    if (!bXdgShell) return "no window shell (xdg_wm_base)";
    if (!bSeat) return "no seat (wl_seat: no keyboard or pointer)";
    return "";
}

bool ProbeWaylandGlobals(SWaylandGlobals* pGlobals) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY_LISTENER, pGlobals);
    // The round trip returns once the compositor has answered, by which time the listener has seen
    // the globals announced at the start. A negative result is a broken connection; it is closed
    // below either way.
    const bool ok = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return ok;
}

bool SdlWouldUseWayland() {
    const char* driver = getenv("SDL_VIDEODRIVER");
    // A driver that is set decides alone. Only the first seven characters count, so "wayland,x11"
    // passes and "x11,wayland" does not.
    if (driver && *driver) return strncmp(driver, "wayland", 7) == 0;
    const char* x11 = getenv("DISPLAY");
    const char* wl = getenv("WAYLAND_DISPLAY");
    return !(x11 && *x11) && wl && *wl;
}

std::string SdlWaylandProblem(bool bAfterLayerShell) {
    SWaylandGlobals globals;
    // The compositor is contacted only where SDL would go to it, and a failed probe gives no
    // message here.
    if (!SdlWouldUseWayland() || !ProbeWaylandGlobals(&globals)) return "";
    const std::string gap = globals.WindowGap();
    if (gap.empty()) return "";
    return std::string("this Wayland compositor offers ") +
           (bAfterLayerShell ? "no layer shell (zwlr_layer_shell_v1) and " : "") + gap +
           ", which a window of Halcyra's needs";
}
