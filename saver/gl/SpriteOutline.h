// SpriteOutline.h - the part of an additive sprite that can add anything: an octagon, in texture
// coordinates, around every texel that times the brightest colour the sprite is drawn with
// reaches half a step of the 8-bit framebuffer. Outside it every filtered texel rounds to black
// and adds nothing, so a magnified sprite is drawn as that octagon instead of its whole square.
#pragma once

#include <cstddef>

#include "core/GL.h"
#include "gl/VertexBatch.h"

class CSpriteOutline {
public:
    // Reads level 0 of `texture` (unit 0's 2D binding is put back) for a sprite drawn under
    // GL_ONE, GL_ONE with a colour of at most aMaxColour (red, green, blue bytes) modulating it.
    // Unusable when the texture repeats and the octagon would reach its edge (the filter then
    // reads the far side), or when nothing would be left out.
    bool Build(GLuint texture, const unsigned char aMaxColour[3]);
    void Reset() { m_nTexture = 0; m_bUsable = false; }
    GLuint Texture() const { return m_nTexture; }
    bool Usable() const { return m_bUsable; }

    // Rewrites a quad of four vertices in strip order whose texture coordinates are the corners
    // of an axis-aligned rectangle (any planar quad, 2-D or 3-D) into a fan of the octagon's
    // part of it; the positions and texture coordinates of the fan are the quad's own mapping.
    // Returns the fan's vertex count (0: nothing of the quad can add anything, the batch is
    // empty), or -1 with the batch unchanged when the quad is not such or the outline unusable.
    int Cut(CVertexBatch* pBatch) const;

private:
    GLuint m_nTexture = 0;
    bool m_bUsable = false;
    // Where a sample must lie to reach a texel that adds.
    // s and t bounds as fractions of the texture, the diagonal ones (x + y, x - y) in texels.
    double m_s0 = 0, m_s1 = 1, m_t0 = 0, m_t1 = 1, m_p0 = 0, m_p1 = 0, m_m0 = 0, m_m1 = 0;
    double m_dW = 1, m_dH = 1;  // level 0's texels
};
