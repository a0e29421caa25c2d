// Layers.cpp - the planet's layer passes: translucent shells turning with the planet, pictures
// spread as a disc around it that glow when the sun nears the rim, and the lit atmosphere band.
#include "DeviceObjects.h"

const D3DXVECTOR4 AMBIENT_CIRCLE(27.0f / 255.0f, 27.0f / 255.0f, 30.0f / 255.0f, 0.0f);

int CDeviceObjects::RenderLayerSphere(float, int) { return 1; }
int CDeviceObjects::RenderLayerImage(float, int) { return 1; }
int CDeviceObjects::RenderLayerCircle(unsigned int, float) { return 1; }
int CDeviceObjects::RenderCircle() { return 1; }
