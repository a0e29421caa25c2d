// SceneRecord.h - how the processes that a screen locker starts for one activation (one per
// monitor) agree on one scene: the first writes a small record of a seed and a start time, under
// a lock, in a file of the user's own for that display; the others, started within a few seconds,
// adopt it. A record nobody joined for longer than that is stale and replaced. POSIX only.
#pragma once

#include <string>

struct SSceneRecord {
    unsigned int nSeed;
    double dStart;   // wall-clock seconds (GetTime) at which the scene clock reads 0
    double dJoined;  // the latest process's arrival
};

// The processes of one activation start at once; a few seconds cover a loaded machine's spread.
const double SCENE_JOIN_WINDOW = 5.0;

// $XDG_RUNTIME_DIR/halcyra-scene-KEY, else $TMPDIR (or /tmp)/halcyra-UID/scene-KEY, in a folder
// the join makes 0700 and checks; KEY is the display's name with every character but letters,
// digits, '.' and '-' made '_'.
std::string SceneRecordPath(const char* displayName);

// Adopts the record at `path` when a process joined it at most dWindow seconds before dNow (and
// not more than a second after: a clock set back makes it stale); otherwise writes a fresh one,
// (nFreshSeed, dNow). A record whose times are not finite or lie more than a day from dNow is
// stale. *pOut is the scene to draw either way, *pAdopted says which. False, with the fresh
// scene in *pOut and "PATH: reason" in *pWhy, when the file cannot be used (another owner, a
// link, a folder others may enter): the process then draws a scene of its own.
bool JoinSceneRecord(const std::string& path, double dNow, unsigned int nFreshSeed, double dWindow,
                     SSceneRecord* pOut, bool* pAdopted, std::string* pWhy = nullptr);
