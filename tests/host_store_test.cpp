// host_store_test.cpp - the settings key file: where it lives, what survives a write that
// stops before the rename, that a hand-edited or damaged file loses only what cannot be read
// (with a backup before a write), and that a file it cannot read (as an ordinary user, since
// root reads everything) is never replaced.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "host/SettingsStore.h"
#include "host_fixtures.h"

namespace {

class HostStore : public testing::Test {
protected:
    void SetUp() override {
        m_sDir = UseConfigHome("store");
        ASSERT_FALSE(m_sDir.empty());
    }
    void TearDown() override {
        CSettingsStore::SetInterruptBeforeRename(false);
        LeaveConfigHome(m_sDir);
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Runs body as the ordinary user halcyra-store (made if missing) when the test runs as root,
    // owning the test's folder; as the current user otherwise.
    void AsOrdinaryUser(const std::function<void()>& body) {
        if (geteuid() != 0) {
            body();
            return;
        }
        if (!getpwnam("halcyra-store"))
            std::system("useradd --system --no-create-home --shell /usr/sbin/nologin halcyra-store >/dev/null 2>&1");
        const passwd* pw = getpwnam("halcyra-store");
        ASSERT_TRUE(pw) << "cannot create the user halcyra-store";
        const uid_t uid = pw->pw_uid;
        const gid_t gid = pw->pw_gid;
        std::system(("chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " " + m_sDir).c_str());
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
            body();
            fflush(nullptr);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "as halcyra-store: " << status;
        std::system(("chown -R 0:0 " + m_sDir).c_str());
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

// Hand-edited and damaged stores: each line stands alone, so what can be read is read, and a
// write changes only the line of the key it sets. A file with anything the store could not read
// is first kept whole beside it as PATH.bak; a fully understood one gets no backup.
TEST_F(HostStore, WhatCannotBeReadCostsOnlyItselfAndIsKeptAcrossAWrite) {
    mkdir((m_sDir + "/halcyra").c_str(), 0700);
    const std::string path = CSettingsStore::DefaultPath();
    struct SCase {
        const char* name;
        std::string text;
        int volume;           // SoundVolume as read, -1 for absent
        int speed;            // CameraSpeed as read, -1 for absent
        const char* bad;      // a key whose value cannot be read, or null
        bool backup;          // a write keeps the old file as PATH.bak
    };
    const SCase cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF[Settings]\nSoundVolume=70\nCameraSpeed=20\n", 70, 20, nullptr, false},
        {"a byte-order mark before a key", "\xEF\xBB\xBFSoundVolume=70\n[Settings]\nCameraSpeed=20\n", 70, 20, nullptr, false},
        {"keys before the group", "# mine\nSoundVolume=70\nCameraSpeed=20\n[Other]\nColour=blue\n", 70, 20, nullptr, false},
        {"a word for a number", "[Settings]\nSoundVolume=loud\nCameraSpeed=20\n", -1, 20, "SoundVolume", true},
        {"nan", "[Settings]\nSoundVolume=nan\nCameraSpeed=20\n", -1, 20, "SoundVolume", true},
        {"a 20-digit number", "[Settings]\nSoundVolume=12345678901234567890\nCameraSpeed=20\n", -1, 20, "SoundVolume", true},
        {"an unknown escape", "[Settings]\nSoundVolume=70\nCameraSpeed=\\q\n", 70, -1, "CameraSpeed", true},
        {"a damaged line", "[Settings]\nSoundVolume=70\n[broken\nCameraSpeed=20\n", 70, 20, nullptr, true},
        {"not UTF-8", "[Settings]\nSoundVolume=70\nName=\xff\xfe\nCameraSpeed=20\n", 70, 20, nullptr, true},
        {"no line end, CRLF, spaces", "[Settings]\r\nSoundVolume = 70\r\nCameraSpeed=20", 70, 20, nullptr, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -f " + m_sDir + "/halcyra/*").c_str());
        std::ofstream(path, std::ios::binary) << c.text;
        {
            CSettingsStore store;
            EXPECT_FALSE(store.IsUnreadable());
            EXPECT_EQ(store.HasKey("SoundVolume"), c.volume >= 0);
            if (c.volume >= 0) {
                EXPECT_EQ(store.IntegerForKey("SoundVolume"), c.volume);
            }
            EXPECT_EQ(store.HasKey("CameraSpeed"), c.speed >= 0);
            if (c.speed >= 0) {
                EXPECT_EQ(store.IntegerForKey("CameraSpeed"), c.speed);
            }
            if (c.bad) {
                EXPECT_TRUE(store.HasBadInteger(c.bad));
            }
            EXPECT_FALSE(store.HasBadInteger("ShowTexts")) << "a missing key is not a bad one";
            EXPECT_TRUE(store.Synchronize());  // nothing set: the file stays as it is
            store.SetInteger(c.bad ? 33 : 44, c.bad ? c.bad : "ShowTexts");
            ASSERT_TRUE(store.Synchronize()) << store.LastError();
            EXPECT_EQ(store.LastBackup().empty(), !c.backup);
        }
        struct stat st;
        EXPECT_EQ(stat((path + ".bak").c_str(), &st) == 0, c.backup);
        if (c.backup) {
            EXPECT_EQ(Read(path + ".bak"), c.text);
        }
        CSettingsStore again;
        if (c.bad) {
            EXPECT_EQ(again.IntegerForKey(c.bad), 33);
        } else {
            EXPECT_EQ(again.IntegerForKey("ShowTexts"), 44);
            EXPECT_EQ(again.IntegerForKey("SoundVolume"), c.volume);
            EXPECT_EQ(again.IntegerForKey("CameraSpeed"), c.speed);
        }
        // Every line but the one set is still there, byte for byte.
        const std::string now = Read(path);
        std::istringstream lines(c.text);
        for (std::string line; std::getline(lines, line);)
            if (!c.bad || line.find(c.bad) == std::string::npos) {
                EXPECT_NE(now.find(line), std::string::npos) << line;
            }
    }
}

// A save killed between its temporary and the rename leaves the temporary; the next save
// removes it once it is clearly no save in progress (a minute old), and never another's file.
TEST_F(HostStore, TheNextSaveRemovesAStaleTemporary) {
    CSettingsStore::SetInterruptBeforeRename(true);
    {
        CSettingsStore store;
        store.SetInteger(20, "SoundVolume");
        EXPECT_FALSE(store.Synchronize());
    }
    CSettingsStore::SetInterruptBeforeRename(false);
    const std::string dir = m_sDir + "/halcyra";
    auto list = [&] {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        if (d) closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(list().size(), 1u);
    const std::string temp = dir + "/" + list()[0];
    EXPECT_EQ(temp.find(dir + "/halcyra.conf.saving-"), 0u) << temp;
    std::ofstream(dir + "/halcyra.conf.mine") << "not ours\n";
    {
        CSettingsStore store;  // a fresh temporary may be another sheet's save in progress
        store.SetInteger(30, "SoundVolume");
        ASSERT_TRUE(store.Synchronize());
    }
    EXPECT_EQ(list().size(), 3u);
    const struct timeval old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimes(temp.c_str(), old), 0);
    {
        CSettingsStore store;
        store.SetInteger(40, "SoundVolume");
        ASSERT_TRUE(store.Synchronize());
    }
    EXPECT_EQ(list(), (std::vector<std::string>{"halcyra.conf", "halcyra.conf.mine"}));
    EXPECT_EQ(CSettingsStore().IntegerForKey("SoundVolume"), 40);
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

// As an ordinary user: a store without read permission reads as empty and is never replaced; a
// folder that cannot be written fails the write with the reason.
TEST_F(HostStore, UnreadableOrUnwritableStoresFailWithTheReasonAndStayAsTheyAre) {
    mkdir((m_sDir + "/halcyra").c_str(), 0700);
    const std::string path = CSettingsStore::DefaultPath();
    const std::string mine = "# mine\n[Settings]\nSoundVolume=70\nColour=blue\n";
    std::ofstream(path) << mine;
    chmod(path.c_str(), 0);
    AsOrdinaryUser([&] {
        CSettingsStore store;
        EXPECT_TRUE(store.IsUnreadable());
        EXPECT_NE(store.LastError().find("Permission denied"), std::string::npos) << store.LastError();
        EXPECT_FALSE(store.HasKey("SoundVolume"));
        store.SetInteger(5, "SoundVolume");
        EXPECT_FALSE(store.Synchronize());
        EXPECT_NE(store.LastError().find("could not be read"), std::string::npos) << store.LastError();
    });
    chmod(path.c_str(), 0600);
    EXPECT_EQ(Read(path), mine);

    chmod((m_sDir + "/halcyra").c_str(), 0500);
    AsOrdinaryUser([&] {
        CSettingsStore store;
        EXPECT_FALSE(store.IsUnreadable());
        EXPECT_EQ(store.IntegerForKey("SoundVolume"), 70);
        store.SetInteger(5, "SoundVolume");
        EXPECT_FALSE(store.Synchronize());
        EXPECT_NE(store.LastError().find("Permission denied"), std::string::npos) << store.LastError();
    });
    chmod((m_sDir + "/halcyra").c_str(), 0700);
    EXPECT_EQ(Read(path), mine);
}

// What is not a regular file of a sane size reads as absent at once (a FIFO would block a read,
// /dev/zero would never end) and is never replaced.
TEST_F(HostStore, OnlyARegularFileOfASaneSizeIsRead) {
    mkdir((m_sDir + "/halcyra").c_str(), 0700);
    const std::string path = CSettingsStore::DefaultPath();
    struct SCase {
        const char* name;
        std::function<void()> make;
        mode_t type;
    };
    const SCase cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, S_IFIFO},
        {"a link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, S_IFLNK},
        {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, S_IFDIR},
        {"a megabyte", [&] { std::ofstream(path) << "[Settings]\nSoundVolume=70\n" << std::string(1 << 20, '#'); },
         S_IFREG},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf " + path).c_str());
        c.make();
        const auto start = std::chrono::steady_clock::now();
        CSettingsStore store;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_TRUE(store.IsUnreadable());
        EXPECT_FALSE(store.HasKey("SoundVolume"));
        store.SetInteger(5, "SoundVolume");
        EXPECT_FALSE(store.Synchronize());
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        if (c.type == S_IFREG) {
            EXPECT_GT(st.st_size, 1 << 20);
        }
    }
}

// A store linked from elsewhere (a dotfiles folder) stays a link; its target gets the new text
// and keeps its mode. Two stores open at once each write only the keys they set.
TEST_F(HostStore, WritesGoThroughALinkKeepTheModeAndOnlyWhatWasSet) {
    mkdir((m_sDir + "/halcyra").c_str(), 0700);
    mkdir((m_sDir + "/dotfiles").c_str(), 0700);
    const std::string path = CSettingsStore::DefaultPath();
    const std::string target = m_sDir + "/dotfiles/halcyra.conf";
    std::ofstream(target) << "[Settings]\nSoundVolume=70\nCameraSpeed=20\n";
    chmod(target.c_str(), 0640);
    ASSERT_EQ(symlink("../dotfiles/halcyra.conf", path.c_str()), 0);

    CSettingsStore first, second;
    first.SetInteger(10, "SoundVolume");
    second.SetInteger(90, "CameraSpeed");
    second.SetString("/home/someone/My Pictures", "PhotoFolder");
    ASSERT_TRUE(first.Synchronize()) << first.LastError();
    ASSERT_TRUE(second.Synchronize()) << second.LastError();

    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    CSettingsStore after;
    EXPECT_EQ(after.IntegerForKey("SoundVolume"), 10);
    EXPECT_EQ(after.IntegerForKey("CameraSpeed"), 90);
    EXPECT_EQ(after.StringForKey("PhotoFolder"), "/home/someone/My Pictures");
    EXPECT_EQ(Read(target), Read(path));

    // A link that leads nowhere yet gets its target made.
    std::remove(target.c_str());
    CSettingsStore fresh;
    fresh.SetInteger(33, "SoundVolume");
    ASSERT_TRUE(fresh.Synchronize()) << fresh.LastError();
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(CSettingsStore().IntegerForKey("SoundVolume"), 33);
}
