// fuzz_model.cpp - msModel::LoadFromMemory over arbitrary bytes. After a load that succeeds,
// every index the mesh objects follow must lead inside its list.
#include "saver/resources/msModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char none = 0;
    msModel model;
    const char* mem = size ? (const char*)data : &none;
    if (!model.LoadFromMemory(mem, (int)size))
        return 0;

    // Walk the model as the mesh drawer does; AddressSanitizer reports any stray index.
    volatile float sink = 0;
    for (int g = 0; g < model.GetNumGroups(); ++g) {
        ms3d_group_t* group = model.GetGroup(g);
        if (ms3d_material_t* material = model.GetGroupMaterial(g))
            sink = sink + material->diffuse[3] + (float)material->texture[0];
        for (uint16_t t : group->triangleIndices) {
            if (t >= model.GetNumTriangles())
                abort();
            ms3d_triangle_t* tri = model.GetTriangle(t);
            for (uint16_t v : tri->vertexIndices) {
                if (v >= model.GetNumVertices())
                    abort();
                sink = sink + model.GetVertex(v)->vertex[0];
            }
        }
    }
    for (int m = 0; m < model.GetNumMaterials(); ++m) {
        // The texture name is used as a C string.
        const char* name = model.GetMaterial(m)->texture;
        size_t n = 0;
        while (n < sizeof model.GetMaterial(m)->texture && name[n])
            ++n;
        if (n == sizeof model.GetMaterial(m)->texture)
            abort();
    }
    (void)sink;
    return 0;
}
