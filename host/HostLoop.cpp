// HostLoop.cpp - the end signals, taken either by a handler inside the loop's waits or, when one
// came outside them, from the pending set; and the views' stop order.
#include "host/HostLoop.h"

#include <csignal>

#include "host/HostClock.h"
#include "host/ScreenSaverView.h"

namespace {

volatile sig_atomic_t g_nSignal = 0;
void OnSignal(int signal) { g_nSignal = signal; }

}  // namespace

CHostSignals::CHostSignals() {
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a signal ends the wait it comes in
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigemptyset(&m_Signals);
    sigaddset(&m_Signals, SIGTERM);
    sigaddset(&m_Signals, SIGINT);
    sigprocmask(SIG_BLOCK, &m_Signals, &m_OldMask);
}

CHostSignals::~CHostSignals() { sigprocmask(SIG_SETMASK, &m_OldMask, nullptr); }

bool CHostSignals::Raised() {
    if (!g_nSignal) {
        const timespec zero = {0, 0};
        const int pending = sigtimedwait(&m_Signals, nullptr, &zero);
        if (pending > 0) g_nSignal = pending;
    }
    return g_nSignal != 0;
}

int CHostSignals::Wait(pollfd* fds, nfds_t count, double seconds) {
    if (g_nSignal) seconds = 0;  // the loop is ending: look at the descriptors, do not sleep
    const timespec ts = HostTimespec(seconds);
    sigset_t open;
    sigemptyset(&open);
    // ppoll runs the handler only when a signal interrupts it; one that was already pending when
    // the wait did not sleep (events ready, a loop running late) is taken by Raised.
    const int ready = ppoll(fds, count, &ts, &open);
    Raised();
    return ready;
}

void StopViewsMainLast(const std::vector<HalcyraScreenSaverView*>& views) {
    for (int pass = 0; pass < 2; ++pass) {
        const bool mainPass = pass == 1;
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            HalcyraScreenSaverView* v = *it;
            if (v && v->renderInfo().bMainScreen == mainPass && v->isAnimating()) v->stopAnimation();
        }
    }
}
