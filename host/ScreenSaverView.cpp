// ScreenSaverView.cpp - the view's life (created, started, animating, stopped, released), the
// mouse filter that lets only a clear movement end the screen saver, and the stored settings
// read at every start and written, while the sheet is on screen, at every stop.
#include "host/ScreenSaverView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/SettingsStore.h"
#include "saver/core/AppConfig.h"
#include "saver/core/GL.h"
#include "saver/core/TaskQueue.h"
#include "saver/resources/PackReader.h"
#include "saver/resources/TextureBatch.h"
#include "saver/sound/Sound.h"
#include "saver/math/d3dx.h"

#ifndef HALCYRA_VERSION
#define HALCYRA_VERSION "0"
#endif

namespace {

// The mouse filter: after a grace period from the first frame, only a movement of more than a
// few pixels from where the last one counted counts, and only several of them end the saver.
const double MOUSE_GRACE_SECONDS = 2.0;
const int MOUSE_MOVE_PIXELS = 10;
const int MOUSE_MOVES_TO_END = 5;

// Shared by every view, as the host runs them all on one thread.
double firstFrameTime = -1.0;
// -1 in both coordinates means no reference point yet, so the next movement that gets past the
// start delay supplies one.
int mouseStartX = -1;
int mouseStartY = -1;
// Counts only movements that passed the distance test. It drops back to zero during the start
// delay or through ResetMouseState, not after a pause in the movement.
int mouseMoveCount = 0;

std::string g_sMediaPackPath;
std::string g_sMediaPackNotice;
std::string g_sLastFailure;  // logged once, however many displays show it
int g_nAnimating = 0;        // views between their start and their stop (drawing thread)
SRunOverrides g_Overrides;
HalcyraScreenSaverView::SheetLoader g_SheetLoader;

void LogToStderr(const char* line) { std::fprintf(stderr, "%s\n", line); }
// Callers use this without a null check, which holds because SetLogger puts LogToStderr back when
// it is given null.
void (*g_pLogger)(const char*) = LogToStderr;

// With y upwards, `top` receives the lower edge and `bottom` the upper one. A 1920 by 1080 display
// to the left of the main one, at (-1920, 0), gives left -1920, right 0, top 0 and bottom 1080.
// Only the rectangle and the main-screen flag are written, which lets setFrame reuse this on a
// live description.
void DescribeFrame(SRenderInfo* info, double x, double y, double width, double height) {
    info->rcScreen.left = (int)x;
    info->rcScreen.top = (int)y;
    info->rcScreen.right = (int)(x + width);
    info->rcScreen.bottom = (int)(y + height);
    info->bMainScreen = (x == 0 && y == 0);
}

}  // namespace

// With a primary display at (0, 0) that is 1080 high, a 1280 by 1024 display at desktop (1920, 0)
// has its lower edge at 1024, so its host y is 1080 - 1024 = 56. The primary itself comes out at
// exactly (0, 0), which is what DescribeFrame tests for the main screen.
SHostFrame HostFrameFromDesktop(int x, int y, int width, int height, int primaryX, int primaryY,
                                int primaryHeight) {
    // The lower edges are compared: y-up frames start at their lower-left corner.
    SHostFrame f;
    f.x = (double)x - primaryX;
    f.y = (double)(primaryY + primaryHeight) - (double)(y + height);
    f.width = width;
    f.height = height;
    return f;
}

void HalcyraScreenSaverView::SetMediaPackPath(const std::string& path) { g_sMediaPackPath = path; }
const std::string& HalcyraScreenSaverView::MediaPackPath() { return g_sMediaPackPath; }
void HalcyraScreenSaverView::SetMediaPackNotice(const std::string& line) { g_sMediaPackNotice = line; }
void HalcyraScreenSaverView::SetLogger(void (*logger)(const char*)) {
    g_pLogger = logger ? logger : LogToStderr;
}
void HalcyraScreenSaverView::SetRunOverrides(const SRunOverrides& overrides) { g_Overrides = overrides; }
SAppConfig HalcyraScreenSaverView::RunSettings() {
    SAppConfig cfg;
    CSettingsStore store;
    if (!store.IsUnreadable()) ReadStoredSettings(store, &cfg);
    g_Overrides.ApplyTo(&cfg);
    return cfg;
}
void HalcyraScreenSaverView::SetSheetLoader(SheetLoader loader) { g_SheetLoader = std::move(loader); }
const char* HalcyraScreenSaverView::BundleName() { return "Halcyra"; }
const char* HalcyraScreenSaverView::BundleVersion() { return HALCYRA_VERSION; }

double HalcyraScreenSaverView::FirstFrameTime() { return firstFrameTime; }
int HalcyraScreenSaverView::MouseMoveCount() { return mouseMoveCount; }
void HalcyraScreenSaverView::ResetMouseState() {
    firstFrameTime = -1.0;
    mouseStartX = mouseStartY = -1;
    mouseMoveCount = 0;
}

// The view is only half made here: glView stays null and the render ID 0 until initWithFrame fills
// them in. The frame, start, draw and stop methods use glView without checking it.
HalcyraScreenSaverView::HalcyraScreenSaverView(double x, double y, double width, double height,
                                               bool isPreview)
    : m_bIsPreview(isPreview) {
    DescribeFrame(&RenderInfo, x, y, width, height);
    RenderInfo.pScreenBuf = nullptr;
    RenderInfo.bPreview = isPreview;
    RenderInfo.nRenderID = 0;
}

std::unique_ptr<HalcyraScreenSaverView> HalcyraScreenSaverView::initWithFrame(double x, double y,
    double width, double height, bool isPreview, std::unique_ptr<IViewPlatform> platform) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<HalcyraScreenSaverView> view(
        new HalcyraScreenSaverView(x, y, width, height, isPreview));
    // The pack first: its entries are read on another thread while the context is made.
    view->setUpOpenGL();
    // On failure the view and the platform are both destroyed on return, as the platform has not
    // yet been moved into the view.
    if (!platform || !platform->CreateGLView()) {
        g_pLogger("Couldn't initialize OpenGL view.");
        return nullptr;
    }
    view->glView = std::move(platform);
    view->RenderInfo.nShareGroup = view->glView->ShareGroup();
    view->glView->MakeCurrent();
    view->RenderInfo.nRenderID = MiscGenRenderUID();
    view->glView->SetSwapInterval(1);
    // No context stays current between calls, so each method that draws or changes the scene makes
    // its own view's context current first. With several views on one thread, skipping that would
    // draw into another display.
    view->glView->ClearCurrent();
    // The 1/30 s animation interval is the backend's tick.
    return view;
}

// The screen buffer is released with free, so whatever is stored in pScreenBuf must come from
// malloc or its relatives and belong to this view alone.
HalcyraScreenSaverView::~HalcyraScreenSaverView() {
    if (RenderInfo.pScreenBuf) {
        free(RenderInfo.pScreenBuf);
        RenderInfo.pScreenBuf = nullptr;
    }
    IBConfigSheet.reset();
    glView.reset();
}

void HalcyraScreenSaverView::setUpOpenGL() {
    // Its result is not needed here: a pack that cannot be opened shows the error screen.
    CPackReader::Init(g_sMediaPackPath.c_str());
    // A preview draws the splash alone; the music's worker reads its track after the first frame.
    if (!isPreview()) {
        CPackReader::ReadAhead({CAmbientSound::TRACK});
        TextureBatchPrepareHeap();
    }
}

void HalcyraScreenSaverView::setFrameSize(double width, double height) {
    glView->MakeCurrent();
    glViewport(0, 0, (int)width, (int)height);
    glView->UpdateContext();
}

// The render ID, share group and preview flag in RenderInfo survive the move, because
// DescribeFrame leaves them alone.
void HalcyraScreenSaverView::setFrame(double x, double y, double width, double height) {
    DescribeFrame(&RenderInfo, x, y, width, height);
    glView->MakeCurrent();
    m_Saver.Move(&RenderInfo);
}

void HalcyraScreenSaverView::startAnimation() {
    firstFrameTime = -1.0;
    if (!m_bAnimating) g_nAnimating++;
    m_bAnimating = true;
    glView->MakeCurrent();
    readDefaults();
    g_Overrides.ApplyTo(SAppConfig::GetInstance());
    SAppConfig::GetInstance()->m_bPreview = isPreview();
    if (!g_sMediaPackNotice.empty()) {
        g_pLogger(g_sMediaPackNotice.c_str());
        g_sMediaPackNotice.clear();
    }
    m_Saver.Init(&RenderInfo);
    // Under a locker nobody reads this, so the screen says it too.
    const std::string failure = failureLine();
    if (!failure.empty() && failure != g_sLastFailure) g_pLogger(("halcyra: " + failure).c_str());
    g_sLastFailure = failure;
    animateOneFrame();
    animateOneFrame();
}

// Empty also when there is no drawer yet, so a view that was never started does not count as
// failed.
std::string HalcyraScreenSaverView::failureLine() const {
    const CDrawer* pDrawer = m_Saver.m_pDrawer;
    if (!pDrawer || pDrawer->m_bInitialized) return "";
    return pDrawer->m_sError.empty() ? "could not start" : pDrawer->m_sError;
}

void HalcyraScreenSaverView::animateOneFrame() {
    glView->MakeCurrent();
    m_Saver.Draw();
    if (m_Overlay) m_Overlay();
    glFlush();
    glView->FlushBuffer();
    // Stamped after the swap, so the time spent drawing the first frame does not eat into the two
    // seconds during which mouseMoved ignores the pointer.
    if (firstFrameTime < 0) firstFrameTime = GetTime();
}

void HalcyraScreenSaverView::advanceOneFrame() {
    glView->MakeCurrent();
    m_Saver.Advance();
}

void HalcyraScreenSaverView::stopAnimation() {
    glView->MakeCurrent();
    m_Saver.Done();
    writeDefaults();
    // The core's background work ends with the last display that draws.
    if (m_bAnimating && --g_nAnimating == 0) TaskQueueShutdown();
    m_bAnimating = false;
}

void HalcyraScreenSaverView::mouseMoved(double px, double py) {
    if (firstFrameTime < 0 || GetTime() - firstFrameTime < MOUSE_GRACE_SECONDS) {
        mouseStartX = mouseStartY = -1;
        mouseMoveCount = 0;
        return;
    }
    if (mouseStartX == -1 && mouseStartY == -1) {
        mouseStartX = (int)px;
        mouseStartY = (int)py;
        return;
    }
    const bool moved = std::abs((int)((double)mouseStartX - px)) > MOUSE_MOVE_PIXELS ||
                       std::abs((int)((double)mouseStartY - py)) > MOUSE_MOVE_PIXELS;
    if (!moved) return;
    mouseStartX = (int)px;
    mouseStartY = (int)py;
    if (++mouseMoveCount > MOUSE_MOVES_TO_END) glView->EndScreenSaver();
}

void HalcyraScreenSaverView::readDefaults() {
    CSettingsStore defaults;
    SAppConfig* cfg = SAppConfig::GetInstance();
    cfg->SetDefaults();
    m_sStoreProblem.clear();
    m_bStoreUnreadable = defaults.IsUnreadable();
    if (defaults.IsUnreadable()) {
        m_sStoreProblem = defaults.Path() + " could not be read (" + defaults.LastError() + ")";
        return;
    }
    std::string bad;
    ReadStoredSettings(defaults, cfg, &bad);
    if (!bad.empty())
        m_sStoreProblem = defaults.Path() + ": cannot read " + bad + " (the default is used instead)";
    if (defaults.WasUnparsable())
        m_sStoreProblem += std::string(m_sStoreProblem.empty() ? defaults.Path() + ":" : ";") +
                           " some lines are not settings and are left as they are";
    if (!bad.empty() || defaults.WasUnparsable())
        m_sStoreProblem += "; saving keeps the old file as " + defaults.BackupPath();
    // Said once a process, however often the settings are read.
    static std::string s_sSaid;
    if (!m_sStoreProblem.empty() && m_sStoreProblem != s_sSaid) g_pLogger(("halcyra: " + m_sStoreProblem).c_str());
    s_sSaid = m_sStoreProblem;
}

bool HalcyraScreenSaverView::writeDefaults() {
    CSettingsStore defaults;
    IConfigSheet* sheet = IBConfigSheet.get();
    const bool fromSheet = sheet && sheet->IsLoaded() && sheet->IsVisible();
    if (fromSheet) {
        // Only what this sheet changed goes over what the file holds now, so a second sheet's
        // change survives.
        SAppConfig* cfg = SAppConfig::GetInstance();
        ReadSheet(sheet, cfg);
        WriteChangedSettings(*cfg, m_SheetLoaded, &defaults);
    }
    if (!defaults.Synchronize()) {
        const std::string why = "The settings were not saved: " + defaults.LastError() + ".";
        g_pLogger(("halcyra: " + why).c_str());
        if (sheet && sheet->IsLoaded()) sheet->SetText(IBMessageLabel, (why + " Close again to close without saving.").c_str());
        return false;
    }
    if (!defaults.LastBackup().empty())
        g_pLogger(("halcyra: " + defaults.Path() + " held what the saver could not read: the old file is kept as " +
                   defaults.LastBackup()).c_str());
    // What the file now holds of this sheet's values; a stop with the sheet hidden stored nothing.
    if (fromSheet) m_SheetLoaded = *SAppConfig::GetInstance();
    return true;
}

void HalcyraScreenSaverView::setDialogValues() {
    IConfigSheet* sheet = IBConfigSheet.get();
    if (!sheet) return;
    const SAppConfig* cfg = SAppConfig::GetInstance();
    sheet->SetText(IBNameTextField, BundleName());
    sheet->SetText(IBVersionTextField, BundleVersion());
    FillSheet(*cfg, sheet);
    sheet->SetText(IBMessageLabel, m_sStoreProblem.empty() ? ""
                                   : m_bStoreUnreadable ? (m_sStoreProblem + ": these are the defaults, and the file "
                                                                             "is left as it is.").c_str()
                                                        : (m_sStoreProblem + ".").c_str());
    soundCheck();
}

IConfigSheet* HalcyraScreenSaverView::configureSheet() {
    if (!IBConfigSheet) {
        if (!g_SheetLoader) return nullptr;
        IBConfigSheet = g_SheetLoader(this);
        if (!IBConfigSheet) return nullptr;
        // Reads the store again without applying the run's overrides, so the sheet shows stored
        // values and a command-line setting is not saved by closing it. The snapshot on the next
        // line is what writeDefaults compares with.
        readDefaults();
        m_SheetLoaded = *SAppConfig::GetInstance();
        setDialogValues();
    }
    return IBConfigSheet.get();
}

bool HalcyraScreenSaverView::closeSheet() {
    // Ending the sheet is the toolkit's part: it hides the window after this returns true.
    return writeDefaults();
}

// Nothing is stored yet, and m_SheetLoaded keeps the earlier values, so a later close writes just
// those defaults that differ from them.
void HalcyraScreenSaverView::resetSheet() {
    SAppConfig::GetInstance()->SetDefaults();
    setDialogValues();
}

void HalcyraScreenSaverView::soundCheck() {
    IConfigSheet* sheet = IBConfigSheet.get();
    if (!sheet) return;
    // Asks the sheet and not the settings, so the volume control follows a tick that has not been
    // saved.
    const bool on = sheet->GetState(IBEnableSounds) != 0;
    sheet->SetEnabled(IBSoundVolume, on);
    sheet->SetEnabled(IBSoundVolumeLabel, on);
}
