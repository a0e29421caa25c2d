// ViewVolume.h - which primitives can show under the current matrices, viewport and face
// culling, decided on the CPU before they are sent, so that the driver is not given work that
// yields no pixel. Every test errs towards "shown": a primitive is dropped only when it lies well
// beyond one side of the view volume, or faces the culled way by far more than rounding.
#pragma once

#include "GL.h"

// A vertex in clip coordinates.
struct SClipVertex {
    double x, y, z, w;
};

class CViewVolume {
public:
    // Reads the projection and model-view matrices, the viewport and the face-culling state.
    void Capture();

    SClipVertex Transform(float x, float y, float z) const;
    // One bit per side of the view volume the vertex lies beyond.
    static unsigned int Outside(const SClipVertex& v);
    // True when every vertex lies beyond the same side: no pixel is covered.
    static bool AllOutside(const SClipVertex* pVertices, int n);
    // True when the triangle is one that face culling discards (its vertices must all lie
    // inside the view volume, so that no clipping decides its orientation instead).
    bool FaceCulled(const SClipVertex& a, const SClipVertex& b, const SClipVertex& c) const;

private:
    double m_m[16] = {};  // projection times model-view, column-major
    double m_fHalfW = 0, m_fHalfH = 0;
    bool m_bCullCCW = false, m_bCullCW = false;
};
