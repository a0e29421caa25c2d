// OffscreenContext.h - an OpenGL compatibility context without a window: Mesa's llvmpipe through
// EGL on the surfaceless platform, drawing into a framebuffer object of its own. Several may live
// in one process, as several displays do; MakeCurrent switches between them.
#pragma once

#include <string>
#include <vector>

class COffscreenContext {
public:
    COffscreenContext() = default;
    ~COffscreenContext();
    COffscreenContext(const COffscreenContext&) = delete;
    COffscreenContext& operator=(const COffscreenContext&) = delete;

    // Creates the context and a colour + 24-bit depth FBO of the given size, makes it current
    // and sets the viewport to cover it. False (with a reason in Error()) when EGL or GL fails.
    bool Create(int width, int height);
    bool Resize(int width, int height);
    bool MakeCurrent();
    static void ClearCurrent();
    void Release();

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    bool IsValid() const { return m_pContext != nullptr; }
    // True when its objects are those of every other shared context of the process.
    bool IsShared() const { return m_bShared; }
    const std::string& Error() const { return m_sError; }

    // RGBA bytes, top row first (as a picture is seen).
    bool ReadPixels(std::vector<unsigned char>* pRGBA);
    bool SavePng(const char* path);

private:
    void* m_pDisplay = nullptr;
    void* m_pContext = nullptr;
    unsigned int m_nFramebuffer = 0;
    unsigned int m_nColor = 0;
    unsigned int m_nDepth = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bShared = false;
    std::string m_sError;
};
