// PackCheck.cpp - the required entries of the pack, read whole (so a checksum catches damage
// anywhere in them) and recognised by the loader that will take them, without any OpenGL: the
// pack tool runs it too. Images are recognised by their header only; decoding is left to the load.
#include "PackCheck.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "PackReader.h"
#include "msModel.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

// Keep in step with CDeviceObjects::Init.
const char* const PACK_REQUIRED_TEXTURES[8] = {"FontText.jpg", "Venus2n.jpg", "VenusSpec.jpg",
                                               "Atmosphere.tga", "Noise.png",  "Lines.png",
                                               "Stars.jpg",    "Border.png"};

namespace {

bool IsImage(IData* pData) {
    const unsigned char* p = (const unsigned char*)pData->GetData();
    const int n = pData->GetSize();
    if (n >= 4 && memcmp(p, "DDS ", 4) == 0) return true;
    int w = 0, h = 0, c = 0;
    return n > 0 && stbi_info_from_memory(p, n, &w, &h, &c) == 1 && w > 0 && h > 0;
}

// The texture lookup's order: the name, then the same name ending in "dds".
bool CheckTexture(const std::string& name, SPackProblem* pProblem) {
    std::unique_ptr<IData> pData = CPackReader::LoadData(name.c_str());
    std::string cause = pData ? "" : CPackReader::LastError();
    if (!pData && cause == "missing" && name.size() >= 3) {
        const std::string dds = name.substr(0, name.size() - 3) + "dds";
        pData = CPackReader::LoadData(dds.c_str());
        if (!pData && CPackReader::LastError() != "missing") {
            *pProblem = {dds, CPackReader::LastError()};
            return false;
        }
    }
    if (!pData) {
        *pProblem = {name, cause};
        return false;
    }
    if (!IsImage(pData.get())) {
        *pProblem = {name, "not an image the saver can read"};
        return false;
    }
    return true;
}

// The texture names of "Layers.txt": every Texture(...) attribute outside a comment line.
std::vector<std::string> LayerTextures(const char* pData, int nSize) {
    std::vector<std::string> names;
    std::istringstream in(std::string(pData, (size_t)nSize));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string token;
        while (words >> token) {
            if (token[0] == '#') break;
            if (token.compare(0, 8, "Texture(") == 0)
                names.push_back(token.substr(8, token.find(')') == std::string::npos ? std::string::npos
                                                                                      : token.find(')') - 8));
        }
    }
    return names;
}

}  // namespace

bool PackCheckRequired(SPackProblem* pProblem, std::vector<std::string>* pChecked) {
    SPackProblem scratch;
    if (!pProblem) pProblem = &scratch;
    if (!CPackReader::IsOpen()) {
        const std::string& cause = CPackReader::LastError();
        *pProblem = {"", cause.empty() ? "not opened" : cause};
        return false;
    }
    std::vector<std::string> textures(std::begin(PACK_REQUIRED_TEXTURES), std::end(PACK_REQUIRED_TEXTURES));
    auto checked = [&](const std::string& name) {
        if (pChecked) pChecked->push_back(name);
    };

    {
        checked("Planet.mdl");
        std::unique_ptr<IData> pData = CPackReader::LoadData("Planet.mdl");
        if (!pData) {
            *pProblem = {"Planet.mdl", CPackReader::LastError()};
            return false;
        }
        msModel model;
        if (!model.LoadFromMemory(pData->GetData(), pData->GetSize()) || model.GetNumTriangles() == 0) {
            *pProblem = {"Planet.mdl", "not a MilkShape 3D model with triangles"};
            return false;
        }
        for (int i = 0; i < model.GetNumMaterials(); ++i) {
            const ms3d_material_t* m = model.GetMaterial(i);
            const std::string name(m->texture, strnlen(m->texture, sizeof(m->texture)));
            if (!name.empty()) textures.push_back(name);
        }
    }
    {
        checked("Layers.txt");
        std::unique_ptr<IData> pData = CPackReader::LoadData("Layers.txt");
        if (!pData) {
            *pProblem = {"Layers.txt", CPackReader::LastError()};
            return false;
        }
        for (std::string& name : LayerTextures(pData->GetData(), pData->GetSize()))
            textures.push_back(std::move(name));
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        bool bSeen = false;
        for (size_t j = 0; j < i && !bSeen; ++j) bSeen = strcasecmp(textures[i].c_str(), textures[j].c_str()) == 0;
        if (bSeen) continue;
        checked(textures[i]);
        if (!CheckTexture(textures[i], pProblem)) return false;
    }
    return true;
}

std::string PackProblemLine(const std::string& sPack, const SPackProblem& problem) {
    const std::string pack = sPack.empty() ? "media pack" : sPack;
    if (problem.sEntry.empty()) return pack + ": " + problem.sCause;
    // The password is the pack's, not the entry's: whichever entry came first tells it.
    if (problem.sCause == "wrong password") return pack + ": wrong password (" + problem.sEntry + " does not decrypt)";
    return pack + ": " + problem.sEntry + ": " + problem.sCause;
}
