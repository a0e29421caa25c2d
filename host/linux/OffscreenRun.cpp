// OffscreenRun.cpp - the capture mode through the view, as every other mode runs: the views are
// made main display first, started, then ticked on the simulated clock and read back.
#include "host/linux/OffscreenRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/HostClock.h"
#include "host/HostLoop.h"
#include "host/ScreenSaverView.h"
#include "host/offscreen/ContactSheet.h"
#include "host/offscreen/OffscreenViewPlatform.h"
#include "host/offscreen/PngWriter.h"
#include "host/offscreen/VideoEncoder.h"
#include "saver/core/GL.h"
#include "saver/core/Misc.h"
#include "saver/resources/PackReader.h"
#include "saver/scene/DeviceObjects.h"
#include "saver/sound/Sound.h"

namespace {

// One capture's views on the simulated clock and the fixed seeds. However the capture ends, the
// destructor stops the views (the main display's last) and gives the process its clock back.
class COffscreenCapture {
public:
    explicit COffscreenCapture(const SCaptureOptions& options)
        : m_Options(options), m_bTerminal(isatty(STDERR_FILENO)) {
        MiscSetSeedOverride(true, options.nSeed);
        CaptureClockInstall();
    }
    ~COffscreenCapture() {
        Stop();
        m_Views.clear();
        CaptureClockRemove();
        MiscSetSeedOverride(false, 0);
    }

    // One view per display, the main one (the layout's first) first.
    bool MakeViews(const std::vector<SDesktopDisplay>& layout, std::string* pError);
    // Starts every view; true when they all show the scene rather than the failure screen.
    bool Start();
    // A clip of the main display, with the music from the first picture's scene time on.
    bool OpenClip(const SDesktopDisplay& main, std::string* pError);
    // Frames that move the scene on without drawing.
    void RunWithoutDrawing(long long frames);
    // The next frame drawn on every display and written (or added to the clip and the sheet).
    bool DrawPicture(int picture, std::string* pError);
    // Closes the clip and writes the contact sheet.
    bool Finish(std::string* pError);
    void Stop();
    void Summary() const;

private:
    const SCaptureOptions& m_Options;
    std::vector<std::unique_ptr<HalcyraScreenSaverView>> m_Views;
    std::vector<COffscreenViewPlatform*> m_Contexts;  // owned by the views
    std::unique_ptr<CVideoEncoder> m_pClip;
    CContactSheet m_Sheet;
    std::vector<unsigned char> m_Pixels;
    double m_dDrawSeconds = 0.0;
    double m_dFirstPicture = -1.0;
    bool m_bTerminal;
};

bool COffscreenCapture::MakeViews(const std::vector<SDesktopDisplay>& layout, std::string* pError) {
    const SDesktopDisplay& primary = layout.front();
    for (const SDesktopDisplay& d : layout) {
        const SHostFrame f = HostFrameFromDesktop(d.x, d.y, d.width, d.height, primary.x, primary.y,
                                                  primary.height);
        auto platform = std::make_unique<COffscreenViewPlatform>(d.width, d.height);
        COffscreenViewPlatform* p = platform.get();
        auto view = HalcyraScreenSaverView::initWithFrame(f.x, f.y, f.width, f.height, false,
                                                          std::move(platform));
        if (!view) {
            *pError = "no offscreen OpenGL context";
            return false;
        }
        view->setFrameSize(d.width, d.height);
        m_Contexts.push_back(p);
        m_Views.push_back(std::move(view));
    }
    return true;
}

bool COffscreenCapture::Start() {
    for (auto& v : m_Views) v->startAnimation();
    bool bScene = true;
    for (auto& v : m_Views) bScene = bScene && v->failureLine().empty();
    return bScene;
}

bool COffscreenCapture::OpenClip(const SDesktopDisplay& main, std::string* pError) {
    if (!(m_pClip = CVideoEncoder::Load(pError))) return false;
    SClipMusic music;
    music.fGain = m_Options.fClipVolume;
    music.dStart = m_Options.dTime;
    music.dFadeIn = OPENING_FADE_SECONDS;
    std::unique_ptr<IData> pOgg = m_Options.bClipMusic ? CPackReader::LoadData("music.ogg") : nullptr;
    if (pOgg && !sndDecodeOgg(pOgg->GetData(), pOgg->GetSize(), &music.vSamples, &music.nChannels, &music.nRate))
        music.vSamples.clear();
    if (m_Options.bClipMusic && music.vSamples.empty())
        fprintf(stderr, "halcyra: the pack has no music the clip could carry; it is silent\n");
    return m_pClip->Open(m_Options.sVideo, main.width, main.height, std::move(music), pError);
}

void COffscreenCapture::RunWithoutDrawing(long long frames) {
    // About 5 us a frame: an hour of scene time takes half a second, a day shows its progress.
    for (long long f = 0; f < frames; ++f) {
        CaptureClockStep();
        for (auto& v : m_Views) v->advanceOneFrame();
        if (m_bTerminal && frames > 300000 && (f % 100000 == 0 || f + 1 == frames))
            fprintf(stderr, "\rhalcyra: running the scene to %.0f s without drawing: %.0f%%   %s", m_Options.dTime,
                    100.0 * (f + 1) / frames, f + 1 == frames ? "\n" : "");
    }
}

bool COffscreenCapture::DrawPicture(int picture, std::string* pError) {
    if (m_dFirstPicture < 0) m_dFirstPicture = HostNow();
    CaptureClockStep();
    for (size_t k = 0; k < m_Views.size(); ++k) {
        const double t0 = HostNow();
        m_Views[k]->animateOneFrame();
        glFinish();
        m_dDrawSeconds += HostNow() - t0;
        COffscreenContext& context = m_Contexts[k]->Context();
        if (!CaptureOpaquePixels(&context, &m_Pixels)) {
            *pError = "cannot read the picture back";
            return false;
        }
        if (m_pClip) {
            if (k == 0 && !m_pClip->AddFrame(m_Pixels.data(), pError)) return false;
        } else {
            const std::string path = OffscreenFramePath(m_Options, picture, (int)k, (int)m_Views.size());
            if (!WritePngRGBA(path.c_str(), context.Width(), context.Height(), m_Pixels.data(), pError)) return false;
        }
        if (k == 0 && !m_Options.sContactSheet.empty())
            m_Sheet.Add(m_Pixels.data(), context.Width(), context.Height(), g_Timer.m_dTime);
    }
    if (m_Options.nFrames > 1 && m_bTerminal) {
        const double spent = HostNow() - m_dFirstPicture;
        fprintf(stderr, "\rhalcyra: frame %d of %d (%.0f%%), scene time %.2f s, %.1f frames a second   ",
                picture + 1, m_Options.nFrames, 100.0 * (picture + 1) / m_Options.nFrames, g_Timer.m_dTime,
                (picture + 1) / std::max(spent, 1e-3));
        if (picture + 1 == m_Options.nFrames) fputc('\n', stderr);
    }
    return true;
}

bool COffscreenCapture::Finish(std::string* pError) {
    if (m_pClip && !m_pClip->Close(pError)) return false;
    if (!m_Options.sContactSheet.empty() && !m_Sheet.Write(m_Options.sContactSheet, pError)) return false;
    return true;
}

void COffscreenCapture::Stop() {
    std::vector<HalcyraScreenSaverView*> views;
    for (auto& v : m_Views) views.push_back(v.get());
    StopViewsMainLast(views);
}

void COffscreenCapture::Summary() const {
    const double perFrame = 1000.0 * m_dDrawSeconds / m_Options.nFrames;
    if (m_pClip)
        fprintf(stderr, "halcyra: %s: %d frames (%.2f s from %.2f s), %s, %.1f ms of drawing per frame\n",
                m_Options.sVideo.c_str(), m_Options.nFrames, m_Options.nFrames / 30.0, m_Options.dTime,
                m_pClip->Description().c_str(), perFrame);
    else
        fprintf(stderr, "halcyra: %d frames of %zu display(s) in %s, %.1f ms of drawing per frame\n",
                m_Options.nFrames, m_Views.size(), m_Options.sOutput.c_str(), perFrame);
}

}  // namespace

// Frames count from 0 and displays from 1 in the name: frame 7 of the first of two displays is
// frame_0007_display1.png. With one display the name comes from CaptureFramePath, without a
// display part. Two ints at their widest make 40 characters, so the buffer holds any pair.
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

    COffscreenCapture capture(options);
    if (!capture.MakeViews(layout, pError)) return 1;
    // The frames are written all the same: they show the failure screen, which says why.
    const bool bScene = capture.Start();
    // The frames before the first picture, and between pictures, are run without drawing.
    double dOffset = 0.0;
    const long long nBefore = CaptureFramesBefore(options.dTime, &dOffset);
    const long long nStride = CaptureStride(options.dEvery);
    CaptureStartSceneClock(dOffset);
    if (bClip && !capture.OpenClip(layout.front(), pError)) return 1;
    capture.RunWithoutDrawing(nBefore);
    for (int i = 0; i < options.nFrames; ++i) {
        if (i > 0) capture.RunWithoutDrawing(nStride - 1);
        if (!capture.DrawPicture(i, pError)) return 1;
    }
    if (!capture.Finish(pError)) return 1;
    capture.Stop();
    capture.Summary();
    return bScene ? 0 : 2;
}
