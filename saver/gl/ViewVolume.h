// ViewVolume.h - which primitives can show under the current matrices, viewport and face
// culling, decided on the CPU before they are sent, so that the driver is not given work that
// yields no pixel. Every test errs towards "shown": a primitive is dropped only when it lies well
// beyond one side of the view volume, or faces the culled way by far more than rounding.
#pragma once

#include <cstring>

#include "core/GL.h"

// A point or direction in clip coordinates.
struct SClipVertex {
    double x, y, z, w;
};

// A vertex classified once for every triangle that uses it.
struct SViewVertex {
    double wx, wy;         // window position relative to the viewport's centre, pixels, y up
    unsigned int outside;  // one bit per side of the view volume it lies beyond
    bool inside;           // well inside every side: nothing of a triangle of such corners is clipped
};

class CViewVolume {
public:
    // Reads the projection and model-view matrices, the viewport and the face-culling state.
    void Capture();
    // The same matrices, viewport and culling: what was found under one holds under the other.
    bool SameAs(const CViewVolume& o) const {
        return memcmp(m_m, o.m_m, sizeof m_m) == 0 && m_fHalfW == o.m_fHalfW && m_fHalfH == o.m_fHalfH &&
               m_bCullCCW == o.m_bCullCCW && m_bCullCW == o.m_bCullCW;
    }

    SClipVertex Transform(float x, float y, float z) const;
    // A direction (w = 0): clip coordinates are linear, so a point plus a direction transforms
    // into the sum of their transforms.
    SClipVertex TransformDirection(double x, double y, double z) const;
    SViewVertex Classify(float x, float y, float z) const;

    static unsigned int Outside(const SClipVertex& v);
    // True when every vertex lies beyond the same side: no pixel is covered.
    static bool AllOutside(const SClipVertex* pVertices, int n);
    static bool AllOutside(const SViewVertex& a, const SViewVertex& b, const SViewVertex& c) {
        return (a.outside & b.outside & c.outside) != 0;
    }
    // True when the triangle is one that face culling discards (its corners must all be inside,
    // so that no clipping decides its orientation instead).
    bool FaceCulled(const SViewVertex& a, const SViewVertex& b, const SViewVertex& c) const;

private:
    double m_m[16] = {};  // projection times model-view, column-major
    double m_fHalfW = 0, m_fHalfH = 0;
    bool m_bCullCCW = false, m_bCullCW = false;
};
