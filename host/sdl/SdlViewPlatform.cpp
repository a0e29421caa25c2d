// SdlViewPlatform.cpp - SDL2 windows and OpenGL contexts for the views; the contexts of the
// views that live at once share their objects.
#include "host/sdl/SdlViewPlatform.h"

#include <algorithm>
#include <vector>

namespace {

// The live views' contexts: a new one shares its objects with them, so that several displays
// hold one copy of the scene's textures.
std::vector<CSdlViewPlatform*> g_Live;

}  // namespace

CSdlViewPlatform::~CSdlViewPlatform() {
    g_Live.erase(std::remove(g_Live.begin(), g_Live.end(), this), g_Live.end());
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
    // SDL shares with the context current at creation.
    CSdlViewPlatform* root = g_Live.empty() ? nullptr : g_Live.front();
    if (!root) {
        m_pContext = SDL_GL_CreateContext(m_pWindow);  // the first: the others share with it
    } else if (SDL_GL_MakeCurrent(root->m_pWindow, root->m_pContext) == 0) {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        m_pContext = SDL_GL_CreateContext(m_pWindow);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    m_bShared = m_pContext != nullptr;
    if (!m_pContext) m_pContext = SDL_GL_CreateContext(m_pWindow);
    if (m_pContext) g_Live.push_back(this);
    return m_pContext != nullptr;
}

void CSdlViewPlatform::MakeCurrent() { SDL_GL_MakeCurrent(m_pWindow, m_pContext); }

void CSdlViewPlatform::ClearCurrent() { SDL_GL_MakeCurrent(m_pWindow, nullptr); }

bool CSdlViewPlatform::SetSwapInterval(int interval) {
    m_bSwapInterval = SDL_GL_SetSwapInterval(interval) == 0;
    return m_bSwapInterval;
}

void CSdlViewPlatform::FlushBuffer() { SDL_GL_SwapWindow(m_pWindow); }
