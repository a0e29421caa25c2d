// StarsAndFlares.cpp - the sky: the star field around the viewer, the sun billboard, and the
// lens-flare chain that runs from the sun through the picture's centre while the sun is in view.
// The planet hides the chain with a soft edge; near a screen edge the chain fades out. A spanning
// picture's displays draw one chain, laid out over the whole picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/AppConfig.h"
#include "resources/TextureBatch.h"
#include "resources/Textures.h"
#include "scene/Camera.h"
#include "scene/DeviceObjects.h"
#include "gl/MagnifyFilter.h"
#include "core/Misc.h"
#include "math/Pi.h"
#include "scene/Passes.h"
#include "core/Screensaver.h"
#include "gl/VertexBatch.h"
#include "gl/ViewVolume.h"

// Drawn in this order; colours are tints of which only red, green and blue count.
const SFlare FlareArray[14] = {
    {8, 0.0f, 0.25f, 0xFF7F7F7Fu, false, false},   {4, 0.0f, 0.25f, 0xFF424242u, true, false},
    {7, 0.0f, 0.02f, 0xFFAFAFAFu, false, true},    {2, 0.17f, 0.025f, 0xFF4A2222u, false, false},
    {5, 0.25f, 0.015f, 0xFF3F3F3Fu, false, false}, {3, 0.25f, 0.02f, 0xFF303030u, false, false},
    {6, 0.275f, 0.015f, 0xFF303030u, false, false}, {2, 0.28f, 0.01f, 0xFF36366Eu, false, false},
    {3, 0.34f, 0.04f, 0xFF4D4D4Du, false, false},  {5, 0.44f, 0.1f, 0xFF4A2222u, false, false},
    {3, 0.6f, 0.04f, 0xFF4D4D4Du, false, false},   {5, 0.63f, 0.02f, 0xFFAFAFAFu, false, false},
    {6, 0.65f, 0.01f, 0xFF1F1F1Fu, false, false},  {1, 0.7f, 0.05f, 0xFF4A2222u, false, false},
};

namespace {

// The sun's colour (a byte of each channel), and the flares' tint at full visibility.
constexpr unsigned char SUN_COLOR_BYTE = 175;
constexpr float FLARE_BRIGHTEST = 0.8f;

// The planet as the flares see it is a little larger than the layers' sphere.
constexpr float FLARE_PLANET_RADIUS = 85.3f;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

bool ShowSun() { return SAppConfig::GetInstance()->m_bShowSun != 0; }

D3DVIEWPORT9 CurrentViewport() {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    return D3DVIEWPORT9{(uint32_t)vp[0], (uint32_t)vp[1], (uint32_t)vp[2], (uint32_t)vp[3], 0.0f, 1.0f};
}

}  // namespace

void StarQuadrant(float d, float* pS0, float* pT0) {
    if (d < 0.85f) {
        *pS0 = 0.5f;
        *pT0 = 0.0f;
    } else if (d < 0.95f) {
        *pS0 = 0.0f;
        *pT0 = 0.5f;
    } else {
        *pS0 = 0.5f;
        *pT0 = 0.5f;
    }
}

float FlareVisibility(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vLookAt, const D3DXVECTOR3& vSun) {
    const D3DXVECTOR3 n = Normalized(vSun - vEye);
    const D3DXVECTOR3 v = vLookAt - vEye;
    if (D3DXVec3Dot(&v, &n) < 0.0f || (v.x == 0.0f && v.y == 0.0f)) return 0.0f;
    const float h = D3DXVec3Dot(&n, &vEye);
    if (h > 0.0f) return 1.0f;  // the line of sight leads away from the planet
    const D3DXVECTOR3 vOff = n * h - vEye;
    const float c = D3DXVec3Length(&vOff) / FLARE_PLANET_RADIUS;
    // The soft edge widens with the camera's distance, so the fade takes about as long anywhere.
    const float o = D3DXVec3Length(&vEye) * 0.11f / 150.0f;
    if (1.0f - o > c) return 0.0f;
    if (c < 1.0f + o) return std::fabs(c - 1.0f + o) / o;
    return 1.0f;
}

SFlareFrame FlareFrame(const SRect& unit, const SRect& rect, int nX, int nY) {
    // Host rectangles have y upwards (bottom is the upper edge); the viewport's pixels run down
    // from the unit's upper edge, so vertical offsets are taken from the upper edges.
    SFlareFrame f;
    f.L = (float)(nX - unit.left + rect.left);
    f.T = (float)(nY + unit.bottom - rect.bottom);
    f.R = f.L + (float)(rect.right - rect.left);
    f.B = f.T + (float)(rect.bottom - rect.top);
    f.cx = (float)rect.left + (float)(rect.right - rect.left) * 0.5f - (float)unit.left;
    f.cy = (float)unit.bottom - ((float)rect.bottom - (float)(rect.bottom - rect.top) * 0.5f);
    return f;
}

float FlareEdgeFade(float vis, float sx, float sy, const SFlareFrame& r) {
    const float w = 0.05f * std::fmin(r.B - r.T, r.R - r.L);
    if (sx < r.L - w) vis = 0.0f;
    else if (sx < r.L) vis *= (sx - r.L) / w + 1.0f;
    if (sy < r.T - w) vis = 0.0f;
    else if (sy < r.T) vis *= (sy - r.T) / w + 1.0f;
    if (sx > r.R + w) vis = 0.0f;
    else if (sx > r.R) vis *= 1.0f - (sx - r.R) / w;
    if (sy > r.B + w) vis = 0.0f;
    else if (sy > r.B) vis *= 1.0f - (sy - r.B) / w;
    return vis;
}

// The turning flares' angle per unit of the sun's offset on the screen. Near -π but not it: the
// flares have always turned by exactly this much, and -π would move them in every frame.
const float FLARE_SPIN_PER_OFFSET = -3.14f;

float FlareAngle(const SFlare& flare, float fSpin, float dx, float dy) {
    if (flare.bRotate) return fSpin;
    if (flare.bStreak) return -MATH_HALF_PI_F;
    if (dy == 0.0f) return dx > 0.0f ? MATH_HALF_PI_F : 3.0f * MATH_HALF_PI_F;
    const float a = std::atan(dx / dy);
    return dy > 0.0f ? MATH_PI_F - a : -a;
}

namespace {

// The planet, drawn right after the stars, opaque and over whatever is there, covers every pixel
// whose line of sight meets the ball inside its mesh, when no part of it is clipped by the near or
// far plane: a star whose corners all lie in the cone of those lines, a few pixels in from its
// edge, cannot show. Directions are the star pass's, from the eye.
struct SPlanetCone {
    bool bValid = false;
    D3DXVECTOR3 vAxis;  // unit, towards the planet's centre
    float fCos = 1.0f;  // of the cone's half angle, less the margin
    bool Holds(const D3DXVECTOR3* pCorners) const {
        for (int k = 0; k < 4; ++k) {
            const float len = D3DXVec3Length(&pCorners[k]);
            if (!(D3DXVec3Dot(&pCorners[k], &vAxis) >= fCos * len)) return false;
        }
        return true;
    }
};

SPlanetCone PlanetCone(CMeshI* pPlanet, const D3DXVECTOR3& vEye) {
    SPlanetCone cone;
    float fInner = 0.0f, fOuter = 0.0f;
    if (!pPlanet || !pPlanet->Radii(&fInner, &fOuter)) return cone;
    const double dist = D3DXVec3Length(&vEye);
    if (!(dist > fOuter)) return cone;
    GLfloat p[16], mv[16];
    GLint vp[4] = {0, 0, 0, 0};
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[3] <= 0 || !(p[5] > 0.0f)) return cone;
    // The near (w + z >= 0) and far (w - z >= 0) planes in the pass's coordinates, where the
    // planet's centre is at minus the eye: the whole planet must lie on their inner sides.
    double row[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double v = 0.0;
            for (int k = 0; k < 4; ++k) v += (double)p[k * 4 + r] * mv[c * 4 + k];
            row[r][c] = v;
        }
    for (const double sign : {1.0, -1.0}) {
        double plane[4];
        for (int c = 0; c < 4; ++c) plane[c] = row[3][c] + sign * row[2][c];
        const double n = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        const double d = (plane[3] - plane[0] * vEye.x - plane[1] * vEye.y - plane[2] * vEye.z) / n;
        if (!(n > 0.0 && d > fOuter * 1.01)) return cone;
    }
    // Three pixels of the picture's middle, where a pixel spans the widest angle.
    const double margin = 3.0 * 2.0 / ((double)p[5] * vp[3]);
    const double half = std::asin(fInner / dist) - margin;
    if (!(half > 0.0)) return cone;
    cone.vAxis = -vEye / (float)dist;
    cone.fCos = (float)std::cos(half);
    cone.bValid = true;
    return cone;
}

}  // namespace

int CDeviceObjects::CreateFlare() {
    if (!ShowSun()) return 1;
    char szName[1024];
    std::snprintf(szName, sizeof(szName), "Sun.png");
    TextureLookup(szName, &m_aFlareTextures[0]);
    for (int i = 1; i <= 8; ++i) {
        std::snprintf(szName, sizeof(szName), "f%d.jpg", i);
        TextureLookup(szName, &m_aFlareTextures[i]);
    }
    return 1;
}

int CDeviceObjects::RenderStars() {
    const CCameraWrapper* pCamera = CCameraWrapper::Instance();
    const SStar* pStars = CScreensaver::Instance()->m_Stars;
    const D3DXMATRIX& v = pCamera->m_matView;

    // The star sphere is centred on the viewer, so it never comes closer.
    glPushAttrib(GL_ENABLE_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    D3DXMATRIX matEye;
    D3DXMatrixTranslation(&matEye, pCamera->m_vEye.x, pCamera->m_vEye.y, pCamera->m_vEye.z);
    glMultMatrixf(matEye);

    const D3DXVECTOR3 vRight = Normalized(D3DXVECTOR3(v.m[0][0], v.m[1][0], v.m[2][0]));
    const D3DXVECTOR3 vUp = Normalized(D3DXVECTOR3(v.m[0][1], v.m[1][1], v.m[2][1]));

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    // Unit 0 tints the star's size-class sprite by its colour; unit 1 adds the untinted glow.
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    TextureBind(GL_TEXTURE_2D, m_nStarsTexture);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    TextureBind(GL_TEXTURE_2D, m_nStarsTexture);

    // Most stars lie outside the view at any moment: only those that can show are sent. A
    // corner's clip position is the centre's plus d times that of the right or up direction.
    CViewVolume view;
    view.Capture();
    const SClipVertex cRight = view.TransformDirection(vRight.x, vRight.y, vRight.z);
    const SClipVertex cUp = view.TransformDirection(vUp.x, vUp.y, vUp.z);
    const SPlanetCone cone = PlanetCone(m_pPlanet, pCamera->m_vEye);
    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Clear();
    SVertex last{};
    for (int i = 0; i < NUM_STARS; ++i) {
        const D3DXVECTOR3& p = pStars[i].vPos;
        const float d = pStars[i].fSize;
        const SClipVertex c = view.Transform(p.x, p.y, p.z);
        const double r[4] = {c.x + d * cRight.x, c.y + d * cRight.y, c.z + d * cRight.z, c.w + d * cRight.w};
        const double u[4] = {c.x + d * cUp.x, c.y + d * cUp.y, c.z + d * cUp.z, c.w + d * cUp.w};
        const SClipVertex aClip[4] = {{r[0], r[1], r[2], r[3]},
                                      {u[0], u[1], u[2], u[3]},
                                      {2 * c.x - r[0], 2 * c.y - r[1], 2 * c.z - r[2], 2 * c.w - r[3]},
                                      {2 * c.x - u[0], 2 * c.y - u[1], 2 * c.z - u[2], 2 * c.w - u[3]}};
        bool bShown = !CViewVolume::AllOutside(aClip, 4);
        // The current attributes end as the last star's last corner leaves them, shown or not.
        if (!bShown && i < NUM_STARS - 1) continue;
        const D3DXVECTOR3 aCorner[4] = {p + vRight * d, p + vUp * d, p - vRight * d, p - vUp * d};
        if (bShown && cone.bValid) bShown = !cone.Holds(aCorner);
        float s0, t0;
        StarQuadrant(d, &s0, &t0);
        const float aS1[4] = {0.0f, 0.5f, 0.5f, 0.0f}, aT1[4] = {0.0f, 0.0f, 0.5f, 0.5f};
        const float aS0[4] = {s0, s0 + 0.5f, s0 + 0.5f, s0}, aT0[4] = {t0, t0, t0 + 0.5f, t0 + 0.5f};
        for (int k = 0; k < 4; ++k) {
            SVertex v;
            v.x = aCorner[k].x;
            v.y = aCorner[k].y;
            v.z = aCorner[k].z;
            v.s0 = aS0[k];
            v.t0 = aT0[k];
            v.s1 = aS1[k];
            v.t1 = aT1[k];
            v.r = pStars[i].vColor.x;
            v.g = pStars[i].vColor.y;
            v.b = pStars[i].vColor.z;
            v.a = d;
            if (bShown) batch.Add() = v;
            last = v;
        }
    }
    batch.Draw(GL_QUADS, CVertexBatch::COLOR | CVertexBatch::TEX0 | CVertexBatch::TEX1, 0, batch.Size(), &last);

    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return 1;
}

int CDeviceObjects::RenderSun(float, const D3DXVECTOR3& vPos) {
    if (!ShowSun()) return 1;
    glPushAttrib(GL_ENABLE_BIT);
    // The planet, drawn before with depth writes, hides the sun through the depth test.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    TextureBind(GL_TEXTURE_2D, m_aFlareTextures[0]);

    // The view's rotation transposed: a corner (x, y, 0) becomes x * right + y * up.
    const D3DXMATRIX& v = CCameraWrapper::Instance()->m_matView;
    const D3DXMATRIX matBoard(v._11, v._21, v._31, 0.0f, v._12, v._22, v._32, 0.0f, v._13, v._23, v._33, 0.0f,
                              0.0f, 0.0f, 0.0f, 1.0f);
    const D3DXVECTOR3 aCorner[4] = {{-200.0f, -200.0f, 0.0f}, {-200.0f, 200.0f, 0.0f}, {200.0f, -200.0f, 0.0f},
                                    {200.0f, 200.0f, 0.0f}};
    const float aS[4] = {0.001f, 0.001f, 0.999f, 0.999f}, aT[4] = {0.001f, 0.999f, 0.001f, 0.999f};

    glColor4f(0.6862745f, 0.6862745f, 0.6862745f, 1.0f);  // SUN_COLOR_BYTE
    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Clear();
    for (int k = 0; k < 4; ++k) {
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &aCorner[k], &matBoard);
        p += vPos;
        batch.Add(p.x, p.y, p.z, aS[k], aT[k]);
    }
    const CMagnifyFilter filter(GL_TRIANGLE_STRIP, batch.Data(), batch.Size());
    if (filter.Changed() && m_aFlareOutlines[0].Texture() == m_aFlareTextures[0])
        DrawOutlined(&batch, m_aFlareOutlines[0]);
    else
        batch.Draw(GL_TRIANGLE_STRIP, CVertexBatch::TEX0);
    glDepthMask(GL_TRUE);
    glPopAttrib();
    return 1;
}

int CDeviceObjects::PreRenderFlares(float) {
    if (!ShowSun()) return 1;
    const CCameraWrapper* pCamera = CCameraWrapper::Instance();
    m_fFlareVisibility = FlareVisibility(pCamera->m_vEye, pCamera->m_vLookAt, m_vSunPos);
    // The outlines' read-backs stay out of the start's first frame.
    if (m_nFlareFrames < 2 && ++m_nFlareFrames < 2) return 1;
    for (int i = 0; i < 9; ++i) {
        if (m_aFlareOutlines[i].Texture() == m_aFlareTextures[i]) continue;
        // The brightest each picture is drawn with: the sun's own colour, a flare's tint at full
        // visibility.
        unsigned char aMax[3] = {0, 0, 0};
        if (i == 0) aMax[0] = aMax[1] = aMax[2] = SUN_COLOR_BYTE;
        for (const SFlare& flare : FlareArray) {
            if (flare.nTexture != i) continue;
            for (int k = 0; k < 3; ++k) {
                const unsigned int c = (unsigned int)((float)((flare.dwColor >> (16 - 8 * k)) & 0xFF) * FLARE_BRIGHTEST);
                aMax[k] = (unsigned char)std::max((unsigned int)aMax[k], c);
            }
        }
        m_aFlareOutlines[i].Build(m_aFlareTextures[i], aMax);
    }
    return 1;
}

int CDeviceObjects::RenderFlares(float, const D3DXMATRIX* pProj) {
    if (!ShowSun()) return 1;
    glPushAttrib(GL_ENABLE_BIT);
    if (m_fFlareVisibility <= 0.0f) {
        glPopAttrib();
        return 1;
    }

    const CScreensaver* pScene = CScreensaver::Instance();
    const CCameraWrapper* pCamera = CCameraWrapper::Instance();
    const D3DVIEWPORT9 vp = CurrentViewport();
    D3DXMATRIX matIdentity;
    D3DXMatrixIdentity(&matIdentity);
    D3DXVECTOR3 vSun;
    D3DXVec3Project(&vSun, &m_vSunPos, &vp, pProj, &pCamera->m_matView, &matIdentity);

    if (m_fFlareVisibility > 1.0f) m_fFlareVisibility = 1.0f;

    // With one spanning picture the chain fades at the picture's edges, not at this display's.
    const SRect& rcRef = pScene->m_bAllScreensSame ? pScene->m_rcRender : pScene->m_rcTotal;
    const SFlareFrame frame = FlareFrame(pScene->m_rcRender, rcRef, (int)vp.X, (int)vp.Y);
    m_fFlareVisibility = FlareEdgeFade(m_fFlareVisibility, vSun.x, vSun.y, frame);

    // The chain lives in the unit square of the whole picture: its sizes, its angles and the
    // rays' spin, which follows the sun across the picture, are then the same on every display
    // of a spanning picture, and the displays join. The frame is in host units, the viewport in
    // pixels (more of them on a HiDPI display).
    const float fWidth = vp.Width ? (float)vp.Width : 1.0f;
    const float fHeight = vp.Height ? (float)vp.Height : 1.0f;
    const SRect& rcUnit = pScene->m_rcRender;
    const float fToPixelsX = rcUnit.right > rcUnit.left ? fWidth / (float)(rcUnit.right - rcUnit.left) : 1.0f;
    const float fToPixelsY = rcUnit.bottom > rcUnit.top ? fHeight / (float)(rcUnit.bottom - rcUnit.top) : 1.0f;
    const float fLeft = frame.L * fToPixelsX, fTop = frame.T * fToPixelsY;
    const float fPictureW = frame.R > frame.L ? (frame.R - frame.L) * fToPixelsX : fWidth;
    const float fPictureH = frame.B > frame.T ? (frame.B - frame.T) * fToPixelsY : fHeight;
    const float sx = (vSun.x - fLeft) / fPictureW;
    const float sy = 1.0f - (vSun.y - fTop) / fPictureH;
    const float dx = 2.0f * ((frame.cx * fToPixelsX - fLeft) / fPictureW - sx);
    const float dy = 2.0f * ((1.0f - (frame.cy * fToPixelsY - fTop) / fPictureH) - sy);
    const float fAspect = fPictureW / fPictureH;

    MiscSet2D((0.0f - fLeft) / fPictureW, (fWidth - fLeft) / fPictureW, 1.0f - (fHeight - fTop) / fPictureH,
              1.0f - (0.0f - fTop) / fPictureH);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    const float fSpin = (sx + sy) * FLARE_SPIN_PER_OFFSET;
    for (const SFlare& flare : FlareArray) {
        glBlendFunc(GL_ONE, GL_ONE);
        const float f = FLARE_BRIGHTEST * m_fFlareVisibility;
        const float cx = sx + flare.fPos * dx;
        const float cy = sy + flare.fPos * dy;
        const float hw = flare.fHalfSize;
        const float hh = flare.bStreak ? 1.0f : flare.fHalfSize;
        glEnable(GL_TEXTURE_2D);
        TextureBind(GL_TEXTURE_2D, m_aFlareTextures[flare.nTexture]);
        const unsigned int r = (unsigned int)((float)((flare.dwColor >> 16) & 0xFF) * f);
        const unsigned int g = (unsigned int)((float)((flare.dwColor >> 8) & 0xFF) * f);
        const unsigned int b = (unsigned int)((float)(flare.dwColor & 0xFF) * f);
        const unsigned int dwColor = 0xFF000000u | (r << 16) | (g << 8) | b;
        if (r == 0 && g == 0 && b == 0) {
            // Black added to the picture: the same colour and coordinates left current, no quad.
            GLColorARGB(dwColor);
            glTexCoord2f(1.0f, 1.0f);
            continue;
        }
        const CSpriteOutline& outline = m_aFlareOutlines[flare.nTexture];
        DrawQuad2D(cx - hw, cy - hh, cx + hw, cy + hh, 0.0f, 0.0f, 1.0f, 1.0f, dwColor,
                   FlareAngle(flare, fSpin, dx, dy), fAspect,
                   outline.Texture() == m_aFlareTextures[flare.nTexture] ? &outline : nullptr);
    }
    MiscRestore3D();
    glDepthMask(GL_TRUE);
    glPopAttrib();
    return 1;
}
