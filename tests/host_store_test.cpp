// host_store_test.cpp - the settings key file: where it lives, what survives a write that
// stops before the rename, and that an unparsable file is left alone until a value is set.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/SettingsStore.h"

namespace {

class HostStore : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/halcyra-store-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_sDir = dir;
        setenv("XDG_CONFIG_HOME", dir, 1);
    }
    void TearDown() override {
        CSettingsStore::SetInterruptBeforeRename(false);
        std::system(("rm -rf " + m_sDir).c_str());
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string m_sDir;
};

}  // namespace

TEST_F(HostStore, LivesUnderXdgConfigHomeAndRoundTrips) {
    EXPECT_EQ(CSettingsStore::DefaultPath(), m_sDir + "/halcyra/halcyra.conf");
    {
        CSettingsStore store;
        EXPECT_FALSE(store.HasKey("SoundVolume"));
        EXPECT_EQ(store.IntegerForKey("SoundVolume"), 0);
        store.SetInteger(70, "SoundVolume");
        store.SetInteger(-5, "CameraSpeed");
        ASSERT_TRUE(store.Synchronize());
    }
    CSettingsStore again;
    EXPECT_TRUE(again.HasKey("SoundVolume"));
    EXPECT_EQ(again.IntegerForKey("SoundVolume"), 70);
    EXPECT_EQ(again.IntegerForKey("CameraSpeed"), -5);
    EXPECT_FALSE(again.HasKey("ShowTexts"));

    // Only the file itself is left in the folder: no temporary siblings.
    int entries = 0;
    DIR* d = opendir((m_sDir + "/halcyra").c_str());
    ASSERT_TRUE(d);
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 1);

    // Without XDG_CONFIG_HOME the store is under ~/.config.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", m_sDir.c_str(), 1);
    EXPECT_EQ(CSettingsStore::DefaultPath(), m_sDir + "/.config/halcyra/halcyra.conf");
}

TEST_F(HostStore, AWriteInterruptedBeforeTheRenameKeepsTheOldSettings) {
    {
        CSettingsStore store;
        store.SetInteger(70, "SoundVolume");
        store.SetInteger(1, "EnableSounds");
        ASSERT_TRUE(store.Synchronize());
    }
    const std::string before = Read(CSettingsStore::DefaultPath());
    CSettingsStore::SetInterruptBeforeRename(true);
    {
        CSettingsStore store;
        store.SetInteger(20, "SoundVolume");
        store.SetInteger(0, "EnableSounds");
        EXPECT_FALSE(store.Synchronize());
    }
    CSettingsStore::SetInterruptBeforeRename(false);
    EXPECT_EQ(Read(CSettingsStore::DefaultPath()), before);
    CSettingsStore after;
    EXPECT_EQ(after.IntegerForKey("SoundVolume"), 70);
    EXPECT_EQ(after.IntegerForKey("EnableSounds"), 1);

    // A write into a folder that cannot be written fails and reports it.
    chmod((m_sDir + "/halcyra").c_str(), 0500);
    CSettingsStore store;
    store.SetInteger(1, "SoundVolume");
    const bool wrote = store.Synchronize();
    chmod((m_sDir + "/halcyra").c_str(), 0700);
    if (geteuid() != 0) {
        EXPECT_FALSE(wrote);  // root writes anyway
    }
}

TEST_F(HostStore, UnparsableFileReadsEmptyAndIsReplacedOnlyByAWrite) {
    mkdir((m_sDir + "/halcyra").c_str(), 0700);
    const std::string path = CSettingsStore::DefaultPath();
    const std::string damaged = "[Settings]\nSoundVolume=70\n[broken";
    std::ofstream(path, std::ios::binary) << damaged;
    {
        CSettingsStore store;
        EXPECT_TRUE(store.WasUnparsable());
        EXPECT_FALSE(store.HasKey("SoundVolume"));
        EXPECT_TRUE(store.Synchronize());  // nothing set: the file stays as it is
    }
    EXPECT_EQ(Read(path), damaged);
    {
        CSettingsStore store;
        store.SetInteger(40, "SoundVolume");
        ASSERT_TRUE(store.Synchronize());
    }
    CSettingsStore fixed;
    EXPECT_FALSE(fixed.WasUnparsable());
    EXPECT_EQ(fixed.IntegerForKey("SoundVolume"), 40);
}

TEST_F(HostStore, AWriteKeepsLinesItDoesNotKnow) {
    mkdir((m_sDir + "/halcyra").c_str(), 0700);
    const std::string path = CSettingsStore::DefaultPath();
    std::ofstream(path) << "# edited by hand\n[Settings]\nSoundVolume=70\nColour=blue\n[Other]\nx=1\n";
    {
        CSettingsStore store;
        store.SetInteger(30, "SoundVolume");
        ASSERT_TRUE(store.Synchronize());
    }
    const std::string text = Read(path);
    EXPECT_NE(text.find("# edited by hand"), std::string::npos);
    EXPECT_NE(text.find("Colour=blue"), std::string::npos);
    EXPECT_NE(text.find("[Other]"), std::string::npos);
    EXPECT_NE(text.find("SoundVolume=30"), std::string::npos);
}
