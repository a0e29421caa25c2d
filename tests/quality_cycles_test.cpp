// quality_cycles_test.cpp - 200 starts and stops of one to three displays in one process, as a
// host that is woken and dismissed all day: the scene is rebuilt for each start and gone after
// the last stop with its background threads, the music stops with the first stop whichever
// display it is, the eleventh registration of one scene is refused with the error screen, and
// nothing leaks (LeakSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "quality_fixtures.h"
#include "saver/scene/Camera.h"
#include "saver/core/Screensaver.h"
#include "saver/core/TaskQueue.h"
#include "saver/sound/Sound.h"

namespace {

// One scene counts every registration, stopped ones included: the main display stays while
// second displays come and go; the one that would be the eleventh unit shows the error screen.
void EleventhRegistration() {
    auto main = MakeQualityView(0, 32, 24);
    ASSERT_TRUE(main);
    main->startAnimation();
    for (int n = 2; n <= 11; ++n) {
        SCOPED_TRACE(testing::Message() << "registration " << n);
        auto other = MakeQualityView(1, 32, 24);
        ASSERT_TRUE(other);
        other->startAnimation();
        EXPECT_EQ(other->saver().m_pDrawer->m_bInitialized, n <= 10);
        EXPECT_EQ(CScreensaver::pInstance->m_nNumRenders, std::min(n, 10));
        QualityNow() += 1.0 / 30.0;
        main->animateOneFrame();
        other->animateOneFrame();  // the error screen for the refused one
        other->stopAnimation();
    }
    EXPECT_TRUE(main->saver().m_pDrawer->m_bInitialized);
    main->stopAnimation();
    EXPECT_EQ(CScreensaver::pInstance, nullptr);

    // The next start builds a new scene with all ten slots free again.
    main->startAnimation();
    EXPECT_TRUE(main->saver().m_pDrawer->m_bInitialized);
    EXPECT_EQ(CScreensaver::pInstance->m_nNumRenders, 1);
    main->stopAnimation();
}

class QualityCycles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        UseQualityEnvironment();
        ASSERT_TRUE(WritePack(FixturePath("media.dat"), BuiltPackEntries(true), CPackReader::GetPassword()));
        HalcyraScreenSaverView::SetMediaPackPath(FixturePath("media.dat"));
        SRunOverrides overrides;
        overrides.Set(&SAppConfig::m_bEnableSounds, 1);
        HalcyraScreenSaverView::SetRunOverrides(overrides);
        SetTimeSource(QualityClock);
    }
    static void TearDownTestSuite() {
        SetTimeSource(nullptr);
        CPackReader::Done();
    }
    static void Tick() {
        QualityNow() += 1.0 / 30.0;
    }
};

TEST_F(QualityCycles, TwoHundredStartsAndStops) {
    // A host may start a view again or make new ones: the views (and their contexts) are made
    // afresh every tenth cycle and started and stopped again in between.
    std::vector<std::unique_ptr<HalcyraScreenSaverView>> all;
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        const int displays = 1 + cycle % 3;
        const bool mainStopsLast = cycle % 2 == 1;
        if (cycle % 10 == 0) {
            all.clear();
            for (int d = 0; d < 3; ++d) {
                all.push_back(MakeQualityView(d, 32, 24));
                ASSERT_TRUE(all.back());
            }
        }
        std::vector<HalcyraScreenSaverView*> views;
        for (int d = 0; d < displays; ++d) views.push_back(all[d].get());
        ASSERT_EQ(CScreensaver::pInstance, nullptr) << "the last stop left the scene behind";
        for (HalcyraScreenSaverView* v : views) v->startAnimation();
        CScreensaver* pScene = CScreensaver::pInstance;
        ASSERT_NE(pScene, nullptr);
        // A fresh scene: its units are exactly this start's displays, all drawing the scene.
        EXPECT_EQ(pScene->m_nNumRenders, displays);
        EXPECT_EQ(pScene->m_nNumDeletedRenders, 0);
        for (HalcyraScreenSaverView* v : views) EXPECT_TRUE(v->saver().m_pDrawer->m_bInitialized);
        EXPECT_TRUE(AmbientSound.m_bInit) << "the main display starts the music";
        // Its track decodes on a worker once the first frame is drawn, and then plays.
        for (int wait = 0; wait < 5000 && !sndIsPlaying(AmbientSound.m_nSound); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(sndIsPlaying(AmbientSound.m_nSound));
        // Each view has drawn its two opening frames; one more tick for all of them.
        Tick();
        for (HalcyraScreenSaverView* v : views) v->animateOneFrame();

        // Stop the non-main displays first on odd cycles, the main display first on even ones.
        std::vector<size_t> order;
        for (size_t k = 1; k < views.size(); ++k) order.push_back(k);
        if (mainStopsLast) order.push_back(0);
        else order.insert(order.begin(), 0);
        bool first = true;
        for (size_t k : order) {
            views[k]->stopAnimation();
            if (first) {
                EXPECT_FALSE(AmbientSound.m_bInit) << "the first stop silences the music";
                EXPECT_TRUE(snd::SourceArray.empty());
                first = false;
                // Displays still running keep drawing after another one stopped.
                Tick();
                for (HalcyraScreenSaverView* v : views)
                    if (v->isAnimating()) v->animateOneFrame();
            }
        }
        EXPECT_EQ(CScreensaver::pInstance, nullptr);
        EXPECT_EQ(CCameraWrapper::pInstance, nullptr);
        EXPECT_EQ(TaskQueueThreads(), 0) << "the last stop left background work running";
        // Half way, in the same process: one scene refuses its eleventh registration.
        if (cycle == 100) EleventhRegistration();
    }
    all.clear();
}


TEST_F(QualityCycles, EleventhRegistrationRefused) { EleventhRegistration(); }

}  // namespace
