// WaylandViewPlatform.h - a view's OpenGL on one output's Wayland surface: EGL on a wl_egl_window,
// one compatibility context per output (sharing its objects with the others), and the frame callback that says whether the compositor
// showed the last frame (none comes while the surface is covered or the output is off).
#pragma once

#include <EGL/egl.h>

#include <string>

#include "host/ScreenSaverView.h"

struct wl_callback;
struct wl_display;
struct wl_egl_window;
struct wl_surface;

// The EGL display and the one configuration every output's surface uses.
struct SWaylandEgl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    // False with a one-line reason when the compositor's connection gives no desktop OpenGL.
    bool Open(wl_display* wl, std::string* pError);
    void Close();
};

class CWaylandViewPlatform : public IViewPlatform {
public:
    // The surface stays the host's; pEnd is set when the view asks to end the screen saver.
    CWaylandViewPlatform(const SWaylandEgl& egl, wl_surface* surface, int pixelW, int pixelH, bool* pEnd)
        : m_Egl(egl), m_pSurface(surface), m_nWidth(pixelW), m_nHeight(pixelH), m_pEnd(pEnd) {}
    ~CWaylandViewPlatform() override;

    bool CreateGLView() override;
    void MakeCurrent() override;
    void ClearCurrent() override;
    // Always false: a swap that waited for the compositor would hang on a covered output, so the
    // host paces the frames and asks for a frame callback with each swap.
    bool SetSwapInterval(int) override { return false; }
    void FlushBuffer() override;
    void EndScreenSaver() override { *m_pEnd = true; }
    int ShareGroup() const override { return m_bShared ? 3 : 0; }

    void Resize(int pixelW, int pixelH);
    // True from a swap until the compositor has used that frame.
    bool FramePending() const { return m_pFrame != nullptr; }
    // When the oldest frame the compositor has not used yet was swapped (monotonic seconds).
    double PendingSince() const { return m_dPendingSince; }
    long FramesDrawn() const { return m_nFrames; }

private:
    static void OnFrameDone(void* data, wl_callback* callback, uint32_t time);

    SWaylandEgl m_Egl;
    wl_surface* m_pSurface;
    int m_nWidth, m_nHeight;
    bool* m_pEnd;
    wl_egl_window* m_pWindow = nullptr;
    EGLSurface m_EglSurface = EGL_NO_SURFACE;
    EGLContext m_Context = EGL_NO_CONTEXT;
    wl_callback* m_pFrame = nullptr;
    long m_nFrames = 0;
    double m_dPendingSince = 0.0;
    bool m_bShared = false;  // made sharing with the live views, or as the first of them
};
