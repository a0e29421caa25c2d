// Screensaver.h - the scene singleton: star field, per-display scene objects, per-frame motion.
#pragma once

#include "scene/DeviceObjects.h"
#include "core/d3dsaver.h"

struct SStar {
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vColor;
    float fSize;
};

enum { NUM_STARS = 5000, NUM_SATELLITES = 1 };

extern const char* const SATELLITES_NAME[NUM_SATELLITES];
extern const float SATELLITES_LABEL_OFFSET[NUM_SATELLITES];
extern const float SATELLITES_SPEED[NUM_SATELLITES];
extern const float SATELLITES_ROT[NUM_SATELLITES];
extern const float SATELLITES_SIZE[NUM_SATELLITES];
extern const D3DXVECTOR3 SATELLITES_POS[NUM_SATELLITES];

class CScreensaver : public CD3DScreensaver {
public:
    CDeviceObjects m_DeviceObjects[MAX_RENDER_UNITS];
    CDeviceObjects* m_pDevice = nullptr;
    D3DXVECTOR3 m_vLastEye;
    D3DXMATRIX m_matCamTranslation;
    D3DXMATRIX m_matProjection;
    SStar m_Stars[NUM_STARS];
    D3DXMATRIX m_matSatellites[NUM_SATELLITES];

    static CScreensaver* pInstance;
    static CScreensaver* Instance();
    static void ReleaseSaver();

    CScreensaver();
    ~CScreensaver() override;

    void SetDevice(unsigned int iRenderUnit) override;
    int OneTimeSceneInit() override;
    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int FrameMove() override;
    int Render() override;
    // A frame's fixed state, the camera's view and the projection: what Render sets before the
    // scene draws (the frame bench times the passes after it).
    void BeginFrame();
    int DeleteDeviceObjects() override;
    int PreInit() override;
    int FinalCleanup() override;

    void UpdateSatellites(float fTime);
    // The display's unit moves on as DrawRender would move it, drawing nothing.
    void AdvanceRender(const SRenderInfo* pRenderInfo);
};
