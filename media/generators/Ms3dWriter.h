// Ms3dWriter.h - writes MilkShape 3D (version 4) models: one group, one material, per-corner
// normals and texture coordinates, no joints.
#pragma once

#include "MathUtil.h"
#include "MediaGen.h"

#include <string>
#include <vector>

namespace mediagen {

struct SMeshCorner {
    int vertex;
    Vec3 normal;
    float s, t;
};

struct SMesh {
    std::vector<Vec3> vertices;
    std::vector<SMeshCorner> corners;  // three per triangle
};

// A UV sphere about the origin, poles on Y, s around from the -Z meridian, t = 0 at +Y.
// Triangles are wound so that (b - a) x (c - a) points outwards: clockwise seen from outside
// in the left-handed frame, the side that glCullFace(GL_FRONT) keeps.
SMesh BuildSphere(float radius, int segments, int rings);

Bytes WriteMs3d(const SMesh& mesh, const std::string& groupName, const std::string& materialName,
                const std::string& texture);

}  // namespace mediagen
