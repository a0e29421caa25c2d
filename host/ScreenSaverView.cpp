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
#include "saver/resources/PackReader.h"
#include "saver/resources/TextureBatch.h"
#include "saver/sound/Sound.h"
#include "saver/math/d3dx.h"

#ifndef HALCYRA_VERSION
#define HALCYRA_VERSION "0"
#endif

namespace {

// Shared by every view, as the host runs them all on one thread.
double firstFrameTime = -1.0;
int mouseStartX = -1;
int mouseStartY = -1;
int mouseMoveCount = 0;

std::string g_sMediaPackPath;
std::string g_sLastFailure;  // logged once, however many displays show it
SRunOverrides g_Overrides;
HalcyraScreenSaverView::SheetLoader g_SheetLoader;

void LogToStderr(const char* line) { std::fprintf(stderr, "%s\n", line); }
void (*g_pLogger)(const char*) = LogToStderr;

const char* const KEY_SOUND_VOLUME = "SoundVolume";
const char* const KEY_ENABLE_SOUNDS = "EnableSounds";
const char* const KEY_SHOW_TEXTS = "ShowTexts";
const char* const KEY_SHOW_PHOTOS = "ShowPhotos";
const char* const KEY_OBSERVE_SATELLITES = "ObserveSatellites";
const char* const KEY_ALL_SCREENS_SAME = "AllScreensSame";
const char* const KEY_CAMERA_SPEED = "CameraSpeed";
const char* const KEY_PHOTO_FOLDER = "PhotoFolder";

void ApplyOverrides(SAppConfig* cfg) {
    const SRunOverrides& o = g_Overrides;
    if (o.nSoundVolume >= 0) cfg->m_nSoundVolume = o.nSoundVolume;
    if (o.nCameraSpeed >= 0) cfg->m_nCameraSpeed = o.nCameraSpeed;
    if (o.bEnableSounds >= 0) cfg->m_bEnableSounds = o.bEnableSounds;
    if (o.bShowTexts >= 0) cfg->m_bShowTexts = o.bShowTexts;
    if (o.bShowPhotos >= 0) cfg->m_bShowPhotos = o.bShowPhotos;
    if (o.bObserveSatellites >= 0) cfg->m_bObserveSatellites = o.bObserveSatellites;
    if (o.bAllScreensSame >= 0) cfg->m_bAllScreensSame = o.bAllScreensSame != 0;
    if (!o.sPhotoFolder.empty()) cfg->m_sPhotoFolder = o.sPhotoFolder;
}

void DescribeFrame(SRenderInfo* info, double x, double y, double width, double height) {
    info->rcScreen.left = (int)x;
    info->rcScreen.top = (int)y;
    info->rcScreen.right = (int)(x + width);
    info->rcScreen.bottom = (int)(y + height);
    info->bMainScreen = (x == 0 && y == 0);
}

}  // namespace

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

bool SRunOverrides::Any() const {
    return nSoundVolume >= 0 || nCameraSpeed >= 0 || bEnableSounds >= 0 || bShowTexts >= 0 ||
           bShowPhotos >= 0 || bObserveSatellites >= 0 || bAllScreensSame >= 0 || !sPhotoFolder.empty();
}

void HalcyraScreenSaverView::SetMediaPackPath(const std::string& path) { g_sMediaPackPath = path; }
const std::string& HalcyraScreenSaverView::MediaPackPath() { return g_sMediaPackPath; }
void HalcyraScreenSaverView::SetLogger(void (*logger)(const char*)) {
    g_pLogger = logger ? logger : LogToStderr;
}
void HalcyraScreenSaverView::SetRunOverrides(const SRunOverrides& overrides) { g_Overrides = overrides; }
SAppConfig HalcyraScreenSaverView::RunSettings() {
    SAppConfig* cfg = SAppConfig::GetInstance();
    const SAppConfig saved = *cfg;
    HalcyraScreenSaverView reader(0, 0, 1, 1, false);
    reader.readDefaults();
    ApplyOverrides(cfg);
    const SAppConfig result = *cfg;
    *cfg = saved;
    return result;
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
    std::unique_ptr<HalcyraScreenSaverView> view(
        new HalcyraScreenSaverView(x, y, width, height, isPreview));
    // The pack first: its entries are read on another thread while the context is made.
    view->setUpOpenGL();
    if (!platform || !platform->CreateGLView()) {
        g_pLogger("Couldn't initialize OpenGL view.");
        return nullptr;
    }
    view->glView = std::move(platform);
    view->RenderInfo.nShareGroup = view->glView->ShareGroup();
    view->glView->MakeCurrent();
    view->RenderInfo.nRenderID = MiscGenRenderUID();
    view->glView->SetSwapInterval(1);
    view->glView->ClearCurrent();
    // The 1/30 s animation interval is the backend's tick.
    return view;
}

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

void HalcyraScreenSaverView::setFrame(double x, double y, double width, double height) {
    DescribeFrame(&RenderInfo, x, y, width, height);
    glView->MakeCurrent();
    m_Saver.Move(&RenderInfo);
}

void HalcyraScreenSaverView::startAnimation() {
    firstFrameTime = -1.0;
    m_bAnimating = true;
    glView->MakeCurrent();
    readDefaults();
    ApplyOverrides(SAppConfig::GetInstance());
    SAppConfig::GetInstance()->m_bPreview = isPreview();
    m_Saver.Init(&RenderInfo);
    // Under a locker nobody reads this, so the screen says it too.
    const std::string failure = failureLine();
    if (!failure.empty() && failure != g_sLastFailure) g_pLogger(("halcyra: " + failure).c_str());
    g_sLastFailure = failure;
    animateOneFrame();
    animateOneFrame();
}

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
    m_bAnimating = false;
}

void HalcyraScreenSaverView::mouseMoved(double px, double py) {
    if (firstFrameTime < 0 || GetTime() - firstFrameTime < 2.0) {
        mouseStartX = mouseStartY = -1;
        mouseMoveCount = 0;
        return;
    }
    if (mouseStartX == -1 && mouseStartY == -1) {
        mouseStartX = (int)px;
        mouseStartY = (int)py;
        return;
    }
    const bool moved = std::abs((int)((double)mouseStartX - px)) > 10 ||
                       std::abs((int)((double)mouseStartY - py)) > 10;
    if (!moved) return;
    mouseStartX = (int)px;
    mouseStartY = (int)py;
    if (++mouseMoveCount > 5) glView->EndScreenSaver();
}

void HalcyraScreenSaverView::readDefaults() {
    CSettingsStore defaults;
    SAppConfig* cfg = SAppConfig::GetInstance();
    cfg->SetDefaults();
    m_sStoreProblem.clear();
    if (defaults.IsUnreadable()) {
        m_sStoreProblem = defaults.Path() + " could not be read (" + defaults.LastError() + ")";
        return;
    }
    // The folder is kept apart from the seven values: choosing one is a setting of its own.
    cfg->m_sPhotoFolder = defaults.StringForKey(KEY_PHOTO_FOLDER);
    if (!defaults.HasKey(KEY_SOUND_VOLUME)) return;
    cfg->m_nSoundVolume = defaults.IntegerForKey(KEY_SOUND_VOLUME);
    cfg->m_bEnableSounds = defaults.IntegerForKey(KEY_ENABLE_SOUNDS);
    cfg->m_bShowTexts = defaults.IntegerForKey(KEY_SHOW_TEXTS);
    cfg->m_bShowPhotos = defaults.IntegerForKey(KEY_SHOW_PHOTOS);
    cfg->m_bObserveSatellites = defaults.IntegerForKey(KEY_OBSERVE_SATELLITES);
    cfg->m_bAllScreensSame = defaults.IntegerForKey(KEY_ALL_SCREENS_SAME) != 0;
    cfg->m_nCameraSpeed = defaults.IntegerForKey(KEY_CAMERA_SPEED);
}

bool HalcyraScreenSaverView::writeDefaults() {
    CSettingsStore defaults;
    IConfigSheet* sheet = IBConfigSheet.get();
    const bool fromSheet = sheet && sheet->IsLoaded() && sheet->IsVisible();
    if (fromSheet) {
        SAppConfig* cfg = SAppConfig::GetInstance();
        cfg->m_bEnableSounds = sheet->GetState(IBEnableSounds);
        cfg->m_bShowTexts = sheet->GetState(IBShowTexts);
        cfg->m_bShowPhotos = sheet->GetState(IBShowPhotos);
        cfg->m_bObserveSatellites = sheet->GetState(IBObserveSatellites);
        cfg->m_bAllScreensSame = sheet->GetState(IBAllScreensSame) != 0;
        cfg->m_nSoundVolume = sheet->GetIntValue(IBSoundVolume);
        cfg->m_nCameraSpeed = sheet->GetIntValue(IBCameraSpeed);
        cfg->m_sPhotoFolder = sheet->GetFolder(IBPhotoFolder);

        // Only what this sheet changed goes over what the file holds now, so a second sheet's
        // change survives. A store that never had the seven values gets all of them: without
        // "SoundVolume" the others would not be read.
        const SAppConfig& was = m_SheetLoaded;
        const bool all = !defaults.HasKey(KEY_SOUND_VOLUME);
        auto put = [&](int value, int old, const char* key) {
            if (all || value != old) defaults.SetInteger(value, key);
        };
        put(cfg->m_nSoundVolume, was.m_nSoundVolume, KEY_SOUND_VOLUME);
        put(cfg->m_bEnableSounds, was.m_bEnableSounds, KEY_ENABLE_SOUNDS);
        put(cfg->m_bShowTexts, was.m_bShowTexts, KEY_SHOW_TEXTS);
        put(cfg->m_bShowPhotos, was.m_bShowPhotos, KEY_SHOW_PHOTOS);
        put(cfg->m_bObserveSatellites, was.m_bObserveSatellites, KEY_OBSERVE_SATELLITES);
        put(cfg->m_bAllScreensSame ? 1 : 0, was.m_bAllScreensSame ? 1 : 0, KEY_ALL_SCREENS_SAME);
        put(cfg->m_nCameraSpeed, was.m_nCameraSpeed, KEY_CAMERA_SPEED);
        if (cfg->m_sPhotoFolder != was.m_sPhotoFolder) defaults.SetString(cfg->m_sPhotoFolder, KEY_PHOTO_FOLDER);
    }
    if (!defaults.Synchronize()) {
        const std::string why = "The settings were not saved: " + defaults.LastError() + ".";
        g_pLogger(("halcyra: " + why).c_str());
        if (sheet && sheet->IsLoaded()) sheet->SetText(IBMessageLabel, (why + " Close again to close without saving.").c_str());
        return false;
    }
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
    sheet->SetState(IBEnableSounds, cfg->m_bEnableSounds != 0);
    sheet->SetState(IBShowTexts, cfg->m_bShowTexts != 0);
    sheet->SetState(IBShowPhotos, cfg->m_bShowPhotos != 0);
    sheet->SetState(IBObserveSatellites, cfg->m_bObserveSatellites != 0);
    sheet->SetState(IBAllScreensSame, cfg->m_bAllScreensSame);
    sheet->SetIntValue(IBSoundVolume, cfg->m_nSoundVolume);
    sheet->SetIntValue(IBCameraSpeed, cfg->m_nCameraSpeed);
    sheet->SetFolder(IBPhotoFolder, cfg->m_sPhotoFolder.c_str());
    sheet->SetText(IBMessageLabel, m_sStoreProblem.empty() ? ""
                                   : (m_sStoreProblem + ": these are the defaults, and the file "
                                      "is left as it is.").c_str());
    soundCheck();
}

IConfigSheet* HalcyraScreenSaverView::configureSheet() {
    if (!IBConfigSheet) {
        if (!g_SheetLoader) return nullptr;
        IBConfigSheet = g_SheetLoader(this);
        if (!IBConfigSheet) return nullptr;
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

void HalcyraScreenSaverView::resetSheet() {
    SAppConfig::GetInstance()->SetDefaults();
    setDialogValues();
}

void HalcyraScreenSaverView::soundCheck() {
    IConfigSheet* sheet = IBConfigSheet.get();
    if (!sheet) return;
    const bool on = sheet->GetState(IBEnableSounds) != 0;
    sheet->SetEnabled(IBSoundVolume, on);
    sheet->SetEnabled(IBSoundVolumeLabel, on);
}
