// WaylandGlobals.h - what a Wayland compositor offers, read from its registry before anything is
// asked of it, and what that leaves possible: the layer shell for the overlay and the wallpaper,
// or xdg-shell and a seat for SDL's full-screen windows. The messages name the compositor's gap.
#pragma once

#include <string>

struct SWaylandGlobals {
    bool bCompositor = false;  // wl_compositor
    bool bLayerShell = false;  // zwlr_layer_shell_v1
    bool bXdgShell = false;    // xdg_wm_base
    bool bSeat = false;        // wl_seat

    // Notes one global the registry announced.
    void Saw(const std::string& interface);
    // Why SDL's full-screen windows cannot work on this compositor ("" where they can). Without
    // a seat SDL's Wayland start crashes; without xdg-shell it has no window to make.
    std::string WindowGap() const;
};

// Connects to the compositor of WAYLAND_DISPLAY (wayland-0 without it), reads its globals and
// disconnects. False when there is no compositor to connect to.
bool ProbeWaylandGlobals(SWaylandGlobals* pGlobals);

// True when SDL would take its Wayland driver: SDL_VIDEODRIVER names it first, or is unset where
// only WAYLAND_DISPLAY is.
bool SdlWouldUseWayland();

// Before SDL starts: where it would take Wayland and the compositor lacks what its windows need,
// the one line that says so (bAfterLayerShell: the plain mode, whose overlay found no layer
// shell); otherwise "".
std::string SdlWaylandProblem(bool bAfterLayerShell);
