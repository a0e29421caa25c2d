// Drawer.h - the saver shell each view owns, its drawer with the texture registry,
// the splash and error screens, and the process-wide frame clock.
#pragma once

#include <string>
#include <vector>

#include "core/ErrorScreen.h"

struct SRect {
    int top, left, right, bottom;  // host coordinates, y upwards: top is the lower edge
};

struct SRenderInfo {
    bool bMainScreen;
    bool bPreview;
    SRect rcScreen;
    int nRenderID;
    char* pScreenBuf;  // owned by the view, always null
    // Non-zero when the display's context shares its objects with every other context of the
    // same number: their drawers then load each texture once for all of them.
    int nShareGroup = 0;
};

class ISys {
public:
    virtual unsigned int GetTexture(const char* name, bool bMipmap) = 0;
    virtual bool IsMainScreen() = 0;
    // The group of contexts sharing this one's objects (SRenderInfo::nShareGroup); 0 for none.
    virtual int ShareGroup() const { return 0; }
    virtual ~ISys() {}
};

extern ISys* g_pSys;

// Wall-clock seconds: time of day plus microseconds / 1e6.
double GetTime();
// Replaces the wall clock (null restores it): the capture mode and tests run on a simulated clock.
void SetTimeSource(double (*source)());

class CTimer {
public:
    double m_dTime;
    double m_dElapsed;
    double m_dLastTime;

    CTimer();
    void Reset();
    void Update();
};

extern CTimer g_Timer;

class CDrawer : public ISys {
public:
    std::vector<std::string> m_TextureNames;
    std::vector<unsigned int> m_TextureIDs;
    std::vector<signed char> m_TextureFlags;
    unsigned int m_nSplashTexture;
    bool m_bInitialized;
    SRenderInfo m_RenderInfo;
    // Why Init failed, in one line for the failure screen and the log; empty otherwise.
    std::string m_sError;
    CErrorScreen::ECause m_eFailure = CErrorScreen::OTHER;  // what m_sError is about
    CErrorScreen m_ErrorScreen;

    CDrawer();
    ~CDrawer() override;

    bool Init(const SRenderInfo* pRenderInfo);
    void Draw();
    // A frame that moves the clock, the scene and this display's state on exactly as Draw does,
    // without drawing anything (no OpenGL call): how a capture reaches a later scene time.
    void Advance();
    // The view's display moved or changed size (a locker's window); the id stays.
    void Move(const SRenderInfo* pRenderInfo);
    void Done();

    unsigned int LoadTexture(const char* name, bool bMipmap);
    bool RegisterTexture(const char* name, unsigned int texture, signed char flag);
    // Deletes the registry's textures (those of a share group with its last drawer) and empties
    // it; the drawer's context, or one sharing with it, must be current.
    void ReleaseTextures();

    unsigned int GetTexture(const char* name, bool bMipmap) override;
    bool IsMainScreen() override;
    int ShareGroup() const override { return m_RenderInfo.nShareGroup; }

    bool CheckCaps();
    // The capability rule on given strings; either may be null.
    static bool CheckCapsStrings(const char* version, const char* extensions);
    void RenderSplash();
    void RenderError();

private:
    int m_nJoinedGroup = 0;  // the share group this drawer's registry counts in, 0 for none
    bool m_bDrawn = false;   // a frame was drawn since Init
};

class CScreenSaver {
public:
    CDrawer* m_pDrawer = nullptr;

    bool Init(const SRenderInfo* pRenderInfo);
    void Draw();
    void Advance();
    // The display's new place; the drawer, its unit, the scene and the music carry on.
    void Move(const SRenderInfo* pRenderInfo);
    void Done();
};
