// OffscreenViewPlatform.h - what a screen-saver view needs of its platform, on an offscreen
// context: the capture mode, the benchmarks and the whole-saver tests all drive views through it.
#pragma once

#include <string>

#include "host/ScreenSaverView.h"
#include "host/offscreen/OffscreenContext.h"

class COffscreenViewPlatform : public IViewPlatform {
public:
    COffscreenViewPlatform(int w, int h) : m_nWidth(w), m_nHeight(h) {}
    bool CreateGLView() override { return m_Context.Create(m_nWidth, m_nHeight); }
    void MakeCurrent() override { m_Context.MakeCurrent(); }
    void ClearCurrent() override { COffscreenContext::ClearCurrent(); }
    bool SetSwapInterval(int) override { return false; }  // nothing to wait for
    void FlushBuffer() override {}
    void EndScreenSaver() override {}
    int ShareGroup() const override { return m_Context.IsShared() ? 1 : 0; }
    COffscreenContext& Context() { return m_Context; }
    const std::string& Error() const { return m_Context.Error(); }

private:
    COffscreenContext m_Context;
    int m_nWidth, m_nHeight;
};
