// DeviceObjects.cpp - one display's scene objects: loading them in the display's context, the fixed
// order of the passes that draw a frame, and their release when the display stops.
#include "scene/DeviceObjects.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "core/AppConfig.h"
#include "core/Assert.h"
#include "resources/ImageDecode.h"
#include "resources/TextureBatch.h"
#include "resources/Textures.h"
#include "scene/Camera.h"
#include "core/Drawer.h"
#include "resources/PackReader.h"
#include "resources/UserMaps.h"
#include "scene/TrueSky.h"

CDeviceObjects::CDeviceObjects()
    : m_pPlanet(nullptr),
      m_nFontTextTexture(0),
      m_nBorderTexture(0),
      m_nTextStage(0),
      m_fTextChars(0),
      m_fPhotoTime(0),
      m_fTextAlpha(1.0f),
      m_nPhotoIndex(0),
      m_nAtmosphereTexture(0),
      m_nNoiseTexture(0),
      m_nLinesTexture(0),
      m_nPlanetNightTexture(0),
      m_nPlanetSpecTexture(0),
      m_nStarsTexture(0),
      m_aFlareTextures{},
      m_fFlareVisibility(0),
      m_fNoiseU(0),
      m_fNoiseV(0),
      m_fNoiseTime(0) {}

// Records and meshes were deleted by Release for every unit that was initialised.
CDeviceObjects::~CDeviceObjects() {}

int CDeviceObjects::Init() {
    // The captions' and photos' images (bLater) come on screen only some time after the scene starts.
    struct {
        const char* name;
        GLuint* pTexture;
        bool bLater;
    } const textures[] = {
        {"FontText.jpg", &m_nFontTextTexture, true}, {"Venus2n.jpg", &m_nPlanetNightTexture, false},
        {"VenusSpec.jpg", &m_nPlanetSpecTexture, false}, {"Atmosphere.tga", &m_nAtmosphereTexture, false},
        {"Noise.png", &m_nNoiseTexture, true}, {"Lines.png", &m_nLinesTexture, true},
        {"Stars.jpg", &m_nStarsTexture, false},
    };
    for (const auto& t : textures) {
        TextureBatchLater(t.bLater);
        TextureLookup(t.name, t.pTexture);
    }
    TextureBatchLater(false);

    m_pPlanet = AddMesh("Planet", MESH_PLANET);
    if (!m_pPlanet) return 0;
    const SAppConfig* cfg = SAppConfig::GetInstance();
    if (!cfg->m_sDayMap.empty() || !cfg->m_sNightMap.empty()) {
        m_UserMaps = UserMapsLoad(cfg->m_sDayMap, cfg->m_sNightMap);
        if (m_UserMaps.nDay) m_pPlanet->SetTextureOverride(m_UserMaps.nDay);
        if (m_UserMaps.nNight) m_nPlanetNightTexture = m_UserMaps.nNight;
        if (m_UserMaps.nSpecular) m_nPlanetSpecTexture = m_UserMaps.nSpecular;
    }

    int nResult = LoadLayers("Layers.txt", &m_vLayers);
    if (nResult != 1) return nResult;

    nResult = CreateFlare();
    if (nResult != 1) return nResult;

    char szName[64];
    snprintf(szName, sizeof(szName), "Satellite%.2d", 1);
    m_vSatelliteMeshes.push_back(AddMesh(szName, MESH_SATELLITE));

    LoadTexts();

    m_nPhotoGroup = g_pSys ? g_pSys->ShareGroup() : 0;
    // A folder of the user's pictures replaces the pack's photos; only their names are read here.
    const std::string& sFolder = SAppConfig::GetInstance()->m_sPhotoFolder;
    std::vector<std::string> vFolderPhotos = CPhotoFolder::Scan(sFolder);
    if (!sFolder.empty() && vFolderPhotos.empty())
        fprintf(stderr, "halcyra: no JPEG or PNG pictures in %s: showing the built-in photos\n", sFolder.c_str());
    if (!vFolderPhotos.empty()) {
        m_pPhotoFolder.reset(new CPhotoFolder(std::move(vFolderPhotos)));
        m_vPhotos.assign((size_t)m_pPhotoFolder->Count(), 0);
        for (int i = 0; i < m_pPhotoFolder->Count(); i++) m_vPhotoOrder.push_back(i);
    }
    if (!m_pPhotoFolder) {
        // The pack's photos, up to the first that is missing or no image (by the name or its
        // ".dds" one, as textures are looked up): their bytes are kept, and each is decoded as
        // its group draws near, so only the group on show is a texture.
        std::vector<std::string> vPictures, vNames;
        for (int i = 1;; i++) {
            snprintf(szName, sizeof(szName), "Photo%.2d.jpg", i);
            auto looks = [](const std::unique_ptr<IData>& p) {
                return p && ImageLooksDecodable((const unsigned char*)p->GetData(), p->GetSize());
            };
            std::unique_ptr<IData> pData = CPackReader::LoadData(szName);
            if (!looks(pData)) {
                snprintf(szName, sizeof(szName), "Photo%.2d.dds", i);
                pData = CPackReader::LoadData(szName);
            }
            if (!looks(pData)) break;
            vPictures.emplace_back(pData->GetData(), (size_t)pData->GetSize());
            vNames.push_back(szName);
        }
        m_vPhotos.assign(vPictures.size(), 0);
        for (size_t i = 0; i < vPictures.size(); i++) m_vPhotoOrder.push_back((int)i);
        if (!vPictures.empty()) m_pPhotoFolder.reset(new CPhotoFolder(std::move(vPictures), true, std::move(vNames)));
    }

    TextureBatchLater(true);
    TextureLookup("Border.png", &m_nBorderTexture);
    TextureBatchLater(false);

    // The shuffle and the random starting group divide by the number of photos and by a third
    // of it: with no photo there is nothing to shuffle, and with fewer than three the only
    // group starts at the first photo.
    const int n = (int)m_vPhotoOrder.size();
    if (n > 0) {
        for (int step = 0; step < 100; step++) {
            const int a = rand() % n;
            const int b = rand() % n;
            if (a != b) {
                const int swap = m_vPhotoOrder[a];
                m_vPhotoOrder[a] = m_vPhotoOrder[b];
                m_vPhotoOrder[b] = swap;
            }
        }
    }
    m_nPhotoIndex = n >= 3 ? 3 * (rand() % (n / 3)) : 0;
    return 1;
}

CMeshI* CDeviceObjects::AddMesh(const char* szName, EMeshType eType) {
    (void)eType;
    HALCYRA_ASSERT(szName != nullptr);
    char szFile[1024];
    snprintf(szFile, sizeof(szFile), "%s.mdl", szName);
    for (const std::unique_ptr<CMeshI>& pMesh : m_vMeshes) {
        if (strcasecmp(pMesh->GetFilename(), szFile) == 0) return pMesh.get();
    }
    CSmartMesh* pMesh = new CSmartMesh();
    m_vMeshes.emplace_back(pMesh);
    // A mesh whose model is missing stays and draws nothing.
    pMesh->Init(szName);
    return pMesh;
}

float CDeviceObjects::CutFadeAlpha(float k, float t) {
    const float A = 1.0f / k;
    const float H = A * 0.5f;
    const float B = 10.0f / k;
    const float C = A * -0.5f + B;
    if (t < H) return t / H;
    if (t < A) return (A - t) / H;
    if (t > C) return (B - t) / H;
    if (t > B - A) return (A - B + t) / H;
    return 0.0f;
}

void CDeviceObjects::UpdateNoise(float fTime) {
    if (fTime - m_fNoiseTime > 0.05f) {
        m_fNoiseTime += 0.05f;
        m_fNoiseU = (float)(rand() % 100) / 100.0f;
        m_fNoiseV = (float)(rand() % 100) / 100.0f;
    }
}

void CDeviceObjects::AdvanceWithoutDrawing(float fTime) {
    UpdateNoise(fTime);
    // The other passes keep nothing from one frame to the next; the satellite's position for the
    // camera comes from the scene's own update as well.
    RunTexts(false);
}

int CDeviceObjects::Render(float fTime, float fElapsed, const _D3DXMATRIXA16& matCamera,
                           const D3DXMATRIX* pmatProj, ERenderingType eType) {
    (void)fElapsed;
    UpdateNoise(fTime);
    m_vSunPos = D3DXVECTOR3(matCamera.m[3][0] - 700.0f, matCamera.m[3][1] + 200.0f, matCamera.m[3][2]);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderStars();

    D3DXMATRIX matSpin, matTilt;
    D3DXMatrixRotationX(&matTilt, 0.2f);
    const D3DXVECTOR3 vAxis(matTilt.m[1][0], matTilt.m[1][1], matTilt.m[1][2]);
    if (!TrueSkyPlanet(fTime, D3DXVECTOR3(-700.0f, 200.0f, 0.0f), vAxis, &m_matPlanet)) {
        D3DXMatrixRotationY(&matSpin, fTime * -0.045f);
        m_matPlanet = matSpin * matTilt;
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    // Only a unit whose Init failed lacks the planet, and such a unit is never drawn.
    if (m_pPlanet) m_pPlanet->RenderEarth(&m_matPlanet, m_nPlanetNightTexture, m_nPlanetSpecTexture);

    PreRenderFlares(fTime);
    RenderSun(fTime, m_vSunPos);
    RenderSatellites(fTime, pmatProj, false);

    for (int i = 0; i < (int)m_vLayers.size(); i++) {
        switch (m_vLayers[i]->m_nType) {
            case 0: RenderLayerSphere(fTime, i); break;
            case 1: RenderLayerImage(fTime, i); break;
            case 2: RenderCircle(); break;
        }
    }

    RenderSatellites(fTime, pmatProj, true);
    RenderFlares(fTime, pmatProj);

    const CCameraWrapper* pCamera = CCameraWrapper::Instance();
    FadeToBlack(CutFadeAlpha(pCamera->m_fSpeed, pCamera->m_fObserveTime), false);

    if (eType == RENDER_FULL) {
        RenderTexts();
        if (fTime < OPENING_FADE_SECONDS) FadeToBlack(1.0f - fTime / OPENING_FADE_SECONDS, false);
    }
    return 1;
}

int CDeviceObjects::Release() {
    const GLuint aUserMaps[3] = {m_UserMaps.nDay, m_UserMaps.nNight, m_UserMaps.nSpecular};
    for (GLuint nTexture : aUserMaps)
        if (nTexture) glDeleteTextures(1, &nTexture);
    m_UserMaps = SUserMaps();
    if (m_pPhotoFolder) {
        for (size_t i = 0; i < m_vPhotos.size(); i++) CSharedPhotos::Drop(PhotoKey((int)i), m_vPhotos[i]);
        m_vPhotos.clear();
        m_pPhotoFolder.reset();
    }
    m_vSatelliteMeshes.clear();
    m_vLayers.clear();
    m_pPlanet = nullptr;
    m_vMeshes.clear();
    return 1;
}
