// msModel.cpp - the MilkShape 3D (version 4) reader: a single bounded forward pass over the
// file's bytes into plain records, with the optional trailing sections.
#include "resources/msModel.h"

#include "core/Assert.h"
#include "resources/Budgets.h"

#include <cstddef>
#include <cstring>

namespace {

// Reads little-endian numbers and raw bytes from a buffer and refuses to go past its end.
class CReader {
public:
    // The buffer is borrowed, not copied, so it must outlive the reader. m_nPos never passes
    // m_nSize, because each read checks before it advances; that is what keeps the subtraction in
    // Remaining from wrapping round.
    CReader(const unsigned char* p, size_t size) : m_p(p), m_nSize(size) {}

    size_t Consumed() const { return m_nPos; }
    size_t Remaining() const { return m_nSize - m_nPos; }
    bool AtEnd() const { return m_nPos >= m_nSize; }

    // Comparing n with what is left, rather than adding n to the position, cannot overflow however
    // large n is. A refused read moves nothing and leaves out untouched.
    bool Bytes(void* out, size_t n) {
        if (n > Remaining())
            return false;
        // memcpy must not be given a null pointer even for zero bytes, so an empty read skips it.
        if (n)
            memcpy(out, m_p + m_nPos, n);
        m_nPos += n;
        return true;
    }

    bool Skip(size_t n) {
        if (n > Remaining())
            return false;
        m_nPos += n;
        return true;
    }

    // Byte 0 is the least significant, whatever the host's order.
    bool Number(void* out, int width) {
        if ((size_t)width > Remaining())
            return false;
        const unsigned char* b = m_p + m_nPos;
        switch (width) {
        case 2: {
            // Bytes 0x34 0x12 give 0x1234. The result goes out through memcpy because the caller's
            // variable may be signed or a float, and only its bit pattern is wanted.
            uint16_t v = (uint16_t)(b[0] | (b[1] << 8));
            memcpy(out, &v, 2);
            break;
        }
        case 4: {
            // Each byte is widened to unsigned first: a byte of 0x80 or more shifted by 24 would
            // overflow a signed int.
            uint32_t v = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) |
                         ((uint32_t)b[3] << 24);
            memcpy(out, &v, 4);
            break;
        }
        default:
            HALCYRA_ASSERT(false);
        }
        m_nPos += (size_t)width;
        return true;
    }

    bool U8(uint8_t* v) { return Bytes(v, 1); }
    bool I8(int8_t* v) { return Bytes(v, 1); }
    bool U16(uint16_t* v) { return Number(v, 2); }
    bool I32(int32_t* v) { return Number(v, 4); }
    bool U32(uint32_t* v) { return Number(v, 4); }
    bool F32(float* v) { return Number(v, 4); }
    // Stops at the first float that does not fit; those before it are already stored and consumed.
    bool Floats(float* v, int n) {
        for (int i = 0; i < n; ++i)
            if (!F32(&v[i]))
                return false;
        return true;
    }

    // A comment: 32-bit length, then that many bytes without terminator.
    bool Text(std::vector<char>* out) {
        // The sign is tested before the cast, since a negative length would turn into a huge
        // size_t. A null out steps over the text without keeping it.
        int32_t len = 0;
        if (!I32(&len) || len < 0 || (size_t)len > Remaining())
            return false;
        const char* p = (const char*)(m_p + m_nPos);
        if (out)
            out->assign(p, p + len);
        m_nPos += (size_t)len;
        return true;
    }

private:
    const unsigned char* m_p;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Sizes of the records in the file, not sizeof of the structs, which may be padded and hold
// vectors. A vertex is 1 + 12 + 1 + 1 = 15 bytes, a triangle 2 + 6 + 36 + 12 + 12 + 1 + 1 = 70.
// They must stay in step with the reads in Parse.
const size_t VERTEX_BYTES = 15;
const size_t TRIANGLE_BYTES = 70;
const size_t MATERIAL_BYTES = 361;
const size_t KEYFRAME_BYTES = 16;
const size_t GROUP_MIN_BYTES = 1 + 32 + 2 + 1;                 // without triangle indices
const size_t JOINT_MIN_BYTES = 1 + 32 + 32 + 12 + 12 + 2 + 2;  // without keyframes

// One list of comments; indices outside [0, count) are skipped but their text is consumed.
template <typename T>
bool ReadComments(CReader& r, std::vector<T>& items) {
    // The count needs no check against the bytes left: each entry takes at least 8 (index and
    // length), so a count too large fails when the data runs out. Zero or a negative count reads
    // nothing and succeeds. For a repeated index the last text stays.
    int32_t count = 0;
    if (!r.I32(&count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        if (!r.I32(&index))
            return false;
        bool keep = index >= 0 && (size_t)index < items.size();
        if (!r.Text(keep ? &items[(size_t)index].comment : nullptr))
            return false;
    }
    return true;
}

}  // namespace

msModel::msModel() { Clear(); }
msModel::~msModel() { Clear(); }

// Leaves m_sProblem alone, so that LoadFromMemory can clear a half-read model and still keep the
// reason for the refusal.
void msModel::Clear() {
    m_Vertices.clear();
    m_Triangles.clear();
    m_Groups.clear();
    m_Materials.clear();
    m_Joints.clear();
    m_Comment.clear();
    m_fAnimationFps = 24.0f;
    m_fCurrentTime = 1.0f;
    m_nTotalFrames = 30;
    m_fJointSize = 1.0f;
    m_nTransparencyMode = 0;
    m_fAlphaRef = 0.5f;
}

// The group must be in range; only the material index is checked here. The pointer goes into
// m_Materials, so it is good only until the next Clear or load.
ms3d_material_t* msModel::GetGroupMaterial(int group) {
    int index = m_Groups[(size_t)group].materialIndex;
    if (index < 0 || index >= GetNumMaterials())
        return nullptr;
    return &m_Materials[(size_t)index];
}

// Parse fills the members directly, so a failure part of the way is followed by Clear: the model
// is either whole or empty. A size of zero or less returns earlier and leaves the previous model
// in place.
bool msModel::LoadFromMemory(const char* mem, int size) {
    HALCYRA_ASSERT(mem != NULL);
    if (size <= 0)
        return false;
    Clear();
    m_sProblem.clear();
    if (!Parse(mem, size)) {
        Clear();
        return false;
    }
    return true;
}

// The lists must be read in this order, which is the file's, and the checks lean on it: triangles
// are tested against the loaded vertices, groups against the loaded triangles.
bool msModel::Parse(const char* mem, int size) {
    CReader r((const unsigned char*)mem, (size_t)size);

    char id[10];
    int32_t version = 0;
    if (!r.Bytes(id, sizeof id) || memcmp(id, "MS3D000000", sizeof id) != 0)
        return false;
    if (!r.I32(&version) || version != 4)
        return false;

    // Shared by all the lists. At most 65535 records of 361 bytes, about 23.7 million, so the
    // products below cannot overflow. A count of 100 vertices needs 1500 bytes left.
    uint16_t count = 0;

    // Each list is sized once, after checking that its records could fit in what is left, so a
    // short file cannot make the reader allocate for records it does not hold.
    if (!r.U16(&count) || (size_t)count * VERTEX_BYTES > r.Remaining())
        return false;
    m_Vertices.resize(count);
    for (ms3d_vertex_t& v : m_Vertices) {
        if (!r.U8(&v.flags) || !r.Floats(v.vertex, 3) || !r.I8(&v.boneId) ||
            !r.U8(&v.referenceCount))
            return false;
    }

    if (!r.U16(&count) || (size_t)count * TRIANGLE_BYTES > r.Remaining())
        return false;
    m_Triangles.resize(count);
    for (ms3d_triangle_t& t : m_Triangles) {
        if (!r.U16(&t.flags))
            return false;
        for (uint16_t& index : t.vertexIndices) {
            // Drawing an index outside the list would read outside memory.
            if (!r.U16(&index) || index >= m_Vertices.size())
                return false;
        }
        // The normals are a 3 by 3 array read as one run of nine floats. All three s values come
        // before the three t values.
        if (!r.Floats(&t.vertexNormals[0][0], 9) || !r.Floats(t.s, 3) || !r.Floats(t.t, 3) ||
            !r.U8(&t.smoothingGroup) || !r.U8(&t.groupIndex))
            return false;
    }

    if (!r.U16(&count) || (size_t)count * GROUP_MIN_BYTES > r.Remaining())
        return false;
    m_Groups.resize(count);
    // Wider than 32 bits because 65535 groups of 65535 triangles would come to 4,294,836,225.
    long long nGroupTriangles = 0;
    for (ms3d_group_t& g : m_Groups) {
        uint16_t numTriangles = 0;
        if (!r.U8(&g.flags) || !r.Bytes(g.name, sizeof g.name) || !r.U16(&numTriangles) ||
            (size_t)numTriangles * 2 > r.Remaining())
            return false;
        // Before the lists are kept: the mesh's work grows with their sum, not with the file.
        nGroupTriangles += numTriangles;
        if (nGroupTriangles > budget::MAX_MESH_GROUP_TRIANGLES) {
            // The one refusal in Parse that gives a reason; after the others m_sProblem stays
            // empty.
            m_sProblem = "damaged (its groups list more than the " + std::to_string(budget::MAX_MESH_GROUP_TRIANGLES) +
                         " triangles a mesh may have)";
            return false;
        }
        g.triangleIndices.resize(numTriangles);
        for (uint16_t& index : g.triangleIndices) {
            if (!r.U16(&index) || index >= m_Triangles.size())
                return false;
        }
        // Not checked here, as the materials come later in the file; GetGroupMaterial answers null
        // for an index outside them.
        if (!r.I8(&g.materialIndex))
            return false;
    }

    if (!r.U16(&count) || (size_t)count * MATERIAL_BYTES > r.Remaining())
        return false;
    m_Materials.resize(count);
    for (ms3d_material_t& m : m_Materials) {
        if (!r.Bytes(m.name, sizeof m.name) || !r.Floats(m.ambient, 4) ||
            !r.Floats(m.diffuse, 4) || !r.Floats(m.specular, 4) || !r.Floats(m.emissive, 4) ||
            !r.F32(&m.shininess) || !r.F32(&m.transparency) || !r.I8(&m.mode) ||
            !r.Bytes(m.texture, sizeof m.texture) || !r.Bytes(m.alphamap, sizeof m.alphamap))
            return false;
        // The file names are used as C strings; a file need not terminate them.
        m.texture[sizeof m.texture - 1] = 0;
        m.alphamap[sizeof m.alphamap - 1] = 0;
        // The alpha read with each colour is replaced, so transparency alone decides it for all
        // four.
        m.ambient[3] = m.diffuse[3] = m.specular[3] = m.emissive[3] = m.transparency;
    }

    if (!r.F32(&m_fAnimationFps) || !r.F32(&m_fCurrentTime) || !r.I32(&m_nTotalFrames))
        return false;
    // This has to come before the joints, whose key times are multiplied by the rate: at 24 a key
    // at 0.5 seconds lands on frame 12, while a rate of 0 would put every key on frame 0.
    if (m_fAnimationFps < 1.0f)
        m_fAnimationFps = 1.0f;

    if (!r.U16(&count) || (size_t)count * JOINT_MIN_BYTES > r.Remaining())
        return false;
    m_Joints.resize(count);
    for (ms3d_joint_t& j : m_Joints) {
        uint16_t numRot = 0, numPos = 0;
        if (!r.U8(&j.flags) || !r.Bytes(j.name, sizeof j.name) ||
            !r.Bytes(j.parentName, sizeof j.parentName) || !r.Floats(j.rot, 3) ||
            !r.Floats(j.pos, 3) || !r.U16(&numRot) || !r.U16(&numPos) ||
            ((size_t)numRot + numPos) * KEYFRAME_BYTES > r.Remaining())
            return false;
        j.rotationKeys.resize(numRot);
        j.positionKeys.resize(numPos);
        // The file holds all of a joint's rotation keys, then all its position keys, so the order
        // of this list matters.
        for (std::vector<ms3d_keyframe_t>* keys : {&j.rotationKeys, &j.positionKeys}) {
            for (ms3d_keyframe_t& k : *keys) {
                if (!r.F32(&k.time) || !r.Floats(k.key, 3))
                    return false;
                k.time *= m_fAnimationFps;  // seconds in the file, frames in memory
            }
        }
    }

    // The optional sections, each only while bytes remain.
    int32_t subVersion = 0;
    // The sections are told apart only by their position, so the order of these blocks is fixed. A
    // file that ends here is complete and keeps empty comments.
    if (!r.AtEnd()) {
        if (!r.I32(&subVersion))
            return false;
        if (subVersion == 1) {
            if (!ReadComments(r, m_Groups) || !ReadComments(r, m_Materials) ||
                !ReadComments(r, m_Joints))
                return false;
            int32_t hasModelComment = 0;
            if (!r.I32(&hasModelComment))
                return false;
            if (hasModelComment == 1 && !r.Text(&m_Comment))
                return false;
        }
    }

    if (!r.AtEnd()) {
        if (!r.I32(&subVersion))
            return false;
        if (subVersion == 1 || subVersion == 2) {
            // No count is stored: there is one record for each vertex, 6 bytes in version 1 and 10
            // in version 2, so 100 vertices take 600 or 1000.
            for (ms3d_vertex_t& v : m_Vertices) {
                if (!r.Bytes(v.boneIds, 3) || !r.Bytes(v.weights, 3))
                    return false;
                if (subVersion == 2 && !r.U32(&v.extra))
                    return false;
            }
        }
    }

    if (!r.AtEnd()) {
        if (!r.I32(&subVersion))
            return false;
        if (subVersion == 1) {
            for (ms3d_joint_t& j : m_Joints)
                if (!r.Floats(j.color, 3))
                    return false;
        }
    }

    if (!r.AtEnd()) {
        if (!r.I32(&subVersion))
            return false;
        if (subVersion == 1) {
            // Without this section the values set by Clear stand: 1.0, 0 and 0.5.
            if (!r.F32(&m_fJointSize) || !r.I32(&m_nTransparencyMode) || !r.F32(&m_fAlphaRef))
                return false;
        }
    }

    // Bytes left after the last section are ignored.
    return true;
}
