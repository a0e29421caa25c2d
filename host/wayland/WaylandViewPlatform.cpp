// WaylandViewPlatform.cpp - EGL on Wayland for the views: the shared display and configuration,
// a context and window surface per output, and the swap that asks for a frame callback.
#include "host/wayland/WaylandViewPlatform.h"

#include <EGL/eglext.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <vector>

#include "host/HostClock.h"

namespace {

// The live views' contexts: a new one shares its objects with them, so that several outputs
// hold one copy of the scene's textures.
std::vector<CWaylandViewPlatform*> g_Live;

}  // namespace

bool SWaylandEgl::Open(wl_display* wl, std::string* pError) {
    display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, wl, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        *pError = "no EGL display on the Wayland connection";
        display = EGL_NO_DISPLAY;
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *pError = "EGL offers no desktop OpenGL here";
        Close();
        return false;
    }
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16,
                           EGL_NONE};
    EGLint count = 0;
    eglChooseConfig(display, want, nullptr, 0, &count);
    std::vector<EGLConfig> configs(count > 0 ? count : 1);
    if (count < 1 || !eglChooseConfig(display, want, configs.data(), count, &count) || count < 1) {
        *pError = "no EGL configuration for a double-buffered OpenGL window with a depth buffer";
        Close();
        return false;
    }
    // An opaque buffer: with alpha the compositor would blend the scene's cleared alpha over
    // whatever lies below the layer.
    config = configs[0];
    for (EGLint i = 0; i < count; ++i) {
        EGLint alpha = 0;
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        if (alpha == 0) {
            config = configs[i];
            break;
        }
    }
    return true;
}

void SWaylandEgl::Close() {
    if (display != EGL_NO_DISPLAY) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(display);
        eglReleaseThread();
    }
    display = EGL_NO_DISPLAY;
    config = nullptr;
}

CWaylandViewPlatform::~CWaylandViewPlatform() {
    g_Live.erase(std::remove(g_Live.begin(), g_Live.end(), this), g_Live.end());
    if (m_pFrame) wl_callback_destroy(m_pFrame);
    eglMakeCurrent(m_Egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_Context != EGL_NO_CONTEXT) eglDestroyContext(m_Egl.display, m_Context);
    if (m_EglSurface != EGL_NO_SURFACE) eglDestroySurface(m_Egl.display, m_EglSurface);
    if (m_pWindow) wl_egl_window_destroy(m_pWindow);
}

bool CWaylandViewPlatform::CreateGLView() {
    m_pWindow = wl_egl_window_create(m_pSurface, m_nWidth, m_nHeight);
    if (!m_pWindow) return false;
    m_EglSurface = eglCreatePlatformWindowSurface(m_Egl.display, m_Egl.config, m_pWindow, nullptr);
    if (m_EglSurface == EGL_NO_SURFACE) return false;
    // No profile asked for: Mesa and the others give a compatibility context, which the core's
    // OpenGL 1.x drawing needs.
    const EGLContext root = g_Live.empty() ? EGL_NO_CONTEXT : g_Live.front()->m_Context;
    m_Context = eglCreateContext(m_Egl.display, m_Egl.config, root, nullptr);
    m_bShared = m_Context != EGL_NO_CONTEXT;
    if (m_Context == EGL_NO_CONTEXT)
        m_Context = eglCreateContext(m_Egl.display, m_Egl.config, EGL_NO_CONTEXT, nullptr);
    if (m_Context == EGL_NO_CONTEXT) return false;
    g_Live.push_back(this);
    if (!eglMakeCurrent(m_Egl.display, m_EglSurface, m_EglSurface, m_Context)) return false;
    eglSwapInterval(m_Egl.display, 0);
    ClearCurrent();
    return true;
}

void CWaylandViewPlatform::MakeCurrent() {
    eglMakeCurrent(m_Egl.display, m_EglSurface, m_EglSurface, m_Context);
}

void CWaylandViewPlatform::ClearCurrent() {
    eglMakeCurrent(m_Egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void CWaylandViewPlatform::OnFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<CWaylandViewPlatform*>(data);
    wl_callback_destroy(callback);
    if (self->m_pFrame == callback) self->m_pFrame = nullptr;
}

void CWaylandViewPlatform::FlushBuffer() {
    static const wl_callback_listener FRAME_LISTENER = {OnFrameDone};
    // One request outstanding is enough: the compositor answers every pending one at once.
    if (!m_pFrame) {
        m_pFrame = wl_surface_frame(m_pSurface);
        wl_callback_add_listener(m_pFrame, &FRAME_LISTENER, this);
        m_dPendingSince = HostNow();
    }
    eglSwapBuffers(m_Egl.display, m_EglSurface);
    ++m_nFrames;
}

void CWaylandViewPlatform::Resize(int pixelW, int pixelH) {
    m_nWidth = pixelW;
    m_nHeight = pixelH;
    if (m_pWindow) wl_egl_window_resize(m_pWindow, pixelW, pixelH, 0, 0);
}
