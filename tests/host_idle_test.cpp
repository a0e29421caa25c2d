// host_idle_test.cpp - the idle watcher's decisions, driven by scripted monitor and process
// events: one saver at a time, inhibitors hold it off and let it start when they go while the
// session is still idle, input ends it, a saver that ends by itself is not started again, and
// the watcher's own end stops the saver and starts nothing.
#include <gtest/gtest.h>

#include <string>

#include "host/idle/IdleWatcher.h"

namespace {

class CFakeProcess : public ISaverProcess {
public:
    bool StartSaver() override {
        if (bFailNext) {
            bFailNext = false;
            trace += 'x';
            return false;
        }
        trace += 'S';
        return true;
    }
    void StopSaver() override { trace += 'K'; }
    std::string trace;
    bool bFailNext = false;
};

// Events: I idle, A input, H an inhibitor comes, h the last one goes, E the saver's process
// ends, T the watcher ends, F the next start fails. The trace: S started, K asked to stop,
// x a start that failed.
std::string Replay(const char* events, bool* pStillRunning = nullptr) {
    CFakeProcess process;
    CIdleWatcher watcher(&process);
    bool running = false;
    for (const char* e = events; *e; ++e) {
        switch (*e) {
        case 'I': watcher.SessionIdle(); break;
        case 'A': watcher.SessionActive(); break;
        case 'H': watcher.InhibitedChanged(true); break;
        case 'h': watcher.InhibitedChanged(false); break;
        case 'E': watcher.SaverEnded(); break;
        case 'T': running = watcher.Terminate(); break;
        case 'F': process.bFailNext = true; break;
        default: ADD_FAILURE() << "unknown event " << *e;
        }
    }
    if (pStillRunning) *pStillRunning = running;
    return process.trace;
}

TEST(IdleWatcher, DecisionsFollowTheSessionAndTheSaver) {
    struct Case {
        const char* events;
        const char* trace;
        const char* why;
    };
    const Case cases[] = {
        {"I", "S", "idle starts the saver"},
        {"IAE", "SK", "input stops it"},
        {"IAEIAE", "SKSK", "each idle period has its saver"},
        {"III", "S", "never a second saver (several screens report idle)"},
        {"IAA", "SK", "a saver already asked to stop is not asked again"},
        {"IAIE", "SKS", "idle again while the last one was ending: the next starts once it has gone"},
        {"IE", "S", "a saver that died is not started again at once"},
        {"IEAI", "SS", "after it died, the next idle period starts one"},
        {"HI", "", "an inhibitor holds it off"},
        {"HIh", "S", "the inhibitor goes while nobody touched anything: it starts at once"},
        {"HIAh", "", "input before the inhibitor went: wait for the next idle period"},
        {"HIAhI", "S", "and that period starts it"},
        {"IHA", "SK", "an inhibitor that comes while it runs leaves it to the next input"},
        {"IHAEI", "SK", "and holds off the next one"},
        {"FII", "xS", "a start that failed is tried at the next idle report, not in a loop"},
        {"ITI", "SK", "the watcher's end stops the saver and starts no other"},
        {"ITEI", "SK", "nor once it has gone"},
    };
    for (const Case& c : cases) EXPECT_EQ(Replay(c.events), c.trace) << c.events << ": " << c.why;
}

TEST(IdleWatcher, TerminateSaysWhetherASaverHasToEnd) {
    bool running = true;
    Replay("T", &running);
    EXPECT_FALSE(running);
    Replay("IT", &running);
    EXPECT_TRUE(running);
    Replay("IET", &running);
    EXPECT_FALSE(running);
    Replay("IAT", &running);  // asked already: still has to go, and is not asked twice
    EXPECT_TRUE(running);
    EXPECT_EQ(Replay("IAT"), "SK");
}

}  // namespace
