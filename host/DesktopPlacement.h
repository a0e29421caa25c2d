// DesktopPlacement.h - where a window handed over by a screen locker sits among the desktop's
// monitors, in the views' y-up host frame: a process per monitor then places its one view as the
// full-screen mode places each of its windows. No window system here; each backend asks its own.
#pragma once

#include <vector>

#include "host/ScreenSaverView.h"
#include "saver/core/Drawer.h"

struct SDesktopRect {
    int x, y, width, height;  // desktop coordinates, y downwards
};

struct SDesktopMonitor {
    SDesktopRect rc;
    bool bPrimary;
};

struct SDesktopPlacement {
    bool bWholeMonitor;  // the window is exactly one monitor
    SHostFrame frame;    // the view's frame: its place among the monitors, or (0, 0) on its own
    SRect rcUnion;       // all the monitors (or the window alone), host coordinates
};

// The main display: the primary monitor, else the one holding the desktop's origin, else the
// first. -1 when there is none.
int MainMonitor(const std::vector<SDesktopMonitor>& monitors);

// A window that is not a whole monitor (a settings dialog's preview, a test window, the root
// of a desktop of several monitors) stays a display of its own, at (0, 0).
SDesktopPlacement PlaceOnDesktop(const SDesktopRect& window, const std::vector<SDesktopMonitor>& monitors);
