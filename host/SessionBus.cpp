// SessionBus.cpp - "disabled:" is an address no D-Bus library connects to or launches anything
// for: GIO knows it by that name, libdbus refuses its unknown transport.
#include "host/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The per-user bus of a systemd or elogind session, as the libraries look for it.
bool HasUserBus() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st;
    const std::string path = std::string(runtime) + "/bus";
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

}  // namespace

bool StopSessionBusAutolaunch() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((address && *address) || HasUserBus()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    return true;
}
