// SdlViewPlatform.cpp - SDL2 windows and OpenGL contexts for the views.
#include "host/sdl/SdlViewPlatform.h"

#include "saver/GL.h"

namespace {

// The context every window of the process draws with when its visual allows: the windows then
// hold one copy of the scene's textures and of llvmpipe's compiled shaders and buffers (tens of
// MB a display), and a further display compiles nothing anew.
SDL_GLContext g_pShared = nullptr;
int g_nSharedUsers = 0;

}  // namespace

CSdlViewPlatform::~CSdlViewPlatform() {
    if (m_pContext) {
        SDL_GL_MakeCurrent(m_pWindow, nullptr);
        if (!m_bShared)
            SDL_GL_DeleteContext(m_pContext);
        else if (--g_nSharedUsers == 0) {
            SDL_GL_DeleteContext(g_pShared);
            g_pShared = nullptr;
        }
    }
    // A window handed over by a locker stays alive: SDL destroys only the windows it made.
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
}

void CSdlViewPlatform::SetPixelFormat() {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
}

bool CSdlViewPlatform::CreateGLView() {
    if (!m_pWindow) return false;
    if (g_pShared && SDL_GL_MakeCurrent(m_pWindow, g_pShared) == 0) {
        m_pContext = g_pShared;
    } else {
        // A window whose visual the shared context cannot draw into gets a context of its own.
        m_pContext = SDL_GL_CreateContext(m_pWindow);
        if (!m_pContext) return false;
        if (g_pShared) return true;
        g_pShared = m_pContext;
    }
    m_bShared = true;
    g_nSharedUsers++;
    return true;
}

void CSdlViewPlatform::MakeCurrent() {
    SDL_GL_MakeCurrent(m_pWindow, m_pContext);
    if (m_bShared && g_nSharedUsers > 1 && m_aViewport[2] > 0)
        glViewport(m_aViewport[0], m_aViewport[1], m_aViewport[2], m_aViewport[3]);
}

void CSdlViewPlatform::UpdateContext() { glGetIntegerv(GL_VIEWPORT, m_aViewport); }

void CSdlViewPlatform::ClearCurrent() { SDL_GL_MakeCurrent(m_pWindow, nullptr); }

bool CSdlViewPlatform::SetSwapInterval(int interval) {
    m_bSwapInterval = SDL_GL_SetSwapInterval(interval) == 0;
    return m_bSwapInterval;
}

void CSdlViewPlatform::FlushBuffer() { SDL_GL_SwapWindow(m_pWindow); }
