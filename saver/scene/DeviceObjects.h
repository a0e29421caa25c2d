// DeviceObjects.h - one display's scene objects: its textures, meshes, layers, captions and
// photos, and the render passes that draw a frame in a fixed order. Each display has its own
// set; the GL objects behind it are shared where the displays' contexts share them (textures
// by share group, the photos of the group on show through SharedPhotos).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/GL.h"
#include "resources/PhotoFolder.h"
#include "resources/SharedPhotos.h"
#include "resources/UserMaps.h"
#include "scene/SmartMesh.h"
#include "gl/SpriteOutline.h"
#include "gl/TextureMask.h"
#include "math/d3dx.h"

// One record of "Layers.txt".
struct SLayerPlanet {
    int m_nType;  // 0 sphere, 1 image, 2 circle
    GLuint m_nTexture = 0;
    bool m_bAdditive = false;
    explicit SLayerPlanet(int type) : m_nType(type) {}
    virtual ~SLayerPlanet() {}
};

struct SLayerSphere : SLayerPlanet {
    float m_fScale = 1.0f;
    unsigned int m_dwColor = 0xFFFFFFFF;
    float m_fMapU = 1.0f;
    float m_fMapV = 1.0f;
    float m_fSpinSpeed = 0.0f;
    CMeshI* m_pMesh = nullptr;  // borrowed: the planet's, owned by CDeviceObjects::m_vMeshes
    CTextureMask m_Mask;  // where the shell's picture is transparent, read on its second frame
    bool m_bDrawn = false;
    SLayerSphere() : SLayerPlanet(0) {}
};

struct SLayerImage : SLayerPlanet {
    float m_fScale = 1.0f;
    float m_fScalePlanet = 1.0f;
    bool m_bSunRot = false;
    bool m_bSunAlpha = false;
    float m_fCoefOuter = 1.0f;
    float m_fCoefInner = 1.0f;
    CTextureMask m_Mask;  // where the picture is empty, read on its first use
    SLayerImage() : SLayerPlanet(1) {}
};

struct SFlare {
    int nTexture;
    float fPos;
    float fHalfSize;
    unsigned int dwColor;
    bool bRotate;
    bool bStreak;
};

extern const SFlare FlareArray[14];
extern const D3DXVECTOR4 AMBIENT_CIRCLE;

enum EMeshType { MESH_SATELLITE = 0, MESH_PLANET = 1 };
enum ERenderingType { RENDER_FULL = 0, RENDER_NO_OVERLAY = 1 };

// The whole picture rises from black over the saver's first seconds of scene time (the opening
// fade); a clip's music rises with it.
constexpr float OPENING_FADE_SECONDS = 2.0f;

class CDeviceObjects {
public:
    std::vector<std::unique_ptr<SLayerPlanet>> m_vLayers;
    // Every mesh, one per file name (AddMesh); the satellites' and the planet's are borrowed from it.
    std::vector<std::unique_ptr<CMeshI>> m_vMeshes;
    std::vector<CMeshI*> m_vSatelliteMeshes;
    CMeshI* m_pPlanet;
    D3DXMATRIX m_matPlanet;
    std::vector<std::vector<std::string>> m_vTexts;
    GLuint m_nFontTextTexture;
    std::vector<GLuint> m_vPhotos;
    GLuint m_nBorderTexture;
    std::vector<int> m_vPhotoOrder;
    // The pictures the groups show, the user's own when a folder of them was chosen, else the
    // pack's photos: m_vPhotos then holds a texture only for the pictures of the group on show
    // (a folder's: and of the next group), 0 for the others.
    std::unique_ptr<CPhotoFolder> m_pPhotoFolder;
    // The share group of this display's context: its photo textures are the group's (SharedPhotos).
    int m_nPhotoGroup = 0;
    std::vector<int> m_vWantedPhotos, m_vPhotosToMake;
    int m_nTextStage;
    float m_fTextChars;
    float m_fPhotoTime;
    float m_fTextAlpha;
    int m_nPhotoIndex;
    GLuint m_nAtmosphereTexture;
    GLuint m_nNoiseTexture;
    GLuint m_nLinesTexture;
    GLuint m_nPlanetNightTexture;
    GLuint m_nPlanetSpecTexture;
    GLuint m_nStarsTexture;
    SUserMaps m_UserMaps;  // the user's own planet maps, textures of this display
    GLuint m_aFlareTextures[9];
    // The part of the sun's and each flare's picture that can add light, read on their second frame.
    CSpriteOutline m_aFlareOutlines[9];
    int m_nFlareFrames = 0;
    float m_fFlareVisibility;
    D3DXVECTOR3 m_vSunPos;
    float m_fNoiseU, m_fNoiseV;
    float m_fNoiseTime;

    CDeviceObjects();
    ~CDeviceObjects();

    int Init();
    CMeshI* AddMesh(const char* szName, EMeshType eType);
    int Render(float fTime, float fElapsed, const _D3DXMATRIXA16& matCamera, const D3DXMATRIX* pmatProj,
               ERenderingType eType);
    int Release();

    // The darkening around the camera's cuts to and from the satellite, for tempo k and the
    // camera's visit clock t: 1 exactly at each cut, 0 more than 0.5/k seconds away from one.
    static float CutFadeAlpha(float k, float t);
    // Refreshes the noise offsets at most once per frame, the clock moving by 0.05 s each time.
    void UpdateNoise(float fTime);
    // Moves every per-frame state (noise clock and offsets, caption and photo schedule) on as a
    // drawn frame at fTime would, without drawing: a capture that starts late runs the frames
    // before it this way, so its first picture is the one a running saver shows then.
    void AdvanceWithoutDrawing(float fTime);

    // Layer file (LayersFile.cpp).
    int LoadLayers(const char* szFile, std::vector<std::unique_ptr<SLayerPlanet>>* pLayers);

    // Planet layers (Layers.cpp).
    int RenderLayerSphere(float fTime, int i);
    int RenderLayerImage(float fTime, int i);
    int RenderLayerCircle(unsigned int dwColor, float fScale, const CTextureMask* pMask = nullptr);
    int RenderCircle();

    // Stars, sun and lens flares (StarsAndFlares.cpp).
    int CreateFlare();
    int RenderStars();
    int RenderSun(float fTime, const D3DXVECTOR3& vPos);
    int PreRenderFlares(float fTime);
    int RenderFlares(float fTime, const D3DXMATRIX* pProj);

    // The satellite and its label (Satellites.cpp).
    int RenderSatellites(float fTime, const D3DXMATRIX* pProj, bool bAfterLayers);

    // Captions and photos (Texts.cpp).
    int LoadTexts();
    int RenderTexts();
    int RunTexts(bool bDraw);
    // The pictures of the current and the next group asked for, uploaded when ready, and the
    // others' textures dropped (a photo folder only).
    void UpdateFolderPhotos();
    // The texture of picture nOrder, waiting for it if it is not there yet.
    GLuint FolderPhoto(int nOrder);
    CSharedPhotos::SKey PhotoKey(int nOrder) const;
    void OutText2(float x, float y, float w, float h, unsigned int dwColor, const char* szText, int nMax);
    void OutChar(float x, float y, float w, float h, unsigned int dwColor, int nGlyph);

    // Screen-space helpers (ScreenSpace.cpp).
    void RenderTextureWithAlpha(GLuint nTexture, float w, float h, float x, float y, float fAlpha,
                                float s1, float t1, float s2, float t2, bool bAdditive);
    void FadeToBlack(float fAlpha, bool bWhite);
    void DrawQuad2D(float x1, float y1, float x2, float y2, float s1, float t1, float s2, float t2,
                    unsigned int dwColor, float fAngle, float fStretch,
                    const CSpriteOutline* pOutline = nullptr);
    // Draws a quad (four vertices in strip order, unit 0's coordinates only) as the part of it
    // the outline keeps.
    void DrawOutlined(CVertexBatch* pBatch, const CSpriteOutline& outline);
};
