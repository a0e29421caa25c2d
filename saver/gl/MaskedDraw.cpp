// MaskedDraw.cpp - marking the tiles a textured draw can change (each piece's texture footprint
// against the texture's mask), and turning the marks into as few scissor rectangles as rows of
// equal runs allow.
#include "gl/MaskedDraw.h"

#include <algorithm>
#include <cmath>

namespace {

// Splits this many levels deep at most, and stops splitting at this many rectangles: each is a
// draw of its own.
constexpr int MAX_DEPTH = 4;
constexpr size_t MAX_RECTS = 40;
// Window pixels a triangle's box (with its margin) must cover for its texels to be looked at.
constexpr double MIN_TRIANGLE_BOX = 144.0;

// The level of detail a sampler may choose inside a piece, from the screen-to-texel Jacobian of
// its corners a, b, c (window x, y and texel u, v). Perspective and the sampler's own
// approximations vary it inside the piece; the caller adds a margin.
double TriangleLod(const double* x, const double* y, const double* u, const double* v, int a, int b, int c,
                   bool* pValid) {
    const double dx1 = x[b] - x[a], dy1 = y[b] - y[a], dx2 = x[c] - x[a], dy2 = y[c] - y[a];
    const double det = dx1 * dy2 - dx2 * dy1;
    if (!(std::fabs(det) > 1e-6)) {
        *pValid = false;
        return 0.0;
    }
    const double du1 = u[b] - u[a], dv1 = v[b] - v[a], du2 = u[c] - u[a], dv2 = v[c] - v[a];
    const double dudx = (du1 * dy2 - du2 * dy1) / det, dudy = (du2 * dx1 - du1 * dx2) / det;
    const double dvdx = (dv1 * dy2 - dv2 * dy1) / det, dvdy = (dv2 * dx1 - dv1 * dx2) / det;
    const double rho = std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy));
    *pValid = true;
    return rho > 0.0 ? std::log2(rho) : -60.0;
}

}  // namespace

CMaskedDraw& CMaskedDraw::Scratch() {
    static CMaskedDraw draw;
    return draw;
}

bool CMaskedDraw::Begin(const CTextureMask& mask) {
    m_pMask = &mask;
    if (!mask.Usable()) return false;
    GLint nActive = 0, nBound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &nActive);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &nBound);
    if (nActive != GL_TEXTURE0 || (GLuint)nBound != mask.Texture()) return false;
    // Only where an empty texel gives an empty fragment.
    GLint nEnv = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &nEnv);
    if (nEnv != GL_MODULATE && nEnv != GL_REPLACE) return false;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &m_nWrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &m_nWrapT);
    if (m_nWrapS == GL_CLAMP || m_nWrapS == GL_CLAMP_TO_BORDER || m_nWrapT == GL_CLAMP ||
        m_nWrapT == GL_CLAMP_TO_BORDER) {
        GLfloat border[4] = {1, 1, 1, 1};
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        if (border[0] != 0 || border[1] != 0 || border[2] != 0 || border[3] != 0) return false;
    }
    GLfloat p[16], mv[16], t[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    if (t[3] != 0 || t[7] != 0 || t[11] != 0 || t[15] != 1) return false;  // projective texturing
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += (double)p[k * 4 + r] * mv[c * 4 + k];
            m_m[c * 4 + r] = s;
        }
    for (int i = 0; i < 16; ++i) m_t[i] = t[i];
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    m_nX = vp[0];
    m_nY = vp[1];
    m_nW = vp[2];
    m_nH = vp[3];
    if (m_nW <= 0 || m_nH <= 0) return false;
    m_bScissor = glIsEnabled(GL_SCISSOR_TEST) != 0;
    glGetIntegerv(GL_SCISSOR_BOX, m_aScissor);

    const int nCols = (m_nW + m_nTile - 1) / m_nTile, nRows = (m_nH + m_nTile - 1) / m_nTile;
    if (nCols != m_nCols || nRows != m_nRows) {
        m_nCols = nCols;
        m_nRows = nRows;
        m_vHeights.reserve((size_t)nCols + 1);
        m_vStack.reserve((size_t)nCols + 1);
        m_vRects.reserve(MAX_RECTS + 4 * MAX_DEPTH + 4);  // siblings still to come emit one each
    }
    m_vMarks.assign((size_t)m_nCols * m_nRows, 0);
    return true;
}

void CMaskedDraw::MarkAll() { std::fill(m_vMarks.begin(), m_vMarks.end(), (uint8_t)1); }

CMaskedDraw::EReach CMaskedDraw::Reach(const float (*pXYZ)[3], const float (*pST)[2], int n, bool bTriangle,
                                       double* pBox, int nEmptyLevels) const {
    double x[4], y[4], u[4], v[4];
    double wMin = 1e300, wMax = 0.0;
    double s0 = 1e300, s1 = -1e300, t0 = 1e300, t1 = -1e300;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    const double fW = m_pMask->Width(), fH = m_pMask->Height();
    for (int i = 0; i < n; ++i) {
        const double ox = pXYZ[i][0], oy = pXYZ[i][1], oz = pXYZ[i][2];
        const double cx = m_m[0] * ox + m_m[4] * oy + m_m[8] * oz + m_m[12];
        const double cy = m_m[1] * ox + m_m[5] * oy + m_m[9] * oz + m_m[13];
        const double cw = m_m[3] * ox + m_m[7] * oy + m_m[11] * oz + m_m[15];
        // Through or behind the eye: clipping decides what shows, so everything may.
        if (!(cw > 1e-6)) return REACH_ALL;
        wMin = std::min(wMin, cw);
        wMax = std::max(wMax, cw);
        x[i] = m_nX + (cx / cw + 1.0) * 0.5 * m_nW;
        y[i] = m_nY + (cy / cw + 1.0) * 0.5 * m_nH;
        const double s = m_t[0] * pST[i][0] + m_t[4] * pST[i][1] + m_t[12];
        const double t = m_t[1] * pST[i][0] + m_t[5] * pST[i][1] + m_t[13];
        u[i] = s * fW;
        v[i] = t * fH;
        s0 = std::min(s0, s);
        s1 = std::max(s1, s);
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
        x0 = std::min(x0, x[i]);
        x1 = std::max(x1, x[i]);
        y0 = std::min(y0, y[i]);
        y1 = std::max(y1, y[i]);
    }
    // A pixel more on every side for the rasteriser's snapping and the pixel-centre rule.
    x0 -= 1.0;
    y0 -= 1.0;
    x1 += 1.0;
    y1 += 1.0;
    if (x1 < m_nX || y1 < m_nY || x0 > m_nX + m_nW || y0 > m_nY + m_nH) return REACH_NONE;
    pBox[0] = x0;
    pBox[1] = y0;
    pBox[2] = x1;
    pBox[3] = y1;
    // A triangle of a few pixels costs the driver less than the question below costs us.
    if (bTriangle && nEmptyLevels < 0 && (x1 - x0) * (y1 - y0) < MIN_TRIANGLE_BOX) return REACH_BOX;

    bool bValid = false, bAny = false;
    double lod = -60.0;
    for (int k = 0; k + 2 < n; ++k) {
        const double l = TriangleLod(x, y, u, v, 0, k + 1, k + 2, &bValid);
        if (bValid) lod = std::max(lod, l);
        bAny = bAny || bValid;
    }
    // A level more for perspective inside the piece and the sampler's estimate; without a
    // usable corner triangle, any level. Inside one triangle the texel step grows at most by the
    // square of its corners' depth ratio; a quarter level covers the sampler's approximations.
    if (!bAny) lod = 1e9;
    else if (bTriangle && n == 3) lod += 2.0 * std::log2(wMax / wMin) + 0.25;
    else lod += 1.0;
    if (nEmptyLevels >= 0) {
        // The sampler blends floor(lod) with the next level; below 0 it magnifies the base.
        if (nEmptyLevels >= m_pMask->Levels()) return REACH_NONE;
        return lod < 60.0 && std::floor(std::max(lod, 0.0)) + 2.0 <= nEmptyLevels ? REACH_NONE : REACH_BOX;
    }
    if (!m_pMask->MaySample(s0, s1, t0, t1, lod, m_nWrapS, m_nWrapT)) return REACH_NONE;
    return REACH_BOX;
}

void CMaskedDraw::Piece(const float (*pXYZ)[3], const float (*pST)[2], int n) {
    double box[4];
    switch (Reach(pXYZ, pST, n, false, box)) {
        case REACH_NONE: return;
        case REACH_ALL: MarkAll(); return;
        case REACH_BOX: break;
    }
    const int c0 = std::clamp((int)std::floor((box[0] - m_nX) / m_nTile), 0, m_nCols - 1);
    const int c1 = std::clamp((int)std::floor((box[2] - m_nX) / m_nTile), 0, m_nCols - 1);
    const int r0 = std::clamp((int)std::floor((box[1] - m_nY) / m_nTile), 0, m_nRows - 1);
    const int r1 = std::clamp((int)std::floor((box[3] - m_nY) / m_nTile), 0, m_nRows - 1);
    for (int r = r0; r <= r1; ++r) std::fill(&m_vMarks[(size_t)r * m_nCols + c0], &m_vMarks[(size_t)r * m_nCols + c1] + 1, 1);
}

bool CMaskedDraw::MayChange(const float (*pXYZ)[3], const float (*pST)[2], int n) const {
    double box[4];
    return Reach(pXYZ, pST, n, true, box) != REACH_NONE;
}

bool CMaskedDraw::MayChange(const float (*pXYZ)[3], const float (*pST)[2], int n, int nEmptyLevels) const {
    double box[4];
    return Reach(pXYZ, pST, n, true, box, std::max(nEmptyLevels, 0)) != REACH_NONE;
}

// The rectangles: the marked tiles' bounds, less the largest empty rectangle inside, the four
// pieces around it treated the same way, a few levels deep. Few draws, most of the empty area out.
void CMaskedDraw::Rectangles() {
    m_vRects.clear();
    Split({0, 0, m_nRows, m_nCols}, 0);
}

void CMaskedDraw::Split(SCells b, int nDepth) {
    // Shrink to the marked tiles.
    int r0 = b.r1, r1 = b.r0, c0 = b.c1, c1 = b.c0;
    for (int r = b.r0; r < b.r1; ++r) {
        const uint8_t* row = &m_vMarks[(size_t)r * m_nCols];
        for (int c = b.c0; c < b.c1; ++c)
            if (row[c]) {
                r0 = std::min(r0, r);
                r1 = std::max(r1, r + 1);
                c0 = std::min(c0, c);
                c1 = std::max(c1, c + 1);
            }
    }
    if (r0 >= r1) return;
    b = {r0, c0, r1, c1};
    const bool bSplit = nDepth < MAX_DEPTH && m_vRects.size() + 4 <= MAX_RECTS;
    const SCells e = bSplit ? LargestEmpty(b) : SCells{0, 0, 0, 0};
    const long nArea = (long)(b.r1 - b.r0) * (b.c1 - b.c0), nEmpty = (long)(e.r1 - e.r0) * (e.c1 - e.c0);
    if (nEmpty < 6 || nEmpty * 16 < nArea) {
        Emit(b);
        return;
    }
    Split({b.r0, b.c0, e.r0, b.c1}, nDepth + 1);  // below
    Split({e.r1, b.c0, b.r1, b.c1}, nDepth + 1);  // above
    Split({e.r0, b.c0, e.r1, e.c0}, nDepth + 1);  // left
    Split({e.r0, e.c1, e.r1, b.c1}, nDepth + 1);  // right
}

// Largest rectangle of unmarked tiles in b: a histogram of empty run heights per row, each
// row's largest rectangle found with a stack.
CMaskedDraw::SCells CMaskedDraw::LargestEmpty(const SCells& b) {
    SCells best{0, 0, 0, 0};
    long nBest = 0;
    const int nCols = b.c1 - b.c0;
    m_vHeights.assign((size_t)nCols + 1, 0);
    for (int r = b.r0; r < b.r1; ++r) {
        const uint8_t* row = &m_vMarks[(size_t)r * m_nCols + b.c0];
        for (int c = 0; c < nCols; ++c) m_vHeights[c] = row[c] ? 0 : m_vHeights[c] + 1;
        m_vHeights[nCols] = 0;
        m_vStack.clear();
        for (int c = 0; c <= nCols; ++c) {
            while (!m_vStack.empty() && m_vHeights[m_vStack.back()] >= m_vHeights[c]) {
                const int h = m_vHeights[m_vStack.back()];
                m_vStack.pop_back();
                const int left = m_vStack.empty() ? 0 : m_vStack.back() + 1;
                const long a = (long)h * (c - left);
                if (a > nBest) {
                    nBest = a;
                    best = {r + 1 - h, b.c0 + left, r + 1, b.c0 + c};
                }
            }
            m_vStack.push_back(c);
        }
    }
    return best;
}

void CMaskedDraw::Emit(const SCells& b) {
    int x0 = m_nX + b.c0 * m_nTile, x1 = m_nX + b.c1 * m_nTile;
    int y0 = m_nY + b.r0 * m_nTile, y1 = m_nY + b.r1 * m_nTile;
    if (m_bScissor) {
        x0 = std::max(x0, m_aScissor[0]);
        y0 = std::max(y0, m_aScissor[1]);
        x1 = std::min(x1, m_aScissor[0] + m_aScissor[2]);
        y1 = std::min(y1, m_aScissor[1] + m_aScissor[3]);
    }
    if (x1 > x0 && y1 > y0) m_vRects.push_back({x0, y0, x1 - x0, y1 - y0});
}

bool CMaskedDraw::Window(float x, float y, float z, double* pX, double* pY) const {
    const double cx = m_m[0] * x + m_m[4] * y + m_m[8] * z + m_m[12];
    const double cy = m_m[1] * x + m_m[5] * y + m_m[9] * z + m_m[13];
    const double cw = m_m[3] * x + m_m[7] * y + m_m[11] * z + m_m[15];
    if (!(cw > 1e-6)) return false;
    *pX = m_nX + (cx / cw + 1.0) * 0.5 * m_nW;
    *pY = m_nY + (cy / cw + 1.0) * 0.5 * m_nH;
    return true;
}

bool CMaskedDraw::Meets(const SRect4& r, const double* x, const double* y) {
    // Separating axes: the rectangle's (grown by a pixel) and the triangle's edges.
    const double rx0 = r.x - 1.0, ry0 = r.y - 1.0, rx1 = r.x + r.w + 1.0, ry1 = r.y + r.h + 1.0;
    if (std::max({x[0], x[1], x[2]}) < rx0 || std::min({x[0], x[1], x[2]}) > rx1) return false;
    if (std::max({y[0], y[1], y[2]}) < ry0 || std::min({y[0], y[1], y[2]}) > ry1) return false;
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0.0) return true;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        // Edge i -> j; the third corner is on its inner side.
        const double nx = y[j] - y[i], ny = x[i] - x[j];
        const double side = nx * (x[k] - x[i]) + ny * (y[k] - y[i]);
        const double cx[4] = {rx0, rx1, rx0, rx1}, cy[4] = {ry0, ry0, ry1, ry1};
        bool bAllOut = true;
        for (int q = 0; q < 4 && bAllOut; ++q) {
            const double d = nx * (cx[q] - x[i]) + ny * (cy[q] - y[i]);
            if ((side > 0 && d >= 0) || (side < 0 && d <= 0)) bAllOut = false;
        }
        if (bAllOut) return false;
    }
    return true;
}

void CMaskedDraw::Restore() {
    glScissor(m_aScissor[0], m_aScissor[1], m_aScissor[2], m_aScissor[3]);
    if (!m_bScissor) glDisable(GL_SCISSOR_TEST);
}
