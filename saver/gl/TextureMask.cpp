// TextureMask.cpp - building the per-level cell maps from the texture's own texels, and the
// conservative question a draw asks of them: can a fragment here sample anything but empty?
#include "gl/TextureMask.h"
#include "resources/TextureBatch.h"

#include <algorithm>
#include <cmath>

namespace {


struct SRange {
    long a, b;  // inclusive texel indices
};

// The texel indices [a, b] of one axis as the wrap mode folds them into [0, n - 1].
int AxisRanges(long a, long b, int n, GLint wrap, SRange* out) {
    switch (wrap) {
        case GL_REPEAT: {
            if (b - a + 1 >= n) break;
            const long fa = ((a % n) + n) % n, fb = ((b % n) + n) % n;
            if (fa <= fb) {
                out[0] = {fa, fb};
                return 1;
            }
            out[0] = {fa, n - 1};
            out[1] = {0, fb};
            return 2;
        }
        case GL_CLAMP_TO_EDGE:
        case GL_CLAMP:
        case GL_CLAMP_TO_BORDER:
            // Beyond the edge a sample reads the edge texel or the (transparent black) border.
            out[0] = {std::clamp(a, 0L, (long)n - 1), std::clamp(b, 0L, (long)n - 1)};
            return 1;
        default:
            break;
    }
    out[0] = {0, n - 1};
    return 1;
}

}  // namespace

bool CTextureMask::Build(GLuint texture, EEmpty empty, int nMaxCells) {
    Reset();
    if (!texture || nMaxCells < 1) return false;
    GLint nActive = GL_TEXTURE0, nBound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &nActive);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &nBound);
    TextureBind(GL_TEXTURE_2D, texture);

    GLint nBase = 0, nMinFilter = GL_LINEAR;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &nBase);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nMinFilter);
    const bool bMipmapped = nMinFilter != GL_LINEAR && nMinFilter != GL_NEAREST;
    std::vector<SLevel> levels;
    int w = 0, h = 0;
    for (int k = 0; k < 24; ++k) {
        GLint lw = 0, lh = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH, &lw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_HEIGHT, &lh);
        if (lw <= 0 || lh <= 0) break;
        // A mipmapped sampler uses the whole chain; one with a gap samples something else.
        if (k > 0 && (lw != std::max(1, w / 2) || lh != std::max(1, h / 2))) break;
        w = lw;
        h = lh;
        SLevel level;
        level.w = w;
        level.h = h;
        levels.push_back(std::move(level));
        if (w == 1 && h == 1) break;
    }
    const bool bComplete = !levels.empty() && nBase == 0 &&
                           (!bMipmapped || (levels.back().w == 1 && levels.back().h == 1));
    if (bComplete) {
        // Read in bands of rows: a big picture's whole level would be a transient the size of
        // its texture.
        constexpr int BAND_TEXELS = 1 << 17;
        const int nBand = std::max(1, std::min(levels[0].h, BAND_TEXELS / levels[0].w));
        std::vector<unsigned char> pixels((size_t)levels[0].w * nBand * 4);
        std::vector<unsigned char> cells;
        GLint nAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &nAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const size_t nChannel = empty == EMPTY_ALPHA ? 3 : 0;
        for (size_t k = 0; k < levels.size(); ++k) {
            SLevel& L = levels[k];
            L.cellW = (L.w + nMaxCells - 1) / nMaxCells;
            L.cellH = (L.h + nMaxCells - 1) / nMaxCells;
            L.cols = (L.w + L.cellW - 1) / L.cellW;
            L.rows = (L.h + L.cellH - 1) / L.cellH;
            cells.assign((size_t)L.cols * L.rows, 0);
            const unsigned char* p = pixels.data();
            for (int y = 0; y < L.h; ++y) {
                if (y % nBand == 0) {
                    const int n = std::min(nBand, L.h - y);
                    glGetTextureSubImage(texture, (GLint)k, 0, y, 0, L.w, n, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                         (GLsizei)pixels.size(), pixels.data());
                    p = pixels.data();
                }
                unsigned char* row = cells.data() + (size_t)(y / L.cellH) * L.cols;
                for (int x = 0; x < L.w; ++x, p += 4) {
                    const bool bFull = empty == EMPTY_ALPHA ? p[nChannel] != 0 : (p[0] | p[1] | p[2]) != 0;
                    if (bFull) row[x / L.cellW] = 1;
                }
            }
            L.sum.assign((size_t)(L.cols + 1) * (L.rows + 1), 0);
            for (int y = 0; y < L.rows; ++y)
                for (int x = 0; x < L.cols; ++x)
                    L.sum[(size_t)(y + 1) * (L.cols + 1) + x + 1] = cells[(size_t)y * L.cols + x] +
                                                                    L.sum[(size_t)y * (L.cols + 1) + x + 1] +
                                                                    L.sum[(size_t)(y + 1) * (L.cols + 1) + x] -
                                                                    L.sum[(size_t)y * (L.cols + 1) + x];
        }
        glPixelStorei(GL_PACK_ALIGNMENT, nAlignment);
        m_vLevels = std::move(levels);
    }
    m_nTexture = texture;  // not asked again when unusable
    TextureBind(GL_TEXTURE_2D, (GLuint)nBound);
    glActiveTexture((GLenum)nActive);
    return Usable();
}

bool CTextureMask::LevelMaySample(const SLevel& L, double s0, double s1, double t0, double t1, GLint wrapS,
                                  GLint wrapT) const {
    // Linear filtering reads texels floor(u - 0.5) and the next; one more on each side covers
    // the rasteriser's rounding of the coordinates.
    const double limit = 1e9;
    const double u0 = std::clamp(s0 * L.w - 0.5, -limit, limit), u1 = std::clamp(s1 * L.w - 0.5, -limit, limit);
    const double v0 = std::clamp(t0 * L.h - 0.5, -limit, limit), v1 = std::clamp(t1 * L.h - 0.5, -limit, limit);
    SRange xs[2], ys[2];
    const int nx = AxisRanges((long)std::floor(u0) - 1, (long)std::floor(u1) + 2, L.w, wrapS, xs);
    const int ny = AxisRanges((long)std::floor(v0) - 1, (long)std::floor(v1) + 2, L.h, wrapT, ys);
    const size_t stride = (size_t)L.cols + 1;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const size_t cx0 = (size_t)(xs[i].a / L.cellW), cx1 = (size_t)(xs[i].b / L.cellW) + 1;
            const size_t cy0 = (size_t)(ys[j].a / L.cellH), cy1 = (size_t)(ys[j].b / L.cellH) + 1;
            const uint32_t n = L.sum[cy1 * stride + cx1] - L.sum[cy0 * stride + cx1] - L.sum[cy1 * stride + cx0] +
                               L.sum[cy0 * stride + cx0];
            if (n) return true;
        }
    return false;
}

bool CTextureMask::MaySample(double s0, double s1, double t0, double t1, double lod, GLint wrapS,
                             GLint wrapT) const {
    if (m_vLevels.empty()) return true;
    if (!(s0 <= s1 && t0 <= t1)) return true;  // NaN included
    // The sampler blends level floor(lod) with the next; below 0 it magnifies level 0.
    size_t nLast = m_vLevels.size() - 1;
    if (lod < 60.0) nLast = std::min(nLast, (size_t)std::floor(std::max(lod, 0.0)) + 1);
    for (size_t k = 0; k <= nLast; ++k)
        if (LevelMaySample(m_vLevels[k], s0, s1, t0, t1, wrapS, wrapT)) return true;
    return false;
}

int CTextureMask::EmptyLevels(double s0, double s1, double t0, double t1, GLint wrapS, GLint wrapT) const {
    if (!(s0 <= s1 && t0 <= t1)) return 0;
    int k = 0;
    while (k < (int)m_vLevels.size() && !LevelMaySample(m_vLevels[(size_t)k], s0, s1, t0, t1, wrapS, wrapT)) ++k;
    return k;
}
