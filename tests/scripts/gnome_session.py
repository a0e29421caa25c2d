#!/usr/bin/python3
# gnome_session.py - the parts of GNOME's session bus that the idle-watch test drives: a session
# manager whose one idle inhibitor goes once the file FILE exists (IsInhibited,
# InhibitorAdded/Removed),
# `shield`, the shell's screen shield coming up (org.gnome.ScreenSaver's ActiveChanged), and
# `input`, pointer motion through Mutter's remote-desktop API as a remote user's input would come.
import os
import sys
from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def remote_input():
    def call(path, iface, method, args=None, reply=None):
        return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
                             GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)
    session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                   reply="(o)").unpack()[0]
    iface = "org.gnome.Mutter.RemoteDesktop.Session"
    call(session, iface, "Start")
    call(session, iface, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (40.0, 20.0)))
    call(session, iface, "Stop")


def session_manager(release_file):
    xml = """<node><interface name="org.gnome.SessionManager">
      <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
      <signal name="InhibitorAdded"><arg type="o"/></signal>
      <signal name="InhibitorRemoved"><arg type="o"/></signal>
    </interface></node>"""
    path, inhibitor = "/org/gnome/SessionManager", "/org/gnome/SessionManager/Inhibitor1"
    state = {"inhibited": True}

    def on_call(conn, sender, obj, iface, method, params, invocation):
        flags = params.unpack()[0]
        invocation.return_value(GLib.Variant("(b)", (state["inhibited"] and bool(flags & 8),)))

    def emit(name):
        bus.emit_signal(None, path, "org.gnome.SessionManager", name, GLib.Variant("(o)", (inhibitor,)))

    def release():
        if not os.path.exists(release_file):
            return True
        state["inhibited"] = False
        emit("InhibitorRemoved")
        print("released", flush=True)
        return False

    bus.register_object(path, Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0], on_call, None, None)

    def acquired(conn, name):
        emit("InhibitorAdded")
        print("inhibited", flush=True)
        GLib.timeout_add(100, release)

    Gio.bus_own_name_on_connection(bus, "org.gnome.SessionManager", Gio.BusNameOwnerFlags.NONE, acquired, None)
    GLib.MainLoop().run()


def shield():
    # GNOME's screen shield coming up (its blank delay, or a lock), as the shell announces it.
    loop = GLib.MainLoop()

    def acquired(conn, name):
        bus.emit_signal(None, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged",
                        GLib.Variant("(b)", (True,)))
        bus.flush_sync(None)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, "org.gnome.ScreenSaver", Gio.BusNameOwnerFlags.NONE, acquired, None)
    loop.run()


if sys.argv[1] == "input":
    remote_input()
elif sys.argv[1] == "shield":
    shield()
else:
    session_manager(sys.argv[2])
