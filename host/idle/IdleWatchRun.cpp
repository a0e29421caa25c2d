// IdleWatchRun.cpp - the watcher's process: GNOME's idle monitor where Mutter is on the session
// bus, else the X server's screen-saver extension, else a one-line refusal. The saver is this
// same program in its full-screen mode (/proc/self/exe, so an upgrade under a running watcher
// still starts the program it is), reaped through GLib's child watch; it gets SIGTERM on input,
// and from the kernel should the watcher itself die. Nothing runs between events.
#include "host/idle/IdleWatchRun.h"

#include <glib-unix.h>
#include <glib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/idle/GnomeIdleMonitor.h"
#include "host/idle/IdleWatcher.h"
#include "host/idle/XScreenSaverMonitor.h"

namespace {

const unsigned int STOP_GRACE_MS = 5000;  // a saver that ignores SIGTERM this long is killed

GMainLoop* g_pLoop = nullptr;
int g_nStatus = 0;

class CSaverChild : public ISaverProcess {
public:
    explicit CSaverChild(const std::vector<std::string>& args) : m_Args(args) {}
    void SetWatcher(CIdleWatcher* w) { m_pWatcher = w; }
    // The watcher is ending: the main loop stops once the saver has gone.
    void QuitWhenGone() { m_bQuitWhenGone = true; }

    bool StartSaver() override {
        std::vector<char*> argv;
        argv.push_back((char*)"/proc/self/exe");
        argv.push_back((char*)"halcyra");
        for (const std::string& a : m_Args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        char** env = g_get_environ();
        env = g_environ_unsetenv(env, "XSCREENSAVER_WINDOW");  // a locker's window is not ours
        GError* error = nullptr;
        GPid pid = 0;
        const bool ok = g_spawn_async(nullptr, argv.data(), env,
                                      (GSpawnFlags)(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_FILE_AND_ARGV_ZERO),
                                      ChildSetup, nullptr, &pid, &error);
        g_strfreev(env);
        if (!ok) {
            fprintf(stderr, "halcyra: cannot start the saver: %s\n", error->message);
            g_error_free(error);
            return false;
        }
        m_nPid = pid;
        g_child_watch_add(pid, OnChildExit, this);
        return true;
    }

    void StopSaver() override {
        if (m_nPid <= 0) return;
        kill(m_nPid, SIGTERM);
        if (!m_nKillTimer) m_nKillTimer = g_timeout_add(STOP_GRACE_MS, OnStopTimeout, this);
    }

private:
    static void ChildSetup(gpointer) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The signal mask and dispositions GLib gave the watcher are not the saver's.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    static gboolean OnStopTimeout(gpointer self) {
        auto* c = static_cast<CSaverChild*>(self);
        c->m_nKillTimer = 0;
        if (c->m_nPid > 0) {
            fprintf(stderr, "halcyra: the saver did not end on SIGTERM; killing it\n");
            kill(c->m_nPid, SIGKILL);
        }
        return G_SOURCE_REMOVE;
    }
    static void OnChildExit(GPid pid, gint status, gpointer self) {
        auto* c = static_cast<CSaverChild*>(self);
        g_spawn_close_pid(pid);
        if (pid != c->m_nPid) return;
        c->m_nPid = 0;
        if (c->m_nKillTimer) g_source_remove(c->m_nKillTimer);
        c->m_nKillTimer = 0;
        if (WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM)
            fprintf(stderr, "halcyra: the saver ended on signal %d; watching on\n", WTERMSIG(status));
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            fprintf(stderr, "halcyra: the saver ended with status %d; watching on\n", WEXITSTATUS(status));
        if (c->m_pWatcher) c->m_pWatcher->SaverEnded();
        if (c->m_bQuitWhenGone) g_main_loop_quit(g_pLoop);
    }

    std::vector<std::string> m_Args;
    CIdleWatcher* m_pWatcher = nullptr;
    GPid m_nPid = 0;
    unsigned int m_nKillTimer = 0;
    bool m_bQuitWhenGone = false;
};

// One watcher per session, whether the user unit, the autostart entry or both started it: the
// lock is held for the process's life and goes with it, however it ends.
bool TakeSessionLock() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string session;
    for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* v = getenv(var);
        session += std::string("-") + (v ? v : "");
    }
    for (char& c : session)
        if (c == '/') c = '_';
    const std::string path = runtime && *runtime ? std::string(runtime) + "/halcyra-idle" + session + ".lock"
                                                 : "/tmp/halcyra-idle-" + std::to_string(getuid()) + session + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // no place for a lock: run rather than refuse
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {0};
        const ssize_t n = read(fd, pid, sizeof(pid) - 1);
        pid[n > 0 ? n : 0] = 0;
        if (char* end = strchr(pid, '\n')) *end = 0;
        fprintf(stderr, "halcyra: an idle watch already runs in this session%s%s\n", *pid ? ", process " : "", pid);
        close(fd);
        return false;
    }
    const std::string mine = std::to_string(getpid()) + "\n";
    // The pid is only for the message above: a failure to write it changes nothing.
    if (ftruncate(fd, 0) == 0 && write(fd, mine.data(), mine.size()) < 0) return true;
    return true;  // the descriptor stays open
}

gboolean OnTerminate(gpointer) {
    g_main_loop_quit(g_pLoop);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void IdleWatchLost(const char* why) {
    fprintf(stderr, "halcyra: %s; the idle watch ends\n", why);
    g_nStatus = 1;
    if (g_pLoop) g_main_loop_quit(g_pLoop);
}

int RunIdleWatch(const SIdleWatchOptions& options) {
    std::unique_ptr<IIdleMonitor> monitor;
    // A GNOME session's watcher may start while the shell is still coming up: it waits a while
    // for Mutter's monitor rather than take another. Under any other Wayland compositor the X
    // server is Xwayland, which sees only the input its own windows get: no monitor there.
    const char* desktop = getenv("XDG_CURRENT_DESKTOP");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const bool gnome = desktop && strstr(desktop, "GNOME");
    for (int tries = gnome ? 30 : 1; tries > 0 && !monitor; --tries) {
        if (CGnomeIdleMonitor::Available())
            monitor.reset(new CGnomeIdleMonitor);
        else if (tries > 1)
            usleep(500 * 1000);
    }
    if (!monitor && !gnome && !(wayland && *wayland)) {
        auto x = std::make_unique<CXScreenSaverMonitor>();
        if (x->Open()) monitor = std::move(x);
    }
    if (!monitor) {
        fprintf(stderr,
                "halcyra: --idle-watch needs GNOME's idle monitor or an X server's screen-saver extension; "
                "on other Wayland compositors let their idle daemon start `halcyra` (see the README)\n");
        return 2;
    }

    if (!TakeSessionLock()) return 0;
    g_pLoop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, OnTerminate, nullptr);
    g_unix_signal_add(SIGINT, OnTerminate, nullptr);
    g_unix_signal_add(SIGHUP, OnTerminate, nullptr);
    CSaverChild child(options.saverArgs);
    CIdleWatcher watcher(&child);
    child.SetWatcher(&watcher);
    std::string error;
    if (!monitor->Start(options.nDelaySeconds * 1000u, &watcher, &error)) {
        fprintf(stderr, "halcyra: %s: %s\n", monitor->Name(), error.c_str());
        monitor.reset();
        g_main_loop_unref(g_pLoop);
        return 1;
    }
    fprintf(stderr, "halcyra: watching %s; the saver starts after %u s idle\n", monitor->Name(),
            options.nDelaySeconds);
    g_main_loop_run(g_pLoop);

    monitor->Stop();
    if (watcher.Terminate()) {
        // The saver's own SIGTERM path, bounded by the kill timer.
        child.QuitWhenGone();
        g_main_loop_run(g_pLoop);
    }
    monitor.reset();
    g_main_loop_unref(g_pLoop);
    g_pLoop = nullptr;
    return g_nStatus;
}
