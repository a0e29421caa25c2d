// Layers.cpp - the planet's layer passes: translucent shells turning with the planet, pictures
// spread as a disc around it that glow when the sun nears the rim, and the lit atmosphere band.
// None of them tests depth, so each layer paints over whatever was drawn before it.
#include <cmath>

#include "scene/Camera.h"
#include "resources/TextureBatch.h"
#include "scene/DeviceObjects.h"
#include "gl/MaskedDraw.h"
#include "scene/Passes.h"
#include "gl/VertexBatch.h"
#include "math/Pi.h"

const D3DXVECTOR4 AMBIENT_CIRCLE(27.0f / 255.0f, 27.0f / 255.0f, 30.0f / 255.0f, 0.0f);

namespace {

constexpr int CIRCLE_STEPS = 100;
// A shell's mask: cells of a few texels, about a mesh triangle's footprint split four ways.
constexpr int SHELL_MASK_CELLS = 256;
// Bands per wedge of an image layer's disc when its picture's empty parts are looked for.
constexpr int DISC_BANDS = 24;
constexpr float TWO_PI = 2.0f * MATH_PI_F;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

// The strip closes on exactly the angle it started with.
float StepAngle(int j) { return j == CIRCLE_STEPS ? 0.0f : (float)j * TWO_PI / (float)CIRCLE_STEPS; }

}  // namespace

bool HorizonCircle(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vRef, SHorizonCircle* pOut) {
    const D3DXVECTOR3 v = -vEye;
    const float d = D3DXVec3Length(&v);
    if (!(d >= LAYER_PLANET_RADIUS)) return false;
    pOut->fDist = d + (-LAYER_PLANET_RADIUS_SQ) / d;
    const float fSum = 1.0f + (-LAYER_PLANET_RADIUS_SQ) / (d * d);
    pOut->fRadius = (float)(80.3 * std::sqrt((double)fSum));
    pOut->vCentre = vEye + Normalized(v) * pOut->fDist;
    pOut->vA = Normalized(Cross(vRef, v));
    pOut->vB = Normalized(Cross(v, pOut->vA));
    return true;
}

float RimGlow(float m, float n, float o) {
    double b = 0.0;
    if (n < m && m < 1.0f) b = ((double)m - n) / (1.0 - n);
    if (m >= 1.0f && m < o) b = ((double)o - m) / ((double)o - 1.0);
    return (float)b;
}

float ImageLayerBrightness(bool bSunAlpha, float fCoefInner, float fCoefOuter, const D3DXVECTOR3& vEye,
                           const D3DXVECTOR3& vSun) {
    float b = 1.0f;
    if (bSunAlpha) {
        const D3DXVECTOR3 vDir = Normalized(vSun - vEye);
        const float u = D3DXVec3Dot(&vEye, &vDir);
        if (u > 0.0f) {
            b = 0.0f;  // looking towards the sun, the planet is not in front of it
        } else {
            const D3DXVECTOR3 vOff = vDir * u - vEye;
            const float m = D3DXVec3Length(&vOff) / LAYER_PLANET_RADIUS;
            b = RimGlow(m, fCoefInner, fCoefOuter);
        }
    }
    return b * 0.6f;
}

unsigned int ImageLayerColor(float b, bool bAdditive) {
    const unsigned int byte = b <= 0.0f ? 0u : b >= 1.0f ? 255u : (unsigned int)(b * 255.0f);
    return bAdditive ? byte * 0x01010101u : (byte << 24) | 0x00FFFFFFu;
}

D3DXVECTOR3 RimBandColor(const D3DXVECTOR3& vNormal) {
    static const D3DXVECTOR3 vLight = Normalized(D3DXVECTOR3(-700.0f, 200.0f, 0.0f));
    double f = (double)D3DXVec3Dot(&vNormal, &vLight) + 0.2;
    f = f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f;
    const float ff = (float)f;
    return D3DXVECTOR3(AMBIENT_CIRCLE.x + ff * 0.39607847f, AMBIENT_CIRCLE.y + ff * 0.59607846f,
                       AMBIENT_CIRCLE.z + ff * 0.7686275f);
}

int CDeviceObjects::RenderLayerSphere(float fTime, int i) {
    SLayerSphere* pLayer = static_cast<SLayerSphere*>(m_vLayers[i].get());
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);

    // The texture repeats m_fMapU by m_fMapV times over the mesh's own layout.
    const D3DXMATRIX matTex(pLayer->m_fMapU, 0, 0, 0, 0, pLayer->m_fMapV, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    glLoadMatrixf(matTex);

    // The shell turns with the planet and, on top of that, m_fSpinSpeed times its rate again.
    D3DXMATRIX matSpin, matScale;
    D3DXMatrixRotationY(&matSpin, fTime * -0.045f * pLayer->m_fSpinSpeed);
    D3DXMatrixScaling(&matScale, pLayer->m_fScale, pLayer->m_fScale, pLayer->m_fScale);
    D3DXMATRIX matWorld = matSpin * matScale * m_matPlanet;

    glEnable(GL_TEXTURE_2D);
    TextureBind(GL_TEXTURE_2D, pLayer->m_nTexture);
    GLColorARGB(pLayer->m_dwColor);
    // Where the shell's picture is transparent the blend keeps the planet: those triangles are
    // left out. The picture is read back at its second frame, not in the start's first.
    CTextureMask& mask = pLayer->m_Mask;
    if (pLayer->m_nTexture && mask.Texture() != pLayer->m_nTexture) {
        if (pLayer->m_bDrawn) mask.Build(pLayer->m_nTexture, CTextureMask::EMPTY_ALPHA, SHELL_MASK_CELLS);
        pLayer->m_bDrawn = true;
    }
    if (pLayer->m_pMesh) {
        if (mask.Texture() == pLayer->m_nTexture && mask.Usable())
            pLayer->m_pMesh->RenderShadedCut(&matWorld, mask);
        else
            pLayer->m_pMesh->RenderShaded(fTime, 0.0, &matWorld, true);
    }

    glPopAttrib();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    return 1;
}

int CDeviceObjects::RenderLayerImage(float, int i) {
    const SLayerImage* pLayer = static_cast<const SLayerImage*>(m_vLayers[i].get());
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (pLayer->m_bAdditive)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const float b = ImageLayerBrightness(pLayer->m_bSunAlpha, pLayer->m_fCoefInner, pLayer->m_fCoefOuter,
                                         CCameraWrapper::Instance()->m_vEye, m_vSunPos);
    if (!pLayer->m_bSunAlpha || b >= 0.001f) {
        glEnable(GL_TEXTURE_2D);
        TextureBind(GL_TEXTURE_2D, pLayer->m_nTexture);
        // Outside the picture the disc repeats the edge texels, not the picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        // A picture added as light leaves the planet as it was where it is black, a blended one
        // where it is transparent.
        CTextureMask& mask = const_cast<SLayerImage*>(pLayer)->m_Mask;
        if (mask.Texture() != pLayer->m_nTexture)
            mask.Build(pLayer->m_nTexture, pLayer->m_bAdditive ? CTextureMask::EMPTY_RGB : CTextureMask::EMPTY_ALPHA);
        RenderLayerCircle(ImageLayerColor(b, pLayer->m_bAdditive), pLayer->m_fScale, &mask);
    }
    glPopAttrib();
    return 1;
}

int CDeviceObjects::RenderLayerCircle(unsigned int dwColor, float fScale, const CTextureMask* pMask) {
    SHorizonCircle c;
    if (!HorizonCircle(CCameraWrapper::Instance()->m_vEye, m_vSunPos, &c)) return 1;

    const float fReach = LAYER_PLANET_RADIUS * fScale * 1.5f;
    GLColorARGB(dwColor);
    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Clear();
    for (int j = 0; j <= CIRCLE_STEPS; ++j) {
        const float a = StepAngle(j);
        // B points to the sun's side of the rim, so the picture's (1, 1) corner faces the sun.
        const D3DXVECTOR3 p = c.vCentre + c.vB * (c.fRadius * std::cos(a)) + c.vA * (c.fRadius * std::sin(a));
        const D3DXVECTOR3 q = Normalized(p) * fReach;
        batch.Add(q.x, q.y, q.z, (float)(0.5 + std::cos(a + 0.7853982) * 0.499 * 1.5),
                  (float)(0.5 + std::sin(a + 0.7853982) * 0.499 * 1.5));
        batch.Add(0.0f, 0.0f, 0.0f, 0.5f, 0.5f);
    }
    CMaskedDraw& cut = CMaskedDraw::Scratch();
    if (!pMask || !cut.Begin(*pMask)) {
        batch.Draw(GL_TRIANGLE_STRIP, CVertexBatch::TEX0);
        return 1;
    }
    // Each wedge from the centre to the rim, in bands outwards: the picture's empty middle and
    // corners fall in bands of their own.
    const SVertex* v = batch.Data();
    for (int j = 0; j < CIRCLE_STEPS; ++j) {
        const SVertex &a = v[2 * j], &c = v[2 * j + 1], &b = v[2 * j + 2];
        for (int k = 0; k < DISC_BANDS; ++k) {
            const float f0 = (float)k / DISC_BANDS, f1 = (float)(k + 1) / DISC_BANDS;
            const float fr[4] = {f0, f0, f1, f1};
            const SVertex* e[4] = {&a, &b, &b, &a};
            float xyz[4][3], st[4][2];
            int n = 0;
            for (int i = 0; i < 4; ++i) {
                if (fr[i] == 0.0f && i == 1) continue;  // the centre once
                xyz[n][0] = c.x + fr[i] * (e[i]->x - c.x);
                xyz[n][1] = c.y + fr[i] * (e[i]->y - c.y);
                xyz[n][2] = c.z + fr[i] * (e[i]->z - c.z);
                st[n][0] = c.s0 + fr[i] * (e[i]->s0 - c.s0);
                st[n][1] = c.t0 + fr[i] * (e[i]->t0 - c.t0);
                ++n;
            }
            cut.Piece(xyz, st, n);
        }
    }
    // Each rectangle is given only the runs of wedges that reach into it, each run as a strip
    // from an even vertex, so every triangle goes to the driver as in the whole strip.
    double wx[2 * CIRCLE_STEPS + 2], wy[2 * CIRCLE_STEPS + 2];
    bool bProjected = true;
    for (size_t i = 0; i < batch.Size() && bProjected; ++i)
        bProjected = cut.Window(v[i].x, v[i].y, v[i].z, &wx[i], &wy[i]);
    cut.Draw([&](const CMaskedDraw::SRect4& r) {
        if (!bProjected) {
            batch.Draw(GL_TRIANGLE_STRIP, CVertexBatch::TEX0);
            return;
        }
        int j = 0;
        while (j < CIRCLE_STEPS) {
            const auto meets = [&](int w) { return CMaskedDraw::Meets(r, &wx[2 * w], &wy[2 * w]); };
            if (!meets(j)) {
                ++j;
                continue;
            }
            const int j0 = j;
            while (j < CIRCLE_STEPS && meets(j)) ++j;
            batch.Draw(GL_TRIANGLE_STRIP, CVertexBatch::TEX0, 2 * (size_t)j0, 2 * (size_t)(j - j0) + 1,
                       &v[batch.Size() - 1]);
        }
    });
    CVertexBatch::SetCurrent(CVertexBatch::TEX0, v[batch.Size() - 1]);
    return 1;
}

int CDeviceObjects::RenderCircle() {
    glPushAttrib(GL_ENABLE_BIT);
    const CCameraWrapper* pCamera = CCameraWrapper::Instance();
    // The view's first row only decides where the band's texture seam lies.
    const D3DXVECTOR3 vRef(pCamera->m_matView.m[0][0], pCamera->m_matView.m[0][1], pCamera->m_matView.m[0][2]);
    SHorizonCircle c;
    if (!HorizonCircle(pCamera->m_vEye, vRef, &c)) {
        glPopAttrib();
        return 1;
    }

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    TextureBind(GL_TEXTURE_2D, m_nAtmosphereTexture);

    // A band 12 units wide straddling the rim; t runs across it from the outer edge inwards.
    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Clear();
    for (int j = 0; j <= CIRCLE_STEPS; ++j) {
        const float a = StepAngle(j);
        const float s = j == CIRCLE_STEPS ? 1.0f : (float)j / (float)CIRCLE_STEPS;
        const D3DXVECTOR3 p = c.vCentre + c.vA * (c.fRadius * std::cos(a)) + c.vB * (c.fRadius * std::sin(a));
        const D3DXVECTOR3 n = Normalized(p);
        const D3DXVECTOR3 col = RimBandColor(n);
        const D3DXVECTOR3 vOuter = p + n * 6.0f;
        const D3DXVECTOR3 vInner = p - n * 6.0f;
        for (int k = 0; k < 2; ++k) {
            const D3DXVECTOR3& q = k == 0 ? vOuter : vInner;
            SVertex& v = batch.Add(q.x, q.y, q.z, s, k == 0 ? 0.0f : 1.0f);
            v.r = col.x;
            v.g = col.y;
            v.b = col.z;
            v.a = 1.0f;
        }
    }
    batch.Draw(GL_TRIANGLE_STRIP, CVertexBatch::COLOR | CVertexBatch::TEX0);
    glDepthMask(GL_TRUE);
    glPopAttrib();
    return 1;
}
