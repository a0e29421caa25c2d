// DesktopPlacement.cpp - a locker's window among the monitors: its host frame relative to the
// main monitor, and the union of all the monitors that one process with every display would have.
#include "host/DesktopPlacement.h"

#include <algorithm>

namespace {

// The right and bottom edges are excluded, so a point on the border between two adjoining monitors
// belongs to just one of them.
bool Contains(const SDesktopRect& rc, int x, int y) {
    return x >= rc.x && x < rc.x + rc.width && y >= rc.y && y < rc.y + rc.height;
}

bool Same(const SDesktopRect& a, const SDesktopRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

SRect HostRect(const SHostFrame& f) {
    // As the view truncates its frame.
    return SRect{(int)f.y, (int)f.x, (int)(f.x + f.width), (int)(f.y + f.height)};
}

}  // namespace

int MainMonitor(const std::vector<SDesktopMonitor>& monitors) {
    // Primary flags are searched through the whole list first, so a primary monitor listed last
    // still beats an earlier one that holds the origin.
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].bPrimary) return (int)i;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (Contains(monitors[i].rc, 0, 0)) return (int)i;
    return monitors.empty() ? -1 : 0;
}

SDesktopPlacement PlaceOnDesktop(const SDesktopRect& window, const std::vector<SDesktopMonitor>& monitors) {
    SDesktopPlacement p;
    p.bWholeMonitor = false;
    // The stand-alone answer is filled in first, so the early return below hands back a complete
    // placement.
    p.frame = SHostFrame{0, 0, (double)window.width, (double)window.height};
    p.rcUnion = HostRect(p.frame);
    const int main = MainMonitor(monitors);
    // Position and size must both match exactly; a window one pixel short of its monitor does not
    // count.
    const bool whole = std::any_of(monitors.begin(), monitors.end(),
                                   [&](const SDesktopMonitor& m) { return Same(m.rc, window); });
    if (main < 0 || !whole) return p;

    const SDesktopRect& m = monitors[main].rc;
    p.bWholeMonitor = true;
    p.frame = HostFrameFromDesktop(window.x, window.y, window.width, window.height, m.x, m.y, m.height);
    // Starting from zeros keeps the host origin inside the union, and the loop can only widen it:
    // a left edge of 1920 leaves left at 0, one of -1920 moves it there.
    p.rcUnion = SRect{0, 0, 0, 0};
    for (const SDesktopMonitor& mon : monitors) {
        const SRect rc = HostRect(HostFrameFromDesktop(mon.rc.x, mon.rc.y, mon.rc.width, mon.rc.height,
                                                       m.x, m.y, m.height));
        p.rcUnion.left = std::min(p.rcUnion.left, rc.left);
        p.rcUnion.top = std::min(p.rcUnion.top, rc.top);
        p.rcUnion.right = std::max(p.rcUnion.right, rc.right);
        p.rcUnion.bottom = std::max(p.rcUnion.bottom, rc.bottom);
    }
    return p;
}
