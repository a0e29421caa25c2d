// ScreenSpace.cpp - the unit square over the viewport and the primitives drawn in it.
#include "DeviceObjects.h"
#include "Misc.h"

void MiscSet2D() {}
void MiscRestore3D() {}
void CDeviceObjects::RenderTextureWithAlpha(GLuint, float, float, float, float, float, float, float, float,
                                            float, bool) {}
void CDeviceObjects::FadeToBlack(float, bool) {}
void CDeviceObjects::DrawQuad2D(float, float, float, float, float, float, float, float, unsigned int, float,
                                float) {}
