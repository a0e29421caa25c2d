// SharedScene.cpp - the one record of the scene this process shares with others, read where the
// seeds are drawn, where the clock starts and advances, and where the union rectangle is grown.
#include "core/SharedScene.h"

namespace {
bool g_bShared = false;
SSharedScene g_Shared;
}  // namespace

void SetSharedScene(const SSharedScene* pScene)
{
    g_bShared = pScene != nullptr;
    if (pScene)
        g_Shared = *pScene;
}

const SSharedScene* GetSharedScene()
{
    return g_bShared ? &g_Shared : nullptr;
}
