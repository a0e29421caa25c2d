// Noise.cpp - improved gradient noise with a fixed, reproducible permutation.
#include "Noise.h"

#include <array>

namespace mediagen {

namespace {

// Hashes lattice corners through a shuffled table to pick gradients, and blends those into smooth
// noise. Fbm and Ridged sum Noise3 at rising frequencies, while Cellular works apart from the
// table, from hashed points. The fixed seed keeps results repeatable. PERM is filled during static
// initialisation and only read afterwards, so noise must be sampled after that.
struct SPerm {
    std::array<uint8_t, 512> p;
    SPerm()
    {
        std::array<uint8_t, 256> base;
        for (int i = 0; i < 256; ++i)
            base[i] = (uint8_t)i;
        CRng rng(0x4a1c7);
        for (int i = 255; i > 0; --i)
            std::swap(base[i], base[rng.Next() % (i + 1)]);
        // The second copy saves masking in Noise3: an entry of 255 plus a coordinate of 255, plus
        // 1, reaches index 511.
        for (int i = 0; i < 512; ++i)
            p[i] = base[i & 255];
    }
};
const SPerm PERM;

// Slope and curvature are zero at 0 and 1, which hides the cell borders.
inline float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline float Grad(int h, float x, float y, float z)
{
    h &= 15;
    float u = h < 8 ? x : y;
    float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

}  // namespace

float Noise3(float x, float y, float z)
{
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    // Floor, not truncation, keeps negatives continuous: -0.25 gives cell 255 and fraction 0.75.
    // The pattern repeats every 256 units.
    int X = (int)fx & 255, Y = (int)fy & 255, Z = (int)fz & 255;
    x -= fx; y -= fy; z -= fz;
    float u = Fade(x), v = Fade(y), w = Fade(z);
    const uint8_t* p = PERM.p.data();
    int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    float r = Mixf(Mixf(Mixf(Grad(p[AA], x, y, z), Grad(p[BA], x - 1, y, z), u),
                        Mixf(Grad(p[AB], x, y - 1, z), Grad(p[BB], x - 1, y - 1, z), u), v),
                   Mixf(Mixf(Grad(p[AA + 1], x, y, z - 1), Grad(p[BA + 1], x - 1, y, z - 1), u),
                        Mixf(Grad(p[AB + 1], x, y - 1, z - 1), Grad(p[BB + 1], x - 1, y - 1, z - 1), u), v),
                   w);
    return r * 0.97f;
}

float Fbm(Vec3 p, int octaves, float lacunarity, float gain)
{
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise3(p);
        norm += amp;
        amp *= gain;
        // Each octave is shifted so that the lattices of the octaves never line up.
        p = Vec3(p.x * lacunarity + 19.1f, p.y * lacunarity - 7.3f, p.z * lacunarity + 3.7f);
    }
    // Dividing by norm removes the effect of the octave count, which must be at least 1. The
    // result is not clamped.
    return sum / norm * 1.6f;
}

float Ridged(Vec3 p, int octaves, float lacunarity, float gain)
{
    float sum = 0, amp = 1, norm = 0, weight = 1;
    for (int i = 0; i < octaves; ++i) {
        float n = 1 - std::fabs(Noise3(p));
        n *= n;
        n *= weight;
        // Fine detail gathers on crests: noise of 0.5 in the first octave gives n = 0.25, halving
        // the next octave.
        weight = Saturate(n * 2);
        sum += amp * n;
        norm += amp;
        amp *= gain;
        p = Vec3(p.x * lacunarity - 11.9f, p.y * lacunarity + 5.1f, p.z * lacunarity + 13.3f);
    }
    return sum / norm;
}

void Cellular(const Vec3& p, uint32_t seed, float& f1, float& f2)
{
    int cx = (int)std::floor(p.x), cy = (int)std::floor(p.y), cz = (int)std::floor(p.z);
    f1 = f2 = 1e9f;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int x = cx + dx, y = cy + dy, z = cz + dz;
                uint32_t h = Hash3i(x, y, z, seed);
                Vec3 c(x + HashUnit(h), y + HashUnit(HashU32(h + 1)), z + HashUnit(HashU32(h + 2)));
                Vec3 d = c - p;
                // Squared distances keep the order, so the roots can wait until the end.
                float dist = Dot(d, d);
                if (dist < f1) {
                    f2 = f1;
                    f1 = dist;
                } else if (dist < f2) {
                    f2 = dist;
                }
            }
    f1 = std::sqrt(f1);
    f2 = std::sqrt(f2);
}

}  // namespace mediagen
