// SdlViewPlatform.cpp - SDL2 windows and OpenGL contexts for the views.
#include "host/sdl/SdlViewPlatform.h"

CSdlViewPlatform::~CSdlViewPlatform() {
    if (m_pContext) {
        SDL_GL_MakeCurrent(m_pWindow, nullptr);
        SDL_GL_DeleteContext(m_pContext);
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
    m_pContext = SDL_GL_CreateContext(m_pWindow);
    return m_pContext != nullptr;
}

void CSdlViewPlatform::MakeCurrent() { SDL_GL_MakeCurrent(m_pWindow, m_pContext); }

void CSdlViewPlatform::ClearCurrent() { SDL_GL_MakeCurrent(m_pWindow, nullptr); }

bool CSdlViewPlatform::SetSwapInterval(int interval) {
    m_bSwapInterval = SDL_GL_SetSwapInterval(interval) == 0;
    return m_bSwapInterval;
}

void CSdlViewPlatform::FlushBuffer() { SDL_GL_SwapWindow(m_pWindow); }
