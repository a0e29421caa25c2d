// MiscSeed.cpp - seeding rand(): the drawer and the scene seed it from the clock, unless a
// fixed seed was set so that a capture or a test draws the same picture every run.
#include <cstdlib>

#include "Misc.h"

namespace {
bool g_bSeedOverride = false;
unsigned int g_nSeedOverride = 0;
}  // namespace

void MiscSeedRandom(unsigned int natural)
{
    srand(g_bSeedOverride ? g_nSeedOverride : natural);
}

void MiscSetSeedOverride(bool enabled, unsigned int seed)
{
    g_bSeedOverride = enabled;
    g_nSeedOverride = seed;
}
