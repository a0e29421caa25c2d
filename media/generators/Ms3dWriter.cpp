// Ms3dWriter.cpp - the sphere builder and the little-endian MS3D serialiser.
#include "Ms3dWriter.h"

#include <cstring>

namespace mediagen {

namespace {

// Builds a sphere as shared positions plus per-triangle corners, then flattens such a mesh into
// model-file bytes. Corners refer to vertices by index, so one position can carry different
// texture coordinates in different triangles. WriteMs3d passes its fields through CWriter, which
// appends them without padding or offsets, so the order and width of the calls are the format.
struct CWriter {
    Bytes out;
    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xff); U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xffff); U16(v >> 16); }
    void F32(float f)
    {
        // Copies the bits instead of converting the value: 1.0f goes out as 00 00 80 3f.
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    // Fills exactly width bytes and keeps the last one zero, cutting longer text to width - 1
    // characters.
    void Text(const std::string& s, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            U8(i < s.size() && i + 1 < width ? (uint8_t)s[i] : 0);
    }
};

}  // namespace

SMesh BuildSphere(float radius, int segments, int rings)
{
    SMesh m;
    m.vertices.push_back(Vec3(0, radius, 0));
    for (int j = 1; j < rings; ++j)
        for (int i = 0; i < segments; ++i)
            m.vertices.push_back(SphereDir((float)i / segments, (float)j / rings) * radius);
    m.vertices.push_back(Vec3(0, -radius, 0));
    const int south = (int)m.vertices.size() - 1;

    // Each pole is a single vertex, and column segments wraps to column 0. With 4 segments and 3
    // rings, index(0, 2) and index(4, 2) both give 5, and south is 9.
    auto index = [&](int i, int j) {
        if (j == 0)
            return 0;
        if (j == rings)
            return south;
        return 1 + (j - 1) * segments + (i % segments);
    };
    auto corner = [&](int i, int j, float s) {
        int v = index(i, j);
        return SMeshCorner{v, Normalize(m.vertices[v]), s, (float)j / rings};
    };
    auto triangle = [&](SMeshCorner a, SMeshCorner b, SMeshCorner c) {
        Vec3 pa = m.vertices[a.vertex], pb = m.vertices[b.vertex], pc = m.vertices[c.vertex];
        // The sphere is centred on the origin, so the corners' sum points outwards; a face normal
        // opposing it means the winding must flip.
        if (Dot(Cross(pb - pa, pc - pa), pa + pb + pc) < 0)
            std::swap(b, c);
        m.corners.push_back(a);
        m.corners.push_back(b);
        m.corners.push_back(c);
    };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            // s1 reaches 1 in the last column; wrapping to 0 would squeeze the texture backwards
            // there. A pole corner takes the slice's middle.
            float s0 = (float)i / segments, s1 = (float)(i + 1) / segments, sm = (i + 0.5f) / segments;
            if (j == 0) {
                triangle(corner(i, 0, sm), corner(i, 1, s0), corner(i + 1, 1, s1));
            } else if (j == rings - 1) {
                triangle(corner(i, j, s0), corner(i, rings, sm), corner(i + 1, j, s1));
            } else {
                triangle(corner(i, j, s0), corner(i, j + 1, s0), corner(i + 1, j + 1, s1));
                triangle(corner(i, j, s0), corner(i + 1, j + 1, s1), corner(i + 1, j, s1));
            }
        }
    return m;
}

Bytes WriteMs3d(const SMesh& mesh, const std::string& groupName, const std::string& materialName,
                const std::string& texture)
{
    size_t triangles = mesh.corners.size() / 3;
    // Counts and indices are written in 16 bits, so a larger mesh gives empty output.
    if (mesh.vertices.size() > 0xffff || triangles > 0xffff)
        return {};
    CWriter w;
    w.Text("MS3D000000", 11);
    w.out.pop_back();  // the identifier has no terminator
    w.U32(4);

    w.U16((uint16_t)mesh.vertices.size());
    for (const Vec3& v : mesh.vertices) {
        w.U8(0);
        w.F32(v.x); w.F32(v.y); w.F32(v.z);
        w.U8(0xff);  // bone -1: no skeleton
        w.U8(0);
    }

    w.U16((uint16_t)triangles);
    for (size_t t = 0; t < triangles; ++t) {
        const SMeshCorner* c = &mesh.corners[t * 3];
        w.U16(0);
        for (int k = 0; k < 3; ++k)
            w.U16((uint16_t)c[k].vertex);
        for (int k = 0; k < 3; ++k) {
            w.F32(c[k].normal.x); w.F32(c[k].normal.y); w.F32(c[k].normal.z);
        }
        // Texture coordinates go out by axis, three s and then three t, unlike the normals.
        for (int k = 0; k < 3; ++k)
            w.F32(c[k].s);
        for (int k = 0; k < 3; ++k)
            w.F32(c[k].t);
        w.U8(1);  // smoothing group
        w.U8(0);  // group
    }

    w.U16(1);
    w.U8(0);
    w.Text(groupName, 32);
    w.U16((uint16_t)triangles);
    for (size_t t = 0; t < triangles; ++t)
        w.U16((uint16_t)t);
    w.U8(0);  // material 0

    w.U16(1);
    w.Text(materialName, 32);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, zero[4] = {0, 0, 0, 1};
    for (float f : ambient) w.F32(f);
    for (float f : diffuse) w.F32(f);
    for (float f : zero) w.F32(f);
    for (float f : zero) w.F32(f);
    w.F32(0);     // shininess
    w.F32(1);     // transparency: opaque
    w.U8(0);      // mode
    w.Text(texture, 128);
    w.Text("", 128);

    w.F32(24);    // animation: frames per second, current time, total frames
    w.F32(1);
    w.U32(30);
    w.U16(0);     // no joints
    return w.out;
}

}  // namespace mediagen
