// StarsAndFlares.cpp - the sky: the star field around the viewer, the sun billboard, and the
// lens-flare chain that runs across the screen while the sun is in view.
#include "DeviceObjects.h"

const SFlare FlareArray[14] = {};

int CDeviceObjects::CreateFlare() { return 1; }
int CDeviceObjects::RenderStars() { return 1; }
int CDeviceObjects::RenderSun(float, const D3DXVECTOR3&) { return 1; }
int CDeviceObjects::PreRenderFlares(float) { return 1; }
int CDeviceObjects::RenderFlares(float, const D3DXMATRIX*) { return 1; }
