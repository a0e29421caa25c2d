// SmartMesh.cpp - MS3D meshes from the pack, lit per vertex on the CPU from the sun: the planet's
// day/night combiner pass and its specular pass, and the shaded drawing of the satellite and the
// sphere layers. Light and half vectors are carried into object space once per pass.
#include "scene/SmartMesh.h"

#include "core/SayOnce.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/Assert.h"
#include "gl/MaskedDraw.h"
#include "resources/TextureBatch.h"
#include "resources/Textures.h"
#include "scene/Camera.h"
#include "core/GL.h"
#include "resources/PackReader.h"

namespace {

// The sun's fixed world direction, carried into the object space of pWorld (rotation part only).
D3DXVECTOR3 ObjectDirection(const D3DXMATRIX& inv, const D3DXVECTOR3& v) {
    D3DXVECTOR3 r(v.x * inv.m[0][0] + v.y * inv.m[1][0] + v.z * inv.m[2][0],
                  v.x * inv.m[0][1] + v.y * inv.m[1][1] + v.z * inv.m[2][1],
                  v.x * inv.m[0][2] + v.y * inv.m[1][2] + v.z * inv.m[2][2]);
    D3DXVec3Normalize(&r, &r);
    return r;
}

D3DXMATRIX InverseOf(const D3DXMATRIX* pWorld) {
    D3DXMATRIX inv;
    D3DXMatrixIdentity(&inv);
    float det = 0.0f;
    D3DXMatrixInverse(&inv, &det, pWorld);  // a singular matrix leaves the identity
    return inv;
}

const D3DXVECTOR3 SUN_DIRECTION(-700.0f, 200.0f, 0.0f);

// What the lit passes colour their corners by: the current colour, and the sun's direction in the
// object space of pWorld.
struct SSunLight {
    float K[4];
    D3DXVECTOR3 L;
    explicit SSunLight(const D3DXMATRIX* pWorld) : L(ObjectDirection(InverseOf(pWorld), SUN_DIRECTION)) {
        glGetFloatv(GL_CURRENT_COLOR, K);
    }
    // The current colour scaled by the lighting factor c, its alpha as it is.
    void Colour(SVertex& v, float c) const {
        v.r = c * K[0];
        v.g = c * K[1];
        v.b = c * K[2];
        v.a = K[3];
    }
};

// The object's world matrix on top of the model-view stack; the caller pops it.
void PushWorld(D3DXMATRIX* pWorld) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (pWorld) glMultMatrixf(*pWorld);
}

// The lit passes spell their null test with __null (what NULL expands to under GCC and Clang),
// because the assertion message quotes the condition as written.

float Dot(const float* n, const D3DXVECTOR3& v) { return n[0] * v.x + n[1] * v.y + n[2] * v.z; }

}  // namespace

float CSmartMesh::PlanetFactor(float nDotL) {
    if (nDotL < 0.0f) return 0.1f;
    return std::min(1.0f, (float)((double)nDotL + 0.1));
}

float CSmartMesh::ShadedFactor(float nDotL) {
    if (nDotL < 0.0f) return 0.25f;
    return std::min(1.0f, 0.25f + nDotL);
}

float CSmartMesh::SpecularAlpha(float nDotH) {
    float a = std::min(std::max(nDotH, 0.0f), 1.0f);
    for (int i = 0; i < 5; i++) a *= a;
    return a;
}

int CSmartMesh::Init(const char* szName) {
    HALCYRA_ASSERT(szName != nullptr);
    snprintf(m_szFilename, sizeof(m_szFilename), "%s.mdl", szName);
    std::unique_ptr<IData> pData = CPackReader::LoadData(m_szFilename);
    if (!pData) {
        const std::string& why = CPackReader::LastError();
        if (CPackReader::IsOpen() && why != "missing" && why != "wrong password") SayOnce(std::string(m_szFilename) + ": " + why + "; it is left out");
        return 0;
    }
    if (!m_Model.LoadFromMemory(pData->GetData(), pData->GetSize())) {
        // The planet's model is checked before the scene starts; this is an optional one.
        SayOnce(std::string(m_szFilename) + ": " +
                (m_Model.Problem().empty() ? "not a model Halcyra can read (MS3D version 4)" : m_Model.Problem()) +
                "; it is left out");
        return 0;
    }
    for (int i = 0; i < m_Model.GetNumMaterials(); i++) {
        ms3d_material_t* pMaterial = m_Model.GetMaterial(i);
        unsigned int nTexture = 0;
        TextureLookup(pMaterial->texture, &nTexture);
        pMaterial->id = nTexture;
    }
    BuildCorners();
    return 1;
}

void CSmartMesh::BuildCorners() {
    size_t n = 0;
    for (int g = 0; g < m_Model.GetNumGroups(); g++) n += 3 * m_Model.GetGroup(g)->triangleIndices.size();
    // Every corner with its own attributes, for the bounds and to find the shared vertices.
    CVertexBatch corners;
    corners.Reserve(n);
    m_vGroupStart.clear();
    for (int g = 0; g < m_Model.GetNumGroups(); g++) {
        m_vGroupStart.push_back(corners.Size());
        for (uint16_t nTri : m_Model.GetGroup(g)->triangleIndices) {
            const ms3d_triangle_t* pTri = m_Model.GetTriangle(nTri);
            for (int j = 0; j < 3; j++) {
                const float* p = m_Model.GetVertex(pTri->vertexIndices[j])->vertex;
                SVertex& v = corners.Add(p[0], p[1], p[2], pTri->s[j], pTri->t[j]);
                v.s1 = pTri->s[j];
                v.t1 = pTri->t[j];
                v.r = v.g = v.b = v.a = 1.0f;
            }
        }
    }
    m_vGroupStart.push_back(corners.Size());
    BuildSharedCorners(corners);
    // A closed surface around the origin holds the ball out to its nearest triangle, and a
    // triangle is no nearer than its plane.
    double fInner = 1e300, fOuter = 0.0;
    for (size_t i = 0; i + 2 < corners.Size(); i += 3) {
        const SVertex* c = corners.Data() + i;
        const double ax = c[1].x - c[0].x, ay = c[1].y - c[0].y, az = c[1].z - c[0].z;
        const double bx = c[2].x - c[0].x, by = c[2].y - c[0].y, bz = c[2].z - c[0].z;
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        for (int j = 0; j < 3; j++)
            fOuter = std::max(fOuter, std::sqrt((double)c[j].x * c[j].x + (double)c[j].y * c[j].y + (double)c[j].z * c[j].z));
        if (len > 0.0) fInner = std::min(fInner, std::fabs(nx * c[0].x + ny * c[0].y + nz * c[0].z) / len);
    }
    m_fInner = corners.Size() >= 3 && fInner < 1e300 ? (float)(fInner * 0.999) : 0.0f;
    m_fOuter = (float)(fOuter * 1.001);
    m_vView.resize(m_Model.GetNumVertices());
    m_bShownValid = false;
    m_vShown.resize(m_Model.GetNumTriangles());
}

void CSmartMesh::BuildSharedCorners(const CVertexBatch& corners) {
    // Corners equal in position, texture coordinates and normal are one vertex of the group.
    struct SKey {
        uint32_t a[6];
        bool operator==(const SKey& o) const { return std::equal(a, a + 6, o.a); }
    };
    struct SHash {
        size_t operator()(const SKey& k) const {
            size_t h = 0;
            for (uint32_t v : k.a) h = h * 1000003u ^ v;
            return h;
        }
    };
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    m_Shared.Clear();
    m_vSharedNormal.clear();
    m_vCornerShared.assign(corners.Size(), 0);
    m_vGroupShared.clear();
    std::unordered_map<SKey, uint32_t, SHash> index;
    for (int g = 0; g < m_Model.GetNumGroups(); g++) {
        m_vGroupShared.push_back(m_Shared.Size());
        index.clear();
        size_t c = m_vGroupStart[g];
        for (uint16_t nTri : m_Model.GetGroup(g)->triangleIndices) {
            const ms3d_triangle_t* pTri = m_Model.GetTriangle(nTri);
            for (int j = 0; j < 3; j++, c++) {
                const float* n = pTri->vertexNormals[j];
                const SKey key{{pTri->vertexIndices[j], bits(pTri->s[j]), bits(pTri->t[j]), bits(n[0]), bits(n[1]),
                                bits(n[2])}};
                const auto found = index.emplace(key, (uint32_t)m_Shared.Size());
                if (found.second) {
                    m_Shared.Add() = corners.Data()[c];
                    m_vSharedNormal.push_back({n[0], n[1], n[2]});
                }
                m_vCornerShared[c] = found.first->second;
            }
        }
    }
    m_vGroupShared.push_back(m_Shared.Size());
    m_vChunk.reserve(MAX_DRAW_INDICES);
    m_vIndices.reserve(MAX_DRAW_INDICES);
}

void CSmartMesh::BeginPass() {
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    FindShownTriangles();
}

void CSmartMesh::FindShownTriangles() {
    CViewVolume view;
    view.Capture();
    // The planet's two passes see it under the same matrices: the second reuses the first's.
    if (m_bShownValid && view.SameAs(m_View)) return;
    m_View = view;
    m_bShownValid = true;
    for (int i = 0; i < m_Model.GetNumVertices(); i++) {
        const float* p = m_Model.GetVertex(i)->vertex;
        m_vView[i] = view.Classify(p[0], p[1], p[2]);
    }
    for (int i = 0; i < m_Model.GetNumTriangles(); i++) {
        const uint16_t* v = m_Model.GetTriangle(i)->vertexIndices;
        const SViewVertex& a = m_vView[v[0]];
        const SViewVertex& b = m_vView[v[1]];
        const SViewVertex& c = m_vView[v[2]];
        m_vShown[i] = !CViewVolume::AllOutside(a, b, c) && !view.FaceCulled(a, b, c);
    }
}

// Draws the group's triangles that can show and that keep(a, b, c, triangle) wants from its shared
// vertices, each vertex coloured by colour(normal, vertex), in draws of at most MAX_DRAW_INDICES
// indices: the driver runs each such draw through its vertex stage at once, each vertex once.
// The current attributes end as the group's last corner leaves them.
template <typename Colour, typename Keep>
void CSmartMesh::DrawShown(int nGroup, unsigned attributes, Colour colour, Keep keep) {
    const size_t u0 = m_vGroupShared[nGroup], u1 = m_vGroupShared[nGroup + 1];
    SVertex* pShared = m_Shared.Data();
    for (size_t u = u0; u < u1; u++) colour(m_vSharedNormal[u].data(), pShared[u]);
    const std::vector<uint16_t>& tris = m_Model.GetGroup(nGroup)->triangleIndices;
    const uint32_t* pCorner = m_vCornerShared.data() + m_vGroupStart[nGroup];
    uint32_t nLow = UINT32_MAX, nHigh = 0;
    m_vChunk.clear();
    const auto flush = [&] {
        m_vIndices.clear();
        for (uint32_t k : m_vChunk) m_vIndices.push_back((uint16_t)(k - nLow));
        m_Shared.DrawIndexed(GL_TRIANGLES, attributes, nLow, m_vIndices.data(), m_vIndices.size());
        m_vChunk.clear();
        nLow = UINT32_MAX;
        nHigh = 0;
    };
    for (size_t i = 0; i < tris.size(); i++, pCorner += 3) {
        if (!m_vShown[tris[i]] ||
            !keep(pShared[pCorner[0]], pShared[pCorner[1]], pShared[pCorner[2]], (m_vGroupStart[nGroup] / 3) + i))
            continue;
        const uint32_t lo = std::min({pCorner[0], pCorner[1], pCorner[2]});
        const uint32_t hi = std::max({pCorner[0], pCorner[1], pCorner[2]});
        if (hi - lo > UINT16_MAX) {
            // Corners too far apart for 16-bit indices (only a mesh made so has them): on their own.
            CVertexBatch& one = CVertexBatch::Scratch();
            one.Clear();
            for (int j = 0; j < 3; j++) one.Add() = pShared[pCorner[j]];
            one.Draw(GL_TRIANGLES, attributes);
            continue;
        }
        if (!m_vChunk.empty() &&
            (m_vChunk.size() + 3 > MAX_DRAW_INDICES || std::max(nHigh, hi) - std::min(nLow, lo) > UINT16_MAX))
            flush();
        nLow = std::min(nLow, lo);
        nHigh = std::max(nHigh, hi);
        m_vChunk.insert(m_vChunk.end(), pCorner, pCorner + 3);
    }
    if (!m_vChunk.empty()) flush();
    if (!tris.empty()) CVertexBatch::SetCurrent(attributes, pShared[pCorner[-1]]);
}

namespace {

void NoColour(const float*, SVertex&) {}
bool Every(const SVertex&, const SVertex&, const SVertex&, size_t) { return true; }

}  // namespace

unsigned int CSmartMesh::GroupTexture(int nGroup) {
    if (m_nTextureOverride) return m_nTextureOverride;
    const ms3d_material_t* pMaterial = m_Model.GetGroupMaterial(nGroup);
    return pMaterial ? pMaterial->id : 0;
}

// Binds a group's own texture on the active unit; a group without one draws untextured.
static void BindGroupTexture(unsigned int nTexture) {
    if (nTexture) {
        glEnable(GL_TEXTURE_2D);
        TextureBind(GL_TEXTURE_2D, nTexture);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

int CSmartMesh::Render(double fTime, double fElapsed, D3DXMATRIX* pWorld, bool bUntextured) {
    (void)fTime;
    (void)fElapsed;
    PushWorld(pWorld);
    BeginPass();
    for (int g = 0; g < m_Model.GetNumGroups(); g++) {
        if (!bUntextured) BindGroupTexture(GroupTexture(g));
        DrawShown(g, CVertexBatch::TEX0, NoColour, Every);
    }
    glPopAttrib();
    glPopMatrix();
    return 1;
}

int CSmartMesh::RenderShaded(double fTime, double fElapsed, D3DXMATRIX* pWorld, bool bUntextured) {
    (void)fTime;
    (void)fElapsed;
    PushWorld(pWorld);
    _RenderShaded(pWorld, !bUntextured);
    glPopMatrix();
    return 1;
}

int CSmartMesh::RenderShadedCut(D3DXMATRIX* pWorld, const CTextureMask& empty) {
    PushWorld(pWorld);
    _RenderShaded(pWorld, false, &empty);
    glPopMatrix();
    return 1;
}

void CSmartMesh::FindEmptyLevels(const CTextureMask& mask) {
    GLfloat t[16];
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    if (m_nEmptyTexture == mask.Texture() && m_nEmptyWrapS == wrapS && m_nEmptyWrapT == wrapT &&
        std::equal(t, t + 16, m_aEmptyMatrix) && m_vEmptyLevels.size() == m_vCornerShared.size() / 3)
        return;
    m_nEmptyTexture = mask.Texture();
    m_nEmptyWrapS = wrapS;
    m_nEmptyWrapT = wrapT;
    std::copy(t, t + 16, m_aEmptyMatrix);
    m_vEmptyLevels.assign(m_vCornerShared.size() / 3, 0);
    const SVertex* pShared = m_Shared.Data();
    for (size_t k = 0; k < m_vEmptyLevels.size(); k++) {
        double s0 = 1e300, s1 = -1e300, t0 = 1e300, t1 = -1e300;
        for (int j = 0; j < 3; j++) {
            const SVertex& v = pShared[m_vCornerShared[3 * k + j]];
            const double s = t[0] * v.s0 + t[4] * v.t0 + t[12], tt = t[1] * v.s0 + t[5] * v.t0 + t[13];
            s0 = std::min(s0, s);
            s1 = std::max(s1, s);
            t0 = std::min(t0, tt);
            t1 = std::max(t1, tt);
        }
        m_vEmptyLevels[k] = (uint8_t)std::min(mask.EmptyLevels(s0, s1, t0, t1, wrapS, wrapT), 255);
    }
}

int CSmartMesh::RenderEarth(D3DXMATRIX* pWorld, unsigned int nTexture1, unsigned int nTexture2) {
    PushWorld(pWorld);
    _RenderEarth(pWorld, nTexture1, nTexture2);
    _RenderEarthSpec(pWorld, nTexture1, nTexture2);
    glPopMatrix();
    return 1;
}

void CSmartMesh::_RenderEarth(D3DXMATRIX* pWorldMatrix, unsigned int nTexture1, unsigned int nTexture2) {
    HALCYRA_ASSERT(pWorldMatrix != __null);
    (void)nTexture2;
    BeginPass();
    glDisable(GL_BLEND);
    const SSunLight sun(pWorldMatrix);

    for (int g = 0; g < m_Model.GetNumGroups(); g++) {
        glActiveTexture(GL_TEXTURE0);
        BindGroupTexture(GroupTexture(g));

        // Unit 1 blends from the day picture (previous) to the night picture by the lighting.
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        TextureBind(GL_TEXTURE_2D, nTexture1);

        DrawShown(g, CVertexBatch::COLOR | CVertexBatch::TEX0 | CVertexBatch::TEX1,
                  [&](const float* n, SVertex& v) { sun.Colour(v, PlanetFactor(Dot(n, sun.L))); }, Every);
    }

    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
}

void CSmartMesh::_RenderEarthSpec(D3DXMATRIX* pWorldMatrix, unsigned int nTexture1, unsigned int nTexture2) {
    HALCYRA_ASSERT(pWorldMatrix != __null);
    (void)nTexture1;
    BeginPass();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    const D3DXMATRIX inv = InverseOf(pWorldMatrix);
    const D3DXVECTOR3 L = ObjectDirection(inv, SUN_DIRECTION);
    const D3DXVECTOR3 V = ObjectDirection(inv, CCameraWrapper::Instance()->m_vEye);
    D3DXVECTOR3 H = V + L;
    D3DXVec3Normalize(&H, &H);

    // Added by its alpha onto what is there, with colours and texels of at most 1. Inside a
    // triangle the alpha never exceeds its corners', and a fragment adding less than half a step
    // of the 8-bit framebuffer leaves the pixel as it was, whether the blend rounds the alpha to
    // 8 bits first or the sum. So a triangle whose corners are all below a quarter step adds
    // nothing, and away from the highlight that is most of them.
    constexpr float UNSEEN_ALPHA = 0.25f / 255.0f;
    for (int g = 0; g < m_Model.GetNumGroups(); g++) {
        glEnable(GL_TEXTURE_2D);
        TextureBind(GL_TEXTURE_2D, nTexture2);
        DrawShown(g, CVertexBatch::COLOR | CVertexBatch::TEX0,
                  [&](const float* n, SVertex& v) {
                      v.r = 1.0f;
                      v.g = 0.85f;
                      v.b = 0.7f;
                      v.a = SpecularAlpha(Dot(n, H));
                  },
                  [](const SVertex& a, const SVertex& b, const SVertex& c, size_t) {
                      return a.a >= UNSEEN_ALPHA || b.a >= UNSEEN_ALPHA || c.a >= UNSEEN_ALPHA;
                  });
    }
    glPopAttrib();
}

void CSmartMesh::_RenderShaded(D3DXMATRIX* pWorldMatrix, bool bTextured, const CTextureMask* pEmpty) {
    HALCYRA_ASSERT(pWorldMatrix != __null);
    BeginPass();
    const SSunLight sun(pWorldMatrix);

    const auto colour = [&](const float* n, SVertex& v) { sun.Colour(v, ShadedFactor(Dot(n, sun.L))); };
    // A cloud shell's clear sky is most of it: its triangles leave the picture as it was. Which
    // levels each triangle's texels are empty at depends only on the texture and its matrix; the
    // level it samples, on the frame's view.
    CMaskedDraw& cut = CMaskedDraw::Scratch();
    if (pEmpty && cut.Begin(*pEmpty)) {
        FindEmptyLevels(*pEmpty);
        for (int g = 0; g < m_Model.GetNumGroups(); g++)
            DrawShown(g, CVertexBatch::COLOR | CVertexBatch::TEX0, colour,
                      [&](const SVertex& a, const SVertex& b, const SVertex& c, size_t nTriangle) {
                          const int nLevels = m_vEmptyLevels[nTriangle];
                          if (nLevels == 0) return true;
                          const float xyz[3][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
                          const float st[3][2] = {{a.s0, a.t0}, {b.s0, b.t0}, {c.s0, c.t0}};
                          return cut.MayChange(xyz, st, 3, nLevels);
                      });
        glPopAttrib();
        return;
    }
    for (int g = 0; g < m_Model.GetNumGroups(); g++) {
        if (bTextured) BindGroupTexture(GroupTexture(g));
        DrawShown(g, CVertexBatch::COLOR | CVertexBatch::TEX0, colour, Every);
    }
    glPopAttrib();
}
