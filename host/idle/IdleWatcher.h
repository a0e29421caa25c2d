// IdleWatcher.h - what `halcyra --idle-watch` decides, free of any window system or process
// call: start the saver when the session goes idle and nothing inhibits it, end it on input,
// never run two, and never start one because the last one ended.
#pragma once

#include "host/idle/IdleMonitor.h"

class ISaverProcess {
public:
    virtual ~ISaverProcess() {}
    virtual bool StartSaver() = 0;  // false: it could not be started (the watcher goes on)
    virtual void StopSaver() = 0;   // asks the running saver to end; SaverEnded follows
};

class CIdleWatcher : public IIdleEvents {
public:
    explicit CIdleWatcher(ISaverProcess* pProcess) : m_pProcess(pProcess) {}

    void SessionIdle() override;
    void SessionActive() override;
    void InhibitedChanged(bool bInhibited) override;
    // The saver's process ended, asked to or not (input it took itself, a crash).
    void SaverEnded();
    // The watcher is ending: stops a running saver. True while one still has to end.
    bool Terminate();

    int Starts() const { return m_nStarts; }

private:
    void StartIfWanted();

    ISaverProcess* m_pProcess;
    bool m_bIdle = false;
    bool m_bInhibited = false;
    bool m_bRunning = false;
    bool m_bStopping = false;     // asked to end, not yet gone
    bool m_bTerminating = false;
    int m_nStarts = 0;
};
