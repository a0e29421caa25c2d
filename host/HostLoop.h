// HostLoop.h - what every backend's run loop shares: the end signals, the 30 Hz frame pacing and
// the order in which the views stop. The SDL and Wayland hosts run on all three; the offscreen
// capture, which has no real time, only on the stop order.
#pragma once

#include <poll.h>

#include <csignal>
#include <vector>

class HalcyraScreenSaverView;

// The hosts draw at 30 frames a second: the scene's animation steps are made for it.
const double HOST_TICK = 1.0 / 30.0;

// SIGTERM (a locker ending its saver) and SIGINT (Ctrl+C in a terminal) end the run loop. From
// construction on they are blocked but for the loop's waits, so one that comes at any moment (in
// a slow start, between a check and a wait) is still seen at the next check or ends the wait at
// once. One object at a time; its handler stays after it is gone, so that a second signal during
// the clean-up does no more than the first.
class CHostSignals {
public:
    CHostSignals();
    ~CHostSignals();  // the signal mask as it was
    CHostSignals(const CHostSignals&) = delete;
    CHostSignals& operator=(const CHostSignals&) = delete;

    // True once either signal came; takes a pending one too.
    bool Raised();
    // Waits up to `seconds` for the descriptors (none: only sleeps) with the signals let through,
    // and not at all once one came; poll's result, -1 when a signal ended the wait.
    int Wait(pollfd* fds, nfds_t count, double seconds);

private:
    sigset_t m_Signals;  // the two
    sigset_t m_OldMask;
};

// Frame times 1/30 s apart; a loop that runs late carries on from now rather than rushing to
// catch up with frames nobody saw.
class CFramePacer {
public:
    explicit CFramePacer(double now) : m_dNext(now) {}
    // When the next frame is due.
    double Next() const { return m_dNext; }
    bool Due(double now) const { return now >= m_dNext; }
    // A frame was drawn; `now` is the time the loop goes on from.
    void Ticked(double now) {
        m_dNext += HOST_TICK;
        if (now > m_dNext + HOST_TICK) m_dNext = now;
    }

private:
    double m_dNext;
};

// Stops the views that are animating, the main display's last (those at the host origin: a
// mirror of it is one too), because the main view owns the scene's final clean-up; the others
// go in the reverse of their order.
void StopViewsMainLast(const std::vector<HalcyraScreenSaverView*>& views);
