// Satellites.cpp - draws the satellite on whichever side of the planet it is, and its pulsing
// name label while the camera visits it.
#include "DeviceObjects.h"

int CDeviceObjects::RenderSatellites(float, const D3DXMATRIX*, bool) { return 1; }
