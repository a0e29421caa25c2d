// PackChoice.cpp - the world picks the pack's file name; the folders are tried in order. A world
// name this program does not know is the Earth's, as a stored setting from a later version would be.
#include "host/PackChoice.h"

const char* const WORLD_EARTH = "earth";
const char* const WORLD_HALCYRA = "halcyra";

const char* WorldPackName(const std::string& sWorld) {
    return sWorld == WORLD_HALCYRA ? "media.dat" : "earth.dat";
}

namespace {

// The first folder holding name, else the last folder's path; every path tried goes to searched.
std::string Find(const std::string& name, const std::vector<std::string>& folders,
                 bool (*isFile)(const std::string&), std::vector<std::string>* searched, bool* found) {
    *found = false;
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        searched->push_back(path);
        if (isFile(path)) {
            *found = true;
            return path;
        }
    }
    return folders.empty() ? name : folders.back() + "/" + name;
}

}  // namespace

SPackChoice ChooseMediaPack(const std::string& sGiven, const std::string& sWorld,
                            const std::vector<std::string>& folders, bool (*isFile)(const std::string&)) {
    SPackChoice choice;
    if (!sGiven.empty()) {
        choice.sPath = sGiven;
        choice.searched.push_back(sGiven);
        return choice;
    }
    bool found = false;
    const std::string name = WorldPackName(sWorld);
    choice.sPath = Find(name, folders, isFile, &choice.searched, &found);
    if (found || name == "media.dat") return choice;
    choice.sPath = Find("media.dat", folders, isFile, &choice.searched, &found);
    // With neither pack the failure's own line names every place looked at: this one would be
    // a second line, and untrue.
    if (found)
        choice.sNotice = "halcyra: the Earth's pack earth.dat is not installed; showing Halcyra's own world (media.dat)";
    return choice;
}
