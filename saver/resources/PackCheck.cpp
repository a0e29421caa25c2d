// PackCheck.cpp - the entries of the pack the saver needs, without any OpenGL. The required check
// reads each entry whole (so a checksum catches damage anywhere in it) and recognises images by
// their header only, as it runs at every start; the pack tool's check decodes every image with
// the saver's own decoder, so that a pack that passes there is a pack the saver can show.
#include "resources/PackCheck.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "resources/ImageDecode.h"
#include "resources/PackReader.h"
#include "resources/msModel.h"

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

// The texture lookup's order: the name, then the same name ending in "dds". sOwner names the
// entry that asks for a texture other than the fixed ones.
bool CheckTexture(const std::string& name, const std::string& sOwner, SPackProblem* pProblem) {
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
        *pProblem = {name, sOwner.empty() ? cause : cause + " (named by " + sOwner + ")"};
        return false;
    }
    if (!IsImage(pData.get())) {
        *pProblem = {name, "not an image the saver can read"};
        return false;
    }
    // Measured, not decoded: a header that claims more than a texture may have is refused here,
    // before the scene's loads would decode it.
    const std::string why = ImageBudgetProblem((const unsigned char*)pData->GetData(), pData->GetSize(),
                                               budget::MAX_TEXTURE_PIXELS);
    if (!why.empty()) {
        *pProblem = {name, why};
        return false;
    }
    return true;
}

// The texture names "Layers.txt" gives its layers, read as its loader reads them: a Texture
// attribute counts inside a layer only, and a comment drops the layer it interrupts.
std::vector<std::string> LayerTextures(const char* pData, int nSize) {
    std::vector<std::string> names;
    std::istringstream in(std::string(pData, (size_t)nSize));
    std::string token;
    bool bLayer = false;
    while (in >> token) {
        if (token[0] == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            bLayer = false;
        } else if (token == "Sphere" || token == "Image" || token == "Circle") {
            bLayer = true;
        } else if (token == "*" || token == ";") {
            bLayer = false;
        } else if (bLayer && token.compare(0, 8, "Texture(") == 0) {
            const size_t close = token.find(')');
            const std::string name = token.substr(8, close == std::string::npos ? close : close - 8);
            if (!name.empty()) names.push_back(name);
        }
    }
    return names;
}

}  // namespace

bool PackCheckRequired(SPackProblem* pProblem, std::vector<std::string>* pChecked) {
    SPackProblem scratch;
    if (!pProblem) pProblem = &scratch;
    if (!CPackReader::IsOpen()) {
        const std::string& cause = CPackReader::OpenError();
        *pProblem = {"", cause.empty() ? "not opened" : cause};
        return false;
    }
    std::vector<std::string> textures(std::begin(PACK_REQUIRED_TEXTURES), std::end(PACK_REQUIRED_TEXTURES));
    std::vector<std::string> owners(textures.size());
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
            *pProblem = {"Planet.mdl", !model.Problem().empty() ? model.Problem() : "not a MilkShape 3D model with triangles"};
            return false;
        }
        for (int i = 0; i < model.GetNumMaterials(); ++i) {
            const ms3d_material_t* m = model.GetMaterial(i);
            const std::string name(m->texture, strnlen(m->texture, sizeof(m->texture)));
            if (!name.empty()) {
                textures.push_back(name);
                owners.push_back("Planet.mdl");
            }
        }
    }
    {
        checked("Layers.txt");
        std::unique_ptr<IData> pData = CPackReader::LoadData("Layers.txt");
        if (!pData) {
            *pProblem = {"Layers.txt", CPackReader::LastError()};
            return false;
        }
        for (std::string& name : LayerTextures(pData->GetData(), pData->GetSize())) {
            textures.push_back(std::move(name));
            owners.push_back("Layers.txt");
        }
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        bool bSeen = false;
        for (size_t j = 0; j < i && !bSeen; ++j) bSeen = strcasecmp(textures[i].c_str(), textures[j].c_str()) == 0;
        if (bSeen) continue;
        checked(textures[i]);
        if (!CheckTexture(textures[i], owners[i], pProblem)) return false;
    }
    return true;
}

std::string PackProblemLine(const std::string& sPack, const SPackProblem& in) {
    // Names come from files that may hold anything; the line holds printable ASCII only.
    SPackProblem problem = in;
    for (std::string* s : {&problem.sEntry, &problem.sCause})
        for (char& c : *s)
            if (c < 32 || c > 126) c = '?';
    const std::string pack = sPack.empty() ? "media pack" : sPack;
    // A pack chosen among several places and found in none: all of them, not just the last.
    const std::vector<std::string>& places = CPackReader::PlacesSearched();
    if (problem.sEntry.empty() && problem.sCause == "missing" && places.size() > 1 && places.back() == sPack) {
        std::string line = "no media pack: looked for ";
        for (size_t i = 0; i < places.size(); ++i)
            line += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
        for (char& c : line)
            if (c < 32 || c > 126) c = '?';
        return line;
    }
    if (problem.sEntry.empty()) return pack + ": " + problem.sCause;
    // The password is the pack's, not the entry's: whichever entry came first tells it.
    if (problem.sCause == "wrong password") return pack + ": wrong password (" + problem.sEntry + " does not decrypt)";
    return pack + ": " + problem.sEntry + ": " + problem.sCause;
}

namespace {

// The images the scene, the drawer and the sun ask for by name.
const char* const REQUIRED_IMAGES[] = {
    "FontText.jpg", "Venus2n.jpg", "VenusSpec.jpg", "Atmosphere.tga", "Noise.png", "Lines.png",
    "Stars.jpg",    "Border.png",  "Sun.png",       "f1.jpg",         "f2.jpg",    "f3.jpg",
    "f4.jpg",       "f5.jpg",      "f6.jpg",        "f7.jpg",         "f8.jpg",    "splash.jpg",
    "err.png",
};

// "" when the image (or its ".dds" stand-in, as texture loading asks) decodes, else why not.
std::string ImageProblem(const std::string& name, long long maxPixels = budget::MAX_TEXTURE_PIXELS) {
    std::string reason = "missing";
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string asked = name;
        if (attempt == 1) {
            if (asked.size() < 3) break;
            asked.replace(asked.size() - 3, 3, "dds");
        }
        std::unique_ptr<IData> data = CPackReader::LoadData(asked.c_str());
        if (!data) {
            if (CPackReader::LastError() != "missing") reason = CPackReader::LastError();
            continue;
        }
        const unsigned char* bytes = (const unsigned char*)data->GetData();
        const std::string tooLarge = ImageBudgetProblem(bytes, data->GetSize(), maxPixels);
        if (!tooLarge.empty()) return tooLarge;
        SDecodedImage image;
        if (ImageDecode(bytes, data->GetSize(), &image, maxPixels)) return "";
        reason = "not an image the saver can read";
    }
    return reason;
}

void CheckModel(const char* name, bool required, std::vector<std::string>* problems) {
    std::unique_ptr<IData> data = CPackReader::LoadData(name);
    if (!data) {
        if (required) problems->push_back(std::string(name) + ": missing");
        return;
    }
    msModel model;
    if (!model.LoadFromMemory(data->GetData(), data->GetSize())) {
        problems->push_back(std::string(name) + ": " +
                            (!model.Problem().empty() ? model.Problem() : "not a model the saver can read (MS3D version 4)"));
        return;
    }
    for (int i = 0; i < model.GetNumMaterials(); ++i) {
        const ms3d_material_t* material = model.GetMaterial(i);
        const std::string texture(material->texture, strnlen(material->texture, sizeof(material->texture)));
        if (texture.empty()) continue;
        const std::string why = ImageProblem(texture);
        if (!why.empty()) problems->push_back(std::string(name) + " names " + texture + ": " + why);
    }
}

}  // namespace

std::vector<std::string> CheckPackEntries() {
    std::vector<std::string> problems;
    for (const char* name : REQUIRED_IMAGES) {
        const std::string why = ImageProblem(name);
        if (!why.empty()) problems.push_back(std::string(name) + ": " + why);
    }
    CheckModel("Planet.mdl", true, &problems);
    CheckModel("Satellite01.mdl", false, &problems);

    // The layer file's textures, found as its reader finds them.
    std::unique_ptr<IData> layers = CPackReader::LoadData("Layers.txt");
    if (!layers) {
        problems.push_back("Layers.txt: missing");
    } else {
        for (const std::string& texture : LayerTextures(layers->GetData(), layers->GetSize())) {
            const std::string why = ImageProblem(texture);
            if (!why.empty()) problems.push_back("Layers.txt names " + texture + ": " + why);
        }
    }
    // Photos are optional; those there must show.
    for (int i = 1; i <= 99; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Photo%.2d.jpg", i);
        const std::string why = ImageProblem(name, budget::MAX_PHOTO_PIXELS);
        if (why == "missing") break;
        if (!why.empty()) problems.push_back(std::string(name) + ": " + why);
    }
    return problems;
}
