// PackChoice.h - which media pack a run draws: the pack given on the command line, else the
// chosen world's pack (earth.dat for the Earth, media.dat for Halcyra's own world), looked for in
// each folder in turn. An Earth world whose pack is not installed falls back to media.dat and
// says so in one line.
#pragma once

#include <string>
#include <vector>

struct SPackChoice {
    std::string sPath;                  // the pack to open (may not exist: the failure screen names it)
    std::string sNotice;                // one line for stderr, or empty
    std::vector<std::string> searched;  // every path looked at, in order
};

// The worlds and their packs.
extern const char* const WORLD_EARTH;    // "earth", the default
extern const char* const WORLD_HALCYRA;  // "halcyra"
const char* WorldPackName(const std::string& sWorld);  // "earth.dat" or "media.dat"

// sGiven: --pack's path, or empty. folders: where packs are installed, most particular first (the
// program's own folder, then the data folder); the last is the one named when none holds the pack.
// isFile tells whether a path is a readable file (tests give their own).
SPackChoice ChooseMediaPack(const std::string& sGiven, const std::string& sWorld,
                            const std::vector<std::string>& folders, bool (*isFile)(const std::string&));
