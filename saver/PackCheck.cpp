// PackCheck.cpp - the required entries of a media pack, read through the pack reader and parsed
// with the saver's own decoders, so that a pack that passes here is a pack the saver can show.
#include "PackCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "Misc.h"
#include "PackReader.h"
#include "msModel.h"

namespace {

// The images the scene, the drawer and the sun ask for by name.
const char* const REQUIRED_IMAGES[] = {
    "FontText.jpg", "Venus2n.jpg", "VenusSpec.jpg", "Atmosphere.tga", "Noise.png", "Lines.png",
    "Stars.jpg",    "Border.png",  "Sun.png",       "f1.jpg",         "f2.jpg",    "f3.jpg",
    "f4.jpg",       "f5.jpg",      "f6.jpg",        "f7.jpg",         "f8.jpg",    "splash.jpg",
    "err.png",
};

// "" when the image (or its ".dds" stand-in, as texture loading asks) decodes, else why not.
std::string ImageProblem(const std::string& name) {
    std::string reason = "missing";
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string asked = name;
        if (attempt == 1) {
            if (asked.size() < 3) break;
            asked.replace(asked.size() - 3, 3, "dds");
        }
        std::unique_ptr<IData> data = CPackReader::LoadData(asked.c_str());
        if (!data) continue;
        SMiscImage image;
        if (MiscDecodeImage((const unsigned char*)data->GetData(), data->GetSize(), &image)) return "";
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
        problems->push_back(std::string(name) + ": not a model the saver can read (MS3D version 4)");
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

    // The layer file's textures, found as its reader finds them: "Texture(" up to ")".
    std::unique_ptr<IData> layers = CPackReader::LoadData("Layers.txt");
    if (!layers) {
        problems.push_back("Layers.txt: missing");
    } else {
        std::istringstream in(std::string(layers->GetData(), (size_t)layers->GetSize()));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream tokens(line);
            std::string token;
            while (tokens >> token) {
                if (token[0] == '#') break;
                if (token.compare(0, 8, "Texture(") != 0) continue;
                const std::string texture = token.substr(8, token.find(')') - 8);
                const std::string why = ImageProblem(texture);
                if (!why.empty()) problems.push_back("Layers.txt names " + texture + ": " + why);
            }
        }
    }
    // Photos are optional; those there must show.
    for (int i = 1; i <= 99; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Photo%.2d.jpg", i);
        const std::string why = ImageProblem(name);
        if (why == "missing") break;
        if (!why.empty()) problems.push_back(std::string(name) + ": " + why);
    }
    return problems;
}
