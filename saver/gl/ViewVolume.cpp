// ViewVolume.cpp - the CPU's conservative view-volume and facing tests. The driver works in
// single precision and snaps window positions to a sub-pixel grid; these tests work in double and
// keep anything within generous margins of those roundings.
#include "gl/ViewVolume.h"

#include <cmath>

void CViewVolume::Capture() {
    float p[16], v[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, v);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += (double)p[k * 4 + row] * (double)v[col * 4 + k];
            m_m[col * 4 + row] = sum;
        }
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    m_fHalfW = 0.5 * vp[2];
    m_fHalfH = 0.5 * vp[3];
    m_bCullCCW = m_bCullCW = false;
    if (glIsEnabled(GL_CULL_FACE)) {
        GLint mode = GL_BACK, front = GL_CCW;
        glGetIntegerv(GL_CULL_FACE_MODE, &mode);
        glGetIntegerv(GL_FRONT_FACE, &front);
        const bool bFront = mode == GL_FRONT || mode == GL_FRONT_AND_BACK;
        const bool bBack = mode == GL_BACK || mode == GL_FRONT_AND_BACK;
        m_bCullCCW = front == GL_CCW ? bFront : bBack;
        m_bCullCW = front == GL_CCW ? bBack : bFront;
    }
}

SClipVertex CViewVolume::Transform(float x, float y, float z) const {
    const double* m = m_m;
    return SClipVertex{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                       m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

SClipVertex CViewVolume::TransformDirection(double x, double y, double z) const {
    const double* m = m_m;
    return SClipVertex{m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z,
                       m[2] * x + m[6] * y + m[10] * z, m[3] * x + m[7] * y + m[11] * z};
}

unsigned int CViewVolume::Outside(const SClipVertex& v) {
    // A thousandth of w: far beyond single-precision rounding, far inside a pixel at any size.
    const double e = 1e-3 * std::fabs(v.w) + 1e-6;
    unsigned int bits = 0;
    if (v.x > v.w + e) bits |= 1;
    if (v.x < -v.w - e) bits |= 2;
    if (v.y > v.w + e) bits |= 4;
    if (v.y < -v.w - e) bits |= 8;
    if (v.z > v.w + e) bits |= 16;
    if (v.z < -v.w - e) bits |= 32;
    return bits;
}

bool CViewVolume::AllOutside(const SClipVertex* pVertices, int n) {
    unsigned int common = 0x3F;
    for (int k = 0; k < n && common; ++k) common &= Outside(pVertices[k]);
    return common != 0;
}

SViewVertex CViewVolume::Classify(float x, float y, float z) const {
    const SClipVertex c = Transform(x, y, z);
    SViewVertex v;
    v.outside = Outside(c);
    const double w = c.w * (1.0 - 1e-3);
    v.inside = c.w > 1e-6 && std::fabs(c.x) < w && std::fabs(c.y) < w && std::fabs(c.z) < w;
    v.wx = v.inside ? c.x / c.w * m_fHalfW : 0.0;
    v.wy = v.inside ? c.y / c.w * m_fHalfH : 0.0;
    return v;
}

bool CViewVolume::FaceCulled(const SViewVertex& a, const SViewVertex& b, const SViewVertex& c) const {
    if (!m_bCullCCW && !m_bCullCW) return false;
    if (!a.inside || !b.inside || !c.inside) return false;
    const double ux = b.wx - a.wx, uy = b.wy - a.wy;
    const double vx = c.wx - a.wx, vy = c.wy - a.wy;
    const double area = ux * vy - vx * uy;  // twice the signed area, positive counter-clockwise
    // The rasteriser snaps corners to a sub-pixel grid before it decides: a corner moved by d
    // pixels moves the area by up to d (|u| + |v|). Frames showed a margin of a 32nd of a pixel per
    // pixel of edge to be too small (sixteenth-pixel snapping would explain it); half a pixel
    // keeps every triangle that could turn the other way, and only slivers are sent needlessly.
    // The edges' lengths are taken as |x| + |y|, never shorter than the true length.
    const double lu = std::fabs(ux) + std::fabs(uy), lv = std::fabs(vx) + std::fabs(vy);
    const double margin = 0.5 * (lu + lv) + 1e-3 * lu * lv + 0.02;
    if (area > margin) return m_bCullCCW;
    if (area < -margin) return m_bCullCW;
    return false;
}
