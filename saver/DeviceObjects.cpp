// DeviceObjects.cpp - one display's scene objects: loading, the fixed pass order, release.
#include "DeviceObjects.h"

CDeviceObjects::CDeviceObjects() {}
CDeviceObjects::~CDeviceObjects() {}
int CDeviceObjects::Init() { return 0; }
CMeshI* CDeviceObjects::AddMesh(const char*, EMeshType) { return nullptr; }
int CDeviceObjects::Render(float, float, const _D3DXMATRIXA16&, const D3DXMATRIX*, ERenderingType) { return 1; }
int CDeviceObjects::Release() { return 1; }
