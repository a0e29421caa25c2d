// OffscreenContext.cpp - windowless OpenGL for tests and frame capture: a desktop-GL
// compatibility context per display on EGL's surfaceless platform (Mesa llvmpipe), drawing into
// its own framebuffer object. All contexts share one EGL display, initialised on first use, and
// their objects: a context made while others live shares with them.
#include "host/offscreen/OffscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>

#include "host/offscreen/PngWriter.h"
#include "saver/core/GL.h"

namespace {

EGLDisplay g_Display = EGL_NO_DISPLAY;
// The live contexts: each new one shares its objects (textures above all) with them, so that
// several displays hold one copy of the scene's images.
std::vector<EGLContext> g_LiveContexts;

// The surfaceless platform must be asked for by name: eglGetDisplay(EGL_DEFAULT_DISPLAY) picks
// it only when EGL_PLATFORM is set in the environment.
EGLDisplay SharedDisplay(std::string* pError)
{
    if (g_Display != EGL_NO_DISPLAY)
        return g_Display;
    auto getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) {
        *pError = "EGL has no eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        *pError = "no EGL surfaceless display";
        return EGL_NO_DISPLAY;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions || !strstr(extensions, "EGL_KHR_surfaceless_context") ||
        !strstr(extensions, "EGL_KHR_no_config_context")) {
        *pError = "EGL lacks surfaceless or config-less contexts";
        eglTerminate(display);
        return EGL_NO_DISPLAY;
    }
    g_Display = display;
    return g_Display;
}

}  // namespace

COffscreenContext::~COffscreenContext()
{
    Release();
}

bool COffscreenContext::Create(int width, int height)
{
    Release();
    m_sError.clear();
    if (width <= 0 || height <= 0) {
        m_sError = "bad size";
        return false;
    }
    EGLDisplay display = SharedDisplay(&m_sError);
    if (display == EGL_NO_DISPLAY)
        return false;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_sError = "EGL cannot bind desktop OpenGL";
        return false;
    }
    // No profile requested: Mesa then gives the compatibility profile the fixed-function core
    // needs (a core profile has no GL_EXTENSIONS string and no immediate mode).
    EGLContext share = g_LiveContexts.empty() ? EGL_NO_CONTEXT : g_LiveContexts.front();
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, share, nullptr);
    m_bShared = context != EGL_NO_CONTEXT;
    if (context == EGL_NO_CONTEXT && share != EGL_NO_CONTEXT)
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        m_sError = "eglCreateContext failed";
        return false;
    }
    g_LiveContexts.push_back(context);
    m_pDisplay = display;
    m_pContext = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        m_sError = "eglMakeCurrent failed";
        Release();
        return false;
    }
    glGenFramebuffers(1, &m_nFramebuffer);
    glGenRenderbuffers(1, &m_nColor);
    glGenRenderbuffers(1, &m_nDepth);
    glBindFramebuffer(GL_FRAMEBUFFER, m_nFramebuffer);
    if (!Resize(width, height)) {
        std::string error = m_sError;
        Release();
        m_sError = error;
        return false;
    }
    return true;
}

bool COffscreenContext::Resize(int width, int height)
{
    if (!m_pContext || width <= 0 || height <= 0) {
        m_sError = "bad size or no context";
        return false;
    }
    if (!MakeCurrent())
        return false;
    glBindRenderbuffer(GL_RENDERBUFFER, m_nColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_nDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_nColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_nDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_sError = "framebuffer incomplete";
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    m_nWidth = width;
    m_nHeight = height;
    // A surfaceless context starts with a 0x0 viewport.
    glViewport(0, 0, width, height);
    return true;
}

bool COffscreenContext::MakeCurrent()
{
    if (!m_pContext) {
        m_sError = "no context";
        return false;
    }
    if (!eglMakeCurrent(m_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_pContext)) {
        m_sError = "eglMakeCurrent failed";
        return false;
    }
    // The binding is state of this context, but code drawing here may have bound another one.
    glBindFramebuffer(GL_FRAMEBUFFER, m_nFramebuffer);
    return true;
}

void COffscreenContext::ClearCurrent()
{
    if (g_Display != EGL_NO_DISPLAY)
        eglMakeCurrent(g_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void COffscreenContext::Release()
{
    if (!m_pContext)
        return;
    if (eglMakeCurrent(m_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_pContext)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_nFramebuffer)
            glDeleteFramebuffers(1, &m_nFramebuffer);
        if (m_nColor)
            glDeleteRenderbuffers(1, &m_nColor);
        if (m_nDepth)
            glDeleteRenderbuffers(1, &m_nDepth);
        eglMakeCurrent(m_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(m_pDisplay, m_pContext);
    g_LiveContexts.erase(std::remove(g_LiveContexts.begin(), g_LiveContexts.end(), (EGLContext)m_pContext),
                         g_LiveContexts.end());
    m_pContext = nullptr;
    m_bShared = false;
    m_pDisplay = nullptr;
    m_nFramebuffer = m_nColor = m_nDepth = 0;
    m_nWidth = m_nHeight = 0;
}

bool COffscreenContext::ReadPixels(std::vector<unsigned char>* pRGBA)
{
    if (!pRGBA || !m_pContext) {
        m_sError = "no context";
        return false;
    }
    // Reads this context's picture whichever context is current, and leaves the current one be.
    EGLContext previous = eglGetCurrentContext();
    if (previous != m_pContext && !MakeCurrent())
        return false;
    const size_t stride = (size_t)m_nWidth * 4;
    std::vector<unsigned char> bottomUp(stride * (size_t)m_nHeight);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_nWidth, m_nHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    pRGBA->resize(bottomUp.size());
    // OpenGL's rows run bottom up; a picture's run top down.
    for (int y = 0; y < m_nHeight; y++)
        memcpy(pRGBA->data() + (size_t)y * stride,
               bottomUp.data() + (size_t)(m_nHeight - 1 - y) * stride, stride);
    if (previous != m_pContext) {
        EGLDisplay display = (EGLDisplay)m_pDisplay;
        if (previous == EGL_NO_CONTEXT)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        else
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, previous);
    }
    if (!ok)
        m_sError = "glReadPixels failed";
    return ok;
}

bool COffscreenContext::SavePng(const char* path)
{
    std::vector<unsigned char> pixels;
    if (!ReadPixels(&pixels))
        return false;
    // A screen shows no alpha: blending leaves partial alpha in the framebuffer, which a PNG
    // viewer would composite over its background and show washed out.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return WritePngRGBA(path, m_nWidth, m_nHeight, pixels.data(), &m_sError);
}
