// XScreenSaverMonitor.h - any other X11 session: the X server's screen-saver extension. The
// server's own saver timer, set to the delay, is the idle clock, because it is the one that
// honours another client's XScreenSaverSuspend (a video player); its notify events say when it
// goes on and off, so nothing polls.
#pragma once

#include <X11/Xlib.h>

#include "host/idle/IdleMonitor.h"

class CXScreenSaverMonitor : public IIdleMonitor {
public:
    ~CXScreenSaverMonitor() override;
    const char* Name() const override { return "the X screen-saver extension"; }
    // Opens DISPLAY; false when there is none or it lacks the extension.
    bool Open();
    bool Start(unsigned int nDelayMs, IIdleEvents* pEvents, std::string* pError) override;
    void Stop() override;

private:
    static int OnReadable(int fd, unsigned int condition, void* self);
    void Dispatch();

    Display* m_pDisplay = nullptr;
    IIdleEvents* m_pEvents = nullptr;
    int m_nEventBase = 0;
    unsigned int m_nSource = 0;
    bool m_bStarted = false;
    bool m_bAttributes = false;  // our invisible window stands in for the server's blanking
    int m_nTimeout = 0, m_nInterval = 0, m_nPreferBlanking = 0, m_nAllowExposures = 0;  // to give back
};
