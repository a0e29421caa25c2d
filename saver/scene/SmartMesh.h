// SmartMesh.h - the scene's meshes: an MS3D model from the pack with its material textures,
// lit per vertex on the CPU from the sun and drawn from vertex arrays, each group's equal
// corners as one vertex and its triangles by index.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gl/VertexBatch.h"
#include "gl/ViewVolume.h"
#include "math/d3dx.h"
#include "resources/msModel.h"

class CTextureMask;

class CMeshI {
public:
    virtual ~CMeshI() {}
    virtual int GetType() = 0;
    virtual int Init(const char* szName) = 0;
    virtual int Render(double fTime, double fElapsed, D3DXMATRIX* pWorld, bool bUntextured) = 0;
    virtual int RenderShaded(double fTime, double fElapsed, D3DXMATRIX* pWorld, bool bUntextured) = 0;
    // RenderShaded with the texture bound to unit 0 (not the mesh's own), leaving out the
    // triangles that sample only texels `empty` calls empty, which the caller's blend keeps.
    virtual int RenderShadedCut(D3DXMATRIX* pWorld, const CTextureMask& empty) {
        (void)empty;
        return RenderShaded(0.0, 0.0, pWorld, true);
    }
    // The radius of a ball about the origin that the mesh's triangles enclose (from the nearest
    // triangle plane), and the farthest corner's distance; false when not known.
    virtual bool Radii(float* pInner, float* pOuter) {
        (void)pInner;
        (void)pOuter;
        return false;
    }
    virtual int RenderEarth(D3DXMATRIX* pWorld, unsigned int nTexture1, unsigned int nTexture2) = 0;
    // A texture drawn instead of every group's own (a user's day map on the planet); 0: their own.
    virtual void SetTextureOverride(unsigned int nTexture) { (void)nTexture; }
    virtual void Update(float fElapsed) = 0;
    virtual int Release() = 0;
    virtual const char* GetFilename() = 0;
};

class CSmartMesh : public CMeshI {
public:
    char m_szFilename[1024] = {};
    msModel m_Model;

    int GetType() override { return 1; }
    int Init(const char* szName) override;
    int Render(double fTime, double fElapsed, D3DXMATRIX* pWorld, bool bUntextured) override;
    int RenderShaded(double fTime, double fElapsed, D3DXMATRIX* pWorld, bool bUntextured) override;
    int RenderShadedCut(D3DXMATRIX* pWorld, const CTextureMask& empty) override;
    int RenderEarth(D3DXMATRIX* pWorld, unsigned int nTexture1, unsigned int nTexture2) override;
    void Update(float) override {}
    int Release() override { return 1; }
    bool Radii(float* pInner, float* pOuter) override {
        *pInner = m_fInner;
        *pOuter = m_fOuter;
        return m_fInner > 0.0f;
    }
    const char* GetFilename() override { return m_szFilename; }
    void SetTextureOverride(unsigned int nTexture) override { m_nTextureOverride = nTexture; }

    // Lighting factors of the two lit passes, for a given n.L; exposed for tests.
    static float PlanetFactor(float nDotL);
    static float ShadedFactor(float nDotL);
    static float SpecularAlpha(float nDotH);

private:
    // The texture of a group's material, 0 when it has none (such a group draws untextured).
    unsigned int GroupTexture(int nGroup);
    void _RenderEarth(D3DXMATRIX* pWorldMatrix, unsigned int nTexture1, unsigned int nTexture2);
    void _RenderEarthSpec(D3DXMATRIX* pWorldMatrix, unsigned int nTexture1, unsigned int nTexture2);
    void _RenderShaded(D3DXMATRIX* pWorldMatrix, bool bTextured, const CTextureMask* pEmpty = nullptr);

    // Every group's triangle corners in drawing order with their positions and texture
    // coordinates (the same on both units), gathered into shared vertices; each pass writes its
    // colours into those.
    void BuildCorners();
    // Every pass starts so: its enable bits saved (its end pops them), the model's back faces
    // culled, and the triangles that can show under that found.
    void BeginPass();
    // Marks the triangles that can show under the current matrices and face culling.
    void FindShownTriangles();
    template <typename Colour, typename Keep>
    void DrawShown(int nGroup, unsigned attributes, Colour colour, Keep keep);

    // The corners that are equal within a group, once: m_vCornerShared maps each corner to its
    // shared vertex, group g's shared vertices are [m_vGroupShared[g], m_vGroupShared[g + 1]).
    void BuildSharedCorners(const CVertexBatch& corners);
    static constexpr size_t MAX_DRAW_INDICES = 4095;  // the driver's vertex stage takes 4096 at once
    CVertexBatch m_Shared;
    std::vector<std::array<float, 3>> m_vSharedNormal;
    std::vector<uint32_t> m_vCornerShared;
    std::vector<size_t> m_vGroupShared;
    // Per triangle, how many of the shell texture's first levels hold nothing it can sample,
    // under the texture matrix and wrap modes they were found for.
    void FindEmptyLevels(const CTextureMask& mask);
    std::vector<uint8_t> m_vEmptyLevels;
    unsigned int m_nEmptyTexture = 0;
    int m_nEmptyWrapS = 0, m_nEmptyWrapT = 0;
    float m_aEmptyMatrix[16] = {};
    std::vector<uint32_t> m_vChunk;
    std::vector<uint16_t> m_vIndices;
    std::vector<size_t> m_vGroupStart;  // group g's corners are [start[g], start[g + 1])
    std::vector<SViewVertex> m_vView;     // each model vertex, classified under m_View
    std::vector<unsigned char> m_vShown;  // per model triangle, under m_View
    CViewVolume m_View;
    bool m_bShownValid = false;
    float m_fInner = 0.0f, m_fOuter = 0.0f;
    unsigned int m_nTextureOverride = 0;
};
