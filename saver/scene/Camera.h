// Camera.h - the scripted camera: approach, breathing and bobbing orbit, wandering target,
// and periodic visits to the satellite.
#pragma once

#include "math/d3dx.h"

class CCameraWrapper {
public:
    float m_fPhase;
    float m_fSpeed;
    D3DXMATRIX m_matView;
    D3DXMATRIX m_matProj;
    D3DXVECTOR3 m_vEye;
    D3DXVECTOR3 m_vLookAt;
    float m_fFov, m_fAspect, m_fNear, m_fFar;
    D3DXVECTOR3 m_vObservedPos[1];
    int m_nObservedSat;
    float m_fObserveTime;

    static CCameraWrapper* pInstance;
    static CCameraWrapper* Instance();
    static void ReleaseCamera();

    int Init();
    void Update(float fTime, float fElapsed);
    void SetProjParams(float fFov, float fAspect, float fNear, float fFar);

    // The bobbing elevation for orbit angle fA, defined for every scene time.
    static float BobAngle(float fA);
};
