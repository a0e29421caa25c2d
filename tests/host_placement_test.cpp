// host_placement_test.cpp - a locker's window among the monitors (its host frame and the union
// of the desktop, or a display of its own), and the scene record through which the processes of
// one activation, started together or a second apart, agree on one scene while a stale one is
// never adopted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/DesktopPlacement.h"
#include "host/SceneRecord.h"
#include "resources_fixtures.h"

namespace {

// Each case passes a window and the monitor list through PlaceOnDesktop and compares the whole
// result. Input rectangles are x, y, width, height with y growing downward. Expected frames have y
// growing upward from the main monitor's lower left corner.
TEST(DesktopPlacement, WindowsAmongMonitors) {
    const SDesktopRect A = {0, 0, 640, 480}, B = {640, 0, 640, 480}, BELOW = {0, 480, 640, 480};
    const SDesktopRect BIG = {0, 0, 1280, 1024}, WIDE = {1280, 0, 1920, 1080};
    // Neither of these covers the desktop's origin, so that rule cannot pick a main monitor and
    // list order has to.
    const SDesktopRect OFF1 = {100, 0, 640, 480}, OFF2 = {740, 0, 640, 480};
    struct Case {
        const char* name;
        std::vector<SDesktopMonitor> monitors;
        SDesktopRect window;
        bool whole;
        SHostFrame frame;
        SRect rcUnion;  // top, left, right, bottom
    };
    // With the 1920x1080 primary at x 1280, the 1280x1024 monitor gets x = 0 - 1280 = -1280 and y
    // = 1080 - (0 + 1024) = 56. A window counts as a monitor only when its rectangle equals a
    // listed one; otherwise frame and union are both just its own size at (0, 0).
    const Case cases[] = {
        {"side by side, the left (primary) one", {{A, true}, {B, false}}, A, true, {0, 0, 640, 480},
         {0, 0, 1280, 480}},
        {"side by side, the right one", {{A, true}, {B, false}}, B, true, {640, 0, 640, 480},
         {0, 0, 1280, 480}},
        {"stacked, the lower one", {{A, true}, {BELOW, false}}, BELOW, true, {0, -480, 640, 480},
         {-480, 0, 640, 480}},
        // The primary on the right, taller: the left one's lower edge is 56 above the primary's.
        {"primary on the right, the left one", {{BIG, false}, {WIDE, true}}, BIG, true,
         {-1280, 56, 1280, 1024}, {0, -1280, 1920, 1080}},
        {"primary on the right, the primary", {{BIG, false}, {WIDE, true}}, WIDE, true,
         {0, 0, 1920, 1080}, {0, -1280, 1920, 1080}},
        // The taller one on the right then reaches 56 below the main one's lower edge.
        {"no primary: the one at the origin is main", {{WIDE, false}, {BIG, false}}, WIDE, true,
         {1280, -56, 1920, 1080}, {-56, 0, 3200, 1024}},
        {"no primary, none at the origin: the first is main", {{OFF2, false}, {OFF1, false}}, OFF1, true,
         {-640, 0, 640, 480}, {0, -640, 640, 480}},
        {"a preview window is no monitor", {{A, true}, {B, false}}, {10, 20, 296, 184}, false,
         {0, 0, 296, 184}, {0, 0, 296, 184}},
        {"the root of two monitors is no monitor", {{A, true}, {B, false}}, {0, 0, 1280, 480}, false,
         {0, 0, 1280, 480}, {0, 0, 1280, 480}},
        {"a window one pixel off is no monitor", {{A, true}, {B, false}}, {641, 0, 640, 480}, false,
         {0, 0, 640, 480}, {0, 0, 640, 480}},
        {"no monitors listed", {}, A, false, {0, 0, 640, 480}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const SDesktopPlacement p = PlaceOnDesktop(c.window, c.monitors);
        EXPECT_EQ(p.bWholeMonitor, c.whole) << c.name;
        EXPECT_EQ(p.frame.x, c.frame.x) << c.name;
        EXPECT_EQ(p.frame.y, c.frame.y) << c.name;
        EXPECT_EQ(p.frame.width, c.frame.width) << c.name;
        EXPECT_EQ(p.frame.height, c.frame.height) << c.name;
        // The union is in the same y-up coordinates as the frame, so top holds the smallest y and
        // bottom the largest: the stacked pair spans -480 to 480.
        EXPECT_EQ(p.rcUnion.top, c.rcUnion.top) << c.name;
        EXPECT_EQ(p.rcUnion.left, c.rcUnion.left) << c.name;
        EXPECT_EQ(p.rcUnion.right, c.rcUnion.right) << c.name;
        EXPECT_EQ(p.rcUnion.bottom, c.rcUnion.bottom) << c.name;
    }
}

class SceneRecord : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = MakeTempDir("record");
        ASSERT_FALSE(m_Dir.empty());
        m_Path = m_Dir + "/halcyra-scene-_0";
    }
    void TearDown() override {
        unlink(m_Path.c_str());
        rmdir(m_Dir.c_str());
    }
    // Joins in a child process, as a locker's next saver would; its answer comes back by pipe.
    SSceneRecord JoinInChild(double now, unsigned int seed, bool* pAdopted) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            SSceneRecord r;
            bool adopted = false;
            const bool ok = JoinSceneRecord(m_Path, now, seed, SCENE_JOIN_WINDOW, &r, &adopted);
            char line[128];
            const int n = snprintf(line, sizeof(line), "%d %d %u %.6f\n", ok, adopted, r.nSeed, r.dStart);
            _exit(write(fds[1], line, n) == n ? 0 : 1);
        }
        close(fds[1]);
        char line[128] = {0};
        EXPECT_GT(read(fds[0], line, sizeof(line) - 1), 0);
        close(fds[0]);
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
        int ok = 0, adopted = 0;
        SSceneRecord r{0, 0, 0};
        EXPECT_EQ(sscanf(line, "%d %d %u %lf", &ok, &adopted, &r.nSeed, &r.dStart), 4) << line;
        EXPECT_EQ(ok, 1);
        *pAdopted = adopted != 0;
        return r;
    }
    std::string m_Dir, m_Path;
};

// The steps share one record, so each depends on what the one before left behind; their order
// matters.
TEST_F(SceneRecord, ProcessesOfOneActivationShareItAndAStaleOneIsReplaced) {
    struct Step {
        const char* name;
        double now;
        unsigned int freshSeed;
        bool adopted;
        unsigned int seed;
        double start;
    };
    // The third step comes 5.5 s after the start but only 4.5 s after the previous arrival, and is
    // still adopted, so a join must refresh the arrival time while keeping the start. The fourth
    // comes a window and a half second after the third; its expected start of 1011.0 assumes a
    // window of 5 s.
    const Step steps[] = {
        {"the first process writes it", 1000.0, 11, false, 11, 1000.0},
        {"a second later: adopted", 1001.0, 22, true, 11, 1000.0},
        {"the window runs from the latest arrival", 1005.5, 33, true, 11, 1000.0},
        {"stale: nobody joined for longer than the window", 1005.5 + SCENE_JOIN_WINDOW + 0.5, 44, false,
         44, 1011.0},
        {"the clock was set back: stale", 900.0, 55, false, 55, 900.0},
    };
    for (const Step& s : steps) {
        // Starting from the opposite of the expected value keeps an unset result from passing.
        bool adopted = !s.adopted;
        const SSceneRecord r = JoinInChild(s.now, s.freshSeed, &adopted);
        EXPECT_EQ(adopted, s.adopted) << s.name;
        EXPECT_EQ(r.nSeed, s.seed) << s.name;
        EXPECT_NEAR(r.dStart, s.start, 1e-6) << s.name;
    }
}

// Savers that a locker starts at the same instant all agree: the lock lets exactly one write.
TEST_F(SceneRecord, ProcessesStartedTogetherAgree) {
    const int N = 6;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < N; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            SSceneRecord r;
            bool adopted = false;
            // Each child offers its own seed (100 to 105) and time (2000.00 to 2000.05), so equal
            // answers can only come from the shared record.
            JoinSceneRecord(m_Path, 2000.0 + 0.01 * i, 100 + i, SCENE_JOIN_WINDOW, &r, &adopted);
            char line[64];
            const int n = snprintf(line, sizeof(line), "%d %u %.6f\n", adopted, r.nSeed, r.dStart);
            _exit(write(fds[1], line, n) == n ? 0 : 1);  // under PIPE_BUF: written whole
        }
        children.push_back(pid);
    }
    // The read loop below ends only once every write end is closed, the parent's included.
    close(fds[1]);
    // Reading can wait until all children are gone, since six lines of under 64 bytes fit in the
    // pipe's buffer.
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    std::string all;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) all.append(buf, n);
    close(fds[0]);
    std::set<std::string> scenes;
    int writers = 0;
    for (size_t at = 0; at < all.size();) {
        const size_t nl = all.find('\n', at);
        const std::string line = all.substr(at, nl - at);
        // A line such as "0 100 2000.000000" starts with the adopted flag, and 0 marks the process
        // that wrote the record. The text from index 2 on is the scene, so the set collapses to
        // one entry when all agree.
        writers += line[0] == '0';
        scenes.insert(line.substr(2));
        at = nl + 1;
    }
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), N);
    EXPECT_EQ(writers, 1) << all;
    EXPECT_EQ(scenes.size(), 1u) << all;
}

TEST_F(SceneRecord, OnlyAPrivateWellFormedRecordIsTrusted) {
    SSceneRecord r;
    bool adopted = true;
    // Damaged text: replaced by a fresh record.
    std::ofstream(m_Path) << "halcyra-scene 1 7 oops\n";
    chmod(m_Path.c_str(), 0600);
    EXPECT_TRUE(JoinSceneRecord(m_Path, 50.0, 8, SCENE_JOIN_WINDOW, &r, &adopted));
    EXPECT_FALSE(adopted);
    EXPECT_EQ(r.nSeed, 8u);
    EXPECT_TRUE(JoinSceneRecord(m_Path, 51.0, 9, SCENE_JOIN_WINDOW, &r, &adopted));
    EXPECT_TRUE(adopted) << "the replacement is itself a good record";
    EXPECT_EQ(r.nSeed, 8u);

    // A record others may write (in /tmp another user could have planted it) is not used.
    chmod(m_Path.c_str(), 0644);
    EXPECT_FALSE(JoinSceneRecord(m_Path, 52.0, 10, SCENE_JOIN_WINDOW, &r, &adopted));
    EXPECT_FALSE(adopted);
    EXPECT_EQ(r.nSeed, 10u);
    EXPECT_EQ(r.dStart, 52.0);
    unlink(m_Path.c_str());

    // A link is not followed, and the refusal names the file.
    ASSERT_EQ(symlink("/dev/null", m_Path.c_str()), 0);
    std::string why;
    EXPECT_FALSE(JoinSceneRecord(m_Path, 53.0, 12, SCENE_JOIN_WINDOW, &r, &adopted, &why));
    EXPECT_EQ(r.nSeed, 12u);
    EXPECT_EQ(why, m_Path + ": it is a symbolic link");
    unlink(m_Path.c_str());

    // Nor a hard link: the other name could be any file of ours.
    const std::string other = m_Dir + "/other";
    std::ofstream(other) << "precious\n";
    chmod(other.c_str(), 0600);
    ASSERT_EQ(link(other.c_str(), m_Path.c_str()), 0);
    EXPECT_FALSE(JoinSceneRecord(m_Path, 54.0, 13, SCENE_JOIN_WINDOW, &r, &adopted, &why));
    EXPECT_EQ(why, m_Path + ": it has more than one name (a hard link)");
    std::ifstream in(other);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "precious");
    unlink(other.c_str());
    unlink(m_Path.c_str());

    // Another user's record: refused, and said so (as root the test can plant one).
    if (geteuid() == 0) {
        std::ofstream(m_Path) << "halcyra-scene 1 7 54.0 54.0\n";
        chmod(m_Path.c_str(), 0600);
        ASSERT_EQ(chown(m_Path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(JoinSceneRecord(m_Path, 55.0, 14, SCENE_JOIN_WINDOW, &r, &adopted, &why));
        EXPECT_EQ(why, m_Path + ": it belongs to another user");
        EXPECT_EQ(r.nSeed, 14u);
    }
}

// Absurd values (a planted record, or a damaged one) are stale: a fresh scene replaces them, and
// the rewrite holds only what was formatted (under ASan, a start of -1e308 once read past the
// writer's buffer).
TEST_F(SceneRecord, AbsurdValuesAreStale) {
    const double now = 1.8e9;
    const char* records[] = {
        "halcyra-scene 1 7 -1e308 1800000000.0\n",
        "halcyra-scene 1 7 -1e308 1e308\n",
        "halcyra-scene 1 7 nan 1800000000.0\n",
        "halcyra-scene 1 7 1799999999.0 inf\n",
        "halcyra-scene 1 7 1799913599.0 1800000000.0\n",  // a start a day and a second back
        "halcyra-scene 1 7 1800000000.0 1800000000.0 trailing\n",
    };
    for (const char* text : records) {
        unlink(m_Path.c_str());
        std::ofstream(m_Path) << text;
        chmod(m_Path.c_str(), 0600);
        SSceneRecord r;
        bool adopted = true;
        std::string why;
        EXPECT_TRUE(JoinSceneRecord(m_Path, now, 99, SCENE_JOIN_WINDOW, &r, &adopted, &why)) << text << why;
        EXPECT_FALSE(adopted) << text;
        EXPECT_EQ(r.nSeed, 99u) << text;
        EXPECT_EQ(r.dStart, now) << text;
        std::ifstream in(m_Path);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "halcyra-scene 1 99 1800000000.000000 1800000000.000000") << text;
    }
    // Just inside the day: an ordinary record, adopted.
    unlink(m_Path.c_str());
    std::ofstream(m_Path) << "halcyra-scene 1 7 1799913601.0 1799999999.0\n";
    chmod(m_Path.c_str(), 0600);
    SSceneRecord r;
    bool adopted = false;
    EXPECT_TRUE(JoinSceneRecord(m_Path, now, 99, SCENE_JOIN_WINDOW, &r, &adopted));
    EXPECT_TRUE(adopted);
    EXPECT_EQ(r.nSeed, 7u);

    // A time that cannot be printed in the record's line is not written at all.
    unlink(m_Path.c_str());
    std::string why;
    EXPECT_FALSE(JoinSceneRecord(m_Path, -1e308, 5, SCENE_JOIN_WINDOW, &r, &adopted, &why));
    EXPECT_EQ(why, m_Path + ": the time is out of range");
    struct stat st;
    EXPECT_TRUE(stat(m_Path.c_str(), &st) != 0 || st.st_size == 0);
}

// Without XDG_RUNTIME_DIR the record lives in a folder of the user's own, made 0700; a folder
// that others may enter is not used.
TEST_F(SceneRecord, ItsFolderIsPrivate) {
    const std::string folder = m_Dir + "/halcyra-0";
    const std::string path = folder + "/scene-_0";
    SSceneRecord r;
    bool adopted = true;
    std::string why;
    EXPECT_TRUE(JoinSceneRecord(path, 10.0, 3, SCENE_JOIN_WINDOW, &r, &adopted, &why)) << why;
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unlink(path.c_str());
    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(JoinSceneRecord(path, 11.0, 4, SCENE_JOIN_WINDOW, &r, &adopted, &why));
    EXPECT_EQ(why, path + ": others may enter its folder");
    rmdir(folder.c_str());
    // A link standing where the folder would be is not a folder.
    ASSERT_EQ(symlink(m_Dir.c_str(), folder.c_str()), 0);
    EXPECT_FALSE(JoinSceneRecord(path, 12.0, 5, SCENE_JOIN_WINDOW, &r, &adopted, &why));
    EXPECT_EQ(why, path + ": its folder is not a folder");
    unlink(folder.c_str());
}

TEST(SceneRecordPath, PerUserAndDisplay) {
    const char* run = getenv("XDG_RUNTIME_DIR");
    const std::string saved = run ? run : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(SceneRecordPath(":5.0"), "/run/user/1234/halcyra-scene-_5.0");
    EXPECT_EQ(SceneRecordPath("host/x:1"), "/run/user/1234/halcyra-scene-host_x_1");
    unsetenv("XDG_RUNTIME_DIR");
    const char* tmp = getenv("TMPDIR");
    const std::string savedTmp = tmp ? tmp : "";
    unsetenv("TMPDIR");
    EXPECT_EQ(SceneRecordPath(nullptr), "/tmp/halcyra-" + std::to_string(geteuid()) + "/scene-default");
    if (run) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    if (tmp) setenv("TMPDIR", savedTmp.c_str(), 1);
}

}  // namespace
