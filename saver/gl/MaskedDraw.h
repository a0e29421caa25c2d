// MaskedDraw.h - one draw cut down by scissor rectangles to the screen tiles where its texture can
// change the picture. The primitives themselves are sent unchanged (the same vertices, so the
// same plane equations and the same values in every pixel drawn); the pixels left out are those
// whose every texel is empty, which the pass's blend would have left as they were.
#pragma once

#include <cstdint>
#include <vector>

#include "core/GL.h"
#include "gl/TextureMask.h"

class CMaskedDraw {
public:
    // Reads the matrices, viewport and scissor, and the bound texture's wrap modes, border and
    // environment (unit 0). False when the mask cannot decide for this draw: then draw as usual.
    bool Begin(const CTextureMask& mask);
    // A flat convex piece (3 or 4 corners in order) of the primitives about to be drawn, in
    // object coordinates, with the texture coordinates at its corners. Every pixel the
    // primitives cover must lie in some piece.
    void Piece(const float (*pXYZ)[3], const float (*pST)[2], int n);
    // False when no pixel of such a piece, a triangle to be drawn as it is, can change the
    // picture: every texel it can sample is empty, or it lies off the viewport. A draw of
    // separate triangles may leave those out.
    bool MayChange(const float (*pXYZ)[3], const float (*pST)[2], int n) const;
    // The same for a triangle whose texels are known empty at the mask's first nEmptyLevels
    // levels (CTextureMask::EmptyLevels): only its level of detail is worked out.
    bool MayChange(const float (*pXYZ)[3], const float (*pST)[2], int n, int nEmptyLevels) const;

    // A scissor rectangle, window pixels.
    struct SRect4 {
        int x, y, w, h;
    };
    // Calls draw(rect) once for each of a few disjoint rectangles that together hold every tile
    // a piece may change, with the scissor set to it, then puts the scissor state back. Returns
    // how many draws were made.
    template <class FDraw>
    int Draw(FDraw draw) {
        Rectangles();
        if (!m_vRects.empty()) {
            glEnable(GL_SCISSOR_TEST);
            for (const SRect4& r : m_vRects) {
                glScissor(r.x, r.y, r.w, r.h);
                draw(r);
            }
            Restore();
        }
        return (int)m_vRects.size();
    }

    // Window position (pixels, y up) of an object-space point; false behind the eye.
    bool Window(float x, float y, float z, double* pX, double* pY) const;
    // True when the triangle (window positions) may cover a pixel of r.
    static bool Meets(const SRect4& r, const double* x, const double* y);

    // A draw for one pass at a time, shared by the drawing thread.
    static CMaskedDraw& Scratch();

private:
    struct SCells {
        int r0, c0, r1, c1;  // tiles [r0, r1) x [c0, c1)
    };
    void Rectangles();
    void Split(SCells cells, int nDepth);
    SCells LargestEmpty(const SCells& cells);
    void Emit(const SCells& cells);
    void Restore();
    void MarkAll();
    enum EReach { REACH_NONE, REACH_BOX, REACH_ALL };
    // What a piece may change: nothing, the window box pBox (x0, y0, x1, y1), or anything. A
    // triangle sent as it is gets its level of detail bounded from its own corners' depths.
    EReach Reach(const float (*pXYZ)[3], const float (*pST)[2], int n, bool bTriangle, double* pBox,
                 int nEmptyLevels = -1) const;

    const CTextureMask* m_pMask = nullptr;
    double m_m[16] = {};   // projection times model-view, column-major
    double m_t[16] = {};   // texture matrix
    int m_nX = 0, m_nY = 0, m_nW = 0, m_nH = 0;  // viewport
    GLint m_nWrapS = GL_REPEAT, m_nWrapT = GL_REPEAT;
    bool m_bScissor = false;
    GLint m_aScissor[4] = {0, 0, 0, 0};
    int m_nTile = 16, m_nCols = 0, m_nRows = 0;
    std::vector<uint8_t> m_vMarks;
    std::vector<int> m_vHeights, m_vStack;
    std::vector<SRect4> m_vRects;
};
