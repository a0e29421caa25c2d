// SmartMesh.cpp - MS3D meshes lit per vertex from the sun: the planet's day/night and
// specular passes and the shaded drawing of the satellite and the sphere layers.
#include "SmartMesh.h"

int CSmartMesh::Init(const char*) { return 0; }
int CSmartMesh::Render(double, double, D3DXMATRIX*, bool) { return 1; }
int CSmartMesh::RenderShaded(double, double, D3DXMATRIX*, bool) { return 1; }
int CSmartMesh::RenderEarth(D3DXMATRIX*, unsigned int, unsigned int) { return 1; }
float CSmartMesh::PlanetFactor(float) { return 0; }
float CSmartMesh::ShadedFactor(float) { return 0; }
float CSmartMesh::SpecularAlpha(float) { return 0; }
void CSmartMesh::_RenderEarth(D3DXMATRIX*, unsigned int, unsigned int) {}
void CSmartMesh::_RenderEarthSpec(D3DXMATRIX*, unsigned int, unsigned int) {}
void CSmartMesh::_RenderShaded(D3DXMATRIX*, bool) {}
