// SatelliteMotion.cpp - the satellite tables and each frame's world matrix of every satellite:
// an orbit in the planet's tilted frame, scaled down with the camera's distance.
#include <algorithm>

#include "scene/Camera.h"
#include "core/Screensaver.h"
#include "scene/TrueSky.h"

const char* const SATELLITES_NAME[NUM_SATELLITES] = {"Moon"};
const float SATELLITES_LABEL_OFFSET[NUM_SATELLITES] = {45.0f};
const float SATELLITES_SPEED[NUM_SATELLITES] = {0.03555f};
const float SATELLITES_ROT[NUM_SATELLITES] = {0.0f};
const float SATELLITES_SIZE[NUM_SATELLITES] = {0.27f};
const D3DXVECTOR3 SATELLITES_POS[NUM_SATELLITES] = {D3DXVECTOR3(400.0f, 10.0f, 400.0f)};

// Below one world unit the camera is inside the mesh anyway; the floor keeps the scale finite.
static const float MIN_SCALE_DISTANCE = 1.0f;

// Satellite i's place on its orbit at orbit angle fAngle: its world matrix before its own turn and
// scale.
static D3DXMATRIX OrbitMatrix(int i, float fAngle) {
    D3DXMATRIX T, Ry, Rx;
    D3DXMatrixTranslation(&T, SATELLITES_POS[i].x, SATELLITES_POS[i].y, SATELLITES_POS[i].z);
    D3DXMatrixRotationY(&Ry, fAngle);
    D3DXMatrixRotationX(&Rx, 0.2f);
    return T * Ry * Rx;
}

static D3DXVECTOR3 MoonOrbitPosition(float fAngle) {
    const D3DXMATRIX M = OrbitMatrix(0, fAngle);
    return D3DXVECTOR3(M._41, M._42, M._43);
}

void CScreensaver::UpdateSatellites(float fTime) {
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    // The true sky holds the Moon at its real angle from the sun; the clock moves it a few
    // degrees a day.
    const bool bTrueSky = TrueSkyActive();
    for (int i = 0; i < NUM_SATELLITES; i++) {
        D3DXMATRIX S, Oy, Ox;
        const float fAngle = bTrueSky && i == 0
                                 ? TrueSkyMoonOrbitAngle(AlmanacAt(TrueSkyClock(fTime)), D3DXVECTOR3(-700.0f, 200.0f, 0.0f),
                                                         MoonOrbitPosition)
                                 : (-0.045f - SATELLITES_SPEED[i]) * fTime + SATELLITES_POS[i].x;
        const D3DXMATRIX M = OrbitMatrix(i, fAngle);

        const D3DXVECTOR3 vPos(M._41, M._42, M._43);
        const D3DXVECTOR3 vToEye = vPos - pCamera->m_vEye;
        const float d = std::max(D3DXVec3Length(&vToEye), MIN_SCALE_DISTANCE);
        const float s = 50.0f * SATELLITES_SIZE[i] / d;
        D3DXMatrixScaling(&S, s, s, s);

        D3DXMatrixRotationY(&Oy, fTime * SATELLITES_ROT[i]);
        D3DXMatrixRotationX(&Ox, 0.2f);
        const D3DXMATRIX W = Oy * Ox * S * M;
        m_matSatellites[i] = W;
        pCamera->m_vObservedPos[i] = D3DXVECTOR3(W._41, W._42, W._43);
    }
}
