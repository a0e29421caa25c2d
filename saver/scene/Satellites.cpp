// Satellites.cpp - draws the satellite on whichever side of the planet it is (before the layers
// when behind the planet, so they cover it; after them when in front), and its pulsing name label
// with four corner marks while the camera visits it.
#include <cmath>
#include <cstring>

#include "core/AppConfig.h"
#include "core/Assert.h"
#include "scene/Camera.h"
#include "scene/DeviceObjects.h"
#include "scene/Passes.h"
#include "core/Screensaver.h"
#include "math/Pi.h"

unsigned int SatelliteLabelColor(float fObserveTime) {
    // In float: the pulse then reaches exactly 255 at its top and 51 at its bottom.
    const float s = std::sin(2.0f * MATH_PI_F * fObserveTime + MATH_HALF_PI_F);
    const int b = (int)((s * 0.4f + 0.6f) * 255.0f);
    return (unsigned int)b * 0x01010101u;
}

SLabelLayout SatelliteLabelLayout(const D3DXVECTOR3& vA, const D3DXVECTOR3& vB, float fWidth, float fHeight,
                                  int nNameLength) {
    // A square of side 2h centred on the satellite, with its top edge through the label point.
    const float h = vB.y - vA.y;
    const float aX[4] = {vA.x - h, vA.x + h, vA.x + h, vA.x - h};
    const float aY[4] = {vA.y, vA.y, vA.y + 2.0f * h, vA.y + 2.0f * h};
    SLabelLayout out;
    for (int k = 0; k < 4; ++k) {
        out.aCornerX[k] = aX[k] / fWidth - 0.0125f;
        out.aCornerY[k] = aY[k] / fHeight - 0.0125f;
    }
    out.fNameX = vA.x / fWidth - (float)nNameLength * 0.0125f * 0.6f;
    out.fNameY = (vA.y - 0.5f * h) / fHeight - 0.0125f;
    return out;
}

int CDeviceObjects::RenderSatellites(float fTime, const D3DXMATRIX* pProj, bool bAfterLayers) {
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    D3DXMATRIX matWorld = CScreensaver::Instance()->m_matSatellites[0];
    const D3DXVECTOR3 vPos(matWorld.m[3][0], matWorld.m[3][1], matWorld.m[3][2]);
    pCamera->m_vObservedPos[0] = vPos;

    const float q = D3DXVec3Dot(&vPos, &pCamera->m_vEye);
    if ((q < 0.0f && !bAfterLayers) || (q >= 0.0f && bAfterLayers)) {
        glColor3f(1.0f, 1.0f, 1.0f);
        if (!m_vSatelliteMeshes.empty() && m_vSatelliteMeshes[0])
            m_vSatelliteMeshes[0]->RenderShaded((double)fTime, 0.0, &matWorld, false);
    }

    const float k = pCamera->m_fSpeed;
    const float t = pCamera->m_fObserveTime;
    if (!bAfterLayers || !SAppConfig::GetInstance()->m_bShowTexts || pCamera->m_nObservedSat < 0) return 1;
    if (!(0.5f / k < t && t < 9.5f / k)) return 1;

    const int i = pCamera->m_nObservedSat;
    HALCYRA_ASSERT(i < NUM_SATELLITES);
    const unsigned int dwColor = SatelliteLabelColor(t);

    GLint aViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, aViewport);
    const D3DVIEWPORT9 vp = {(uint32_t)aViewport[0], (uint32_t)aViewport[1], (uint32_t)aViewport[2],
                             (uint32_t)aViewport[3], 0.0f, 1.0f};
    if (vp.Width == 0 || vp.Height == 0) return 1;
    D3DXMATRIX matIdentity;
    D3DXMatrixIdentity(&matIdentity);
    const D3DXVECTOR3 vLabel = pCamera->m_vObservedPos[i] + D3DXVECTOR3(0.0f, SATELLITES_LABEL_OFFSET[i], 0.0f);
    D3DXVECTOR3 vA, vB;
    D3DXVec3Project(&vA, &vLabel, &vp, pProj, &pCamera->m_matView, &matIdentity);
    D3DXVec3Project(&vB, &pCamera->m_vObservedPos[i], &vp, pProj, &pCamera->m_matView, &matIdentity);

    const char* szName = SATELLITES_NAME[i];
    const SLabelLayout layout =
        SatelliteLabelLayout(vA, vB, (float)vp.Width, (float)vp.Height, (int)std::strlen(szName));
    for (int c = 0; c < 4; ++c)
        OutChar(layout.aCornerX[c], layout.aCornerY[c], 0.025f, 0.025f, dwColor, 51 + c);
    OutText2(layout.fNameX, layout.fNameY, 0.025f, 0.025f, dwColor, szName, 100);
    return 1;
}
