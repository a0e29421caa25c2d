// d3dx.cpp - the vector and matrix library: row vectors, left-handed, D3DX names and argument
// order, single precision except where a step is deliberately widened to double.
#include "math/d3dx.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Assert.h"

// Rows of the left matrix meet columns of the right, so with row vectors the left factor acts
// first: a vector times A * B goes through A, then B. The builders below share that layout, with
// translation in row 3 and the perspective w in column 3.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const
{
    D3DXMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] +
                        m[i][3] * b.m[3][j];
    return r;
}

// Exact comparison without tolerance: 0.0f equals -0.0f, and a matrix holding a NaN is unequal
// even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (m[i][j] != b.m[i][j])
                return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z)
{
    D3DXMatrixIdentity(pOut);
    // A point carries an implied w of 1, which multiplies row 3 and so adds these values to it.
    pOut->m[3][0] = x;
    pOut->m[3][1] = y;
    pOut->m[3][2] = z;
    return pOut;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, float sx, float sy, float sz)
{
    D3DXMatrixIdentity(pOut);
    pOut->m[0][0] = sx;
    pOut->m[1][1] = sy;
    pOut->m[2][2] = sz;
    return pOut;
}

// The product is complete in a temporary before it is assigned, so pOut may be pA or pB.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pA, const D3DXMATRIX* pB)
{
    *pOut = *pA * *pB;
    return pOut;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    // Built in a local first, so pOut may be one of the operands. The order of a and b sets the
    // sign: x cross y gives +z, y cross x gives -z.
    const D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                        a->x * b->y - a->y * b->x);
    *pOut = r;
    return pOut;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    // Copied before anything is written, so that pOut may be pV.
    const float x = pV->x, y = pV->y, z = pV->z;
    const float(*m)[4] = pM->m;
    // Stays 1 for matrices whose last column is (0, 0, 0, 1); under the perspective matrices below
    // it is the view-space z, which makes the divisions foreshorten.
    const float w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    // A point on the projection's w = 0 plane has no image; (0, 0, 0) instead of infinities.
    if (w == 0.0f) {
        *pOut = D3DXVECTOR3(0, 0, 0);
        return pOut;
    }
    pOut->x = (x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0]) / w;
    pOut->y = (x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1]) / w;
    pOut->z = (x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]) / w;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV)
{
    const float len = sqrtf(pV->x * pV->x + pV->y * pV->y + pV->z * pV->z);
    // A zero vector comes back unchanged rather than divided by zero, so callers cannot count on
    // unit length.
    if (len == 0.0f) {
        *pOut = *pV;
        return pOut;
    }
    const float s = 1.0f / len;
    *pOut = D3DXVECTOR3(pV->x * s, pV->y * s, pV->z * s);
    return pOut;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                             const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                             const D3DXMATRIX* pWorld)
{
    HALCYRA_ASSERT(pProjection && pView && pWorld);
    // One combined matrix takes the point from model space to the projected -1..1 square. A point
    // with w = 0 comes back as (0, 0, 0) and so lands at the viewport's centre with depth MinZ.
    const D3DXMATRIX m = *pWorld * *pView * *pProjection;
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, pV, &m);
    // Window y grows downwards from the viewport's Y, unlike OpenGL's window coordinates.
    pOut->x = (float)pViewport->X + (p.x + 1.0f) * (float)pViewport->Width * 0.5f;
    // With Y = 0 and Height = 600, p.y = 1 gives 0 (the top), 0.5 gives 150 and -1 gives 600.
    pOut->y = (float)pViewport->Y + (1.0f - p.y) * (float)pViewport->Height * 0.5f;
    pOut->z = pViewport->MinZ + (pViewport->MaxZ - pViewport->MinZ) * p.z;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* pOut, const D3DXVECTOR4* pA, const D3DXVECTOR4* pB,
                           const D3DXVECTOR4* pC)
{
    // Copies, so that pOut may be one of the inputs.
    const D3DXVECTOR4 A = *pA, B = *pB, C = *pC;
    // Each component is the 3x3 determinant of the other three columns, with signs + - + -. The
    // result is perpendicular to A, B and C, and its dot product with a fourth vector D is the
    // determinant of the rows D, A, B, C, which D3DXMatrixInverse relies on.
    pOut->x = A.y * (B.z * C.w - C.z * B.w) - A.z * (B.y * C.w - C.y * B.w) + A.w * (B.y * C.z - B.z * C.y);
    pOut->y = -(A.x * (B.z * C.w - C.z * B.w) - A.z * (B.x * C.w - C.x * B.w) + A.w * (B.x * C.z - C.x * B.z));
    pOut->z = A.x * (B.y * C.w - C.y * B.w) - A.y * (B.x * C.w - C.x * B.w) + A.w * (B.x * C.y - C.x * B.y);
    pOut->w = -(A.x * (B.y * C.z - C.y * B.z) - A.y * (B.x * C.z - C.x * B.z) + A.z * (B.x * C.y - C.x * B.y));
    return pOut;
}

float D3DXMatrixDeterminant(const D3DXMATRIX* pM)
{
    // The 24-term Leibniz sum over the permutations of the columns, in lexicographic order.
    static const int PERMS[24][4] = {
        {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
        {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
        {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
        {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
    // Paired by index with PERMS: +1 for an even number of swaps, -1 for an odd one. Entry 1, {0,
    // 1, 3, 2}, is one swap and so -1; reordering one table means reordering the other.
    static const float SIGNS[24] = {1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1,
                                    1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1};
    float det = 0.0f;
    for (int p = 0; p < 24; p++) {
        const int* c = PERMS[p];
        det += SIGNS[p] * pM->m[0][c[0]] * pM->m[1][c[1]] * pM->m[2][c[2]] * pM->m[3][c[3]];
    }
    return det;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM)
{
    // The entries are written while rows of M are still read: in place would corrupt them.
    HALCYRA_ASSERT(pOut != pM);
    // Only a determinant of exactly 0 counts as singular; then nullptr is returned and neither
    // pOut nor pDeterminant is written.
    const float det = D3DXMatrixDeterminant(pM);
    if (det == 0.0f)
        return nullptr;
    if (pDeterminant)
        *pDeterminant = det;
    // Column i of the inverse is the cross product of the three other rows, signed and scaled.
    for (int i = 0; i < 4; i++) {
        D3DXVECTOR4 rows[3];
        // Packs the rows other than i in their order: i = 1 gathers rows 0, 2 and 3.
        for (int j = 0, a = 0; j < 4; j++) {
            if (j == i)
                continue;
            rows[a++] = D3DXVECTOR4(pM->m[j][0], pM->m[j][1], pM->m[j][2], pM->m[j][3]);
        }
        D3DXVECTOR4 v;
        D3DXVec4Cross(&v, &rows[0], &rows[1], &rows[2]);
        // Moving row i above the other three takes i swaps, each flipping the determinant's sign.
        // With this factor row i times column i comes to det / det = 1, while the other rows give
        // 0.
        const double sign = pow(-1.0, i);
        const float* pv = v;
        for (int j = 0; j < 4; j++)
            pOut->m[j][i] = (float)(sign * (double)pv[j] / (double)det);
    }
    return pOut;
}

// A positive angle turns +y towards +z: at a quarter turn (0, 1, 0) becomes (0, 0, 1). The sines
// sit transposed from the column-vector form.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, float angle)
{
    D3DXMatrixIdentity(pOut);
    const float c = cosf(angle), s = sinf(angle);
    pOut->m[1][1] = c;
    pOut->m[1][2] = s;
    pOut->m[2][1] = -s;
    pOut->m[2][2] = c;
    return pOut;
}

// A positive angle turns +z towards +x, hence the minus sign in row 0 here and not in row 2.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, float angle)
{
    D3DXMatrixIdentity(pOut);
    const float c = cosf(angle), s = sinf(angle);
    pOut->m[0][0] = c;
    pOut->m[0][2] = -s;
    pOut->m[2][0] = s;
    pOut->m[2][2] = c;
    return pOut;
}

// A positive angle turns +x towards +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, float angle)
{
    D3DXMatrixIdentity(pOut);
    const float c = cosf(angle), s = sinf(angle);
    pOut->m[0][0] = c;
    pOut->m[0][1] = s;
    pOut->m[1][0] = -s;
    pOut->m[1][1] = c;
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pAxis, float angle)
{
    // The axis is taken as given; callers normalise it (a non-unit axis scales and shears).
    const float x = pAxis->x, y = pAxis->y, z = pAxis->z;
    D3DXMatrixIdentity(pOut);
    const float c = cosf(angle), s = sinf(angle), k = 1.0f - c;
    // The axis-angle (Rodrigues) formula, transposed for row vectors. The axis (0, 0, 1) gives c,
    // s, -s, c in the upper left and 1 in m[2][2], the same as D3DXMatrixRotationZ.
    pOut->m[0][0] = x * x + (1.0f - x * x) * c;
    pOut->m[0][1] = x * y * k + s * z;
    pOut->m[0][2] = x * z * k - s * y;
    pOut->m[1][0] = x * y * k - s * z;
    pOut->m[1][1] = y * y + (1.0f - y * y) * c;
    pOut->m[1][2] = y * z * k + s * x;
    pOut->m[2][0] = x * z * k + s * y;
    pOut->m[2][1] = y * z * k - s * x;
    pOut->m[2][2] = z * z + (1.0f - z * z) * c;
    return pOut;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp)
{
    D3DXVECTOR3 zaxis = *pAt - *pEye, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxis);
    // Up cross forward gives right in a left-handed system. pUp need be neither unit nor
    // perpendicular to the view, since yaxis is rebuilt from the other two; but if it is parallel
    // to the view, xaxis and yaxis are zero and the matrix is singular.
    D3DXVec3Cross(&xaxis, pUp, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    const float* ax = xaxis;
    const float* ay = yaxis;
    const float* az = zaxis;
    // The axes go into columns, the transpose and so the inverse of the camera's rotation.
    for (int r = 0; r < 3; r++) {
        pOut->m[r][0] = ax[r];
        pOut->m[r][1] = ay[r];
        pOut->m[r][2] = az[r];
        pOut->m[r][3] = 0.0f;
    }
    // Row 3 moves the eye to the origin, measured along the camera's own axes.
    pOut->m[3][0] = -D3DXVec3Dot(&xaxis, pEye);
    pOut->m[3][1] = -D3DXVec3Dot(&yaxis, pEye);
    pOut->m[3][2] = -D3DXVec3Dot(&zaxis, pEye);
    pOut->m[3][3] = 1.0f;
    return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovY, float aspect, float zn, float zf)
{
    // The cotangent is taken in double from the half angle's cosine and sine and rounded once.
    const double half = (double)fovY / 2.0;
    // fovY is the full vertical angle in radians: 90 degrees gives a yScale of 1, and an aspect of
    // 2 then an xScale of 0.5.
    const float yScale = (float)(cos(half) / sin(half));
    const float xScale = yScale / aspect;
    memset(pOut, 0, sizeof(*pOut));
    pOut->m[0][0] = xScale;
    pOut->m[1][1] = yScale;
    // Together with m[3][2] this maps depth to 0..1 after the divide by w, not to OpenGL's -1..1.
    // For zn = 1 and zf = 101 the terms are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives 101 /
    // 101 = 1.
    pOut->m[2][2] = zf / (zf - zn);
    pOut->m[2][3] = 1.0f;
    pOut->m[3][2] = -zn * zf / (zf - zn);
    return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* pOut, float l, float r, float b, float t,
                                             float zn, float zf)
{
    memset(pOut, 0, sizeof(*pOut));
    pOut->m[0][0] = 2.0f * zn / (r - l);
    pOut->m[1][1] = 2.0f * zn / (t - b);
    // l, r, b and t are measured on the near plane. The shift sits in row 2 so that it grows with
    // z and survives the divide: for l = -1, r = 3, zn = 1 the scale is 0.5 and the shift -0.5,
    // taking x = 3 to 1 and x = -1 to -1.
    pOut->m[2][0] = (l + r) / (l - r);
    pOut->m[2][1] = (t + b) / (b - t);
    pOut->m[2][2] = zf / (zf - zn);
    pOut->m[2][3] = 1.0f;
    pOut->m[3][2] = zn * zf / (zn - zf);
    return pOut;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, float l, float r, float b, float t,
                                       float zn, float zf)
{
    memset(pOut, 0, sizeof(*pOut));
    pOut->m[0][0] = 2.0f / (r - l);
    pOut->m[1][1] = 2.0f / (t - b);
    pOut->m[2][2] = 1.0f / (zf - zn);
    // w stays 1 here, so the shift is a plain translation in row 3, and depth runs linearly from 0
    // at zn to 1 at zf.
    pOut->m[3][0] = (l + r) / (l - r);
    pOut->m[3][1] = (t + b) / (b - t);
    pOut->m[3][2] = zn / (zn - zf);
    pOut->m[3][3] = 1.0f;
    return pOut;
}

float RangeRand(float fMin, float fMax)
{
    // The scale fits a RAND_MAX of 2^31 - 1, as in glibc. The largest values round up to 2^31 as
    // floats, so fMax itself can be returned.
    return fMin + ((float)rand() * 4.656612873077392578125e-10f) * (fMax - fMin);  // 2^-31
}

namespace {
// The last number handed out, not the next one.
int g_nRenderUID = 0;
}

int MiscGenRenderUID()
{
    // Wraps to 1 before the increment could overflow; counting from the initial 0, the first
    // result is 1 and 0 is not handed out.
    g_nRenderUID = g_nRenderUID == INT_MAX ? 1 : g_nRenderUID + 1;
    return g_nRenderUID;
}

// The next MiscGenRenderUID returns value + 1: after 41 comes 42, after INT_MAX comes 1.
void MiscSetRenderUIDCounter(int value)
{
    g_nRenderUID = value;
}

// Copies the bytes unconverted, terminator included; dst must have room for strlen(src) + 1 bytes
// and must not overlap src.
char* MiscGenericToMulti(const char* src, char* dst)
{
    strcpy(dst, src);
    return dst;
}
