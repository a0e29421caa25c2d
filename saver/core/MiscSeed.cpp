// MiscSeed.cpp - seeding rand(): the drawer and the scene seed it from the clock, unless a
// fixed seed was set so that a capture or a test draws the same picture every run, or the scene
// is shared with other processes, which must all draw the same stars and photos.
#include <cstdlib>

#include "core/Misc.h"
#include "core/SharedScene.h"

namespace {
bool g_bSeedOverride = false;
unsigned int g_nSeedOverride = 0;
}  // namespace

void MiscSeedRandom(unsigned int natural)
{
    const SSharedScene* pShared = GetSharedScene();
    srand(g_bSeedOverride ? g_nSeedOverride : pShared ? pShared->nSeed : natural);
}

void MiscSetSeedOverride(bool enabled, unsigned int seed)
{
    g_bSeedOverride = enabled;
    g_nSeedOverride = seed;
}
