// MagnifyFilter.h - a textured draw that magnifies its texture at every pixel gets the magnifying
// filter as its minifying one while it is drawn. The sampler uses the magnifying filter on the
// base level wherever the level of detail is not above 0, so every pixel comes out the same; but
// with the two filters equal and no mipmap filter, llvmpipe no longer works out a level of detail
// for each 2x2 block of pixels and branches on it.
#pragma once

#include <cstddef>

#include "core/GL.h"
#include "gl/VertexBatch.h"

class CMagnifyFilter {
public:
    // Looks at the primitives about to be drawn (vertices [0, n) as `mode`: GL_TRIANGLES,
    // GL_TRIANGLE_STRIP or GL_TRIANGLE_FAN; positions and unit 0's texture coordinates) with the
    // current matrices and viewport, and the texture bound to unit 0, which must be the active
    // unit and the only one enabled. The filter changes only when no pixel of them can sample
    // below the base level: lying flat to the screen, no step of a pixel spans 0.95 of a texel.
    CMagnifyFilter(GLenum mode, const SVertex* pVertices, size_t n);
    // Puts the texture's minifying filter back.
    ~CMagnifyFilter();
    CMagnifyFilter(const CMagnifyFilter&) = delete;
    CMagnifyFilter& operator=(const CMagnifyFilter&) = delete;

    bool Changed() const { return m_nRestore != 0; }

    // The most texels a step of one pixel along x or y spans anywhere in the primitives under
    // the current matrices and viewport, for a texture of w x h texels; negative when it cannot
    // be told (a corner behind the eye, or depths too unequal for a plane's mapping to be nearly
    // affine).
    static double TexelsPerPixel(GLenum mode, const SVertex* pVertices, size_t n, int w, int h);

private:
    GLint m_nRestore = 0;
};
