// Screensaver.cpp - the scene singleton: it generates the star field once, moves the satellite
// and the camera once per main-display frame, and renders each display's own scene objects.
#include "core/Screensaver.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/Assert.h"
#include "scene/Camera.h"
#include "core/GL.h"
#include "core/Misc.h"
#include "gl/VertexBatch.h"
#include "math/Pi.h"

CScreensaver* CScreensaver::pInstance = nullptr;

CScreensaver* CScreensaver::Instance() {
    if (!pInstance) pInstance = new CScreensaver();
    return pInstance;
}

// Clearing the pointer matters: the next Instance() then builds a new scene, whose constructor
// seeds rand() again. Pointers taken from Instance() earlier are dead after this.
void CScreensaver::ReleaseSaver() {
    delete pInstance;
    pInstance = nullptr;
}

// Seeds before OneTimeSceneInit draws the stars; the clock's value gives way to a fixed seed or a
// shared scene's.
CScreensaver::CScreensaver() { MiscSeedRandom((unsigned int)time(nullptr)); }

CScreensaver::~CScreensaver() {}

// Selects the unit that the init, restore, render and delete calls below work on, so it has to
// come before them.
void CScreensaver::SetDevice(unsigned int iRenderUnit) {
    HALCYRA_ASSERT(iRenderUnit < (unsigned int)MAX_RENDER_UNITS);
    m_pDevice = &m_DeviceObjects[iRenderUnit];
}

int CScreensaver::PreInit() {
    CCameraWrapper::Instance()->Init();
    return 1;
}

int CScreensaver::OneTimeSceneInit() {
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    pCamera->SetProjParams(0.25f * MATH_PI_F, 1.3333334f, 10.0f, 10000.0f);
    // Starting point for FrameMove, which adds only the eye's movement since this position.
    m_vLastEye = pCamera->m_vEye;
    D3DXMatrixTranslation(&m_matCamTranslation, m_vLastEye.x, m_vLastEye.y, m_vLastEye.z);

    // The order of the random draws below is part of the field's look for a given seed.
    for (int i = 0; i < NUM_STARS; i++) {
        SStar& star = m_Stars[i];
        // The latitude limit narrows as i grows, crowding later stars towards the equator: i = 0
        // allows the full 90 degrees either way, i = 2500 only 49.5.
        const float lim = ((float)i * (0.45f * MATH_PI_F)) / -5000.0f + MATH_HALF_PI_F;
        const float lat = RangeRand(-lim, lim);
        const float lon = RangeRand(-MATH_PI_F, MATH_PI_F);
        const float c = cosf(lat) * 50.0f;
        // A point on a sphere of radius 50; c is the radius of the circle at this latitude, so lat
        // = lon = 0 gives (0, 0, 50).
        star.vPos = D3DXVECTOR3(sinf(lon) * c, sinf(lat) * 50.0f, cosf(lon) * c);

        // True for the remainders 91 to 99, about 9 stars in 100; only these can be larger than
        // 0.5.
        if (rand() % 100 > 90)
            star.fSize = RangeRand(0.2f, 1.0f);
        else
            star.fSize = RangeRand(0.2f, 0.5f);

        const int nClass = rand() % 4;
        const float v = RangeRand(0.5f, 1.0f);
        switch (nClass) {
            case 0:  // white
                star.vColor = D3DXVECTOR3(v, v, v);
                break;
            case 1: {  // yellow
                // With v as its upper bound, w can tint the star but not outshine the main
                // channels: v = 0.8 and w = 0.6 give (0.8, 0.8, 0.6), halved below to (0.4, 0.4,
                // 0.3).
                const float w = RangeRand(0.5f, v);
                star.vColor = D3DXVECTOR3(v, v, w);
                break;
            }
            case 2: {  // red
                const float w = RangeRand(0.5f, v);
                star.vColor = D3DXVECTOR3(v, w, w);
                break;
            }
            default: {  // blue
                const float w = RangeRand(0.5f, v);
                star.vColor = D3DXVECTOR3(w, w, v);
                break;
            }
        }
        star.vColor *= 0.5f;
    }
    // Room for every star's quad in the shared batch, so that no frame needs to allocate it.
    CVertexBatch::Scratch().Reserve(4 * NUM_STARS);
    return 1;
}

int CScreensaver::InitDeviceObjects() { return m_pDevice->Init(); }

int CScreensaver::RestoreDeviceObjects() { return m_pDevice->Init(); }

int CScreensaver::FrameMove() {
    UpdateSatellites(m_fTime);
    CCameraWrapper* pCamera = CCameraWrapper::Instance();
    pCamera->Update(m_fTime, m_fElapsedTime);

    // Must be taken before m_vLastEye is overwritten. The steps add up to the eye's own position:
    // moving from x = 3 to x = 5 gives d.x = 2 and turns a translation of 3 into 5.
    const D3DXVECTOR3 d = pCamera->m_vEye - m_vLastEye;
    m_vLastEye = pCamera->m_vEye;
    D3DXMATRIX T;
    D3DXMatrixTranslation(&T, d.x, d.y, d.z);
    m_matCamTranslation = m_matCamTranslation * T;
    return 1;
}

void CScreensaver::AdvanceRender(const SRenderInfo* pRenderInfo) {
    HALCYRA_ASSERT(pRenderInfo);
    const unsigned int index = FindRender(pRenderInfo);
    // A display without a unit is skipped, since -1 would be no valid index.
    if (index == (unsigned int)-1) return;
    SwitchToRenderUnit(index);
    m_pDevice->AdvanceWithoutDrawing(m_fTime);
}

void CScreensaver::BeginFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    // Has no effect while culling is disabled; it sets the face for code that enables it.
    glCullFace(GL_BACK);
    glEnable(GL_DITHER);

    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(CCameraWrapper::Instance()->m_matView);
    // Same near and far distances as the camera got in OneTimeSceneInit; the matrix is kept
    // because Render hands it to the unit.
    m_matProjection = SetProjectionMatrix(10.0f, 10000.0f);
}

// Moves nothing itself, so displays rendered after one FrameMove show the same moment.
int CScreensaver::Render() {
    HALCYRA_ASSERT(m_pDevice != nullptr);
    BeginFrame();
    return m_pDevice->Render(m_fTime, m_fElapsedTime, m_matCamTranslation, &m_matProjection, RENDER_FULL);
}

int CScreensaver::DeleteDeviceObjects() {
    m_pDevice->Release();
    return 1;
}

int CScreensaver::FinalCleanup() { return 1; }
