// Misc.h - the scene's small shared routines: screen space, colours, seeds.
#pragma once

// The unit square over the viewport, x right and y up; pushes both matrix stacks.
void MiscSet2D();
// The same square laid over a larger picture, of which the viewport shows [l, r] x [b, t].
void MiscSet2D(float l, float r, float b, float t);
void MiscRestore3D();

unsigned int MiscGetColorFromString(const char* s);

// srand(natural), unless a fixed seed was set for reproducible runs (capture, tests) or the
// scene is shared (SharedScene.h), whose seed then wins over the natural one.
void MiscSeedRandom(unsigned int natural);
void MiscSetSeedOverride(bool enabled, unsigned int seed);
