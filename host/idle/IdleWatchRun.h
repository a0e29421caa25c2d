// IdleWatchRun.h - `halcyra --idle-watch`: picks the desktop's idle monitor, runs the watcher on
// GLib's main loop and the full-screen saver as a child process.
#pragma once

#include <string>
#include <vector>

struct SIdleWatchOptions {
    unsigned int nDelaySeconds = 600;
    std::vector<std::string> saverArgs;  // given to each saver after the program's name
};

// Runs until SIGTERM or SIGINT (status 0); at once with status 0 when another watcher runs in
// the session. Status 2 with one line when the desktop has no idle
// monitor we know, 1 when the monitor fails or goes away.
int RunIdleWatch(const SIdleWatchOptions& options);

// A monitor whose desktop service went away: the watcher ends the saver and exits with status 1.
void IdleWatchLost(const char* why);
