// XScreenSaverMonitor.cpp - the server's saver timer as the idle clock. XScreenSaverQueryInfo's
// idle time keeps growing while another client has suspended the saver, so a timer of our own
// on it would start the saver over a playing video; the server's timer does not fire then. The
// watcher takes the timer (as `xset s` would set it) for as long as it runs and puts the old
// one back at the end. An external saver of one invisible input-only pixel keeps the server
// from blanking under our window; `xset s activate` starts the saver at once.
#include "host/idle/XScreenSaverMonitor.h"

#include <X11/extensions/scrnsaver.h>
#include <glib-unix.h>

#include <cstdio>

#include "host/idle/IdleWatchRun.h"

namespace {

int g_nTrappedError = 0;
int TrapError(Display*, XErrorEvent* e) {
    g_nTrappedError = e->error_code;
    return 0;
}

}  // namespace

CXScreenSaverMonitor::~CXScreenSaverMonitor() {
    Stop();
    if (m_pDisplay) XCloseDisplay(m_pDisplay);
}

bool CXScreenSaverMonitor::Open() {
    m_pDisplay = XOpenDisplay(nullptr);
    if (!m_pDisplay) return false;
    int errorBase = 0, major = 0, minor = 0;
    if (!XScreenSaverQueryExtension(m_pDisplay, &m_nEventBase, &errorBase) ||
        !XScreenSaverQueryVersion(m_pDisplay, &major, &minor)) {
        XCloseDisplay(m_pDisplay);
        m_pDisplay = nullptr;
        return false;
    }
    return true;
}

bool CXScreenSaverMonitor::Start(unsigned int nDelayMs, IIdleEvents* pEvents, std::string* pError) {
    if (!m_pDisplay && !Open()) {
        *pError = "no X display with the screen-saver extension";
        return false;
    }
    m_pEvents = pEvents;
    XGetScreenSaver(m_pDisplay, &m_nTimeout, &m_nInterval, &m_nPreferBlanking, &m_nAllowExposures);
    const int seconds = (int)((nDelayMs + 999) / 1000);
    XSetScreenSaver(m_pDisplay, seconds, 0, DontPreferBlanking, m_nAllowExposures);
    g_nTrappedError = 0;
    XSync(m_pDisplay, False);
    int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(TrapError);
    m_bAttributes = true;
    for (int i = 0; i < ScreenCount(m_pDisplay); ++i) {
        const Window root = RootWindow(m_pDisplay, i);
        XSetWindowAttributes none = {};
        XScreenSaverSetAttributes(m_pDisplay, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &none);
        XScreenSaverSelectInput(m_pDisplay, root, ScreenSaverNotifyMask);
    }
    XSync(m_pDisplay, False);
    XSetErrorHandler(old);
    if (g_nTrappedError) {
        // Another client has its own external saver: the server's pattern shows under ours.
        m_bAttributes = false;
        fprintf(stderr, "halcyra: another program holds the X server's external saver; going on without it\n");
    }
    m_bStarted = true;
    m_nSource = g_unix_fd_add(ConnectionNumber(m_pDisplay), G_IO_IN, (GUnixFDSourceFunc)OnReadable, this);
    Dispatch();
    return true;
}

void CXScreenSaverMonitor::Stop() {
    if (!m_bStarted) return;
    m_bStarted = false;
    if (m_nSource) g_source_remove(m_nSource);
    m_nSource = 0;
    for (int i = 0; i < ScreenCount(m_pDisplay); ++i) {
        XScreenSaverSelectInput(m_pDisplay, RootWindow(m_pDisplay, i), 0);
        if (m_bAttributes) XScreenSaverUnsetAttributes(m_pDisplay, RootWindow(m_pDisplay, i));
    }
    XSetScreenSaver(m_pDisplay, m_nTimeout, m_nInterval, m_nPreferBlanking, m_nAllowExposures);
    XSync(m_pDisplay, False);
}

int CXScreenSaverMonitor::OnReadable(int, unsigned int, void* self) {
    static_cast<CXScreenSaverMonitor*>(self)->Dispatch();
    return G_SOURCE_CONTINUE;
}

void CXScreenSaverMonitor::Dispatch() {
    while (XPending(m_pDisplay)) {
        XEvent e;
        XNextEvent(m_pDisplay, &e);
        if (e.type != m_nEventBase + ScreenSaverNotify) continue;
        const auto& n = reinterpret_cast<const XScreenSaverNotifyEvent&>(e);
        if (n.state == ScreenSaverOn)
            m_pEvents->SessionIdle();
        else if (n.state == ScreenSaverOff)
            m_pEvents->SessionActive();
    }
}
