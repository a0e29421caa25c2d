// resources_model_test.cpp - the MS3D reader on models written byte by byte here: every field,
// the optional sections and their sub-versions, the fix-ups, and clean failure on bad input.
#include "saver/resources/msModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Little-endian writer with the section boundaries recorded as it goes.
struct CWriter {
    // Grows one field at a time in file order; nothing is patched afterwards, so a test that wants
    // a bad byte edits the finished string.
    std::string b;
    std::vector<size_t> boundaries;  // sizes at which a file is complete

    // Keeps the low eight bits only, so a signed byte can be passed either way: -1 and 0xff both
    // store ff.
    void U8(int v) { b += (char)v; }
    void U16(int v) { U8(v & 255); U8((v >> 8) & 255); }
    // Shifts an unsigned copy so that negative values split into well-defined bytes: -1 becomes
    // four ff bytes, and 4 becomes 04 00 00 00.
    void I32(int v) {
        uint32_t u = (uint32_t)v;
        for (int i = 0; i < 4; ++i)
            U8((int)((u >> (8 * i)) & 255));
    }
    // Copies the bit pattern instead of converting the value, so the float in the file is bit for
    // bit the one the tests compare with.
    void F32(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        I32((int)u);
    }
    // Writes a field of fixed width: a short string is padded with zeros, a longer one is cut.
    // strnlen stops at the width, so a string that fills the field is stored without a terminator.
    void Chars(const char* s, size_t width) {
        std::string field(s, strnlen(s, width));
        field.resize(width, '\0');
        b += field;
    }
    // A length and then the bytes, with no terminator. Because the length comes from the
    // std::string, a zero byte inside the text survives.
    void Text(const std::string& s) {
        I32((int)s.size());
        b += s;
    }
    void Boundary() { boundaries.push_back(b.size()); }
};

// The defaults give a valid model with every section. An optional section starts with its
// sub-version and has no other tag, so leaving one out while writing a later one would make the
// later one be read in its place; the tests leave sections out from the end only. A sub-version
// other than 0 that Build does not know is written as its four bytes alone. With three vertices
// and two triangles, 2 and 1 are the highest valid values of the two index options.
struct SOptions {
    int fps = 30;
    int commentsSub = 1;   // 0: section absent
    int vertexSub = 2;     // 0: absent
    int jointSub = 1;      // 0: absent
    int modelSub = 1;      // 0: absent
    int triangleVertex = 2;  // the last corner of triangle 1
    int groupTriangle = 1;   // the second index of group 0
    bool fullTexture = false;
};

// Three vertices, two triangles, two groups, two materials, one joint.
std::string Build(const SOptions& o = SOptions(), std::vector<size_t>* boundaries = nullptr) {
    // Nearly every value depends on its loop index, so a field read from the wrong offset or the
    // wrong record shows up as a wrong number. RoundTripsEveryField repeats the same expressions;
    // a change here has to be made there too.
    CWriter w;
    w.Chars("MS3D000000", 10);
    w.I32(4);
    w.U16(3);
    for (int i = 0; i < 3; ++i) {
        w.U8(i + 1);
        w.F32(1.5f * i); w.F32(-2.0f * i); w.F32(0.25f + i);
        w.U8(i == 2 ? 0xff : i);  // bone id -1 on the last
        w.U8(10 + i);
    }
    w.U16(2);
    for (int t = 0; t < 2; ++t) {
        w.U16(0x100 + t);
        // Only triangle 1 takes the option, so triangle 0 stays valid and a bad index is met after
        // a good one has been read.
        w.U16(0); w.U16(1); w.U16(t == 1 ? o.triangleVertex : 2);
        for (int n = 0; n < 9; ++n) w.F32(0.1f * n + t);
        for (int n = 0; n < 3; ++n) w.F32(0.2f * n);        // s
        for (int n = 0; n < 3; ++n) w.F32(1.0f - 0.3f * n); // t
        w.U8(7 + t);
        w.U8(t);
    }
    w.U16(2);
    // A group is flags, name, triangle count, that many 16-bit indices, then a material byte. This
    // one lists triangles 0 and o.groupTriangle. MaterialIndexOutOfRangeDrawsUntextured finds the
    // material byte by this layout.
    w.U8(1); w.Chars("Ocean", 32); w.U16(2); w.U16(0); w.U16(o.groupTriangle); w.U8(1);
    // The name is exactly 32 characters, so its field has no terminator, and the group lists no
    // triangles: two edge cases in one record.
    w.U8(2); w.Chars("0123456789abcdef0123456789ABCDEF", 32); w.U16(0); w.U8(0xff);  // no material
    w.U16(2);
    for (int m = 0; m < 2; ++m) {
        w.Chars(m ? "Rock" : "Water", 32);
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) w.F32(0.1f * c + 0.01f * k + m);  // alpha 0.03 + ...
        w.F32(12.5f + m);
        w.F32(m ? 0.25f : 1.0f);
        w.U8(m + 1);
        if (o.fullTexture) {
            std::string full(128, 'T');
            w.Chars(full.c_str(), 128);
        } else {
            w.Chars(m ? "Rock.jpg" : "Water.png", 128);
        }
        w.Chars(m ? "" : "WaterAlpha.png", 128);
    }
    w.F32((float)o.fps); w.F32(3.5f); w.I32(90);
    w.U16(1);
    w.U8(8); w.Chars("Root", 32); w.Chars("", 32);
    // Rotation and position, then the two key counts: one rotation key and two position keys. Each
    // key is a time in seconds followed by three values.
    w.F32(0.1f); w.F32(0.2f); w.F32(0.3f); w.F32(4); w.F32(5); w.F32(6);
    w.U16(1); w.U16(2);
    w.F32(0.5f); w.F32(1); w.F32(2); w.F32(3);
    w.F32(0.0f); w.F32(4); w.F32(5); w.F32(6);
    w.F32(2.0f); w.F32(7); w.F32(8); w.F32(9);
    // The joints end the required part. With the default options that is byte 1160, and the
    // sections below end at 1284, 1318, 1334 and 1350.
    w.Boundary();

    if (o.commentsSub) {
        w.I32(o.commentsSub);
        // Groups, materials and joints each have a count followed by pairs of index and text. The
        // model's own comment has a count but no index.
        if (o.commentsSub == 1) {
            w.I32(3);  // groups: -1 and 2 (== size) skipped, their text consumed
            w.I32(-1); w.Text("skipped");
            w.I32(1); w.Text("group one");
            w.I32(2); w.Text("skipped too");
            w.I32(1);
            w.I32(0); w.Text("water material");
            w.I32(1);
            w.I32(0); w.Text(std::string("joint\0zero", 10));
            w.I32(1); w.Text("the model");
        }
        w.Boundary();
    }
    if (o.vertexSub) {
        w.I32(o.vertexSub);
        for (int i = 0; i < 3; ++i) {
            // Both sub-versions hold three bone ids and three weights, six bytes a vertex;
            // sub-version 2 adds a 32-bit extra, which makes ten. The id 0xfe must come back as
            // -2, since the ids are signed.
            if (o.vertexSub == 1 || o.vertexSub == 2) {
                w.U8(i); w.U8(i + 1); w.U8(0xfe);
                w.U8(100); w.U8(50 + i); w.U8(25);
            }
            // The top bit is set so that the test sees whether all 32 bits arrive unsigned.
            if (o.vertexSub == 2) w.I32((int)(0x80000000u + (unsigned)i));
        }
        w.Boundary();
    }
    if (o.jointSub) {
        w.I32(o.jointSub);
        if (o.jointSub == 1) { w.F32(0.9f); w.F32(0.8f); w.F32(0.7f); }
        w.Boundary();
    }
    if (o.modelSub) {
        w.I32(o.modelSub);
        if (o.modelSub == 1) { w.F32(2.5f); w.I32(1); w.F32(0.125f); }
        w.Boundary();
    }
    if (boundaries)
        *boundaries = w.boundaries;
    return w.b;
}

// Loads from a heap copy of exactly `size` bytes, so AddressSanitizer sees any read past it.
bool Load(msModel& m, const std::string& bytes, size_t size) {
    // The copy is freed on return, while the tests read the model afterwards, so a model that kept
    // pointers into the buffer would be caught under AddressSanitizer as well.
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    memcpy(copy.get(), bytes.data(), size);
    return m.LoadFromMemory(copy.get(), (int)size);
}
bool Load(msModel& m, const std::string& bytes) { return Load(m, bytes, bytes.size()); }

// The values of a cleared model. Build writes others for each of the animation and display
// settings (30 fps, time 3.5, 90 frames, joint size 2.5), so anything left over from an earlier
// load is noticed.
void ExpectCleared(msModel& m) {
    EXPECT_EQ(0, m.GetNumVertices());
    EXPECT_EQ(0, m.GetNumTriangles());
    EXPECT_EQ(0, m.GetNumGroups());
    EXPECT_EQ(0, m.GetNumMaterials());
    EXPECT_EQ(0, m.GetNumJoints());
    EXPECT_TRUE(m.m_Comment.empty());
    EXPECT_EQ(24.0f, m.m_fAnimationFps);
    EXPECT_EQ(1.0f, m.m_fCurrentTime);
    EXPECT_EQ(30, m.m_nTotalFrames);
    EXPECT_EQ(1.0f, m.m_fJointSize);
    EXPECT_EQ(0, m.m_nTransparencyMode);
    EXPECT_EQ(0.5f, m.m_fAlphaRef);
}

// Comments are held as char vectors without a terminator; building the string from the range keeps
// embedded zeros.
std::string Str(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// Floats are compared exactly on purpose: they are only stored and read back, and both sides
// compute them with the same expression.
TEST(ModelTest, RoundTripsEveryField) {
    msModel m;
    ASSERT_TRUE(Load(m, Build()));

    ASSERT_EQ(3, m.GetNumVertices());
    for (int i = 0; i < 3; ++i) {
        const ms3d_vertex_t* v = m.GetVertex(i);
        EXPECT_EQ(i + 1, v->flags);
        EXPECT_EQ(1.5f * i, v->vertex[0]);
        EXPECT_EQ(-2.0f * i, v->vertex[1]);
        EXPECT_EQ(0.25f + i, v->vertex[2]);
        EXPECT_EQ(i == 2 ? -1 : i, v->boneId);
        EXPECT_EQ(10 + i, v->referenceCount);
        EXPECT_EQ(i, v->boneIds[0]);
        EXPECT_EQ(i + 1, v->boneIds[1]);
        EXPECT_EQ(-2, v->boneIds[2]);
        EXPECT_EQ(100, v->weights[0]);
        EXPECT_EQ(50 + i, v->weights[1]);
        EXPECT_EQ(25, v->weights[2]);
        EXPECT_EQ(0x80000000u + (unsigned)i, v->extra);
    }

    ASSERT_EQ(2, m.GetNumTriangles());
    for (int t = 0; t < 2; ++t) {
        const ms3d_triangle_t* tr = m.GetTriangle(t);
        EXPECT_EQ(0x100 + t, tr->flags);
        EXPECT_EQ(0, tr->vertexIndices[0]);
        EXPECT_EQ(1, tr->vertexIndices[1]);
        EXPECT_EQ(2, tr->vertexIndices[2]);
        for (int n = 0; n < 9; ++n)
            EXPECT_EQ(0.1f * n + t, tr->vertexNormals[n / 3][n % 3]);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(0.2f * n, tr->s[n]);
            EXPECT_EQ(1.0f - 0.3f * n, tr->t[n]);
            // The file holds no such field for a triangle; the reader must leave it zero, not
            // uninitialised.
            EXPECT_EQ(0.0f, tr->normal[n]);
        }
        EXPECT_EQ(7 + t, tr->smoothingGroup);
        EXPECT_EQ(t, tr->groupIndex);
    }

    ASSERT_EQ(2, m.GetNumGroups());
    const ms3d_group_t* g0 = m.GetGroup(0);
    const ms3d_group_t* g1 = m.GetGroup(1);
    EXPECT_EQ(1, g0->flags);
    EXPECT_STREQ("Ocean", g0->name);
    EXPECT_EQ((std::vector<uint16_t>{0, 1}), g0->triangleIndices);
    EXPECT_EQ(1, g0->materialIndex);
    EXPECT_EQ(2, g1->flags);
    // Compared as 32 raw bytes, because a string comparison would run past the end of the field.
    EXPECT_EQ(0, memcmp(g1->name, "0123456789abcdef0123456789ABCDEF", 32));  // no terminator
    EXPECT_TRUE(g1->triangleIndices.empty());
    EXPECT_EQ(-1, g1->materialIndex);
    EXPECT_EQ("", Str(g0->comment));
    EXPECT_EQ("group one", Str(g1->comment));

    ASSERT_EQ(2, m.GetNumMaterials());
    for (int k = 0; k < 2; ++k) {
        const ms3d_material_t* mat = m.GetMaterial(k);
        const float* colours[] = {mat->ambient, mat->diffuse, mat->specular, mat->emissive};
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(0.1f * c + 0.01f * i + k, colours[c][i]);
            // The reader replaces the fourth component of all four colours with the transparency.
            // Material 0 stores 0.03 as its ambient alpha and must give 1.0.
            EXPECT_EQ(mat->transparency, colours[c][3]);  // whatever the file stored there
        }
        EXPECT_EQ(12.5f + k, mat->shininess);
        EXPECT_EQ(k ? 0.25f : 1.0f, mat->transparency);
        EXPECT_EQ(k + 1, mat->mode);
        EXPECT_STREQ(k ? "Rock.jpg" : "Water.png", mat->texture);
        EXPECT_STREQ(k ? "" : "WaterAlpha.png", mat->alphamap);
        EXPECT_EQ(0u, mat->id);
    }
    EXPECT_STREQ("Water", m.GetMaterial(0)->name);
    EXPECT_EQ("water material", Str(m.GetMaterial(0)->comment));
    EXPECT_EQ("", Str(m.GetMaterial(1)->comment));

    EXPECT_EQ(30.0f, m.m_fAnimationFps);
    EXPECT_EQ(3.5f, m.m_fCurrentTime);
    EXPECT_EQ(90, m.m_nTotalFrames);

    ASSERT_EQ(1, m.GetNumJoints());
    const ms3d_joint_t* j = m.GetJoint(0);
    EXPECT_EQ(8, j->flags);
    EXPECT_STREQ("Root", j->name);
    EXPECT_STREQ("", j->parentName);
    EXPECT_EQ(0.1f, j->rot[0]); EXPECT_EQ(0.2f, j->rot[1]); EXPECT_EQ(0.3f, j->rot[2]);
    EXPECT_EQ(4.0f, j->pos[0]); EXPECT_EQ(5.0f, j->pos[1]); EXPECT_EQ(6.0f, j->pos[2]);
    ASSERT_EQ(1u, j->rotationKeys.size());
    ASSERT_EQ(2u, j->positionKeys.size());
    // Key times are stored in seconds and turned into frames on loading: 0.5 * 30 = 15, and the
    // last position key 2.0 * 30 = 60.
    EXPECT_EQ(15.0f, j->rotationKeys[0].time);  // 0.5 s at 30 fps
    EXPECT_EQ(3.0f, j->rotationKeys[0].key[2]);
    EXPECT_EQ(0.0f, j->positionKeys[0].time);
    EXPECT_EQ(60.0f, j->positionKeys[1].time);
    EXPECT_EQ(9.0f, j->positionKeys[1].key[2]);
    EXPECT_TRUE(j->tangents.empty());
    EXPECT_EQ(std::string("joint\0zero", 10), Str(j->comment));
    EXPECT_EQ(0.9f, j->color[0]); EXPECT_EQ(0.8f, j->color[1]); EXPECT_EQ(0.7f, j->color[2]);

    EXPECT_EQ("the model", Str(m.m_Comment));
    EXPECT_EQ(2.5f, m.m_fJointSize);
    EXPECT_EQ(1, m.m_nTransparencyMode);
    EXPECT_EQ(0.125f, m.m_fAlphaRef);

    // The group without a material, and the one with, as the mesh drawer asks for them.
    EXPECT_EQ(m.GetMaterial(1), m.GetGroupMaterial(0));
    // Group 1 stores 0xff, read as -1; the caller gets null for it and has to draw without a
    // material.
    EXPECT_EQ(nullptr, m.GetGroupMaterial(1));
}

TEST(ModelTest, OptionalSectionsPresentAndAbsent) {
    struct {
        const char* what;
        int comments, vertex, joint, model;
    } cases[] = {
        {"none", 0, 0, 0, 0},
        {"comments only", 1, 0, 0, 0},
        {"vertex extras 1", 1, 1, 0, 0},
        {"vertex extras 2", 1, 2, 0, 0},
        {"unknown sub-versions", 7, 3, 2, 9},
        {"all", 1, 2, 1, 1},
    };
    // Each row must load, and a section that is absent or of unknown sub-version must leave the
    // defaults. In the unknown row the four sections are just four bytes each, so misjudging one
    // would shift all that follow. The expected weight 51 is 50 + i for vertex 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SOptions o;
        o.commentsSub = c.comments;
        o.vertexSub = c.vertex;
        o.jointSub = c.joint;
        o.modelSub = c.model;
        msModel m;
        ASSERT_TRUE(Load(m, Build(o)));
        ASSERT_EQ(3, m.GetNumVertices());
        EXPECT_EQ(c.comments == 1 ? "group one" : "", Str(m.GetGroup(1)->comment));
        EXPECT_EQ(c.comments == 1 ? "the model" : "", Str(m.m_Comment));
        EXPECT_EQ(c.vertex == 1 || c.vertex == 2 ? 51 : 0, m.GetVertex(1)->weights[1]);
        EXPECT_EQ(c.vertex == 2 ? 0x80000001u : 0u, m.GetVertex(1)->extra);
        EXPECT_EQ(c.joint == 1 ? 0.8f : 0.0f, m.GetJoint(0)->color[1]);
        EXPECT_EQ(c.model == 1 ? 2.5f : 1.0f, m.m_fJointSize);
        EXPECT_EQ(c.model == 1 ? 1 : 0, m.m_nTransparencyMode);
        EXPECT_EQ(c.model == 1 ? 0.125f : 0.5f, m.m_fAlphaRef);
    }
}

// Sub-version 2 of the comments carries nothing: the next four bytes are the vertex extras'.
TEST(ModelTest, CommentsSubVersionTwoIsOnlyItsFourBytes) {
    SOptions o;
    o.commentsSub = 2;
    o.vertexSub = 1;
    o.jointSub = 0;
    o.modelSub = 0;
    std::string bytes = Build(o);
    msModel m;
    ASSERT_TRUE(Load(m, bytes));
    EXPECT_TRUE(m.m_Comment.empty());
    EXPECT_EQ(50, m.GetVertex(0)->weights[1]);
    EXPECT_EQ(0u, m.GetVertex(0)->extra);

    // A file that ends right after that sub-version loads, without vertex extras.
    std::vector<size_t> at;
    // Building again with the same options yields the boundaries: at[0] ends the joints, at[1]
    // comes four bytes later, after the comments' sub-version. The reused model also shows that
    // the weights of the first load do not linger.
    Build(o, &at);
    ASSERT_TRUE(Load(m, bytes, at[1]));
    EXPECT_EQ(0, m.GetVertex(0)->weights[1]);
}

TEST(ModelTest, FramesPerSecond) {
    // The rotation key is stored at 0.5 s and the last position key at 2 s, so at 24 fps they
    // become frames 12 and 48.
    struct { int fps; float expectFps, rotKey, lastPosKey; } cases[] = {
        {0, 1.0f, 0.5f, 2.0f},   // below 1 becomes 1: key times stay as stored
        {30, 30.0f, 15.0f, 60.0f},
        {24, 24.0f, 12.0f, 48.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        SOptions o;
        o.fps = c.fps;
        msModel m;
        ASSERT_TRUE(Load(m, Build(o)));
        EXPECT_EQ(c.expectFps, m.m_fAnimationFps);
        EXPECT_EQ(c.rotKey, m.GetJoint(0)->rotationKeys[0].time);
        EXPECT_EQ(c.lastPosKey, m.GetJoint(0)->positionKeys[1].time);
    }
}

// Every prefix of a full model: complete only at a section boundary, otherwise a clean failure
// that leaves the model cleared, and never a read past the given size.
TEST(ModelTest, TruncationAnywhereFailsCleanly) {
    std::vector<size_t> boundaries;
    std::string bytes = Build(SOptions(), &boundaries);
    ASSERT_EQ(5u, boundaries.size());
    ASSERT_EQ(bytes.size(), boundaries.back());
    msModel m;
    // Starts at 1 because a size of 0 is refused without clearing the model, as HeaderAndSize
    // checks. The full model is loaded again before each prefix; otherwise, after the first
    // failure, the cleared check would pass on a model that was already empty.
    for (size_t size = 1; size <= bytes.size(); ++size) {
        ASSERT_TRUE(Load(m, Build()));  // something to clear
        bool complete = false;
        for (size_t b : boundaries)
            complete |= b == size;
        bool loaded = Load(m, bytes, size);
        ASSERT_EQ(complete, loaded) << "size " << size;
        if (!loaded) {
            SCOPED_TRACE(size);
            ExpectCleared(m);
        }
    }
}

TEST(ModelTest, IndicesOutsideTheirListsFail) {
    // Each list is tried at its last valid index, at its count and at 65535. The last would be -1
    // in a signed 16-bit type and slip past a check of the upper bound alone.
    struct { const char* what; int triangleVertex, groupTriangle; bool ok; } cases[] = {
        {"last valid indices", 2, 1, true},
        {"vertex index == count", 3, 1, false},
        {"vertex index 65535", 65535, 1, false},
        {"triangle index == count", 2, 2, false},
        {"triangle index 65535", 2, 65535, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SOptions o;
        o.triangleVertex = c.triangleVertex;
        o.groupTriangle = c.groupTriangle;
        msModel m;
        EXPECT_EQ(c.ok, Load(m, Build(o)));
        if (!c.ok)
            ExpectCleared(m);
    }
}

TEST(ModelTest, MaterialIndexOutOfRangeDrawsUntextured) {
    std::string bytes = Build();
    // Group 0's material index sits right after its two triangle indices.
    size_t at = bytes.find("Ocean");
    ASSERT_NE(std::string::npos, at);
    // Skips the 32-byte name, the 16-bit count and two 16-bit indices.
    at += 32 + 2 + 4;
    // 2 is the number of materials, the first index out of range; 127 and -128 are the ends of the
    // signed byte. Unlike a bad vertex or triangle index, these do not fail the load: the value is
    // kept and the lookup returns null.
    for (int index : {2, 127, -1, -128}) {
        SCOPED_TRACE(index);
        bytes[at] = (char)index;
        msModel m;
        ASSERT_TRUE(Load(m, bytes));
        EXPECT_EQ(index, m.GetGroup(0)->materialIndex);
        EXPECT_EQ(nullptr, m.GetGroupMaterial(0));
    }
}

TEST(ModelTest, HeaderAndSize) {
    msModel m;
    ASSERT_TRUE(Load(m, Build()));
    char byte = 0;
    EXPECT_FALSE(m.LoadFromMemory(&byte, 0));  // size 0 keeps what was loaded
    EXPECT_FALSE(m.LoadFromMemory(&byte, -5));
    EXPECT_EQ(3, m.GetNumVertices());

    // In this style the child starts the test binary afresh and runs up to the statement, instead
    // of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(m.LoadFromMemory(nullptr, 10), "mem != NULL");

    std::string wrongId = Build();
    wrongId[4] = '1';
    EXPECT_FALSE(Load(m, wrongId));
    ExpectCleared(m);

    // Loaded again since the wrong id has just emptied the model; without this the next cleared
    // check would prove nothing.
    ASSERT_TRUE(Load(m, Build()));
    std::string version3 = Build();
    // Byte 10 is the low byte of the version, right after the ten characters of the id.
    version3[10] = 3;
    EXPECT_FALSE(Load(m, version3));
    ExpectCleared(m);
}

// All counts zero and nothing after the joint count: empty lists, the file's animation values.
TEST(ModelTest, EmptyModel) {
    CWriter w;
    w.Chars("MS3D000000", 10);
    w.I32(4);
    // No vertices, triangles, groups or materials. The file ends at the first boundary, 36 bytes
    // in, where all optional sections may be missing.
    w.U16(0); w.U16(0); w.U16(0); w.U16(0);
    w.F32(12.0f); w.F32(0.0f); w.I32(7);
    w.U16(0);
    msModel m;
    ASSERT_TRUE(Load(m, w.b));
    EXPECT_EQ(0, m.GetNumVertices() + m.GetNumTriangles() + m.GetNumGroups() +
                     m.GetNumMaterials() + m.GetNumJoints());
    EXPECT_EQ(12.0f, m.m_fAnimationFps);
    EXPECT_EQ(0.0f, m.m_fCurrentTime);
    EXPECT_EQ(7, m.m_nTotalFrames);
    m.Clear();
    ExpectCleared(m);
}

// The texture name is looked up as a C string; a file that fills all 128 bytes still gives one.
TEST(ModelTest, UnterminatedTextureNameIsCut) {
    SOptions o;
    o.fullTexture = true;
    msModel m;
    ASSERT_TRUE(Load(m, Build(o)));
    // The file has 128 letters and no zero, so a length of 127 means the reader gave up the last
    // one for the terminator. Without it, strlen would run on into whatever follows the field.
    EXPECT_EQ(127u, strlen(m.GetMaterial(0)->texture));
}

}  // namespace
