// IdleMonitor.h - the small contract between the idle watcher and the desktop's own idle clock:
// a monitor says when the session has been idle for the delay, when input comes after that, and
// when an idle inhibitor (a video player, a presentation) starts or stops holding the saver off.
#pragma once

#include <string>

class IIdleEvents {
public:
    virtual ~IIdleEvents() {}
    virtual void SessionIdle() = 0;    // no input for the delay (or the user asked for the saver now)
    virtual void SessionActive() = 0;  // the first input after SessionIdle
    virtual void InhibitedChanged(bool bInhibited) = 0;
};

class IIdleMonitor {
public:
    virtual ~IIdleMonitor() {}
    virtual const char* Name() const = 0;
    // Arms the monitor: from now on SessionIdle after each idle period of nDelayMs, SessionActive
    // on the input that ends it. False with a one-line reason when it cannot.
    virtual bool Start(unsigned int nDelayMs, IIdleEvents* pEvents, std::string* pError) = 0;
    // Gives back what Start took from the desktop; called once, before the monitor goes.
    virtual void Stop() = 0;
};
