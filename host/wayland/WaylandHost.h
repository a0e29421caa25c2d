// WaylandHost.h - Halcyra on a Wayland compositor that offers the layer shell (wlroots ones such
// as sway, Hyprland, river and labwc, KDE Plasma): a surface on every output, in the overlay
// layer as the screen saver or in the background layer as a live wallpaper.
#pragma once

struct SWaylandHostOptions {
    enum EKind { OVERLAY, WALLPAPER };
    EKind eKind = OVERLAY;
    bool bFps = false;            // print each output's frame rate on standard error
    bool bFallbackQuietly = false;  // no layer shell: return WAYLAND_NO_LAYER_SHELL, say nothing
};

// RunWaylandHost's status when bFallbackQuietly is set and the compositor has no layer shell.
const int WAYLAND_NO_LAYER_SHELL = -1;

// 0 after a key, a click, a clear mouse movement (overlay) or SIGTERM/SIGINT; 2 with one line
// on standard error when there is no compositor or it lacks the layer shell; 1 on other failures.
int RunWaylandHost(const SWaylandHostOptions& options);
