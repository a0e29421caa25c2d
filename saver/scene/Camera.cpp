// Camera.cpp - the scripted camera: it flies in from far away, circles the planet on a breathing,
// bobbing orbit around a wandering target and, when allowed, cuts to close views of the satellite.
// Everything is a function of the scene time, so every display and every run agree.
#include "scene/Camera.h"

#include <cmath>
#include <cstdlib>

#include "core/AppConfig.h"
#include "math/Pi.h"

CCameraWrapper* CCameraWrapper::pInstance = nullptr;

CCameraWrapper* CCameraWrapper::Instance() {
    if (!pInstance) pInstance = new CCameraWrapper();
    return pInstance;
}

void CCameraWrapper::ReleaseCamera() {
    delete pInstance;
    pInstance = nullptr;
}

int CCameraWrapper::Init() {
    m_fPhase = (float)((rand() % 100) / 100.0);
    m_fSpeed = ((float)SAppConfig::Percent(SAppConfig::GetInstance()->m_nCameraSpeed) * 0.1f) / 5 * 0.5f + 0.5f;
    m_nObservedSat = -1;
    m_fObserveTime = 0;
    Update(0, 0);
    return 1;
}

float CCameraWrapper::BobAngle(float fA) {
    // The bob is sin(2A) with the angle reduced to under a turn through a 32-bit truncation.
    // The product leaves the int range after a few days of scene time; truncating and reducing
    // in double gives the same remainder wherever the int version is defined and stays defined.
    double m = std::fmod(std::trunc((double)(fA * 200000.0f)), 628318.0);
    return sinf((float)m / 100000.0f) * 0.1f * MATH_PI_F;
}

void CCameraWrapper::Update(float fTime, float fElapsed) {
    (void)fElapsed;
    const SAppConfig* pConfig = SAppConfig::GetInstance();
    if (!pConfig->m_bMoveCamera) return;

    const float t = fTime;
    const float k = m_fSpeed;
    const float phi = m_fPhase;

    const float A = (25.0f * phi + t) * k * 0.1f * 0.5f;
    const float c = t * 0.2f;
    float R = (sinf(c * k) + 1.0f) * 110.0f * 0.5f + 210.0f;
    float tilt = 0.0f;
    if (t < 10.0f / k) {
        const float e = sinf(k * t * MATH_HALF_PI_F / 10.0f);
        R = (1.0f - e) * 1500.0f + e * R;
        tilt = (1.0f - e) * -MATH_HALF_PI_F * 0.5f;
    }
    const float B = BobAngle(A);

    D3DXVECTOR3 vEye(sinf(A) * R * cosf(B), sinf(B) * R, cosf(A) * R * cosf(B));

    D3DXMATRIX mat;
    D3DXVECTOR3 vTarget(50.0f, 0.0f, 0.0f);
    D3DXMatrixRotationY(&mat, 1.1f * A);
    D3DXVec3TransformCoord(&vTarget, &vTarget, &mat);

    D3DXVECTOR3 vDir = vTarget - vEye;
    D3DXMatrixRotationY(&mat, tilt);
    D3DXVec3TransformCoord(&vDir, &vDir, &mat);
    D3DXVECTOR3 vLookAt = vEye + vDir;

    if (pConfig->m_bObserveSatellites) {
        const float s = t + (-10.0f / k);
        int n = 0;
        if (s < 0.0f) {
            m_fObserveTime = 0.0f;
        } else {
            n = (int)(s / (30.0f / k));
            const float r = s + (-30.0f / k) * (float)n;
            m_fObserveTime = r > 20.0f / k ? r + (-20.0f / k) : 0.0f;
            m_nObservedSat = 0;
        }
        if (m_fObserveTime > 0.5f / k && m_fObserveTime < 9.5f / k) {
            const D3DXVECTOR3 vSat = m_vObservedPos[m_nObservedSat];
            const float d = (sinf(c * k) + 1.0f) * 30.0f * 0.5f + 170.0f;
            D3DXVECTOR3 vOffset = vSat * (d / D3DXVec3Length(&vSat));
            D3DXVECTOR3 vD;
            D3DXVec3Normalize(&vD, &vSat);
            D3DXVECTOR3 vAxis(vD.z, 0.0f, -vD.x);
            D3DXVec3Normalize(&vAxis, &vAxis);
            const float w = c * k + 13.2f * phi;
            const float sign = (n % 2) ? 1.0f : -1.0f;
            D3DXMatrixRotationY(&mat, sign * sinf(w) * 0.6f);
            D3DXVec3TransformCoord(&vOffset, &vOffset, &mat);
            D3DXMatrixRotationAxis(&mat, &vAxis, cosf(w) * 0.4f);
            D3DXVec3TransformCoord(&vOffset, &vOffset, &mat);
            vEye = vSat + vOffset;
            vLookAt = vSat - vOffset;
        }
    }

    m_vEye = vEye;
    m_vLookAt = vLookAt;
    const D3DXVECTOR3 vUp(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&m_matView, &m_vEye, &m_vLookAt, &vUp);
}

void CCameraWrapper::SetProjParams(float fFov, float fAspect, float fNear, float fFar) {
    m_fFov = fFov;
    m_fAspect = fAspect;
    m_fNear = fNear;
    m_fFar = fFar;
    D3DXMatrixPerspectiveFovLH(&m_matProj, fFov, fAspect, fNear, fFar);
}
