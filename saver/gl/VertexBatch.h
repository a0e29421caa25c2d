// VertexBatch.h - vertices gathered in client memory and handed to the driver in one draw call
// (OpenGL 1.1 vertex arrays): the same primitives as one call per vertex between glBegin and
// glEnd, without the driver's per-vertex work and without its buffer refills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/GL.h"

// One corner: position, texture coordinates of units 0 and 1, colour.
struct SVertex {
    float x, y, z;
    float s0, t0;
    float s1, t1;
    float r, g, b, a;
};

class CVertexBatch {
public:
    // Which attributes a draw takes from the vertices; the others keep their current values.
    enum : unsigned { COLOR = 1, TEX0 = 2, TEX1 = 4 };

    // Room for n vertices without allocating, so that a steady frame never allocates.
    void Reserve(size_t n);
    void Clear() { m_nCount = 0; }
    size_t Size() const { return m_nCount; }
    SVertex* Data() { return m_vVertices.data(); }
    const SVertex* Data() const { return m_vVertices.data(); }
    SVertex& Add();
    SVertex& Add(float x, float y, float z, float s0, float t0);

    // Draws vertices [first, first + count) as mode. The current colour and texture coordinates
    // then hold `last`'s attributes (by default the last vertex drawn), as after glEnd.
    void Draw(GLenum mode, unsigned attributes, size_t first, size_t count, const SVertex* last = nullptr);
    void Draw(GLenum mode, unsigned attributes) { Draw(mode, attributes, 0, m_nCount); }
    // Draws `count` indices into the vertices from `base` on; the current attributes are left
    // as they were.
    void DrawIndexed(GLenum mode, unsigned attributes, size_t base, const uint16_t* pIndices, size_t count);

    // The current attributes a run of glColor / glTexCoord calls ending in v would leave.
    static void SetCurrent(unsigned attributes, const SVertex& v);

    // A batch for one draw at a time, shared by every pass of the drawing thread.
    static CVertexBatch& Scratch();

private:
    std::vector<SVertex> m_vVertices;
    size_t m_nCount = 0;
};
