// ForeignWindow.cpp - watching a locker's window through Xlib: DestroyNotify and ConfigureNotify
// arrive on our own connection, and a periodic attribute query catches a missed notice.
#include "host/sdl/ForeignWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Xlib has one error handler per process, so errors from any connection land here. A caller zeroes
// this, sends its requests, syncs, then reads it; without the sync the server's error might not
// have arrived yet.
int g_nLastError = 0;

// Xlib's default handler prints the error and exits the process. Returning from this one lets the
// program go on, and Xlib ignores the value returned.
int LenientHandler(Display*, XErrorEvent* event) {
    g_nLastError = event->error_code;
    return 0;
}

// A child of `parent` with the screen's default visual, covering it; 0 when the parent has that
// visual already (or the child cannot be made: then the parent is drawn into as it is).
Window MakeDefaultVisualChild(Display* dpy, Window parent, int w, int h) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, parent, &attrs)) return 0;
    const int screen = XScreenNumberOfScreen(attrs.screen);
    Visual* visual = DefaultVisual(dpy, screen);
    if (attrs.visual == visual) return 0;
    XSetWindowAttributes set = {};
    // A window of another depth than its parent's needs its own colormap and border pixel.
    set.colormap = XCreateColormap(dpy, RootWindow(dpy, screen), visual, AllocNone);
    set.border_pixel = 0;
    set.background_pixel = BlackPixel(dpy, screen);
    // XCreateWindow hands back an id at once, even if the server later refuses the request. Only
    // the XSync below brings such an error in, so the flag is cleared first and tested after it.
    g_nLastError = 0;
    // X rejects a width or height of zero, so an empty parent still gets a 1x1 child, which Poll
    // enlarges later.
    const Window child = XCreateWindow(dpy, parent, 0, 0, w > 0 ? w : 1, h > 0 ? h : 1, 0,
                                       DefaultDepth(dpy, screen), InputOutput, visual,
                                       CWColormap | CWBorderPixel | CWBackPixel, &set);
    XMapWindow(dpy, child);
    XSync(dpy, False);
    if (g_nLastError) return 0;
    return child;
}

// The first sync delivers errors from earlier requests before the flag is cleared, so they are not
// blamed on this query. The outputs are written only on success.
bool QuerySize(Display* dpy, Window w, int* pW, int* pH) {
    XSync(dpy, False);
    g_nLastError = 0;
    XWindowAttributes attrs;
    const Status ok = XGetWindowAttributes(dpy, w, &attrs);
    XSync(dpy, False);
    if (!ok || g_nLastError) return false;
    *pW = attrs.width;
    *pH = attrs.height;
    return true;
}

}  // namespace

void CForeignWindow::InstallLenientErrorHandler() { XSetErrorHandler(LenientHandler); }

// Without a 0x prefix, one letter a-f makes the whole text hex: "1c00007" gives 29360135, while
// digits alone are read as decimal. *pId is set only on success.
bool CForeignWindow::ParseWindowId(const char* text, unsigned long* pId) {
    if (!text) return false;
    while (isspace((unsigned char)*text)) ++text;
    int base = 10;
    const char* digits = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    } else {
        for (const char* p = text; *p; ++p)
            if (isxdigit((unsigned char)*p) && !isdigit((unsigned char)*p)) base = 16;
    }
    if (!*digits) return false;
    // strtoull would itself accept a sign, leading blanks or a second 0x; this check turns them
    // down, along with trailing characters.
    for (const char* p = digits; *p; ++p)
        if (!(base == 16 ? isxdigit((unsigned char)*p) : isdigit((unsigned char)*p))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = strtoull(digits, &end, base);
    // Zero is refused because Open takes it to mean the root window. The upper bound keeps the id
    // within 32 bits.
    if (errno || *end || v == 0 || v > 0xffffffffULL) return false;
    *pId = (unsigned long)v;
    return true;
}

// Closing the connection also makes the server destroy the child created on it.
CForeignWindow::~CForeignWindow() {
    if (m_pDisplay) XCloseDisplay((Display*)m_pDisplay);
}

bool CForeignWindow::Open(unsigned long id, std::string* pError) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        *pError = "cannot connect to the X display";
        return false;
    }
    // Stored before the window is checked, so the destructor closes the connection even when Open
    // fails.
    m_pDisplay = dpy;
    InstallLenientErrorHandler();
    m_nId = id ? id : DefaultRootWindow(dpy);
    g_nLastError = 0;
    // Selected before the size is read, so a change just after the query still arrives as a
    // notice. An error from a bad id is cleared inside QuerySize, whose own query then fails.
    XSelectInput(dpy, (Window)m_nId, StructureNotifyMask);
    if (!QuerySize(dpy, (Window)m_nId, &m_nWidth, &m_nHeight)) {
        *pError = "no X window 0x" + [](unsigned long v) {
            char s[32];
            snprintf(s, sizeof(s), "%lx", v);
            return std::string(s);
        }(m_nId);
        return false;
    }
    m_nChild = MakeDefaultVisualChild(dpy, (Window)m_nId, m_nWidth, m_nHeight);
    return true;
}

// m_bGone is never reset, so a later window that reuses the id is not taken for this one.
bool CForeignWindow::Exists() {
    Display* dpy = (Display*)m_pDisplay;
    if (!dpy || m_bGone) return false;
    int w = 0, h = 0;
    if (!QuerySize(dpy, (Window)m_nId, &w, &h)) m_bGone = true;
    return !m_bGone;
}

// With several notices queued, the last size wins. Every 30th call also refreshes the size from
// the server, without raising m_nConfigures. The outputs are untouched when it returns false.
bool CForeignWindow::Poll(int* pWidth, int* pHeight) {
    Display* dpy = (Display*)m_pDisplay;
    if (!dpy || m_bGone) return false;
    // XPending returns zero when nothing is queued, which keeps XNextEvent from blocking the frame
    // loop.
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == DestroyNotify && ev.xdestroywindow.window == (Window)m_nId) {
            m_bGone = true;
        } else if (ev.type == ConfigureNotify && ev.xconfigure.window == (Window)m_nId) {
            m_nWidth = ev.xconfigure.width;
            m_nHeight = ev.xconfigure.height;
            ++m_nConfigures;
            if (m_nChild && m_nWidth > 0 && m_nHeight > 0)
                XResizeWindow(dpy, (Window)m_nChild, m_nWidth, m_nHeight);
        }
    }
    // About once a second at 30 Hz: a notice can be lost if the window died before we selected.
    if (!m_bGone && ++m_nPolls % 30 == 0 && !QuerySize(dpy, (Window)m_nId, &m_nWidth, &m_nHeight))
        m_bGone = true;
    if (m_bGone) return false;
    // XResizeWindow only fills Xlib's buffer; the flush sends it now instead of at the next Poll.
    if (m_nChild) XFlush(dpy);
    *pWidth = m_nWidth;
    *pHeight = m_nHeight;
    return true;
}

bool CForeignWindow::QueryDesktop(SDesktopRect* pWindow, std::vector<SDesktopMonitor>* pMonitors) {
    Display* dpy = (Display*)m_pDisplay;
    if (!dpy || m_bGone) return false;
    const Window root = DefaultRootWindow(dpy);
    int w = 0, h = 0;
    if (!QuerySize(dpy, (Window)m_nId, &w, &h)) {
        m_bGone = true;
        return false;
    }
    int x = 0, y = 0;
    Window child = 0;
    g_nLastError = 0;
    // The window's own x and y are relative to its parent, so its corner is translated to root
    // coordinates instead.
    if (!XTranslateCoordinates(dpy, (Window)m_nId, root, 0, 0, &x, &y, &child)) return false;
    XSync(dpy, False);
    if (g_nLastError) return false;
    *pWindow = SDesktopRect{x, y, w, h};

    pMonitors->clear();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5: a server reporting 1.4 goes to the fallback below, 1.5 or
    // 2.0 does not.
    if (XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
        for (int i = 0; monitors && i < count; ++i)
            pMonitors->push_back(SDesktopMonitor{
                {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height},
                monitors[i].primary != 0});
        if (monitors) XRRFreeMonitors(monitors);
    }
    // If even the root's attributes cannot be read, the list stays empty and the result is still
    // true.
    if (pMonitors->empty()) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, root, &attrs))
            pMonitors->push_back(SDesktopMonitor{{0, 0, attrs.width, attrs.height}, true});
    }
    return true;
}
