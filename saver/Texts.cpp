// Texts.cpp - the overlay schedule of typed caption blocks and photo groups, and the two
// writers that draw glyph cells of the caption font.
#include "DeviceObjects.h"

int CDeviceObjects::LoadTexts() { return 0; }
int CDeviceObjects::RenderTexts() { return 1; }
void CDeviceObjects::OutText2(float, float, float, float, unsigned int, const char*, int) {}
void CDeviceObjects::OutChar(float, float, float, float, unsigned int, int) {}
