// Pi.h - π once for the core's angles, in double and in float (the float is the literal the
// scene has always drawn with: 3.1415927f).
#pragma once

constexpr double MATH_PI = 3.14159265358979323846;
constexpr float MATH_PI_F = (float)MATH_PI;
constexpr float MATH_HALF_PI_F = 0.5f * MATH_PI_F;
static_assert(MATH_PI_F == 3.1415927f, "the scene's angles are drawn with this float");
