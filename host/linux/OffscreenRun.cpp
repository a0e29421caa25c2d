// OffscreenRun.cpp - the capture mode through the view, as every other mode runs: the views are
// made main display first, started, then ticked on the simulated clock and read back.
#include "host/linux/OffscreenRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "host/ScreenSaverView.h"
#include "host/offscreen/ContactSheet.h"
#include "host/offscreen/PngWriter.h"
#include "host/offscreen/VideoEncoder.h"
#include "saver/resources/PackReader.h"
#include "saver/sound/Sound.h"
#include "host/offscreen/OffscreenViewPlatform.h"
#include "saver/core/GL.h"
#include "saver/core/Misc.h"
#include "saver/scene/DeviceObjects.h"

namespace {

double WallNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

}  // namespace

std::string OffscreenFramePath(const SCaptureOptions& options, int frame, int display, int displays) {
    if (displays <= 1) return CaptureFramePath(options, frame);
    char name[48];
    snprintf(name, sizeof(name), "frame_%04d_display%d.png", frame, display + 1);
    return (std::filesystem::path(options.sOutput) / name).string();
}

int RunOffscreen(const SCaptureOptions& options, const std::vector<SDesktopDisplay>& layoutIn,
                 std::string* pError) {
    const bool bClip = !options.sVideo.empty();
    std::error_code ec;
    if (!bClip) std::filesystem::create_directories(options.sOutput, ec);
    if (!bClip && !std::filesystem::is_directory(options.sOutput)) {
        *pError = "cannot create the output directory " + options.sOutput;
        return 1;
    }
    std::vector<SDesktopDisplay> layout = layoutIn;
    if (layout.empty()) layout.push_back({0, 0, options.nWidth, options.nHeight});
    const SDesktopDisplay& primary = layout.front();

    MiscSetSeedOverride(true, options.nSeed);
    CaptureClockInstall();

    std::vector<std::unique_ptr<HalcyraScreenSaverView>> views;
    std::vector<COffscreenViewPlatform*> contexts;
    for (const SDesktopDisplay& d : layout) {
        const SHostFrame f = HostFrameFromDesktop(d.x, d.y, d.width, d.height, primary.x, primary.y,
                                                  primary.height);
        auto platform = std::make_unique<COffscreenViewPlatform>(d.width, d.height);
        COffscreenViewPlatform* p = platform.get();
        auto view = HalcyraScreenSaverView::initWithFrame(f.x, f.y, f.width, f.height, false,
                                                          std::move(platform));
        if (!view) {
            *pError = "no offscreen OpenGL context";
            views.clear();
            CaptureClockRemove();
            MiscSetSeedOverride(false, 0);
            return 1;
        }
        view->setFrameSize(d.width, d.height);
        contexts.push_back(p);
        views.push_back(std::move(view));
    }
    for (auto& v : views) v->startAnimation();
    // The frames are written all the same: they show the failure screen, which says why.
    bool bFailed = false;
    for (auto& v : views) bFailed = bFailed || !v->failureLine().empty();
    // The frames before the first picture, and between pictures, are run without drawing.
    double dOffset = 0.0;
    const long long nBefore = CaptureFramesBefore(options.dTime, &dOffset);
    const long long nStride = CaptureStride(options.dEvery);
    CaptureStartSceneClock(dOffset);
    // About 5 us a frame: an hour of scene time takes half a second, a day shows its progress.
    const bool bTerminal = isatty(STDERR_FILENO);
    auto advance = [&](long long n) {
        for (long long f = 0; f < n; ++f) {
            CaptureClockStep();
            for (auto& v : views) v->advanceOneFrame();
            if (bTerminal && n > 300000 && (f % 100000 == 0 || f + 1 == n))
                fprintf(stderr, "\rhalcyra: running the scene to %.0f s without drawing: %.0f%%   %s", options.dTime,
                        100.0 * (f + 1) / n, f + 1 == n ? "\n" : "");
        }
    };
    int status = 0;
    // A clip is of the main display, with the music from the frame's scene time on.
    std::unique_ptr<CVideoEncoder> clip;
    if (bClip && !(clip = CVideoEncoder::Load(pError))) status = 1;
    if (bClip && status == 0) {
        SClipMusic music;
        music.fGain = options.fClipVolume;
        music.dStart = options.dTime;
        music.dFadeIn = OPENING_FADE_SECONDS;
        std::unique_ptr<IData> pOgg = options.bClipMusic ? CPackReader::LoadData("music.ogg") : nullptr;
        if (pOgg && !sndDecodeOgg(pOgg->GetData(), pOgg->GetSize(), &music.vSamples, &music.nChannels, &music.nRate))
            music.vSamples.clear();
        if (options.bClipMusic && music.vSamples.empty())
            fprintf(stderr, "halcyra: the pack has no music the clip could carry; it is silent\n");
        if (!clip->Open(options.sVideo, layout.front().width, layout.front().height, std::move(music), pError))
            status = 1;
    }
    advance(nBefore);

    double drawSeconds = 0.0;
    const double start = WallNow();
    const bool bProgress = options.nFrames > 1 && bTerminal;
    std::vector<unsigned char> pixels;
    CContactSheet sheet;
    for (int i = 0; i < options.nFrames && status == 0; ++i) {
        if (i > 0) advance(nStride - 1);
        CaptureClockStep();
        for (size_t k = 0; k < views.size() && status == 0; ++k) {
            const double t0 = WallNow();
            views[k]->animateOneFrame();
            glFinish();
            drawSeconds += WallNow() - t0;
            COffscreenContext& context = contexts[k]->Context();
            if (!CaptureOpaquePixels(&context, &pixels)) {
                *pError = "cannot read the picture back";
                status = 1;
                break;
            }
            if (bClip) {
                if (k == 0 && !clip->AddFrame(pixels.data(), pError)) status = 1;
            } else {
                const std::string path = OffscreenFramePath(options, i, (int)k, (int)views.size());
                if (!WritePngRGBA(path.c_str(), context.Width(), context.Height(), pixels.data(), pError))
                    status = 1;
            }
            if (k == 0 && !options.sContactSheet.empty())
                sheet.Add(pixels.data(), context.Width(), context.Height(), g_Timer.m_dTime);
        }
        if (bProgress) {
            const double spent = WallNow() - start;
            fprintf(stderr, "\rhalcyra: frame %d of %d (%.0f%%), scene time %.2f s, %.1f frames a second   ", i + 1,
                    options.nFrames, 100.0 * (i + 1) / options.nFrames, g_Timer.m_dTime, (i + 1) / std::max(spent, 1e-3));
            if (i + 1 == options.nFrames) fputc('\n', stderr);
        }
    }
    if (bClip && status == 0 && !clip->Close(pError)) status = 1;
    if (status == 0 && !options.sContactSheet.empty() && !sheet.Write(options.sContactSheet, pError)) status = 1;
    for (auto it = views.rbegin(); it != views.rend(); ++it) (*it)->stopAnimation();
    views.clear();
    CaptureClockRemove();
    MiscSetSeedOverride(false, 0);
    if (status == 0 && bClip)
        fprintf(stderr, "halcyra: %s: %d frames (%.2f s from %.2f s), %s, %.1f ms of drawing per frame\n",
                options.sVideo.c_str(), options.nFrames, options.nFrames / 30.0, options.dTime,
                clip->Description().c_str(), 1000.0 * drawSeconds / options.nFrames);
    else if (status == 0)
        fprintf(stderr, "halcyra: %d frames of %zu display(s) in %s, %.1f ms of drawing per frame\n",
                options.nFrames, layout.size(), options.sOutput.c_str(),
                1000.0 * drawSeconds / options.nFrames);
    return status == 0 && bFailed ? 2 : status;
}
