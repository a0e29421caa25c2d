// quality_soak_test.cpp - 48 hours of scene time in one run, on a settable clock: the motion is
// fast-forwarded in 30 s steps and every other hour a stretch of real frames is drawn. Nothing in the
// camera, the satellite or the flare visibility may become NaN or infinite, the captions and
// photos must keep cycling to the end, and neither the heap nor the texture registry may grow.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <set>

#include "quality_fixtures.h"
#include "saver/scene/Camera.h"
#include "saver/core/Screensaver.h"
#include "saver/sound/Sound.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
size_t HeapInUse() { return mallinfo2().uordblks; }
#endif

namespace {

void ExpectSceneFinite(const char* when) {
    SCOPED_TRACE(when);
    const CCameraWrapper* c = CCameraWrapper::Instance();
    ASSERT_TRUE(Finite(&c->m_vEye.x, 3));
    ASSERT_TRUE(Finite(&c->m_vLookAt.x, 3));
    ASSERT_TRUE(Finite(&c->m_matView.m[0][0], 16));
    ASSERT_TRUE(Finite(&c->m_vObservedPos[0].x, 3));
    ASSERT_TRUE(std::isfinite(c->m_fObserveTime));
    const CScreensaver* s = CScreensaver::Instance();
    ASSERT_TRUE(Finite(&s->m_matSatellites[0].m[0][0], 16));
    ASSERT_TRUE(Finite(&s->m_matCamTranslation.m[0][0], 16));
}

TEST(QualitySoak, FortyEightHoursOfSceneTime) {
    UseQualityEnvironment();
    ASSERT_TRUE(WritePack(FixturePath("media.dat"), BuiltPackEntries(true), CPackReader::GetPassword()));
    HalcyraScreenSaverView::SetMediaPackPath(FixturePath("media.dat"));
    SRunOverrides overrides;
    overrides.Set(&SAppConfig::m_bEnableSounds, 0);
    overrides.Set(&SAppConfig::m_bObserveSatellites, 1);
    overrides.Set(&SAppConfig::m_bShowTexts, 1);
    overrides.Set(&SAppConfig::m_bShowPhotos, 1);
    HalcyraScreenSaverView::SetRunOverrides(overrides);
    SetTimeSource(QualityClock);

    auto view = MakeQualityView(0, 48, 32);
    ASSERT_TRUE(view);
    view->startAnimation();
    CDrawer* pDrawer = view->saver().m_pDrawer;
    ASSERT_TRUE(pDrawer->m_bInitialized);
    CScreensaver* pScene = CScreensaver::Instance();
    CDeviceObjects& objects = pScene->m_DeviceObjects[0];
    const size_t textures = pDrawer->m_TextureNames.size();
    // What the scene holds may not grow either.
    auto holdings = [&] {
        return std::vector<size_t>{objects.m_vTexts.size(), objects.m_vPhotos.size(), objects.m_vPhotoOrder.size(),
                                   objects.m_vLayers.size(), objects.m_vMeshes.size(),
                                   objects.m_vSatelliteMeshes.size(), snd::SourceArray.size(),
                                   snd::BufferArray.size()};
    };
    const std::vector<size_t> held = holdings();

    std::set<int> stagesEarly, stagesLate;
    int photoGroupsLate = 0;
    std::vector<size_t> heap;  // in use after each stretch of frames
    const int hours = 48;
    for (int h = 0; h < hours; ++h) {
        // The hour, fast: the motion only, 30 s of scene time per step.
        for (int k = 0; k < 120; ++k) {
            g_Timer.m_dTime += 30.0;
            g_Timer.m_dElapsed = 0.1;
            g_pSys = pDrawer;
            pScene->Update();
            ExpectSceneFinite("fast-forward");
            if (HasFatalFailure()) return;
        }
        // Every other hour, 60 real frames 0.1 s apart: 6 s of scene time drawn as the host does.
        if (h % 2 == 0) continue;
        const int photoIndex = objects.m_nPhotoIndex;
        for (int f = 0; f < 60; ++f) {
            QualityNow() += 0.1;
            view->animateOneFrame();
            ASSERT_TRUE(std::isfinite(objects.m_fFlareVisibility));
            ASSERT_GE(objects.m_fFlareVisibility, 0.0f);
            ASSERT_LE(objects.m_fFlareVisibility, 1.0f);
            (h < hours / 2 ? stagesEarly : stagesLate).insert(objects.m_nTextStage);
        }
        ExpectSceneFinite("frames");
        if (HasFatalFailure()) return;
        if (h >= hours / 2 && objects.m_nPhotoIndex != photoIndex) ++photoGroupsLate;
        // The rasteriser's per-frame bins are gone once the frame is finished.
        glFinish();
        heap.push_back(HeapInUse());
    }
    EXPECT_GE(g_Timer.m_dTime, hours * 3600.0);
    EXPECT_GE(pScene->m_fTime, 172000.0f);
    // Caption steps (even) and photo steps (odd) keep coming round in the second day.
    int captionsLate = 0, photosLate = 0;
    for (int stage : stagesLate) ++(stage % 2 ? photosLate : captionsLate);
    EXPECT_GE(captionsLate, 3);
    EXPECT_GE(photosLate, 3);
    EXPECT_GE(stagesEarly.size(), 6u);
    EXPECT_GE(photoGroupsLate, 3);
    EXPECT_EQ(pDrawer->m_TextureNames.size(), textures) << "the registry grew";
    EXPECT_EQ(holdings(), held);
    // Mesa's caches fill during the first day (by tens of MB, once) and its per-frame bins make
    // the figure swing by megabytes; over the second day it drifts up by a few MB more, none of it
    // the saver's (bench/ counts zero allocations per frame by its code). So this is a coarse
    // bound: the median of the day's last three stretches against that of its first three.
    // Under a loaded machine the driver's share swings by up to ~20 MB, so the bound is 48 MB:
    // still far below what a leak of one picture-sized buffer per drawn frame (720 in the day) adds.
    ASSERT_EQ(heap.size(), (size_t)hours / 2);
    auto median = [&](size_t from) {
        std::vector<size_t> v(heap.begin() + from, heap.begin() + from + 3);
        std::sort(v.begin(), v.end());
        return v[1];
    };
    EXPECT_LT(median(heap.size() - 3), median(heap.size() / 2) + 48 * 1024 * 1024) << "the heap grows";
    for (size_t h = 0; h < heap.size() && getenv("HALCYRA_SOAK_TRACE"); ++h)
        fprintf(stderr, "stretch %zu (hour %zu): %zu bytes in use\n", h, 2 * h + 1, heap[h]);
    view->stopAnimation();
    SetTimeSource(nullptr);
}

}  // namespace
