// d3dsaver.h - render units: the displays that show the scene, their union rectangle,
// and the projection that gives each display the whole scene or its slice of one picture.
#pragma once

#include "core/Drawer.h"
#include "math/d3dx.h"

class CD3DScreensaver {
public:
    enum { MAX_RENDER_UNITS = 10 };

    SRenderInfo m_RenderUnits[MAX_RENDER_UNITS];
    int m_nNumRenders;
    int m_nNumDeletedRenders;
    bool m_bAllScreensSame;
    SRect m_rcTotal;
    SRect m_rcRender;
    float m_fTime;
    float m_fElapsedTime;

    CD3DScreensaver();
    virtual ~CD3DScreensaver() {}
    virtual void SetDevice(unsigned int iRenderUnit) { (void)iRenderUnit; }
    virtual int RegisterSoftwareDevice() { return 1; }
    virtual int OneTimeSceneInit() { return 1; }
    virtual int RenderLoading() { return 1; }
    virtual int InitDeviceObjects() { return 1; }
    virtual int RestoreDeviceObjects() { return 1; }
    virtual int FrameMove() { return 1; }
    virtual int Render() { return 1; }
    virtual int InvalidateDeviceObjects() { return 1; }
    virtual int DeleteDeviceObjects() { return 1; }
    virtual int PreInit() { return 1; }
    virtual int FinalCleanup() { return 1; }

    bool Init();
    void Done();
    unsigned int FindRender(const SRenderInfo* pRenderInfo);
    bool CreateRender(const SRenderInfo* pRenderInfo);
    void DrawRender(const SRenderInfo* pRenderInfo);
    void DeleteRender(const SRenderInfo* pRenderInfo);
    // The display moved or changed size: its unit takes the new rectangle and main flag, and the
    // union is grown afresh from the shared desktop and every unit created.
    void MoveRender(const SRenderInfo* pRenderInfo);
    // Whether this unit's drawer advances the clock and the scene: the main display's does; in a
    // process that shows no main display (a locker starts one per monitor) the first live unit's.
    bool DrivesScene(const SRenderInfo* pRenderInfo);
    void SwitchToRenderUnit(unsigned int iRenderUnit);
    void Update();
    void BuildProjectionMatrix(float fNear, float fFar, D3DXMATRIX* pOut);
    D3DXMATRIX SetProjectionMatrix(float fNear, float fFar);
};
