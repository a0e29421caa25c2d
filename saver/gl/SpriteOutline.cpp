// SpriteOutline.cpp - finding a sprite's octagon from its texels, and cutting a quad down to it
// by clipping its texture rectangle against the octagon's eight sides.
#include "gl/SpriteOutline.h"

#include <algorithm>
#include <vector>

#include "resources/TextureBatch.h"

bool CSpriteOutline::Build(GLuint texture, const unsigned char aMaxColour[3]) {
    Reset();
    m_nTexture = texture;  // not asked again when unusable
    if (!texture) return false;
    GLint nActive = GL_TEXTURE0, nBound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &nActive);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &nBound);
    TextureBind(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0, wrapS = GL_REPEAT, wrapT = GL_REPEAT;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    std::vector<unsigned char> texels;
    if (w > 0 && h > 0) {
        texels.resize((size_t)w * h * 4);
        GLint nAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &nAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, nAlignment);
    }
    TextureBind(GL_TEXTURE_2D, (GLuint)nBound);
    glActiveTexture((GLenum)nActive);
    if (texels.empty()) return false;

    // A texel v modulated by a colour byte c gives round(v * c / 255): nothing below v * c of
    // 127.5, and filtering never gives more than the largest texel it reads.
    int x0 = w, x1 = -1, y0 = h, y1 = -1, p0 = w + h, p1 = -1, m0 = w, m1 = -h;
    const unsigned char* p = texels.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            if (2 * (p[0] * aMaxColour[0]) < 255 && 2 * (p[1] * aMaxColour[1]) < 255 && 2 * (p[2] * aMaxColour[2]) < 255)
                continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            p0 = std::min(p0, x + y);
            p1 = std::max(p1, x + y);
            m0 = std::min(m0, x - y);
            m1 = std::max(m1, x - y);
        }
    if (x1 < 0) x0 = x1 = w / 2, y0 = y1 = h / 2, p0 = p1 = x0 + y0, m0 = m1 = x0 - y0;  // all black: a dot
    // A sample reads the texels whose centres lie within one texel of it on each axis; half a
    // texel more for the rasteriser's rounding of coordinates.
    const double reach = 1.5;
    const double fw = w, fh = h;
    m_s0 = (x0 + 0.5 - reach) / fw;
    m_s1 = (x1 + 0.5 + reach) / fw;
    m_t0 = (y0 + 0.5 - reach) / fh;
    m_t1 = (y1 + 0.5 + reach) / fh;
    // The diagonal bounds in texel units, x + y and x - y, turned into s and t below.
    m_p0 = p0 + 1.0 - 2.0 * reach;
    m_p1 = p1 + 1.0 + 2.0 * reach;
    m_m0 = m0 - 2.0 * reach;
    m_m1 = m1 + 2.0 * reach;
    // Near an edge a repeating texture's filter also reads the opposite edge's texels.
    const bool bEdgeS = m_s0 <= 1.0 / fw || m_s1 >= 1.0 - 1.0 / fw;
    const bool bEdgeT = m_t0 <= 1.0 / fh || m_t1 >= 1.0 - 1.0 / fh;
    if ((bEdgeS && wrapS == GL_REPEAT) || (bEdgeT && wrapT == GL_REPEAT)) return false;
    // Worth it only when a good part of the square goes.
    m_bUsable = (m_s1 - m_s0) * (m_t1 - m_t0) < 0.97 || m_p1 - m_p0 < 0.97 * (w + h) || m_m1 - m_m0 < 0.97 * (w + h);
    m_dW = fw;
    m_dH = fh;
    return m_bUsable;
}

int CSpriteOutline::Cut(CVertexBatch* pBatch) const {
    if (!m_bUsable || pBatch->Size() != 4) return -1;
    const SVertex q[4] = {pBatch->Data()[0], pBatch->Data()[1], pBatch->Data()[2], pBatch->Data()[3]};
    // Strip order: 0 and 3 are opposite corners; the texture rectangle is [sa, sb] x [ta, tb].
    const double sa = q[0].s0, sb = q[3].s0, ta = q[0].t0, tb = q[3].t0;
    if (sa == sb || ta == tb) return -1;
    // Which of 1 and 2 lies along s from 0 (same t), which along t.
    int iS = -1, iT = -1;
    for (int i : {1, 2}) {
        if (q[i].t0 == q[0].t0 && q[i].s0 == q[3].s0) iS = i;
        if (q[i].s0 == q[0].s0 && q[i].t0 == q[3].t0) iT = i;
    }
    if (iS < 0 || iT < 0) return -1;
    // The quad's affine mapping from texture coordinates to positions.
    const auto at = [&](double s, double t) {
        const double a = (s - sa) / (sb - sa), b = (t - ta) / (tb - ta);
        SVertex v = q[0];
        v.x = (float)(q[0].x + a * (q[iS].x - q[0].x) + b * (q[iT].x - q[0].x));
        v.y = (float)(q[0].y + a * (q[iS].y - q[0].y) + b * (q[iT].y - q[0].y));
        v.z = (float)(q[0].z + a * (q[iS].z - q[0].z) + b * (q[iT].z - q[0].z));
        v.s0 = (float)s;
        v.t0 = (float)t;
        return v;
    };
    // The rectangle clipped by the eight sides, each as a * u + b * v <= c in texel units.
    struct SPoint {
        double s, t;
    };
    std::vector<SPoint> poly = {{std::min(sa, sb), std::min(ta, tb)}, {std::max(sa, sb), std::min(ta, tb)},
                                {std::max(sa, sb), std::max(ta, tb)}, {std::min(sa, sb), std::max(ta, tb)}};
    const double W = m_dW, H = m_dH;
    const double sides[8][3] = {{-W, 0, -m_s0 * W}, {W, 0, m_s1 * W}, {0, -H, -m_t0 * H}, {0, H, m_t1 * H},
                                {-W, -H, -m_p0},    {W, H, m_p1},     {-W, H, -m_m0},    {W, -H, m_m1}};
    for (const auto& e : sides) {
        std::vector<SPoint> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const SPoint& a = poly[i];
            const SPoint& b = poly[(i + 1) % poly.size()];
            const double da = e[0] * a.s + e[1] * a.t - e[2], db = e[0] * b.s + e[1] * b.t - e[2];
            if (da <= 0) out.push_back(a);
            if ((da < 0) != (db < 0) && da != db) {
                const double k = da / (da - db);
                out.push_back({a.s + k * (b.s - a.s), a.t + k * (b.t - a.t)});
            }
        }
        poly.swap(out);
        if (poly.size() < 3) break;
    }
    pBatch->Clear();
    if (poly.size() < 3) return 0;
    for (const SPoint& c : poly) pBatch->Add() = at(c.s, c.t);
    return (int)poly.size();
}
