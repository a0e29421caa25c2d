// IdleAutostart.cpp - the autostart entry is written whole into a temporary file and renamed, so
// a session that starts meanwhile reads the old entry or the new one. It names this program by
// its full path, so the watcher a session starts is the sheet's own program; a path a desktop
// entry would have to quote gives the bare name, found on PATH.
#include "host/idle/IdleAutostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string ConfigHome() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : "") + "/.config";
}

std::string ProgramPath() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "halcyra";
    buf[n] = 0;
    for (const char* p = buf; *p; ++p)
        if (!strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-", *p)) return "halcyra";
    return buf;
}

}  // namespace

std::string IdleAutostartPath() { return ConfigHome() + "/autostart/halcyra-idle.desktop"; }

bool IdleAutostartOn() {
    std::ifstream in(IdleAutostartPath());
    if (!in) return false;
    std::string line;
    while (std::getline(in, line))
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    return true;
}

bool SetIdleAutostart(bool bOn, std::string* pError) {
    const std::string path = IdleAutostartPath();
    if (!bOn) {
        if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        *pError = "cannot remove " + path + ": " + strerror(errno);
        return false;
    }
    const std::string dir = path.substr(0, path.rfind('/'));
    for (const std::string& d : {ConfigHome(), dir}) {
        if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) {
            *pError = "cannot make " + d + ": " + strerror(errno);
            return false;
        }
    }
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Halcyra idle watch\n"
             "Comment=Starts the Halcyra screen saver when the session has been idle for a while\n"
             "Exec=" << ProgramPath() << " --idle-watch\n"
             "Icon=preferences-desktop-screensaver\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "X-GNOME-Autostart-enabled=true\n";
    const std::string text = entry.str();
    const std::string temp = path + ".new";
    FILE* f = fopen(temp.c_str(), "w");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && fclose(f) != 0) ok = false;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        *pError = "cannot write " + path + ": " + strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}
