// MagnifyFilter.cpp - the screen-to-texel Jacobian of each triangle from its corners, and the
// texture state that must be the default for the level of detail to be that Jacobian's log.
#include "gl/MagnifyFilter.h"

#include <algorithm>
#include <cmath>

namespace {

// llvmpipe magnifies where the longer of the two pixel steps' texel vectors, taken between the
// pixels of each 2x2 block, is at most one texel (its approximate logarithm is exact at 1 and
// rises with it). What is measured here is that length exactly for a flat mapping; the rest of
// the way to 1 is for the rounding of the block's coordinates.
constexpr double MAX_TEXELS_PER_PIXEL = 0.95;
// Corners whose clip w differ by at most this factor: the mapping is that close to affine.
constexpr double MAX_W_RATIO = 1.01;

}  // namespace

double CMagnifyFilter::TexelsPerPixel(GLenum mode, const SVertex* v, size_t n, int w, int h) {
    if (n < 3 || w <= 0 || h <= 0) return -1.0;
    GLfloat p[16], mv[16], t[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    if (t[3] != 0 || t[7] != 0 || t[11] != 0 || t[15] != 1) return -1.0;  // projective texturing
    double m[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += (double)p[k * 4 + r] * mv[c * 4 + k];
            m[c * 4 + r] = s;
        }
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] <= 0 || vp[3] <= 0) return -1.0;

    // Window position and texel coordinates of a corner; false behind the eye.
    double wMin = 1e300, wMax = 0.0;
    const auto corner = [&](const SVertex& c, double* x, double* y, double* u, double* vv) {
        const double cx = m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12];
        const double cy = m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13];
        const double cw = m[3] * c.x + m[7] * c.y + m[11] * c.z + m[15];
        if (!(cw > 1e-6)) return false;
        wMin = std::min(wMin, cw);
        wMax = std::max(wMax, cw);
        *x = (cx / cw + 1.0) * 0.5 * vp[2];
        *y = (cy / cw + 1.0) * 0.5 * vp[3];
        *u = ((double)t[0] * c.s0 + (double)t[4] * c.t0 + t[12]) * w;
        *vv = ((double)t[1] * c.s0 + (double)t[5] * c.t0 + t[13]) * h;
        return true;
    };
    double rho = 0.0;
    const size_t nTriangles = mode == GL_TRIANGLES ? n / 3 : n - 2;
    for (size_t i = 0; i < nTriangles; ++i) {
        size_t k[3];
        if (mode == GL_TRIANGLES) {
            k[0] = 3 * i, k[1] = 3 * i + 1, k[2] = 3 * i + 2;
        } else if (mode == GL_TRIANGLE_STRIP) {
            k[0] = i, k[1] = i + 1, k[2] = i + 2;
        } else if (mode == GL_TRIANGLE_FAN) {
            k[0] = 0, k[1] = i + 1, k[2] = i + 2;
        } else {
            return -1.0;
        }
        double x[3], y[3], u[3], vv[3];
        for (int j = 0; j < 3; ++j)
            if (!corner(v[k[j]], &x[j], &y[j], &u[j], &vv[j])) return -1.0;
        const double dx1 = x[1] - x[0], dy1 = y[1] - y[0], dx2 = x[2] - x[0], dy2 = y[2] - y[0];
        const double det = dx1 * dy2 - dx2 * dy1;
        if (!(std::fabs(det) > 1e-6)) continue;  // covers no pixel centre worth a level
        const double du1 = u[1] - u[0], dv1 = vv[1] - vv[0], du2 = u[2] - u[0], dv2 = vv[2] - vv[0];
        const double dudx = (du1 * dy2 - du2 * dy1) / det, dudy = (du2 * dx1 - du1 * dx2) / det;
        const double dvdx = (dv1 * dy2 - dv2 * dy1) / det, dvdy = (dv2 * dx1 - dv1 * dx2) / det;
        rho = std::max({rho, std::hypot(dudx, dvdx), std::hypot(dudy, dvdy)});
    }
    if (!(wMax <= wMin * MAX_W_RATIO)) return -1.0;
    // Across a plane whose depth varies, a pixel step's texels vary as the depth squared.
    return rho * (wMax / wMin) * (wMax / wMin);
}

CMagnifyFilter::CMagnifyFilter(GLenum mode, const SVertex* pVertices, size_t n) {
    GLint nActive = 0, nTexture = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &nActive);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &nTexture);
    if (nActive != GL_TEXTURE0 || nTexture == 0 || !glIsEnabled(GL_TEXTURE_2D)) return;
    // A second unit could sample the same texture under other coordinates.
    glActiveTexture(GL_TEXTURE1);
    const bool bSecond = glIsEnabled(GL_TEXTURE_2D) != 0;
    glActiveTexture(GL_TEXTURE0);
    if (bSecond) return;
    GLint nMin = 0, nMag = 0, nBase = 0, w = 0, h = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nMin);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &nMag);
    if (nMin == nMag) return;
    // The level of detail is the Jacobian's log only with no bias, no lower limit above 0 and
    // the chain starting at level 0.
    GLfloat fMinLod = 0, fBias = 0, fUnitBias = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &nBase);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &fMinLod);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &fBias);
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &fUnitBias);
    if (nBase != 0 || fMinLod > 0.0f || fBias != 0.0f || fUnitBias != 0.0f) return;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    const double rho = TexelsPerPixel(mode, pVertices, n, w, h);
    if (!(rho >= 0.0 && rho <= MAX_TEXELS_PER_PIXEL)) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nMag);
    m_nRestore = nMin;
}

CMagnifyFilter::~CMagnifyFilter() {
    if (m_nRestore) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_nRestore);
}
