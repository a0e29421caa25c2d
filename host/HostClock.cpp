// HostClock.cpp - monotonic seconds and their timespec for the hosts' waits.
#include "host/HostClock.h"

double HostNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

timespec HostTimespec(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    timespec ts;
    ts.tv_sec = (time_t)seconds;
    ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
    if (ts.tv_nsec > 999999999) ts.tv_nsec = 999999999;
    return ts;
}
