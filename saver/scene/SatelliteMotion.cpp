// SatelliteMotion.cpp - the satellite tables and each frame's world matrix of every satellite:
// an orbit in the planet's tilted frame, scaled down with the camera's distance.
#include <algorithm>

#include "scene/Camera.h"
#include "core/Screensaver.h"

const char* const SATELLITES_NAME[NUM_SATELLITES] = {"Moon"};
const float SATELLITES_LABEL_OFFSET[NUM_SATELLITES] = {45.0f};
const float SATELLITES_SPEED[NUM_SATELLITES] = {0.03555f};
const float SATELLITES_ROT[NUM_SATELLITES] = {0.0f};
const float SATELLITES_SIZE[NUM_SATELLITES] = {0.27f};
const D3DXVECTOR3 SATELLITES_POS[NUM_SATELLITES] = {D3DXVECTOR3(400.0f, 10.0f, 400.0f)};

// Below one world unit the camera is inside the mesh anyway; the floor keeps the scale finite.
static const float MIN_SCALE_DISTANCE = 1.0f;

void CScreensaver::UpdateSatellites(float fTime) {
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    for (int i = 0; i < NUM_SATELLITES; i++) {
        D3DXMATRIX T, Ry, Rx, S, Oy, Ox;
        D3DXMatrixTranslation(&T, SATELLITES_POS[i].x, SATELLITES_POS[i].y, SATELLITES_POS[i].z);
        D3DXMatrixRotationY(&Ry, (-0.045f - SATELLITES_SPEED[i]) * fTime + SATELLITES_POS[i].x);
        D3DXMatrixRotationX(&Rx, 0.2f);
        const D3DXMATRIX M = T * Ry * Rx;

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
