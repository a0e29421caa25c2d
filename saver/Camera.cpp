// Camera.cpp - the scripted camera path.
#include "Camera.h"

CCameraWrapper* CCameraWrapper::pInstance = nullptr;

CCameraWrapper* CCameraWrapper::Instance() {
    if (!pInstance) pInstance = new CCameraWrapper;
    return pInstance;
}

// Pointers from earlier Instance() calls dangle after this; the next call builds a fresh camera.
// With none alive, it changes nothing.
void CCameraWrapper::ReleaseCamera() {
    delete pInstance;
    pInstance = nullptr;
}

int CCameraWrapper::Init() { return 0; }
void CCameraWrapper::Update(float, float) {}
void CCameraWrapper::SetProjParams(float, float, float, float) {}
