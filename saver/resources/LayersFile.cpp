// LayersFile.cpp - the reader of "Layers.txt", which lists the planet's shells, rim images and
// rim band in drawing order, and the hexadecimal colour strings it uses.
// A malformed line never breaks the file: what cannot apply is skipped without a word.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "scene/DeviceObjects.h"
#include "core/Misc.h"
#include "resources/PackReader.h"
#include "resources/Textures.h"

namespace {

// The argument text of an attribute token, up to the first ")" or the end of the token.
std::string OneText(const std::string& args) { return args.substr(0, args.find(')')); }

// The two values of "Mapping" and "Coefs". With no "," only the first is given.
bool TwoValues(const std::string& args, float* pFirst, float* pSecond) {
    const size_t comma = args.find(',');
    *pFirst = (float)atof(OneText(args.substr(0, comma)).c_str());
    if (comma == std::string::npos) return false;
    *pSecond = (float)atof(OneText(args.substr(comma + 1)).c_str());
    return true;
}

}  // namespace

int CDeviceObjects::LoadLayers(const char* szFile, std::vector<std::unique_ptr<SLayerPlanet>>* pLayers) {
    std::string sName(strlen(szFile) + 1, '\0');
    MiscGenericToMulti(szFile, &sName[0]);
    std::unique_ptr<IData> pData = CPackReader::LoadData(sName.c_str());
    if (!pData) return 0;
    std::istringstream in(std::string(pData->GetData(), (size_t)pData->GetSize()));
    pData.reset();

    std::unique_ptr<SLayerPlanet> pLayer;  // the layer under construction, if any
    std::string token;
    while (in >> token) {
        if (token[0] == '#') {
            // The whole rest of the line goes, however long it is.
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            pLayer.reset();
            continue;
        }
        if (token == "Sphere") {
            pLayer.reset(new SLayerSphere());
            continue;
        }
        if (token == "Image") {
            pLayer.reset(new SLayerImage());
            continue;
        }
        if (token == "Circle") {
            pLayer.reset(new SLayerPlanet(2));
            continue;
        }
        // Everything below belongs to a layer under construction; without one it means nothing.
        if (!pLayer) continue;
        SLayerSphere* pSphere = pLayer->m_nType == 0 ? static_cast<SLayerSphere*>(pLayer.get()) : nullptr;
        SLayerImage* pImage = pLayer->m_nType == 1 ? static_cast<SLayerImage*>(pLayer.get()) : nullptr;

        if (token == "*" || token == ";") {
            if (pSphere) pSphere->m_pMesh = m_pPlanet;
            pLayers->push_back(std::move(pLayer));
            continue;
        }
        if (token == "sunrot") {
            if (pImage) pImage->m_bSunRot = true;
            continue;
        }
        if (token == "sunalpha") {
            if (pImage) pImage->m_bSunAlpha = true;
            continue;
        }

        // An attribute: a name and "(" with its argument. A bare name gives no value, and an
        // attribute of another kind of layer is ignored.
        const size_t open = token.find('(');
        if (open == std::string::npos) continue;
        const std::string name = token.substr(0, open);
        const std::string args = token.substr(open + 1);
        const float value = (float)atof(args.c_str());

        if (name == "Scale" || name == "ScaleLayer") {
            if (pSphere) pSphere->m_fScale = value;
            if (pImage) pImage->m_fScale = value;
        } else if (name == "ScalePlanet") {
            if (pImage) pImage->m_fScalePlanet = value;
        } else if (name == "Speed") {
            if (pSphere) pSphere->m_fSpinSpeed = value;
        } else if (name == "Color") {
            if (pSphere) pSphere->m_dwColor = MiscGetColorFromString(OneText(args).c_str());
        } else if (name == "Mapping") {
            if (pSphere) TwoValues(args, &pSphere->m_fMapU, &pSphere->m_fMapV);
        } else if (name == "Coefs") {
            if (pImage) TwoValues(args, &pImage->m_fCoefOuter, &pImage->m_fCoefInner);
        } else if (name == "Texture") {
            const std::string texture = OneText(args);
            const int nResult = TextureLookup(texture.c_str(), &pLayer->m_nTexture);
            if (nResult != 1) return nResult;
            pLayer->m_bAdditive = texture.find(".jpg") != std::string::npos;
        }
    }
    return 1;
}

unsigned int MiscGetColorFromString(const char* s) {
    unsigned int c = 0;
    bool bEnded = s == nullptr;
    for (int i = 0; i < 8; i++) {
        unsigned int d = 0;
        if (!bEnded && s[i] == '\0') bEnded = true;
        if (!bEnded) {
            const char ch = s[i];
            if (ch >= '0' && ch <= '9')
                d = (unsigned int)(ch - '0');
            else if (ch >= 'A' && ch <= 'F')
                d = (unsigned int)(ch - 'A' + 10);
            else if (ch >= 'a' && ch <= 'f')
                d = (unsigned int)(ch - 'a' + 10);
        }
        c = c * 16 + d;
    }
    return c;
}
