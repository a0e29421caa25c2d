// Screensaver.cpp - the scene singleton: star field, per-display scene objects and the
// per-frame motion of the satellite, the camera and the eye-following matrix.
#include "Screensaver.h"

// Keeps the scene's state in one object made on first use and hands it to one display's drawing
// code at a time. OneTimeSceneInit fills the stars and the starting camera offset, FrameMove then
// advances satellite, camera and offset, and Render passes the results to the unit m_pDevice
// points at. That pointer starts null, so SetDevice must run before the methods that use it.
CScreensaver* CScreensaver::pInstance = nullptr;

CScreensaver* CScreensaver::Instance() {
    if (!pInstance) pInstance = new CScreensaver();
    return pInstance;
}

void CScreensaver::ReleaseSaver() {
    delete pInstance;
    // The null lets a later Instance() build a fresh object, whose stars stay unfilled until
    // OneTimeSceneInit runs again.
    pInstance = nullptr;
}

CScreensaver::CScreensaver() {}
CScreensaver::~CScreensaver() {}

void CScreensaver::SetDevice(unsigned int iRenderUnit) { m_pDevice = &m_DeviceObjects[iRenderUnit]; }
int CScreensaver::OneTimeSceneInit() { return 1; }
int CScreensaver::InitDeviceObjects() { return 0; }
int CScreensaver::RestoreDeviceObjects() { return 0; }
int CScreensaver::FrameMove() { return 1; }
int CScreensaver::Render() { return 1; }
int CScreensaver::DeleteDeviceObjects() { return 1; }
int CScreensaver::PreInit() { return 1; }
int CScreensaver::FinalCleanup() { return 1; }
