// fuzz_layers.cpp - the layer file reader over arbitrary text. The pack and the texture lookup are
// stand-ins here, so every input reaches the parser; each record it keeps must be whole.
#include "saver/scene/DeviceObjects.h"
#include "saver/core/Misc.h"
#include "saver/resources/PackReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const uint8_t* g_pInput = nullptr;
size_t g_nInput = 0;

class CInputData : public IData {
public:
    const char* GetData() override { return (const char*)g_pInput; }
    int GetSize() override { return (int)g_nInput; }
};

}  // namespace

// Stand-ins for the pack and the texture registry: the layer file is the fuzzer's input, and a
// texture name containing "missing" fails the lookup as an absent image does.
std::unique_ptr<IData> CPackReader::LoadData(const char*) { return std::make_unique<CInputData>(); }
int TextureLookup(const char* name, unsigned int* pTexture) {
    *pTexture = strstr(name, "missing") ? 0 : 7;
    return 1;
}
CDeviceObjects::CDeviceObjects() : m_pPlanet(nullptr) {}
CDeviceObjects::~CDeviceObjects() {}
// No photo folder is ever made here; its destructor is only named by the record's.
CPhotoFolder::~CPhotoFolder() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_pInput = data;
    g_nInput = size;
    CDeviceObjects objects;
    std::vector<std::unique_ptr<SLayerPlanet>> layers;
    objects.LoadLayers("Layers.txt", &layers);
    for (const std::unique_ptr<SLayerPlanet>& pLayer : layers) {
        if (!pLayer || pLayer->m_nType < 0 || pLayer->m_nType > 2) abort();
        if (pLayer->m_nType == 0 && static_cast<SLayerSphere*>(pLayer.get())->m_pMesh != objects.m_pPlanet)
            abort();
    }
    return 0;
}
