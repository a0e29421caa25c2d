// SessionBus.h - no session bus started on the saver's behalf. Where none is set, the D-Bus
// libraries under SDL and GIO autolaunch one on the X display (dbus-launch: the start waits about
// 40 ms, and a bus daemon then stays for the display's life). The saver needs no bus of its own.
#pragma once

// Before the window system starts: where DBUS_SESSION_BUS_ADDRESS is unset or empty and the user
// has no bus at $XDG_RUNTIME_DIR/bus (which the libraries find by themselves), sets it to
// "disabled:", so they fail at once instead of launching one. A real bus is left as it is.
// True when it set the variable.
bool StopSessionBusAutolaunch();
