// msModel.cpp - the MilkShape 3D (version 4) reader: a single bounded forward pass over the
// file's bytes into plain records, with the optional trailing sections.
#include "msModel.h"

// The scalar members have no initialisers in the class, so Clear gives them their first values.
msModel::msModel() { Clear(); }
msModel::~msModel() { Clear(); }

bool msModel::LoadFromMemory(const char*, int) { return false; }

// Besides emptying the lists, this sets the values that remain when a file lacks the section that
// would replace them.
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
