// ScreenSaverView.h - the screen-saver view: one per display plus one for the preview. It owns the
// display's shell and describes the display, forwards start, frame and stop with its context
// current, filters mouse movement and reads and writes the stored settings through the sheet.
// It knows no window system: a backend hands it an IViewPlatform for the context and the end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/ConfigSheet.h"
#include "host/SettingsTable.h"
#include "saver/core/AppConfig.h"
#include "saver/core/Drawer.h"

// What a view needs of the window system it runs in, one object per view.
class IViewPlatform {
public:
    virtual ~IViewPlatform() {}
    // Makes the OpenGL context (double-buffered, depth of at least 16 bits). False when none.
    virtual bool CreateGLView() = 0;
    virtual void MakeCurrent() = 0;
    virtual void ClearCurrent() = 0;
    // False where the driver refuses; the backend then paces its own frames.
    virtual bool SetSwapInterval(int interval) = 0;
    virtual void FlushBuffer() = 0;
    // The context learns that its drawable changed size.
    virtual void UpdateContext() {}
    // What the host does on a mouse movement that passed the filter: end the screen saver.
    virtual void EndScreenSaver() = 0;
    // Non-zero when this context shares its objects with every other context of the backend
    // that gives the same number, so the views load their textures once for all of them.
    virtual int ShareGroup() const { return 0; }
};

// A display's frame in host coordinates: y upwards, the main display's origin at (0, 0).
struct SHostFrame {
    double x, y, width, height;
};
// From a desktop frame (y downwards, as X and SDL give it) and the primary display's frame.
SHostFrame HostFrameFromDesktop(int x, int y, int width, int height, int primaryX, int primaryY,
                                int primaryHeight);

class HalcyraScreenSaverView {
public:
    // initWithFrame:isPreview:. The frame is in host coordinates (y upwards, the main display's
    // origin at (0, 0)). Null, after the one log line, when no OpenGL view can be made.
    static std::unique_ptr<HalcyraScreenSaverView> initWithFrame(double x, double y, double width,
        double height, bool isPreview, std::unique_ptr<IViewPlatform> platform);
    ~HalcyraScreenSaverView();  // dealloc
    HalcyraScreenSaverView(const HalcyraScreenSaverView&) = delete;
    HalcyraScreenSaverView& operator=(const HalcyraScreenSaverView&) = delete;

    // Where setUpOpenGL finds media.dat (the bundle resource); process-wide.
    static void SetMediaPackPath(const std::string& path);
    // A line about the pack's choice (the Earth's pack is not installed), said through the logger
    // once, when the first display starts: a run that draws nothing says nothing of it.
    static void SetMediaPackNotice(const std::string& line);
    static const std::string& MediaPackPath();
    // The one log line goes here (standard error unless a test replaces it).
    static void SetLogger(void (*logger)(const char* line));
    static void SetRunOverrides(const SRunOverrides& overrides);
    // The settings a start would use now: the stored ones with this run's overrides.
    static SAppConfig RunSettings();
    // How configureSheet loads "ConfigureSheet": null keeps the view without a sheet.
    using SheetLoader = std::function<std::unique_ptr<IConfigSheet>(HalcyraScreenSaverView* owner)>;
    static void SetSheetLoader(SheetLoader loader);
    // The name and version shown in the sheet.
    static const char* BundleName();
    static const char* BundleVersion();

    void setFrameSize(double width, double height);
    // The display moved on the desktop or changed shape (host coordinates, as initWithFrame):
    // the description and the scene's unit follow while the music and the scene carry on. The
    // viewport is setFrameSize's.
    void setFrame(double x, double y, double width, double height);
    void startAnimation();
    void stopAnimation();
    void animateOneFrame();
    // A frame that moves the scene on without drawing or swapping (a capture that starts late).
    void advanceOneFrame();
    void drawRect() {}
    // The pointer position of a mouse event in window coordinates, y upwards.
    void mouseMoved(double px, double py);
    bool isPreview() const { return m_bIsPreview; }
    bool isAnimating() const { return m_bAnimating; }

    static bool performGammaFade() { return true; }
    bool hasConfigureSheet() const { return true; }
    IConfigSheet* configureSheet();
    void readDefaults();
    // False when the sheet's values could not be stored: the reason is in the sheet's message
    // line and on stderr.
    bool writeDefaults();
    void setDialogValues();
    bool closeSheet();
    void resetSheet();
    void soundCheck();
    // Drawn after the scene and before the swap (the frame-rate corner); may be empty.
    void setOverlay(std::function<void()> overlay) { m_Overlay = std::move(overlay); }

    // Why this view shows the failure screen instead of the scene; empty when it does not.
    std::string failureLine() const;

    const SRenderInfo& renderInfo() const { return RenderInfo; }
    IViewPlatform* platform() const { return glView.get(); }
    CScreenSaver& saver() { return m_Saver; }

    // The process-wide mouse and first-frame state, for tests.
    static double FirstFrameTime();
    static int MouseMoveCount();
    static void ResetMouseState();

private:
    HalcyraScreenSaverView(double x, double y, double width, double height, bool isPreview);
    void setUpOpenGL();

    std::unique_ptr<IViewPlatform> glView;
    SRenderInfo RenderInfo;
    CScreenSaver m_Saver;
    std::unique_ptr<IConfigSheet> IBConfigSheet;
    // What the store held when the sheet was filled: a close writes only what differs from it.
    SAppConfig m_SheetLoaded;
    std::string m_sStoreProblem;  // what of the store could not be read when the sheet was filled
    bool m_bStoreUnreadable = false;  // not at all: it is never written
    bool m_bIsPreview;
    bool m_bAnimating = false;
    std::function<void()> m_Overlay;
};
