// MathUtil.h - small vector and scalar helpers shared by the generators.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "saver/math/Pi.h"

namespace mediagen {

// Supplies the vector arithmetic, blending, sphere mapping and repeatable random numbers that the
// images and meshes are built from. SphereDir and SphereST are inverses, linking map coordinates
// to unit directions. The hashes keep no state, so pixels can be computed in any order or on any
// thread, whereas CRng carries state between calls and its results depend on the order of the
// draws.
const float PI = MATH_PI_F;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator*(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
};

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(const Vec3& a)
{
    float l = Length(a);
    // A zero vector comes back as zero instead of turning into NaN.
    return l > 0 ? a / l : Vec3(0, 0, 0);
}
inline Vec3 Mix(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
inline Vec3 Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Saturate(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Mixf(float a, float b, float t) { return a + (b - a) * t; }
inline float SmoothStep(float e0, float e1, float x)
{
    // The edges may be given in falling order: with e0 = 1.3 and e1 = 0.6, x = 0.6 gives 1 and x =
    // 1.3 gives 0. Equal edges would divide by zero.
    float t = Saturate((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// The equirectangular layout of the planet and moon maps: s runs once around from the -Z
// meridian eastwards, t = 0 at the north pole (+Y). The models use the same parametrisation.
inline Vec3 SphereDir(float s, float t)
{
    float lon = s * 2 * PI, lat = (0.5f - t) * PI;
    return {std::cos(lat) * std::sin(lon), std::sin(lat), -std::cos(lat) * std::cos(lon)};
}
inline void SphereST(const Vec3& d, float& s, float& t)
{
    float lon = std::atan2(d.x, -d.z);
    // atan2 returns -PI to PI, so western directions are shifted up a turn: -X gives -PI/2, then 3
    // PI/2, hence s = 0.75.
    if (lon < 0)
        lon += 2 * PI;
    s = lon / (2 * PI);
    t = 0.5f - std::asin(Clamp(d.y, -1.0f, 1.0f)) / PI;
}

// Deterministic hashing: every "random" choice of the generators comes from these.
inline uint32_t HashU32(uint32_t x)
{
    x ^= x >> 16; x *= 0x7feb352du;
    x ^= x >> 15; x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
inline uint32_t Hash3i(int x, int y, int z, uint32_t seed)
{
    // Nesting the hashes makes the order of the coordinates count, so (1, 2) and (2, 1) differ.
    return HashU32((uint32_t)x * 0x8da6b343u ^ HashU32((uint32_t)y * 0xd8163841u ^ HashU32((uint32_t)z * 0xcb1ab31fu ^ seed)));
}
// The 24 bits kept fit a float exactly, so the result stays below 1.
inline float HashUnit(uint32_t h) { return (h >> 8) * (1.0f / 16777216.0f); }

// A small reproducible generator for scattering stars, craters and cities.
class CRng {
public:
    explicit CRng(uint64_t seed) : m_State(seed * 0x9e3779b97f4a7c15ull + 1) {}
    uint32_t Next()
    {
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        uint32_t x = (uint32_t)(((m_State >> 18) ^ m_State) >> 27);
        uint32_t rot = (uint32_t)(m_State >> 59);
        // Rotates right by rot; the mask avoids an undefined shift by 32 when rot is 0.
        return (x >> rot) | (x << ((32 - rot) & 31));
    }
    float Unit() { return (Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float a, float b) { return a + (b - a) * Unit(); }
    float Gauss()
    {
        // Box-Muller transform; the floor on u keeps the logarithm finite and limits results to
        // about 5.7 either way.
        float u = std::max(Unit(), 1e-7f), v = Unit();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * PI * v);
    }
    Vec3 OnSphere()
    {
        // A uniform z gives equal areas of the sphere equal chances, so points don't crowd at the
        // poles.
        float z = Range(-1, 1), a = Range(0, 2 * PI), r = std::sqrt(std::max(0.0f, 1 - z * z));
        return {r * std::cos(a), r * std::sin(a), z};
    }

private:
    uint64_t m_State;
};

}  // namespace mediagen
