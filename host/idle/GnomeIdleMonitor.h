// GnomeIdleMonitor.h - GNOME's idle clock (X11 or Wayland): Mutter's idle monitor over the
// session bus for idle and input, GNOME's session manager for idle inhibitors.
#pragma once

#include <gio/gio.h>

#include "host/idle/IdleMonitor.h"

class CGnomeIdleMonitor : public IIdleMonitor {
public:
    // True when Mutter's idle monitor is on the session bus.
    static bool Available();

    ~CGnomeIdleMonitor() override;
    const char* Name() const override { return "GNOME's idle monitor"; }
    bool Start(unsigned int nDelayMs, IIdleEvents* pEvents, std::string* pError) override;
    void Stop() override;

private:
    static void OnWatchFired(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant* params, gpointer self);
    static void OnShieldChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                GVariant* params, gpointer self);
    static void OnInhibitorsChanged(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant*, gpointer self);
    static void OnInhibitedReply(GObject* source, GAsyncResult* result, gpointer self);
    static void OnSessionManagerAppeared(GDBusConnection*, const char*, const char*, gpointer self);
    static void OnSessionManagerVanished(GDBusConnection*, const char*, gpointer self);
    static void OnMutterVanished(GDBusConnection*, const char*, gpointer self);
    unsigned int AddWatch(const char* method, GVariant* params);
    void AskInhibited();

    GDBusConnection* m_pBus = nullptr;
    GCancellable* m_pCancel = nullptr;
    IIdleEvents* m_pEvents = nullptr;
    unsigned int m_nIdleWatch = 0, m_nActiveWatch = 0;
    unsigned int m_nFiredSub = 0, m_nAddedSub = 0, m_nRemovedSub = 0, m_nShieldSub = 0;
    unsigned int m_nSessionName = 0, m_nMutterName = 0;
    bool m_bInhibited = false;
};
