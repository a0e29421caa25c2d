// ScreenSpace.cpp - the unit square laid over the viewport (x right, y up, not aspect-corrected)
// and the primitives the overlays draw in it: textured rectangles, fades and rotated quads.
#include <algorithm>

#include "scene/DeviceObjects.h"
#include "gl/MagnifyFilter.h"
#include "gl/SpriteOutline.h"
#include "core/Misc.h"
#include "gl/VertexBatch.h"
#include "resources/TextureBatch.h"

namespace {

const float BYTE_TO_FLOAT = 0.003921569f;

// The scene passes alphas from 0 to 1; anything outside is held at the nearer end.
unsigned int AlphaByte(float fAlpha) {
    return (unsigned int)(std::min(std::max(fAlpha, 0.0f), 1.0f) * 255.0f);
}

void SetColor(unsigned int dwColor) {
    glColor4f((float)((dwColor >> 16) & 0xFF) * BYTE_TO_FLOAT, (float)((dwColor >> 8) & 0xFF) * BYTE_TO_FLOAT,
              (float)(dwColor & 0xFF) * BYTE_TO_FLOAT, (float)((dwColor >> 24) & 0xFF) * BYTE_TO_FLOAT);
}

float ViewportAspect() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    return viewport[3] != 0 ? (float)viewport[2] / (float)viewport[3] : 1.0f;
}

}  // namespace

void MiscSet2D() { MiscSet2D(0.0f, 1.0f, 0.0f, 1.0f); }

void MiscSet2D(float l, float r, float b, float t) {
    D3DXMATRIX matOrtho;
    D3DXMatrixOrthoOffCenterLH(&matOrtho, l, r, b, t, -2.0f, 2.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(matOrtho);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void MiscRestore3D() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void CDeviceObjects::RenderTextureWithAlpha(GLuint nTexture, float w, float h, float x, float y, float fAlpha,
                                            float s1, float t1, float s2, float t2, bool bAdditive) {
    if (AlphaByte(fAlpha) == 0) {
        // Nothing to add and nothing to blend in: the state the quad would leave, without it.
        if (bAdditive)
            glBlendFunc(GL_ONE, GL_ONE);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        TextureBind(GL_TEXTURE_2D, nTexture);
        SetColor(bAdditive ? 0u : 0x00FFFFFFu);
        glTexCoord2f(s2, t1);
        glMatrixMode(GL_MODELVIEW);
        return;
    }
    MiscSet2D();
    // h is measured in viewport widths, so w = h is square in pixels.
    const float a = ViewportAspect();
    const float x2 = x + w;
    const float y2 = a * h + y;

    const unsigned int alpha = AlphaByte(fAlpha);
    const unsigned int dwColor = bAdditive ? alpha * 0x01010101u : (alpha << 24) | 0x00FFFFFFu;

    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    if (bAdditive)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    TextureBind(GL_TEXTURE_2D, nTexture);
    SetColor(dwColor);

    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Clear();
    batch.Add(x, y2, 0.001f, s1, t1);
    batch.Add(x, y, 0.001f, s1, t2);
    batch.Add(x2, y, 0.001f, s2, t2);
    batch.Add(x2, y2, 0.001f, s2, t1);
    batch.Draw(GL_QUADS, CVertexBatch::TEX0);

    glPopAttrib();
    MiscRestore3D();
}

void CDeviceObjects::FadeToBlack(float fAlpha, bool bWhite) {
    const unsigned int dwColor = (AlphaByte(fAlpha) << 24) | (bWhite ? 0x00FFFFFFu : 0u);
    if (AlphaByte(fAlpha) == 0) {
        // Blending at alpha 0 leaves every pixel as it is, which is most frames: only the state.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        SetColor(dwColor);
        glMatrixMode(GL_MODELVIEW);
        return;
    }
    MiscSet2D();

    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    SetColor(dwColor);

    // A hundredth beyond every edge, so no border row stays uncovered.
    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Clear();
    batch.Add(-0.01f, 1.01f, 0.001f, 0.0f, 0.0f);
    batch.Add(-0.01f, -0.01f, 0.001f, 0.0f, 0.0f);
    batch.Add(1.01f, -0.01f, 0.001f, 0.0f, 0.0f);
    batch.Add(1.01f, 1.01f, 0.001f, 0.0f, 0.0f);
    batch.Draw(GL_QUADS, 0);

    glPopAttrib();
    MiscRestore3D();
}

void CDeviceObjects::DrawQuad2D(float x1, float y1, float x2, float y2, float s1, float t1, float s2, float t2,
                                unsigned int dwColor, float fAngle, float fStretch, const CSpriteOutline* pOutline) {
    const float cx = (x1 + x2) * 0.5f;
    const float cy = (y1 + y2) * 0.5f;
    D3DXMATRIX matTo, matRot, matBack;
    D3DXMatrixTranslation(&matTo, -cx, -cy, 0.0f);
    D3DXMatrixRotationZ(&matRot, fAngle);
    D3DXMatrixTranslation(&matBack, cx, cy, 0.0f);
    const D3DXMATRIX M = matTo * matRot * matBack;

    SetColor(dwColor);
    const struct {
        float x, y, s, t;
    } corners[4] = {{x1, y1, s1, t1}, {x1, y2, s1, t2}, {x2, y1, s2, t1}, {x2, y2, s2, t2}};

    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Clear();
    for (const auto& c : corners) {
        D3DXVECTOR3 v(c.x, c.y, 0.5f);
        D3DXVec3TransformCoord(&v, &v, &M);
        v.y = (v.y - cy) * fStretch + cy;
        batch.Add(v.x, v.y, 0.5f, c.s, c.t);
    }
    const CMagnifyFilter filter(GL_TRIANGLE_STRIP, batch.Data(), batch.Size());
    if (pOutline && filter.Changed()) {
        DrawOutlined(&batch, *pOutline);
        return;
    }
    batch.Draw(GL_TRIANGLE_STRIP, CVertexBatch::TEX0);
}

void CDeviceObjects::DrawOutlined(CVertexBatch* pBatch, const CSpriteOutline& outline) {
    // The current attributes end as the whole quad's last corner leaves them.
    const SVertex last = pBatch->Data()[pBatch->Size() - 1];
    const int n = outline.Cut(pBatch);
    if (n < 0)
        pBatch->Draw(GL_TRIANGLE_STRIP, CVertexBatch::TEX0);
    else if (n == 0)
        CVertexBatch::SetCurrent(CVertexBatch::TEX0, last);
    else
        pBatch->Draw(GL_TRIANGLE_FAN, CVertexBatch::TEX0, 0, (size_t)n, &last);
}
