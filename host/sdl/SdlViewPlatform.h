// SdlViewPlatform.h - a view's window and OpenGL context under SDL2: one compatibility context
// per window, buffer swaps, and the end request the host loop picks up.
#pragma once

#include <SDL.h>

#include "host/ScreenSaverView.h"

class CSdlViewPlatform : public IViewPlatform {
public:
    // Takes the window; pEnd is set when the view asks to end the screen saver.
    CSdlViewPlatform(SDL_Window* window, bool* pEnd) : m_pWindow(window), m_pEnd(pEnd) {}
    ~CSdlViewPlatform() override;

    bool CreateGLView() override;
    void MakeCurrent() override;
    void ClearCurrent() override;
    bool SetSwapInterval(int interval) override;
    void FlushBuffer() override;
    void EndScreenSaver() override { *m_pEnd = true; }

    SDL_Window* Window() const { return m_pWindow; }
    // The drawable's size in pixels, which can exceed the window's on HiDPI displays.
    void DrawableSize(int* pW, int* pH) const { SDL_GL_GetDrawableSize(m_pWindow, pW, pH); }
    bool SwapIntervalHonoured() const { return m_bSwapInterval; }

    // Double-buffered with at least 16 bits of depth, any renderer: set before windows are made.
    static void SetPixelFormat();

private:
    SDL_Window* m_pWindow;
    SDL_GLContext m_pContext = nullptr;
    bool* m_pEnd;
    bool m_bSwapInterval = false;
};
