// VertexBatch.cpp - drawing a batch of vertices from client memory. OpenGL reads the arrays
// during the draw call, so the same memory is refilled for the next draw at once.
#include "gl/VertexBatch.h"

void CVertexBatch::Reserve(size_t n) {
    if (m_vVertices.size() < n) m_vVertices.resize(n);
}

SVertex& CVertexBatch::Add() {
    if (m_nCount == m_vVertices.size()) m_vVertices.resize(m_vVertices.empty() ? 64 : 2 * m_vVertices.size());
    return m_vVertices[m_nCount++];
}

SVertex& CVertexBatch::Add(float x, float y, float z, float s0, float t0) {
    SVertex& v = Add();
    v.x = x;
    v.y = y;
    v.z = z;
    v.s0 = s0;
    v.t0 = t0;
    return v;
}

void CVertexBatch::SetCurrent(unsigned attributes, const SVertex& v) {
    if (attributes & COLOR) glColor4f(v.r, v.g, v.b, v.a);
    if (attributes & TEX0) glMultiTexCoord2f(GL_TEXTURE0, v.s0, v.t0);
    if (attributes & TEX1) glMultiTexCoord2f(GL_TEXTURE1, v.s1, v.t1);
}

namespace {

// Points the arrays the attributes take at p on, draws, and leaves the client state as none.
template <typename FDraw>
void WithArrays(const SVertex* p, unsigned attributes, FDraw draw) {
    const GLsizei stride = (GLsizei)sizeof(SVertex);
    glVertexPointer(3, GL_FLOAT, stride, &p->x);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (attributes & CVertexBatch::COLOR) {
        glColorPointer(4, GL_FLOAT, stride, &p->r);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    if (attributes & CVertexBatch::TEX1) {
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, stride, &p->s1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    if (attributes & CVertexBatch::TEX0) {
        glTexCoordPointer(2, GL_FLOAT, stride, &p->s0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    draw();
    // Client state back to none, as the rest of the program expects it.
    if (attributes & CVertexBatch::TEX0) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (attributes & CVertexBatch::TEX1) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
    }
    if (attributes & CVertexBatch::COLOR) glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

void CVertexBatch::Draw(GLenum mode, unsigned attributes, size_t first, size_t count, const SVertex* last) {
    if (count > 0)
        WithArrays(m_vVertices.data() + first, attributes, [&] { glDrawArrays(mode, 0, (GLsizei)count); });
    if (!last && count > 0) last = m_vVertices.data() + first + count - 1;
    if (last) SetCurrent(attributes, *last);
}

void CVertexBatch::DrawIndexed(GLenum mode, unsigned attributes, size_t base, const uint16_t* pIndices,
                               size_t count) {
    if (count > 0)
        WithArrays(m_vVertices.data() + base, attributes,
                   [&] { glDrawElements(mode, (GLsizei)count, GL_UNSIGNED_SHORT, pIndices); });
}

CVertexBatch& CVertexBatch::Scratch() {
    static CVertexBatch batch;
    return batch;
}
