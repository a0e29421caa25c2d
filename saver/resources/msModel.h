// msModel.h - MilkShape 3D (MS3D version 4) models parsed from memory into plain records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ms3d_vertex_t {
    uint8_t flags;
    float vertex[3];
    int8_t boneId;
    uint8_t referenceCount;
    int8_t boneIds[3];
    uint8_t weights[3];
    uint32_t extra;
};

struct ms3d_triangle_t {
    uint16_t flags;
    uint16_t vertexIndices[3];
    float vertexNormals[3][3];
    float s[3];
    float t[3];
    float normal[3];
    uint8_t smoothingGroup;
    uint8_t groupIndex;
};

struct ms3d_group_t {
    uint8_t flags;
    char name[32];
    std::vector<uint16_t> triangleIndices;
    int8_t materialIndex;
    std::vector<char> comment;
};

struct ms3d_material_t {
    char name[32];
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emissive[4];
    float shininess;
    float transparency;
    int8_t mode;
    char texture[128];
    char alphamap[128];
    // The OpenGL name of the material's texture, set by the mesh objects after loading. Wider
    // than a byte so that texture names above 255 still bind the right texture.
    unsigned int id;
    std::vector<char> comment;
};

struct ms3d_keyframe_t {
    float time;
    float key[3];
};

struct ms3d_tangent_t {
    float tangentIn[3];
    float tangentOut[3];
};

struct ms3d_joint_t {
    uint8_t flags;
    char name[32];
    char parentName[32];
    float rot[3];
    float pos[3];
    std::vector<ms3d_keyframe_t> rotationKeys;
    std::vector<ms3d_keyframe_t> positionKeys;
    std::vector<ms3d_tangent_t> tangents;
    std::vector<char> comment;
    float color[3];
};

class msModel {
public:
    msModel();
    virtual ~msModel();

    // False for a size of 0 or less (the model unchanged), and for a wrong identifier or version,
    // counts or lengths that run past `size`, or vertex and triangle indices outside their lists
    // (the model then left cleared). Bytes past `size` are never read.
    bool LoadFromMemory(const char* mem, int size);
    // Why the last load failed when a budget refused it ("damaged (...)"), else empty.
    const std::string& Problem() const { return m_sProblem; }
    void Clear();

    int GetNumGroups() const { return (int)m_Groups.size(); }
    ms3d_group_t* GetGroup(int index) { return &m_Groups[index]; }
    int GetNumMaterials() const { return (int)m_Materials.size(); }
    ms3d_material_t* GetMaterial(int index) { return &m_Materials[index]; }
    // The group's material, or null when its index is -1 ("no material") or out of range:
    // such a group is drawn untextured.
    ms3d_material_t* GetGroupMaterial(int group);
    int GetNumTriangles() const { return (int)m_Triangles.size(); }
    ms3d_triangle_t* GetTriangle(int index) { return &m_Triangles[index]; }
    int GetNumVertices() const { return (int)m_Vertices.size(); }
    ms3d_vertex_t* GetVertex(int index) { return &m_Vertices[index]; }
    int GetNumJoints() const { return (int)m_Joints.size(); }
    ms3d_joint_t* GetJoint(int index) { return &m_Joints[index]; }

    std::vector<ms3d_vertex_t> m_Vertices;
    std::vector<ms3d_triangle_t> m_Triangles;
    std::vector<ms3d_group_t> m_Groups;
    std::vector<ms3d_material_t> m_Materials;
    std::vector<ms3d_joint_t> m_Joints;
    float m_fAnimationFps;
    float m_fCurrentTime;
    int m_nTotalFrames;
    std::vector<char> m_Comment;
    float m_fJointSize;
    int m_nTransparencyMode;
    float m_fAlphaRef;

private:
    bool Parse(const char* mem, int size);
    std::string m_sProblem;
};
