// HostClock.h - the hosts' one clock: monotonic seconds for the frame pacing, the settling delays,
// the start-up timing line and the age of a frame the compositor has not used. The scene itself
// runs on the core's GetTime, which a capture replaces with its simulated clock.
#pragma once

#include <ctime>

// Monotonic seconds (CLOCK_MONOTONIC: a clock set back by the user or NTP cannot stall a frame).
double HostNow();

// A wait of `seconds` for nanosleep and ppoll; a negative one is no wait.
timespec HostTimespec(double seconds);
