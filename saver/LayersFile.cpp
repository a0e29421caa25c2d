// LayersFile.cpp - the reader of the layer description file and its colour strings.
#include "DeviceObjects.h"
#include "Misc.h"

int CDeviceObjects::LoadLayers(const char*, std::vector<SLayerPlanet*>*) { return 0; }
unsigned int MiscGetColorFromString(const char*) { return 0; }
