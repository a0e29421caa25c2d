// Noise.h - 3D gradient noise and its fractal sums; every map is sampled on the sphere through
// these, so textures have no seam and no pole pinch.
#pragma once

#include "MathUtil.h"

namespace mediagen {

// Gradient noise in about [-1, 1].
float Noise3(float x, float y, float z);
inline float Noise3(const Vec3& p) { return Noise3(p.x, p.y, p.z); }

// Fractal sum of octaves, normalised to about [-1, 1].
float Fbm(Vec3 p, int octaves, float lacunarity = 2.0f, float gain = 0.5f);
// Ridged sum: sharp crests where the noise crosses zero, in about [0, 1].
float Ridged(Vec3 p, int octaves, float lacunarity = 2.0f, float gain = 0.5f);
// Distance to the nearest and second nearest jittered cell point (cellular noise).
void Cellular(const Vec3& p, uint32_t seed, float& f1, float& f2);

}  // namespace mediagen
