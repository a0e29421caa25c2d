// host_packchoice_test.cpp - the world picks the pack, --pack wins, the folders are tried in
// order, and an Earth world without earth.dat falls back to media.dat with one line.
#include <gtest/gtest.h>

#include <set>

#include "host/PackChoice.h"

namespace {

std::set<std::string> g_files;
bool IsFile(const std::string& path) { return g_files.count(path) > 0; }

TEST(PackChoice, TheWorldPicksThePackAndTheFoldersAreTriedInOrder) {
    const std::vector<std::string> folders = {"/build/host/linux", "/usr/share/halcyra"};
    struct {
        std::set<std::string> files;
        const char* given;
        const char* world;
        const char* path;
        bool notice;
    } CASES[] = {
        {{"/build/host/linux/earth.dat", "/build/host/linux/media.dat"}, "", "earth", "/build/host/linux/earth.dat", false},
        {{"/build/host/linux/earth.dat", "/build/host/linux/media.dat"}, "", "halcyra", "/build/host/linux/media.dat", false},
        {{"/usr/share/halcyra/earth.dat", "/usr/share/halcyra/media.dat"}, "", "earth", "/usr/share/halcyra/earth.dat", false},
        {{"/usr/share/halcyra/earth.dat", "/build/host/linux/media.dat"}, "", "halcyra", "/build/host/linux/media.dat", false},
        {{"/build/host/linux/earth.dat"}, "/my/pack.dat", "earth", "/my/pack.dat", false},
        {{}, "/my/pack.dat", "halcyra", "/my/pack.dat", false},
        // A world this version does not know is the Earth.
        {{"/usr/share/halcyra/earth.dat"}, "", "mars", "/usr/share/halcyra/earth.dat", false},
        // A build without xplanet-images: the Earth falls back, with one line.
        {{"/build/host/linux/media.dat"}, "", "earth", "/build/host/linux/media.dat", true},
        {{"/usr/share/halcyra/media.dat"}, "", "earth", "/usr/share/halcyra/media.dat", true},
        // Nothing at all: the installed default is named, for the failure screen, whose line
        // lists every place looked at; no second line claims Halcyra's world is shown.
        {{}, "", "earth", "/usr/share/halcyra/media.dat", false},
        {{}, "", "halcyra", "/usr/share/halcyra/media.dat", false},
    };
    for (const auto& c : CASES) {
        g_files = c.files;
        const SPackChoice choice = ChooseMediaPack(c.given, c.world, folders, IsFile);
        EXPECT_EQ(choice.sPath, c.path) << c.world << " given '" << c.given << "'";
        EXPECT_EQ(!choice.sNotice.empty(), c.notice) << c.world << " -> " << c.path;
        if (c.notice) {
            EXPECT_EQ(choice.sNotice.find('\n'), std::string::npos);
            EXPECT_NE(choice.sNotice.find("earth.dat"), std::string::npos);
        }
    }
}

TEST(PackChoice, EveryPlaceLookedAtIsListed) {
    g_files = {};
    const SPackChoice choice = ChooseMediaPack("", "earth", {"/a", "/b"}, IsFile);
    const std::vector<std::string> expected = {"/a/earth.dat", "/b/earth.dat", "/a/media.dat", "/b/media.dat"};
    EXPECT_EQ(choice.searched, expected);
    EXPECT_STREQ(WorldPackName("halcyra"), "media.dat");
    EXPECT_STREQ(WorldPackName("earth"), "earth.dat");
}

}  // namespace
