// TextureMask.h - where a texture is empty: a coarse map, per mipmap level, of the cells that hold
// a texel which could change the picture under a blend that leaves the pixel as it was for an
// empty texel (black added with GL_ONE, GL_ONE; alpha 0 under GL_SRC_ALPHA). Read back from the
// GL once, so that it describes exactly what the sampler sees.
#pragma once

#include <cstdint>
#include <vector>

#include "core/GL.h"

class CTextureMask {
public:
    enum EEmpty {
        EMPTY_RGB,    // red, green and blue all 0
        EMPTY_ALPHA,  // alpha 0
    };

    // Reads every level of `texture` (bound to unit 0's 2D target while it reads; the binding is
    // put back). False, and the mask rules nothing out, when the chain is not what a mipmapped
    // sampler can use as a whole. Texture() is `texture` either way.
    // Each level is mapped in cells of whole texels, at most nMaxCells a side: fine enough to
    // find a ring's hollow by default; a picture of fine detail over small triangles takes more.
    bool Build(GLuint texture, EEmpty empty, int nMaxCells = 128);
    void Reset() { m_vLevels.clear(); m_nTexture = 0; }
    bool Usable() const { return !m_vLevels.empty(); }
    GLuint Texture() const { return m_nTexture; }
    int Width() const { return m_vLevels.empty() ? 1 : m_vLevels[0].w; }
    int Height() const { return m_vLevels.empty() ? 1 : m_vLevels[0].h; }

    // True unless every texel that linear filtering of levels up to floor(lod) + 1 can reach from
    // texture coordinates in [s0, s1] x [t0, t1] is empty. wrapS and wrapT are the texture's wrap
    // modes; a border (GL_CLAMP) must be the default transparent black.
    bool MaySample(double s0, double s1, double t0, double t1, double lod, GLint wrapS, GLint wrapT) const;
    // How many levels from the base up hold nothing that filtering from those coordinates can
    // reach: MaySample is false exactly for a lod with floor(lod) + 2 at most that (any lod when
    // it is the whole chain). 0 for a mask that rules nothing out.
    int EmptyLevels(double s0, double s1, double t0, double t1, GLint wrapS, GLint wrapT) const;
    int Levels() const { return (int)m_vLevels.size(); }

private:
    struct SLevel {
        int w = 0, h = 0;            // texels
        int cellW = 1, cellH = 1;    // texels per cell
        int cols = 0, rows = 0;      // cells
        std::vector<uint32_t> sum;   // (cols + 1) x (rows + 1) running counts of non-empty cells
    };
    bool LevelMaySample(const SLevel& level, double s0, double s1, double t0, double t1, GLint wrapS,
                        GLint wrapT) const;
    std::vector<SLevel> m_vLevels;
    GLuint m_nTexture = 0;
};
