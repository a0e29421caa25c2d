// Render.cpp - analytic ray-sphere hits, texture lookups through the bodies' spin frames, a
// single-scattering atmosphere marched along each ray, and star splats.
#include "Render.h"

#include "Moon.h"
#include "Noise.h"
#include "Planet.h"

namespace mediagen {

namespace {

// Undoes display gamma with the 2.2 power whose inverse Finish() applies, so shading works on
// linear light. Components must not be negative, since a fractional power of a negative number is
// not a number.
inline Vec3 ToLinear(const Vec3& c) { return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)}; }

// Body-local direction of a world direction: the frame's Y is the spin axis.
Vec3 ToLocal(const SBody& b, const Vec3& d)
{
    // The helper axis switches to X when the spin axis is within about 26 degrees of Y, because a
    // cross product of near-parallel vectors has almost no length to normalise. b.north must be
    // unit length: e3 and the middle component take their scale from it.
    Vec3 ref = std::fabs(b.north.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    Vec3 e1 = Normalize(Cross(ref, b.north)), e3 = Cross(e1, b.north);
    float cs = std::cos(b.spin), sn = std::sin(b.spin);
    // Turns the two equatorial axes about north by the spin, so the caller can look up a fixed map
    // while the body rotates.
    Vec3 a = e1 * cs + e3 * sn, c = e3 * cs - e1 * sn;
    return {Dot(d, a), Dot(d, b.north), Dot(d, c)};
}

// Solves the ray-sphere quadratic with its leading term taken as 1, so d must be unit length. From
// 9 units away straight at a sphere of radius 1, b = -9 and cc = 80, so disc = 1 and the hits are
// at 8 and 10.
bool HitSphere(const Vec3& o, const Vec3& d, const Vec3& c, float r, float& t0, float& t1)
{
    Vec3 oc = o - c;
    float b = Dot(oc, d), cc = Dot(oc, oc) - r * r;
    float disc = b * b - cc;
    if (disc < 0)
        return false;
    float s = std::sqrt(disc);
    t0 = -b - s;
    t1 = -b + s;
    // Only the far hit has to lie ahead. From inside the sphere t0 is negative and the result is
    // still true, so callers test or clamp t0 themselves.
    return t1 > 0;
}

Vec3 Sample3(const Image& img, float s, float t)
{
    float v[4];
    img.SampleWrapS(s, t, v);
    return img.c >= 3 ? Vec3(v[0], v[1], v[2]) : Vec3(v[0], v[0], v[0]);
}
float Sample1(const Image& img, float s, float t)
{
    float v[4];
    img.SampleWrapS(s, t, v);
    return v[0];
}

// Runs shade on an ss x ss grid in each pixel and composites the mean over the frame. shade
// returns colour already weighted by its coverage: alpha 1 replaces the background, alpha 0 with a
// colour adds light to it. Each row touches only its own pixels, so the rows may run in any order.
template <typename Shade>
void RenderPixels(SFrame& f, int ss, Shade shade)
{
    const int W = f.img.w, H = f.img.h;
    // A frame shown with non-square pixels carries its own aspect. The 1024 x 512 splash is 2.0 by
    // pixel count but is shown at about 2.3, and using 2.0 would stretch its spheres.
    const float aspect = f.aspect > 0 ? f.aspect : (float)W / H;
    ParallelFor(H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            Vec3 acc;
            float cover = 0;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    float u = ((x + (i + 0.5f) / ss) / W) * 2 - 1;
                    // Row 0 is the top of the picture while v points up, hence the flip.
                    float v = 1 - ((y + (j + 0.5f) / ss) / H) * 2;
                    Vec3 c;
                    float a = 0;
                    shade(u, v, aspect, c, a);
                    acc += c;
                    cover += a;
                }
            acc = acc * (1.0f / (ss * ss));
            cover /= ss * ss;
            Vec3 bg = f.img.GetRgb(x, y);
            // At a limb pixel where two of four samples hit, cover is 0.5 and acc already holds
            // half the body's colour, so only the background is scaled here.
            f.img.SetRgb(x, y, bg * (1 - cover) + acc);
        }
    });
}

}  // namespace

SCamera::SCamera(const Vec3& e, const Vec3& at, float fovYDegrees, const Vec3& upHint) : eye(e)
{
    // The eye and target must differ, and upHint must not be parallel to the view, or the cross
    // product for right has no direction.
    forward = Normalize(at - e);
    // Left-handed, as the scene: right = up x forward.
    right = Normalize(Cross(upHint, forward));
    up = Cross(forward, right);
    // PI / 360 halves the angle as well as converting it: 20.5 degrees gives the tangent of 10.25,
    // about 0.18.
    tanHalfFov = std::tan(fovYDegrees * PI / 360.0f);
}

Vec3 SCamera::Ray(float u, float v, float aspect) const
{
    // HitSphere() relies on this normalisation, and it makes distances along the ray true lengths
    // for the atmosphere march.
    return Normalize(forward + right * (u * tanHalfFov * aspect) + up * (v * tanHalfFov));
}

void AddStar(SFrame& f, float x, float y, const Vec3& colour, float brightness, float spikes)
{
    float sigma = 0.6f + 0.5f * std::sqrt(brightness);
    float len = spikes * 4.0f * std::sqrt(brightness);
    // Diffraction spikes as a telescope's vanes make them: four arms a little off the pixel grid,
    // fading by a power of the distance (bright near the star, a long faint tail), widening
    // slightly outwards and fringed with colour at their ends, red reaching furthest.
    const float spikeAngle = 0.21f, ca = std::cos(spikeAngle), sa = std::sin(spikeAngle);
    const float reach = len * 9.0f;
    // At 14 sigma the wide halo is down to about 0.00014 of the star's brightness, so the square
    // window leaves no visible edge. Spiked stars may need the longer reach of their arms.
    int r = (int)std::ceil(std::max(sigma * 14, reach));
    for (int yy = (int)y - r; yy <= (int)y + r; ++yy) {
        if (yy < 0 || yy >= f.img.h)
            continue;
        for (int xx = (int)x - r; xx <= (int)x + r; ++xx) {
            if (xx < 0 || xx >= f.img.w)
                continue;
            float dx = xx + 0.5f - x, dy = yy + 0.5f - y;
            float d2 = dx * dx + dy * dy;
            float v = brightness * std::exp(-d2 / (2 * sigma * sigma)) + brightness * 0.015f * std::exp(-std::sqrt(d2) / (sigma * 3));
            Vec3 c = colour * v;
            if (len > 0) {
                float a = dx * ca + dy * sa, b = -dx * sa + dy * ca;  // along the two spike axes
                float spike[3] = {0, 0, 0};
                const float stretch[3] = {1.12f, 1.0f, 0.86f};
                for (int axis = 0; axis < 2; ++axis) {
                    float along = std::fabs(axis ? b : a), across = axis ? a : b;
                    if (along > reach)
                        continue;
                    float w = 0.5f + 0.012f * along;
                    // Dividing by the width keeps an arm's light constant across its section as it
                    // widens, so it dims outwards instead of gaining light.
                    float core = std::exp(-across * across / (2 * w * w)) / w;
                    if (core < 1e-3f)
                        continue;
                    // The edges are given in reverse: full up to 55% of the reach, then down to
                    // zero at its end, which hides the cut-off above.
                    float fade = SmoothStep(reach, reach * 0.55f, along);
                    for (int k = 0; k < 3; ++k) {
                        // A larger stretch gives a smaller q at the same distance and so a slower
                        // fall, which leaves red over at the tips.
                        float q = along / (len * 0.45f * stretch[k]);
                        spike[k] += core * fade / (1 + q * std::sqrt(q) * 1.6f);
                    }
                }
                c += Vec3(colour.x * spike[0], colour.y * spike[1], colour.z * spike[2]) * (brightness * 0.06f);
                // The spikes count towards v as well, or the faintness test below would drop arm
                // pixels that lie beyond the round glow.
                v += (spike[0] + spike[1] + spike[2]) * brightness * 0.02f;
            }
            if (v < 1e-4f)
                continue;
            float* p = f.img.At(xx, yy);
            p[0] += c.x; p[1] += c.y; p[2] += c.z;
        }
    }
}

void AddStars(SFrame& f, uint64_t seed, int count, float brightness, float spikes)
{
    // Every star takes four draws in a fixed order. Adding, removing or reordering one changes the
    // whole field for the same seed.
    CRng rng(seed);
    for (int i = 0; i < count; ++i) {
        float x = rng.Range(0, (float)f.img.w), y = rng.Range(0, (float)f.img.h);
        // A draw of 0.5 gives about 0.002, and only draws above roughly 0.936 pass the 0.55 needed
        // for spikes.
        float mag = std::pow(rng.Unit(), 9.0f);  // most stars faint, a few bright
        float temp = rng.Unit();
        Vec3 colour = temp < 0.3f ? Vec3(1.0f, 0.78f, 0.6f) : (temp < 0.75f ? Vec3(1.0f, 0.95f, 0.9f) : Vec3(0.75f, 0.85f, 1.0f));
        float b = brightness * (0.02f + 3.0f * mag);
        AddStar(f, x, y, colour, b, mag > 0.55f ? spikes : 0.0f);
    }
}

void RenderPlanet(SFrame& f, const SCamera& cam, const SBody& body, const Vec3& sunDir, float exposure, int ss)
{
    const SPlanetMaps& maps = GetPlanetMaps();
    const Vec3 L = Normalize(sunDir);
    const float R = body.radius, Ra = body.radius * 1.035f;
    // Scaling by 1 / R cancels the path length, which grows with the body, so the haze looks the
    // same at any radius. Blue scatters about six times as strongly as red, giving the blue limb.
    const Vec3 beta = Vec3(0.16f, 0.38f, 1.0f) * (10.0f / R);
    const Vec3 sunColour(1.0f, 0.97f, 0.92f);
    // The clouds drift a little against the ground, as the shell layer does.
    SBody cloudBody = body;
    cloudBody.spin += 0.15f;

    RenderPixels(f, ss, [&](float u, float v, float aspect, Vec3& out, float& alpha) {
        Vec3 d = cam.Ray(u, v, aspect);
        float a0, a1;
        out = Vec3();
        alpha = 0;
        if (!HitSphere(cam.eye, d, body.centre, Ra, a0, a1))
            return;
        float g0, g1;
        // A surface hit behind the eye does not count, and such a ray is marched as open air.
        bool ground = HitSphere(cam.eye, d, body.centre, R, g0, g1) && g0 > 0;
        // An eye inside the shell starts the march at itself. The ground ends it early, so air
        // behind the planet adds nothing.
        float tStart = std::max(a0, 0.0f), tEnd = ground ? g0 : a1;

        Vec3 surface;
        if (ground) {
            Vec3 p = cam.eye + d * g0;
            Vec3 n = Normalize(p - body.centre);
            float s, t, cs, ct;
            SphereST(ToLocal(body, n), s, t);
            SphereST(ToLocal(cloudBody, n), cs, ct);
            float ndl = Dot(n, L);
            float diffuse = std::max(0.0f, ndl);
            // Reaches a little past the terminator on both sides, so city lights fade in over a
            // band instead of at a hard line.
            float twilight = SmoothStep(-0.08f, 0.12f, ndl);
            Vec3 day = ToLinear(Sample3(maps.day, s, t));
            float cloud = Sample1(maps.clouds, cs, ct);
            // Cloud shadows: the cover a little towards the sun.
            Vec3 towardSun = Normalize(n + (L - n * ndl) * 0.012f);
            float shs, sht;
            SphereST(ToLocal(cloudBody, towardSun), shs, sht);
            // The offset uses only the part of L along the ground, so it vanishes under an
            // overhead sun. Full cover still lets 55% of the sunlight through.
            float shadow = 1 - 0.45f * Sample1(maps.clouds, shs, sht);
            Vec3 warmSun = Mix(Vec3(1.0f, 0.55f, 0.3f), sunColour, SmoothStep(0.0f, 0.35f, ndl));
            surface = day * warmSun * (diffuse * shadow * 1.1f);
            // Sun glint on water.
            Vec3 h = Normalize(L - d);
            float water = Sample1(maps.specular, s, t);
            // A tight lobe for the sparkle and a broad one for the sheen: at a cosine of 0.99 they
            // give about 0.07 and 0.03.
            float glint = std::pow(std::max(0.0f, Dot(n, h)), 160.0f) * 0.35f + std::pow(std::max(0.0f, Dot(n, h)), 20.0f) * 0.04f;
            surface += warmSun * (SmoothStep(0.3f, 0.7f, water) * glint * twilight * (1 - cloud));
            // City lights on the night side, dimmed under clouds.
            Vec3 lights = ToLinear(Sample3(maps.night, s, t));
            surface += lights * ((1 - twilight) * (1 - 0.75f * cloud) * 0.9f);
            Vec3 cloudLit = warmSun * (std::pow(diffuse, 0.8f) * 0.95f) + Vec3(0.004f, 0.005f, 0.008f);
            // Clouds never hide the ground fully. Under full cover the city lights keep a quarter
            // from the dimming above and 8% of that here, about 2%.
            surface = Mix(surface, cloudLit, cloud * 0.92f);
            alpha = 1;
        }

        // Single scattering through the shell, marched from the eye side to the ground or out.
        const int STEPS = 20;
        float ds = (tEnd - tStart) / STEPS;
        Vec3 tau, scatter;
        for (int k = 0; k < STEPS; ++k) {
            Vec3 q = cam.eye + d * (tStart + (k + 0.5f) * ds);
            Vec3 rel = q - body.centre;
            float r = Length(rel);
            float hgt = Saturate((r - R) / (Ra - R));
            // Density falls to about 1% at the top of the shell, so its outer edge does not show
            // as a ring.
            float dens = std::exp(-hgt / 0.22f);
            Vec3 stepTau = beta * (dens * ds);
            float cosSun = Dot(rel / r, L);
            // No second march runs towards the sun. This factor and the reddened colour below
            // stand in for the planet's shadow and the long path through low air.
            float lit = SmoothStep(-0.18f, 0.08f, cosSun);
            Vec3 sunAtSample = Mix(Vec3(1.0f, 0.45f, 0.2f), sunColour, SmoothStep(-0.05f, 0.3f, cosSun));
            // Uses the depth gathered before this step, so tau must be added only after the
            // sample's light is counted.
            Vec3 trans(std::exp(-tau.x), std::exp(-tau.y), std::exp(-tau.z));
            float mu = Dot(d, L);
            float phase = 0.75f * (1 + mu * mu) + 0.6f * std::pow(std::max(0.0f, mu), 8.0f);
            scatter += trans * stepTau * sunAtSample * (lit * phase);
            tau += stepTau;
        }
        Vec3 trans(std::exp(-tau.x), std::exp(-tau.y), std::exp(-tau.z));
        // The ground is dimmed by the whole path in front of it. On a sky ray surface is black and
        // only scattered light remains.
        out = (surface * trans + scatter * 0.9f) * exposure;
        if (!ground)
            alpha = 0;  // the thin air over the stars adds light and hides nothing
    });
}

void RenderMoon(SFrame& f, const SCamera& cam, const SBody& body, const Vec3& sunDir, float exposure, int ss,
                const Vec3& fillDir, const Vec3& fill)
{
    const SMoonMaps& maps = GetMoonMaps();
    const Vec3 L = Normalize(sunDir), F = Normalize(fillDir);
    RenderPixels(f, ss, [&](float u, float v, float aspect, Vec3& out, float& alpha) {
        Vec3 d = cam.Ray(u, v, aspect);
        float t0, t1;
        out = Vec3();
        alpha = 0;
        // Unlike the planet's shell, nothing is drawn when the eye is inside the sphere.
        if (!HitSphere(cam.eye, d, body.centre, body.radius, t0, t1) || t0 <= 0)
            return;
        Vec3 n = Normalize(cam.eye + d * t0 - body.centre);
        Vec3 local = ToLocal(body, n);
        float s, t;
        SphereST(local, s, t);
        // Relief: tilt the normal by the height map's slope along the local east and north.
        const float e = 1.0f / maps.height.w;
        float h0 = Sample1(maps.height, s, t);
        float hs = Sample1(maps.height, s + e, t), ht = Sample1(maps.height, s, t + e * 2);
        Vec3 east = Normalize(Cross(body.north, n)), north = Cross(n, east);
        // A step in s covers less ground towards the poles, so the slope is divided by the cosine
        // of the latitude. The floor of 0.2 limits that gain to five times.
        float cosLat = std::max(0.2f, std::sqrt(std::max(0.0f, 1 - local.y * local.y)));
        Vec3 bumped = Normalize(n - east * ((hs - h0) * 45.0f / cosLat) + north * ((ht - h0) * 45.0f));
        // The second factor uses the untilted normal, so relief facing the sun cannot light up far
        // beyond the terminator.
        float ndl = std::max(0.0f, Dot(bumped, L)) * SmoothStep(-0.02f, 0.05f, Dot(n, L));
        Vec3 albedo = ToLinear(Sample3(maps.albedo, s, t));
        // Planetshine: a broad source, so it wraps well past the terminator of a point light.
        float shine = Saturate(0.6f * Dot(bumped, F) + 0.4f);
        // Squaring softens the fill's fade: side-on it gives 0.4 squared, or 0.16, and it reaches
        // zero about 132 degrees from fillDir.
        out = (albedo * (ndl * 1.25f) + albedo * fill * (shine * shine)) * exposure;
        alpha = 1;
    });
}

Image Finish(const SFrame& f, float exposure)
{
    Image out(f.img.w, f.img.h, 3);
    for (size_t i = 0; i < f.img.px.size(); ++i) {
        float x = std::max(0.0f, f.img.px[i] * exposure);
        // A soft shoulder so that suns and star cores roll off instead of clipping.
        float mapped = x / (1 + x * 0.6f) * 1.6f;
        // Each component is mapped alone. A linear 0.5 becomes about 0.62 on the curve and 0.80
        // after gamma.
        out.px[i] = std::pow(Saturate(mapped), 1 / 2.2f);
    }
    return out;
}

}  // namespace mediagen
