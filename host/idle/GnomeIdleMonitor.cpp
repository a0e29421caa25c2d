// GnomeIdleMonitor.cpp - Mutter's idle monitor: one idle watch of the delay, which fires at each
// idle period, and a one-shot user-active watch armed when it fires. Inhibitors come from the
// session manager's IsInhibited with the idle flag, asked again at each InhibitorAdded and
// InhibitorRemoved; a session without the manager (a bare gnome-shell) has none. When GNOME's own
// screen shield comes up (its blank delay, or a lock), the saver gives way as it does on input.
#include "host/idle/GnomeIdleMonitor.h"

#include <cstdio>

#include "host/idle/IdleWatchRun.h"

namespace {

const char* const MUTTER_NAME = "org.gnome.Mutter.IdleMonitor";
const char* const MUTTER_PATH = "/org/gnome/Mutter/IdleMonitor/Core";
const char* const MUTTER_IFACE = "org.gnome.Mutter.IdleMonitor";
const char* const SESSION_NAME = "org.gnome.SessionManager";
const char* const SESSION_PATH = "/org/gnome/SessionManager";
const unsigned int INHIBIT_IDLE = 8;  // the session manager's flag for "going idle"

}  // namespace

bool CGnomeIdleMonitor::Available() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", MUTTER_NAME), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    gboolean has = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return has;
}

CGnomeIdleMonitor::~CGnomeIdleMonitor() { Stop(); }

unsigned int CGnomeIdleMonitor::AddWatch(const char* method, GVariant* params) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_pBus, MUTTER_NAME, MUTTER_PATH, MUTTER_IFACE, method, params,
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  &error);
    if (!reply) {
        fprintf(stderr, "halcyra: %s of GNOME's idle monitor failed: %s\n", method, error->message);
        g_error_free(error);
        return 0;
    }
    unsigned int id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    return id;
}

bool CGnomeIdleMonitor::Start(unsigned int nDelayMs, IIdleEvents* pEvents, std::string* pError) {
    GError* error = nullptr;
    m_pBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!m_pBus) {
        *pError = std::string("no session bus: ") + error->message;
        g_error_free(error);
        return false;
    }
    m_pEvents = pEvents;
    m_pCancel = g_cancellable_new();
    m_nFiredSub = g_dbus_connection_signal_subscribe(m_pBus, MUTTER_NAME, MUTTER_IFACE, "WatchFired", MUTTER_PATH,
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnWatchFired, this, nullptr);
    m_nIdleWatch = AddWatch("AddIdleWatch", g_variant_new("(t)", (guint64)nDelayMs));
    if (!m_nIdleWatch) {
        *pError = "GNOME's idle monitor gave no idle watch";
        return false;
    }
    // The shell going away (a restart on X11) takes the watches with it: the watcher ends with a
    // failure, and the user unit starts it again with the new shell.
    m_nMutterName = g_bus_watch_name_on_connection(m_pBus, MUTTER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                   OnMutterVanished, this, nullptr);
    m_nShieldSub = g_dbus_connection_signal_subscribe(m_pBus, "org.gnome.ScreenSaver", "org.gnome.ScreenSaver",
                                                      "ActiveChanged", "/org/gnome/ScreenSaver", nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, OnShieldChanged, this, nullptr);
    for (const char* member : {"InhibitorAdded", "InhibitorRemoved"}) {
        unsigned int& sub = member[9] == 'A' ? m_nAddedSub : m_nRemovedSub;
        sub = g_dbus_connection_signal_subscribe(m_pBus, SESSION_NAME, SESSION_NAME, member, SESSION_PATH, nullptr,
                                                 G_DBUS_SIGNAL_FLAGS_NONE, OnInhibitorsChanged, this, nullptr);
    }
    m_nSessionName = g_bus_watch_name_on_connection(m_pBus, SESSION_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    OnSessionManagerAppeared, OnSessionManagerVanished, this,
                                                    nullptr);
    return true;
}

void CGnomeIdleMonitor::Stop() {
    if (!m_pBus) return;
    g_cancellable_cancel(m_pCancel);
    for (unsigned int* sub : {&m_nFiredSub, &m_nAddedSub, &m_nRemovedSub, &m_nShieldSub})
        if (*sub) g_dbus_connection_signal_unsubscribe(m_pBus, *sub);
    for (unsigned int* name : {&m_nSessionName, &m_nMutterName})
        if (*name) g_bus_unwatch_name(*name);
    // Mutter drops a client's watches when it leaves the bus; removing them says we are done.
    for (unsigned int* watch : {&m_nIdleWatch, &m_nActiveWatch}) {
        if (!*watch) continue;
        GVariant* reply = g_dbus_connection_call_sync(m_pBus, MUTTER_NAME, MUTTER_PATH, MUTTER_IFACE, "RemoveWatch",
                                                      g_variant_new("(u)", *watch), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                      1000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        *watch = 0;
    }
    g_dbus_connection_flush_sync(m_pBus, nullptr, nullptr);
    g_clear_object(&m_pCancel);
    g_clear_object(&m_pBus);
}

void CGnomeIdleMonitor::OnWatchFired(GDBusConnection*, const char*, const char*, const char*, const char*,
                                     GVariant* params, gpointer self) {
    auto* m = static_cast<CGnomeIdleMonitor*>(self);
    unsigned int id = 0;
    g_variant_get(params, "(u)", &id);
    if (id == 0) return;
    if (id == m->m_nIdleWatch) {
        // Armed before the saver starts, so the input that ends it is not missed.
        if (!m->m_nActiveWatch) m->m_nActiveWatch = m->AddWatch("AddUserActiveWatch", nullptr);
        m->m_pEvents->SessionIdle();
    } else if (id == m->m_nActiveWatch) {
        m->m_nActiveWatch = 0;  // a user-active watch fires once
        m->m_pEvents->SessionActive();
    }
}

void CGnomeIdleMonitor::OnShieldChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                        GVariant* params, gpointer self) {
    gboolean active = FALSE;
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) g_variant_get(params, "(b)", &active);
    if (active) static_cast<CGnomeIdleMonitor*>(self)->m_pEvents->SessionActive();
}

void CGnomeIdleMonitor::AskInhibited() {
    g_dbus_connection_call(m_pBus, SESSION_NAME, SESSION_PATH, SESSION_NAME, "IsInhibited",
                           g_variant_new("(u)", INHIBIT_IDLE), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                           m_pCancel, OnInhibitedReply, this);
}

void CGnomeIdleMonitor::OnInhibitedReply(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled: the monitor is gone and self with it.
        const bool bGone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        if (bGone) return;
    }
    gboolean inhibited = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &inhibited);
        g_variant_unref(reply);
    }
    auto* m = static_cast<CGnomeIdleMonitor*>(self);
    if ((bool)inhibited == m->m_bInhibited) return;
    m->m_bInhibited = inhibited;
    m->m_pEvents->InhibitedChanged(inhibited);
}

void CGnomeIdleMonitor::OnInhibitorsChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                            GVariant*, gpointer self) {
    static_cast<CGnomeIdleMonitor*>(self)->AskInhibited();
}

void CGnomeIdleMonitor::OnSessionManagerAppeared(GDBusConnection*, const char*, const char*, gpointer self) {
    static_cast<CGnomeIdleMonitor*>(self)->AskInhibited();
}

void CGnomeIdleMonitor::OnSessionManagerVanished(GDBusConnection*, const char*, gpointer self) {
    auto* m = static_cast<CGnomeIdleMonitor*>(self);
    if (!m->m_bInhibited) return;
    m->m_bInhibited = false;
    m->m_pEvents->InhibitedChanged(false);
}

void CGnomeIdleMonitor::OnMutterVanished(GDBusConnection*, const char*, gpointer self) {
    auto* m = static_cast<CGnomeIdleMonitor*>(self);
    m->m_nIdleWatch = m->m_nActiveWatch = 0;
    IdleWatchLost("GNOME's idle monitor left the session bus");
}
