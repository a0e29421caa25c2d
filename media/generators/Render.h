// Render.h - a small CPU renderer for the photos and the splash: ray-traced spheres textured
// with the planet's and the moon's own maps, a ray-marched atmosphere shell, star fields and a
// filmic tone curve. Colours are linear until Finish().
#pragma once

#include "Image.h"

namespace mediagen {

struct SCamera {
    Vec3 eye, forward, right, up;
    float tanHalfFov;
    SCamera(const Vec3& eye, const Vec3& at, float fovYDegrees, const Vec3& upHint = Vec3(0, 1, 0));
    // Ray direction through the image point (u, v) in [-1, 1], v up; aspect = width / height.
    Vec3 Ray(float u, float v, float aspect) const;
};

struct SBody {
    Vec3 centre;
    float radius;
    Vec3 north;     // spin axis
    float spin;     // rotation about it, radians
};

// Linear HDR image the renderers add into.
struct SFrame {
    Image img;  // RGB
    // The width over the height the frame is shown at; 0 when its pixels are shown square.
    float aspect = 0;
    SFrame(int w, int h) : img(w, h, 3) {}
};

// Scatters a star field (faint many, bright few, with spikes on the brightest) over the frame.
void AddStars(SFrame& f, uint64_t seed, int count, float brightness, float spikes = 0.0f);
// Adds one star of the given colour and brightness at pixel (x, y).
void AddStar(SFrame& f, float x, float y, const Vec3& colour, float brightness, float spikes);

// Renders Halcyra (ground, clouds, lights, glint, atmosphere) over the frame.
void RenderPlanet(SFrame& f, const SCamera& cam, const SBody& body, const Vec3& sunDir, float exposure,
                  int supersample = 2);
// Renders the moon with its relief lit by the sun and, where fill is not black, by the
// planet's light from fillDir on the side the sun leaves dark.
void RenderMoon(SFrame& f, const SCamera& cam, const SBody& body, const Vec3& sunDir, float exposure,
                int supersample = 2, const Vec3& fillDir = Vec3(0, 0, -1), const Vec3& fill = Vec3());

// Tone maps and gamma-encodes a linear frame into a displayable image.
Image Finish(const SFrame& f, float exposure = 1.0f);

}  // namespace mediagen
