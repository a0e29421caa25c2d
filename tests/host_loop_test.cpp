// host_loop_test.cpp - the run loop's parts that every backend shares: the end signals (one that
// comes before the wait, during it, or after the loop), the frame pacing when the loop runs late,
// and the views' stop order with the main display's last.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/HostClock.h"
#include "host/HostLoop.h"
#include "host/ScreenSaverView.h"

namespace {

// Each case runs in a child process of its own: the signal flag is the process's.
void ExpectInChild(void (*body)()) {
    EXPECT_EXIT({ body(); std::exit(0); }, testing::ExitedWithCode(0), "");
}

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "%s\n", what);
        std::exit(1);
    }
}

}  // namespace

TEST(HostLoop, SignalsEndTheLoopWhenEverTheyCome) {
    ExpectInChild([] {  // none: the wait sleeps its time
        CHostSignals signals;
        const double t0 = HostNow();
        signals.Wait(nullptr, 0, 0.05);
        Check(HostNow() - t0 >= 0.045, "the wait was cut short");
        Check(!signals.Raised(), "raised without a signal");
    });
    ExpectInChild([] {  // before the check: taken from the pending ones, the wait does not sleep
        CHostSignals signals;
        raise(SIGTERM);
        Check(signals.Raised(), "a pending SIGTERM was not seen");
        const double t0 = HostNow();
        signals.Wait(nullptr, 0, 5.0);
        Check(HostNow() - t0 < 1.0, "the wait slept after the signal");
    });
    ExpectInChild([] {  // during the wait, from another thread: the wait ends at once
        CHostSignals signals;
        std::thread sender([] {
            timespec ts = HostTimespec(0.1);
            nanosleep(&ts, nullptr);
            kill(getpid(), SIGINT);
        });
        const double t0 = HostNow();
        signals.Wait(nullptr, 0, 5.0);
        const double waited = HostNow() - t0;
        sender.join();
        Check(waited < 2.0, "the wait went on after SIGINT");
        Check(signals.Raised(), "SIGINT was not seen");
    });
    ExpectInChild([] {  // after the loop, during the clean-up: a second signal does no more
        { CHostSignals signals; }
        raise(SIGTERM);
        raise(SIGTERM);
    });
}

TEST(HostLoop, PacingCarriesOnFromNowWhenLate) {
    struct Step {
        double now;   // when the frame was done
        double next;  // when the next is due
    };
    const double T = HOST_TICK;
    const Step steps[] = {
        {0.001, T},          // on time
        {T + 0.001, 2 * T},  // a little late: the next keeps its place
        {2 * T + 1.5 * T, 3 * T},  // late by less than a frame after it: still kept
        {3 * T + 5 * T, 8 * T},    // far behind: on from now, without a rush of frames
        {8 * T + 0.001, 9 * T},
    };
    CFramePacer pacer(0.0);
    EXPECT_TRUE(pacer.Due(0.0));
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "frame done at " << s.now);
        pacer.Ticked(s.now);
        EXPECT_NEAR(pacer.Next(), s.next, 1e-9);
        EXPECT_FALSE(pacer.Due(pacer.Next() - 1e-6));
        EXPECT_TRUE(pacer.Due(pacer.Next()));
    }
}

namespace {

class CNamedPlatform : public IViewPlatform {
public:
    CNamedPlatform(std::string name, std::vector<std::string>* log) : m_sName(std::move(name)), m_pLog(log) {}
    bool CreateGLView() override { return true; }
    void MakeCurrent() override { m_pLog->push_back(m_sName); }
    void ClearCurrent() override {}
    bool SetSwapInterval(int) override { return false; }
    void FlushBuffer() override {}
    void EndScreenSaver() override {}

private:
    std::string m_sName;
    std::vector<std::string>* m_pLog;
};

}  // namespace

TEST(HostLoop, TheMainDisplaysViewStopsLast) {
    setenv("XDG_CONFIG_HOME", "/nonexistent-halcyra-test", 1);
    SRunOverrides silent;
    silent.Set(&SAppConfig::m_bEnableSounds, 0);
    HalcyraScreenSaverView::SetRunOverrides(silent);
    struct Display {
        const char* name;
        double x, y;
        bool start;
    };
    // As the hosts make them: the main display first; a mirror of it sits at the origin too.
    const Display displays[] = {{"main", 0, 0, true}, {"right", 1920, 0, true}, {"mirror", 0, 0, true},
                                {"left", -1280, 0, true}, {"never started", 0, -1080, false}};
    HalcyraScreenSaverView::SetLogger([](const char*) {});  // no context: the failure line
    std::vector<std::string> log;
    std::vector<std::unique_ptr<HalcyraScreenSaverView>> views;
    std::vector<HalcyraScreenSaverView*> order;
    for (const Display& d : displays) {
        views.push_back(HalcyraScreenSaverView::initWithFrame(
            d.x, d.y, 640, 480, false, std::make_unique<CNamedPlatform>(d.name, &log)));
        ASSERT_TRUE(views.back());
        if (d.start) views.back()->startAnimation();
        order.push_back(views.back().get());
    }
    order.insert(order.begin() + 2, nullptr);  // a slot without a view (a Wayland output not yet drawn on)
    log.clear();
    StopViewsMainLast(order);
    EXPECT_EQ(log, (std::vector<std::string>{"left", "right", "mirror", "main"}));
    for (auto& v : views) EXPECT_FALSE(v->isAnimating());
    log.clear();
    StopViewsMainLast(order);  // a second stop, as a host's teardown after a rebuild: nothing
    EXPECT_TRUE(log.empty());
    views.clear();
    HalcyraScreenSaverView::SetLogger(nullptr);
    HalcyraScreenSaverView::SetRunOverrides(SRunOverrides());
    unsetenv("XDG_CONFIG_HOME");
}
