// Vector and matrix library: the numbers the scene depends on, including the deliberate
// departures (no axis normalisation, w = 0 gives the origin, the inverse's failure contract).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "saver/math/d3dx.h"

namespace {

const D3DXMATRIX IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tolerance)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], tolerance) << "m[" << r << "][" << c << "]";
}

TEST(Math, ProductAppliesTheLeftTransformFirstAndMayTargetAnOperand)
{
    D3DXMATRIX t, r;
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixRotationY(&r, (float)M_PI / 2);
    // Translate then turn: (0,0,0) -> (1,0,0) -> a quarter turn about y lands on z = -1.
    const D3DXMATRIX tr = t * r;
    D3DXVECTOR3 p(0, 0, 0);
    D3DXVec3TransformCoord(&p, &p, &tr);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, -1.0f, 1e-6f);

    D3DXMATRIX a = t;
    a *= r;
    EXPECT_TRUE(a == tr);
    D3DXMatrixMultiply(&a, &a, &a);
    EXPECT_TRUE(a == tr * tr);
}

TEST(Math, TransformCoordDividesByWAndMapsTheWZeroPlaneToTheOrigin)
{
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, (float)M_PI / 2, 1.0f, 1.0f, 101.0f);
    D3DXVECTOR3 out(7, 7, 7);
    const D3DXVECTOR3 onEyePlane(3, 4, 0);  // w = z = 0
    D3DXVec3TransformCoord(&out, &onEyePlane, &proj);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));

    // The near plane maps to depth 0 and the far plane to 1; in place is allowed.
    D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 101);
    D3DXVec3TransformCoord(&nearPoint, &nearPoint, &proj);
    D3DXVec3TransformCoord(&farPoint, &farPoint, &proj);
    EXPECT_NEAR(nearPoint.z, 0.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-6f);

    // A NaN w is not "exactly 0": it takes the division branch.
    D3DXMATRIX nanW = IDENTITY;
    nanW.m[3][3] = NAN;
    const D3DXVECTOR3 one(1, 1, 1);
    D3DXVec3TransformCoord(&out, &one, &nanW);
    EXPECT_TRUE(std::isnan(out.x));
}

TEST(Math, NormalizeLeavesTheZeroVectorAndWorksInPlace)
{
    D3DXVECTOR3 zero(0, 0, 0), out(5, 5, 5);
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, zero);

    D3DXVECTOR3 v(3, 0, -4);
    EXPECT_EQ(D3DXVec3Normalize(&v, &v), &v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, -0.8f);
}

TEST(Math, ProjectPutsTheLookedAtPointInTheViewportMiddleWithYDown)
{
    const D3DXVECTOR3 eye(3, 2, -10), at(1, -1, 4), up(0, 1, 0);
    D3DXMATRIX view, proj;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, (float)M_PI / 4, 4.0f / 3.0f, 1.0f, 100.0f);
    const D3DVIEWPORT9 viewport = {10, 20, 640, 480, 0.0f, 1.0f};

    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &at, &viewport, &proj, &view, &IDENTITY);
    EXPECT_NEAR(out.x, 10 + 320, 1e-3f);
    EXPECT_NEAR(out.y, 20 + 240, 1e-3f);
    EXPECT_GT(out.z, 0.0f);
    EXPECT_LT(out.z, 1.0f);

    // A point above the target in the world comes out above the middle: smaller window y.
    const D3DXVECTOR3 above = at + view.m[0][1] * D3DXVECTOR3(1, 0, 0) + view.m[1][1] * D3DXVECTOR3(0, 1, 0) +
                              view.m[2][1] * D3DXVECTOR3(0, 0, 1);
    D3DXVec3Project(&out, &above, &viewport, &proj, &view, &IDENTITY);
    EXPECT_LT(out.y, 260.0f);
    EXPECT_NEAR(out.x, 330.0f, 1e-2f);
}

TEST(Math, Vec4CrossOfThreeBasisVectorsGivesTheFourth)
{
    const D3DXVECTOR4 x(1, 0, 0, 0), y(0, 1, 0, 0), z(0, 0, 1, 0), w(0, 0, 0, 1);
    D3DXVECTOR4 out;
    D3DXVec4Cross(&out, &x, &y, &z);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.w, -1.0f);
    D3DXVec4Cross(&out, &y, &z, &w);
    EXPECT_EQ(out.x, 1.0f);
    D3DXVec4Cross(&out, &x, &z, &w);
    EXPECT_EQ(out.y, -1.0f);
    D3DXVec4Cross(&out, &x, &y, &w);
    EXPECT_EQ(out.z, 1.0f);
}

TEST(Math, DeterminantOfAGeneralMatrix)
{
    const D3DXMATRIX m(2, -1, 0, 3, 1, 4, -2, 0, 0, 5, 1, -1, 3, 0, 2, 1);
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&m), -103.0f);
    const D3DXMATRIX swapped(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(D3DXMatrixDeterminant(&swapped), -1.0f);
}

TEST(Math, InverseCases)
{
    // Singular: null, and neither the output nor the determinant is touched.
    D3DXMATRIX zero;
    memset(&zero, 0, sizeof(zero));
    D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    const D3DXMATRIX before = out;
    float det = 42.0f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &zero), nullptr);
    EXPECT_TRUE(out == before);
    EXPECT_EQ(det, 42.0f);

    // Identity: itself, determinant exactly 1.
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &IDENTITY), &out);
    EXPECT_TRUE(out == IDENTITY);
    EXPECT_EQ(det, 1.0f);

    // Rotation and translation: inverse times the matrix is the identity, both ways round; a
    // null determinant pointer is allowed.
    D3DXMATRIX ry, rx, t;
    D3DXMatrixRotationY(&ry, 0.7f);
    D3DXMatrixRotationX(&rx, -0.3f);
    D3DXMatrixTranslation(&t, 3, -2, 5);
    const D3DXMATRIX m = ry * rx * t;
    ASSERT_EQ(D3DXMatrixInverse(&out, nullptr, &m), &out);
    ExpectMatrixNear(IDENTITY, out * m, 1e-6f);
    ExpectMatrixNear(IDENTITY, m * out, 1e-6f);

    // A general matrix, where sign or transposition mistakes would show.
    const D3DXMATRIX g(2, -1, 0, 3, 1, 4, -2, 0, 0, 5, 1, -1, 3, 0, 2, 1);
    ASSERT_NE(D3DXMatrixInverse(&out, &det, &g), nullptr);
    EXPECT_FLOAT_EQ(det, -103.0f);
    ExpectMatrixNear(IDENTITY, g * out, 1e-5f);
}

TEST(Math, RotationsTurnClockwiseSeenFromThePositiveAxis)
{
    struct Case {
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
        D3DXVECTOR3 from, to;
    };
    const Case cases[] = {
        {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
        {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        c.rotate(&m, (float)M_PI / 2);
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &c.from, &m);
        EXPECT_NEAR(p.x, c.to.x, 1e-6f);
        EXPECT_NEAR(p.y, c.to.y, 1e-6f);
        EXPECT_NEAR(p.z, c.to.z, 1e-6f);
    }
}

TEST(Math, RotationAxisUsesTheAxisAsPassed)
{
    const D3DXVECTOR3 unitY(0, 1, 0), longY(0, 2, 0);
    D3DXMATRIX axis, y;
    D3DXMatrixRotationAxis(&axis, &unitY, 0.8f);
    D3DXMatrixRotationY(&y, 0.8f);
    EXPECT_TRUE(axis == y);

    // Not normalised: the y row grows to 4 - 3c and the matrix stops being a rotation.
    D3DXMatrixRotationAxis(&axis, &longY, 0.8f);
    EXPECT_FLOAT_EQ(axis.m[1][1], 4.0f - 3.0f * cosf(0.8f));
    EXPECT_FLOAT_EQ(axis.m[0][2], -2.0f * sinf(0.8f));
    EXPECT_GT(fabsf(D3DXMatrixDeterminant(&axis) - 1.0f), 0.5f);
}

TEST(Math, LookAtMovesTheEyeToTheOriginLookingDownZ)
{
    const D3DXVECTOR3 eye(4, 3, -7), at(-1, 2, 5), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXVECTOR3 e, a;
    D3DXVec3TransformCoord(&e, &eye, &view);
    D3DXVec3TransformCoord(&a, &at, &view);
    const D3DXVECTOR3 d = at - eye;
    EXPECT_NEAR(D3DXVec3Length(&e), 0.0f, 1e-5f);
    EXPECT_NEAR(a.x, 0.0f, 1e-5f);
    EXPECT_NEAR(a.y, 0.0f, 1e-5f);
    EXPECT_NEAR(a.z, D3DXVec3Length(&d), 1e-4f);
    EXPECT_EQ(view.m[0][3], 0.0f);
    EXPECT_EQ(view.m[3][3], 1.0f);

    const D3DXVECTOR3 simpleEye(0, 0, -5), origin(0, 0, 0);
    D3DXMatrixLookAtLH(&view, &simpleEye, &origin, &up);
    D3DXMATRIX expected = IDENTITY;
    expected.m[3][2] = 5.0f;
    EXPECT_TRUE(view == expected);
}

TEST(Math, ProjectionMatrices)
{
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, (float)M_PI / 2, 1.0f, 10.0f, 10000.0f);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(m.m[2][2], 10000.0f / 9990.0f);
    EXPECT_EQ(m.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], -100000.0f / 9990.0f);
    EXPECT_EQ(m.m[3][3], 0.0f);
    D3DXMatrixPerspectiveFovLH(&m, (float)M_PI / 3, 2.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], sqrtf(3.0f));
    EXPECT_FLOAT_EQ(m.m[0][0], sqrtf(3.0f) / 2.0f);

    // Off-centre: the frustum's corners at the near plane land on the corners of clip space.
    D3DXMatrixPerspectiveOffCenterLH(&m, -17.78f, 0.0f, -5.0f, 5.0f, 10.0f, 10000.0f);
    const D3DXVECTOR3 corner(-17.78f, 5.0f, 10.0f);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &corner, &m);
    EXPECT_NEAR(p.x, -1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m.m[2][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], -100000.0f / 9990.0f);

    // Orthographic over the unit square, as the screen-space overlays use it.
    D3DXMatrixOrthoOffCenterLH(&m, 0, 1, 0, 1, -1, 1);
    const D3DXVECTOR3 topRight(1, 1, 1);
    D3DXVec3TransformCoord(&p, &topRight, &m);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_EQ(m.m[3][0], -1.0f);
    EXPECT_EQ(m.m[3][2], 0.5f);
}

TEST(Math, RangeRandStaysInItsRangeAndFollowsRand)
{
    EXPECT_EQ(RangeRand(2.5f, 2.5f), 2.5f);
    srand(7);
    for (int i = 0; i < 10000; i++) {
        const float f = RangeRand(-3.0f, 5.0f);
        ASSERT_GE(f, -3.0f);
        ASSERT_LE(f, 5.0f);
    }
    srand(11);
    const int r = rand();
    srand(11);
    EXPECT_EQ(RangeRand(0.0f, 2.0f), ((float)r * 4.656612873077392578125e-10f) * 2.0f);
}

TEST(Math, RenderUIDCountsFromOneAndWrapsPastIntMax)
{
    MiscSetRenderUIDCounter(0);
    EXPECT_EQ(MiscGenRenderUID(), 1);
    EXPECT_EQ(MiscGenRenderUID(), 2);
    MiscSetRenderUIDCounter(INT_MAX - 1);
    EXPECT_EQ(MiscGenRenderUID(), INT_MAX);
    EXPECT_EQ(MiscGenRenderUID(), 1);
    EXPECT_EQ(MiscGenRenderUID(), 2);
}

TEST(Math, GenericToMultiCopiesUnchanged)
{
    char dst[32];
    memset(dst, 'x', sizeof(dst));
    const char* src = "Caf\xc3\xa9 \"Moon\"\t1";
    EXPECT_EQ(MiscGenericToMulti(src, dst), dst);
    EXPECT_STREQ(dst, src);
    EXPECT_EQ(dst[strlen(src) + 1], 'x');
}

// The two guards beyond the published contract: Project needs all three matrices, and the
// inverse cannot work in place because it writes entries while rows are still being read.
TEST(MathDeathTest, ProjectAndInverseRefuseWhatTheyCannotCompute)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const D3DVIEWPORT9 viewport = {0, 0, 64, 48, 0.0f, 1.0f};
    const D3DXVECTOR3 v(0, 0, 5);
    D3DXVECTOR3 out;
    EXPECT_DEATH(D3DXVec3Project(&out, &v, &viewport, &IDENTITY, nullptr, &IDENTITY),
                 "\"pProjection && pView && pWorld\" in saver/math/d3dx\\.cpp:");
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 0.5f);
    EXPECT_DEATH(D3DXMatrixInverse(&m, nullptr, &m), "\"pOut != pM\" in saver/math/d3dx\\.cpp:");
}

}  // namespace
