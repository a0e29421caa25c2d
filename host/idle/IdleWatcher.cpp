// IdleWatcher.cpp - the watcher's decisions. A saver that is still ending when the session goes
// idle again is replaced once it has gone; one that ends by itself (a crash, or input it took
// before the monitor said so) is not started again until the next idle period.
#include "host/idle/IdleWatcher.h"

void CIdleWatcher::StartIfWanted() {
    if (m_bTerminating || !m_bIdle || m_bInhibited || m_bRunning) return;
    if (!m_pProcess->StartSaver()) {
        m_bIdle = false;  // no retry loop: the next idle period tries again
        return;
    }
    m_bRunning = true;
    m_bStopping = false;
    ++m_nStarts;
}

void CIdleWatcher::SessionIdle() {
    m_bIdle = true;
    StartIfWanted();
}

void CIdleWatcher::SessionActive() {
    m_bIdle = false;
    if (m_bRunning && !m_bStopping) {
        m_bStopping = true;
        m_pProcess->StopSaver();
    }
}

void CIdleWatcher::InhibitedChanged(bool bInhibited) {
    m_bInhibited = bInhibited;
    // An inhibitor that goes while nobody touched anything lets the saver start at once, as if
    // it had never held it off; one that comes while the saver runs leaves it to the next input.
    StartIfWanted();
}

void CIdleWatcher::SaverEnded() {
    const bool bAsked = m_bStopping;
    m_bRunning = false;
    m_bStopping = false;
    if (bAsked)
        StartIfWanted();  // idle again while it was ending
    else
        m_bIdle = false;
}

bool CIdleWatcher::Terminate() {
    m_bTerminating = true;
    if (m_bRunning && !m_bStopping) {
        m_bStopping = true;
        m_pProcess->StopSaver();
    }
    return m_bRunning;
}
