// SharedScene.h - a scene drawn by several processes at once (a screen locker starts one per
// monitor): the host tells the core the seed, the moment the scene clock read zero and the union
// of every display, so each process draws its part of the same scene at the same moment.
#pragma once

#include "core/Drawer.h"

struct SSharedScene {
    unsigned int nSeed;  // replaces the clock-derived seeds of the drawer and the scene
    double dStartTime;   // GetTime() seconds at which the scene clock read 0
    SRect rcUnion;       // every display of the desktop, host coordinates
};

// Copies *pScene (null: the scene is this process's own, as by default). Set before the first view
// starts; a later call may only change the union, when the displays move.
void SetSharedScene(const SSharedScene* pScene);
// Null when the scene is not shared.
const SSharedScene* GetSharedScene();
