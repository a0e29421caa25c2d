// Photos.cpp - the photo entries: views of Halcyra and its moon rendered from their own maps,
// and deep-sky objects built from noise (nebulae, clusters, galaxies). Each is square; the
// frame shows the middle 78% of its height, so the subject sits inside that band.
#include "Noise.h"
#include "Render.h"

namespace mediagen {

namespace {

const int SIZE = 512;
// Turns the largest continent towards a camera on the -Z side.
const float SPIN_CONTINENT = 3.6f;

Vec3 Tilted(float degrees)
{
    float a = degrees * PI / 180;
    return Normalize(Vec3(std::sin(a), std::cos(a), 0.25f * std::sin(a)));
}

// Fills the frame in parallel rows with shade(u, v), u and v running from -1 to 1 across it.
template <typename Shade>
void ShadeFrame(SFrame& f, Shade shade)
{
    ParallelFor(SIZE, [&](int y) {
        for (int x = 0; x < SIZE; ++x)
            f.img.SetRgb(x, y, shade((x + 0.5f) / SIZE * 2 - 1, (y + 0.5f) / SIZE * 2 - 1));
    });
}

// Halcyra three-quarters lit over the stars.
Bytes PhotoPlanetGibbous()
{
    SFrame f(SIZE, SIZE);
    AddStars(f, 101, 500, 0.25f);
    SCamera cam(Vec3(0.4f, 0.5f, -4.2f), Vec3(0.1f, 0, 0), 34);
    RenderPlanet(f, cam, {Vec3(0, 0, 0), 1, Tilted(12), SPIN_CONTINENT}, Vec3(-1.0f, 0.35f, -0.8f), 0.8f);
    return EncodeJpg(Finish(f), 90);
}

// Sunrise over the curve of the planet, seen from low orbit.
Bytes PhotoPlanetLimb()
{
    SFrame f(SIZE, SIZE);
    AddStars(f, 202, 400, 0.2f);
    // Low over the night side, looking at the horizon with the sun just below it.
    Vec3 eye(0, 1.08f, 0);
    const float pitch = -14 * PI / 180, sunElevation = -19.5f * PI / 180;
    SCamera cam(eye, eye + Vec3(0.12f, std::sin(pitch), std::cos(pitch)), 50);
    Vec3 sun = Normalize(Vec3(0.1f, std::sin(sunElevation), std::cos(sunElevation)));
    RenderPlanet(f, cam, {Vec3(0, 0, 0), 1, Tilted(-8), 4.1f}, sun, 1.1f);
    // The sun itself, just clearing the horizon.
    Vec3 sd = Normalize(sun);
    float u = Dot(sd, cam.right) / Dot(sd, cam.forward) / cam.tanHalfFov;
    float v = Dot(sd, cam.up) / Dot(sd, cam.forward) / cam.tanHalfFov;
    AddStar(f, (u * 0.5f + 0.5f) * SIZE, (0.5f - v * 0.5f) * SIZE, Vec3(1, 0.9f, 0.75f), 40.0f, 1.0f);
    return EncodeJpg(Finish(f), 90);
}

// Halcyra's night side: a thin sunlit crescent and the lights of the coasts.
Bytes PhotoPlanetNight()
{
    SFrame f(SIZE, SIZE);
    AddStars(f, 303, 900, 0.3f);
    SCamera cam(Vec3(-0.6f, 0.9f, -2.6f), Vec3(0.05f, 0.05f, 0), 42);
    RenderPlanet(f, cam, {Vec3(0, 0, 0), 1, Tilted(20), SPIN_CONTINENT + 0.6f}, Vec3(1.0f, -0.1f, 0.55f), 1.3f);
    return EncodeJpg(Finish(f), 90);
}

// The spin that turns the Earth's Moon's near side (the middle of its map) to a camera on the -Z
// side; Halcyra's moon keeps the turn it was first drawn with.
float MoonSpin(float halcyraSpin) { return EarthWorld() ? PI / 2 : halcyraSpin; }

// The moon, nearly full.
Bytes PhotoMoonFull()
{
    SFrame f(SIZE, SIZE);
    AddStars(f, 404, 300, 0.15f);
    SCamera cam(Vec3(0, 0, -3.3f), Vec3(0, 0, 0), 38);
    RenderMoon(f, cam, {Vec3(0, 0, 0), 1, Tilted(5), MoonSpin(1.0f)}, Vec3(-0.45f, 0.25f, -1.0f), 1.0f);
    return EncodeJpg(Finish(f), 90);
}

// The moon as a crescent, with Halcyra filling the sky behind it.
Bytes PhotoMoonOverPlanet()
{
    SFrame f(SIZE, SIZE);
    AddStars(f, 505, 400, 0.2f);
    SCamera cam(Vec3(0, 0, -1.6f), Vec3(0, -0.05f, 0), 40);
    Vec3 sun(1.0f, 0.35f, -0.45f);
    RenderPlanet(f, cam, {Vec3(-0.9f, -3.5f, 7.0f), 3.0f, Tilted(15), 3.0f}, sun, 0.9f);
    // The moon's night side is lit by the planet: a dim, bluish, clearly round body.
    const Vec3 moonAt(0.08f, 0.08f, 0.0f), planetAt(-0.9f, -3.5f, 7.0f);
    const Vec3 fillDir = Normalize(planetAt - moonAt) * 0.5f + Normalize(cam.eye - moonAt);
    RenderMoon(f, cam, {moonAt, 0.3f, Tilted(0), MoonSpin(2.4f)}, sun, 1.1f, 2, fillDir, Vec3(0.0035f, 0.005f, 0.007f));
    return EncodeJpg(Finish(f), 90);
}

// Star colours by temperature, from red giants to blue-white.
Vec3 StarColour(float t)
{
    if (t < 0.15f) return Vec3(1.0f, 0.62f, 0.42f);
    if (t < 0.45f) return Vec3(1.0f, 0.85f, 0.68f);
    if (t < 0.75f) return Vec3(1.0f, 0.97f, 0.93f);
    return Vec3(0.72f, 0.82f, 1.0f);
}

// An emission nebula: glowing hydrogen (red), oxygen (teal) at its heart, torn by dark dust.
Bytes PhotoEmissionNebula()
{
    SFrame f(SIZE, SIZE);
    ShadeFrame(f, [&](float u, float v) {
        Vec3 p(u * 1.3f, v * 1.3f, 0.37f);
        Vec3 w(Fbm(p * 0.9f + Vec3(1, 2, 3), 4), Fbm(p * 0.9f + Vec3(7, 3, 1), 4), 0);
        Vec3 q = p + w * 0.45f;
        // The cloud's outline: a lumpy blob, brighter towards its middle.
        float r = std::sqrt(u * u * 0.8f + v * v * 1.4f) * (1 + 0.35f * Fbm(q * 1.5f + Vec3(3, 3, 3), 4));
        float shape = SmoothStep(0.95f, 0.25f, r);
        float gas = SmoothStep(-0.2f, 0.7f, Fbm(q * 1.6f, 6, 2.0f, 0.5f)) * shape;
        float core = SmoothStep(0.55f, 0.0f, r) * SmoothStep(-0.3f, 0.6f, Fbm(q * 2.2f + Vec3(4, 4, 4), 5));
        float dust = SmoothStep(0.55f, 0.85f, Ridged(q * 1.4f + Vec3(2, 9, 5), 4)) * SmoothStep(1.0f, 0.3f, r);
        // Thin dark lanes winding through the glow, and fine bright filaments along ionised
        // fronts: ridged noise raised to high powers gives sharp, branching threads.
        float lanes = SmoothStep(0.55f, 0.9f, Ridged(q * 1.6f + Vec3(5, 2, 7), 5)) * SmoothStep(1.0f, 0.35f, r);
        float rim = std::pow(Ridged(q * 2.8f + Vec3(8, 1, 1), 4), 5.0f) * shape;
        float threads = std::pow(Ridged(q * 4.5f + Vec3(1, 6, 3), 4), 12.0f) * shape;
        Vec3 ha(1.0f, 0.22f, 0.32f), oiii(0.3f, 0.85f, 0.95f), glow(1.0f, 0.75f, 0.8f);
        // Bright ridges where the gas is densest, a teal heart, and dust as black lanes.
        Vec3 c = ha * (gas * gas * 1.6f + 0.03f * shape) + oiii * (core * gas * 1.2f) + glow * (rim * gas * 1.2f) +
                 Mix(ha, glow, 0.35f) * (threads * gas * 2.2f);
        c = c * (1 - 0.95f * dust) * (1 - 0.85f * lanes);
        return c;
    });
    AddStars(f, 606, 1000, 0.25f, 0.6f);
    // The young stars that light it, a loose knot in the teal heart.
    CRng rng(6060);
    for (int i = 0; i < 14; ++i) {
        float x = SIZE * (0.5f + 0.09f * rng.Gauss()), y = SIZE * (0.5f + 0.07f * rng.Gauss());
        AddStar(f, x, y, Vec3(0.78f, 0.86f, 1.0f), 0.6f + 3.0f * rng.Unit() * rng.Unit(), 0.6f);
    }
    return EncodeJpg(Finish(f, 1.6f), 90);
}

// A reflection nebula: blue light of young stars scattered by dust, beside a dark cloud.
Bytes PhotoReflectionNebula()
{
    SFrame f(SIZE, SIZE);
    const Vec3 stars[] = {{0.15f, -0.1f, 1.0f}, {-0.2f, 0.12f, 0.6f}, {0.32f, 0.2f, 0.5f}};
    ShadeFrame(f, [&](float u, float v) {
        Vec3 p(u * 1.4f, v * 1.4f, 2.9f);
        Vec3 q = p + Vec3(Fbm(p * 1.5f, 4), Fbm(p * 1.5f + Vec3(5, 5, 5), 4), 0) * 0.5f;
        float dust = Saturate(0.5f + 0.7f * Fbm(q * 2.0f + Vec3(1, 1, 1), 7));
        float light = 0;
        for (const Vec3& s : stars) {
            float dx = u - s.x, dy = v - s.y;
            light += s.z * 0.12f / (0.02f + dx * dx + dy * dy);
        }
        float dark = SmoothStep(0.1f, -0.35f, u - 0.55f * v + 0.25f * Fbm(q * 3.0f, 5));
        Vec3 blue(0.35f, 0.55f, 1.0f);
        Vec3 c = blue * (dust * dust * light * 0.5f) + Vec3(0.5f, 0.3f, 0.25f) * (dust * 0.03f);
        c = c * (1 - 0.9f * dark * dust);
        return c;
    });
    AddStars(f, 707, 1100, 0.3f, 0.5f);
    for (const Vec3& s : stars)
        AddStar(f, (s.x * 0.5f + 0.5f) * SIZE, (s.y * 0.5f + 0.5f) * SIZE, Vec3(0.8f, 0.88f, 1.0f), 25.0f * s.z, 1.0f);
    return EncodeJpg(Finish(f), 90);
}

// A young open cluster: a loose knot of hot blue-white stars in faint haze.
Bytes PhotoOpenCluster()
{
    SFrame f(SIZE, SIZE);
    ShadeFrame(f, [&](float u, float v) {
        Vec3 p(u * 2, v * 2, 5.5f);
        float haze = std::pow(Saturate(0.5f + 0.6f * Fbm(p + Vec3(Fbm(p, 3), 0, 0), 6)), 3.0f) * std::exp(-(u * u + v * v) * 2.5f);
        return Vec3(0.3f, 0.45f, 1.0f) * (haze * 0.25f);
    });
    AddStars(f, 808, 1500, 0.25f);
    CRng rng(809);
    for (int i = 0; i < 110; ++i) {
        float r = 0.28f * std::sqrt(-2 * std::log(std::max(rng.Unit(), 1e-4f)));
        float a = rng.Range(0, 2 * PI);
        float b = 1.0f + 14.0f * std::pow(rng.Unit(), 5.0f);
        AddStar(f, (0.5f + r * std::cos(a) * 0.5f) * SIZE, (0.5f + r * std::sin(a) * 0.42f) * SIZE,
                rng.Unit() < 0.1f ? StarColour(0.3f) : StarColour(0.9f), b, 0.45f);
    }
    return EncodeJpg(Finish(f), 90);
}

// A globular cluster: a hundred thousand old suns crowded into a ball.
Bytes PhotoGlobularCluster()
{
    SFrame f(SIZE, SIZE);
    AddStars(f, 909, 600, 0.2f);
    CRng rng(910);
    for (int i = 0; i < 26000; ++i) {
        // Plummer profile: the radius of a random fraction of the cluster's mass.
        float m = std::max(rng.Unit(), 1e-4f);
        float r = 0.09f / std::sqrt(std::pow(m, -2.0f / 3.0f) - 1);
        if (r > 1.2f)
            continue;
        Vec3 d = rng.OnSphere();
        float b = 0.08f + 2.5f * std::pow(rng.Unit(), 14.0f);
        float t = rng.Unit();
        AddStar(f, (0.5f + d.x * r * 0.5f) * SIZE, (0.5f + d.y * r * 0.5f) * SIZE, StarColour(t * 0.7f), b, b > 1.5f ? 0.4f : 0.0f);
    }
    return EncodeJpg(Finish(f, 0.9f), 90);
}

// A spiral galaxy seen from above, built as one is: a smooth old disc and a yellow bulge carry
// most of the light; two grand arms wind out over one and a half turns, with fainter spurs of a
// second, three-armed pattern branching off them; the arms are chains of blue star clouds and
// pink nebulae scattered along them, with threads of dark dust on their inner edges and across
// the spurs, all fading into the disc's outskirts.
Bytes SpiralGalaxy(float tiltDegrees, float turnDegrees, uint64_t seed, float dustStrength)
{
    SFrame f(SIZE, SIZE);
    const float ci = std::cos(tiltDegrees * PI / 180), turn = turnDegrees * PI / 180;
    const float pitch = 0.42f;  // log-spiral rate: about 23 degrees
    // In the galaxy's own plane: radius (1 at the disc's edge) and angle of an image point.
    auto plane = [&](float u, float v, float& r, float& th, float& ru, float& rv) {
        ru = u * std::cos(turn) + v * std::sin(turn);
        rv = (-u * std::sin(turn) + v * std::cos(turn)) / ci;
        r = std::sqrt(ru * ru + rv * rv) / 0.9f;
        th = std::atan2(rv, ru);
    };
    // Arm strength 0..1 at a point, and the dust lane's.
    auto armsAt = [&](float r, float th, const Vec3& p, float& lane) {
        float lr = std::log(r + 0.04f) / pitch;
        float warp = 0.9f * Fbm(p * 0.9f, 4) + 0.35f * Fbm(p * 3.5f, 3);
        float grand = 2 * (th - lr) + warp;
        float spur = 3 * (th - lr * 1.25f) + 1.3f * warp + 1.7f;
        float a2 = std::pow(0.5f + 0.5f * std::cos(grand), 5.0f);
        float a3 = std::pow(0.5f + 0.5f * std::cos(spur), 7.0f) * SmoothStep(0.3f, 0.6f, r) * (0.4f + 0.6f * Fbm(p * 1.3f + Vec3(4, 4, 1), 3));
        lane = std::pow(0.5f + 0.5f * std::cos(grand - 0.6f), 10.0f) + 0.5f * std::pow(0.5f + 0.5f * std::cos(spur - 0.5f), 12.0f);
        return Saturate(a2 + 0.6f * a3) * SmoothStep(0.08f, 0.24f, r) * SmoothStep(1.05f, 0.4f, r);
    };
    ShadeFrame(f, [&](float u, float v) {
        float r, th, ru, rv;
        plane(u, v, r, th, ru, rv);
        Vec3 p(ru * 3, rv * 3, (float)seed * 0.37f);
        float lane;
        float arms = armsAt(r, th, p, lane);
        // Star clouds: the arms break into clumps, finer towards the outside.
        float clumps = SmoothStep(-0.2f, 0.55f, Fbm(p * 6.0f + Vec3(3, 1, 2), 5)) * (0.6f + 0.4f * Fbm(p * 18.0f, 2));
        float disc = std::exp(-r / 0.3f) * SmoothStep(1.2f, 0.5f, r);
        float bulge = std::exp(-std::pow(r / 0.045f, 0.7f)) * 1.6f + std::exp(-r / 0.1f) * 0.4f;
        float dust = lane * SmoothStep(-0.2f, 0.4f, Fbm(p * 4.0f + Vec3(2, 8, 1), 4)) * SmoothStep(0.04f, 0.16f, r);
        Vec3 c = Vec3(1.0f, 0.84f, 0.62f) * bulge + Vec3(1.0f, 0.9f, 0.78f) * (disc * 0.5f) +
                 Vec3(0.62f, 0.74f, 1.0f) * ((disc + 0.05f * SmoothStep(1.0f, 0.6f, r)) * arms * (0.35f + 2.6f * clumps));
        // Dust reddens what it does not hide.
        float d = Saturate(dust) * dustStrength;
        return Vec3(c.x * (1 - 0.55f * d), c.y * (1 - 0.62f * d), c.z * (1 - 0.7f * d));
    });
    // Pink nebulae and bright young clusters, placed where the arms are, a few pixels each.
    CRng rng(seed * 7 + 3);
    for (int n = 0, placed = 0; n < 40000 && placed < 420; ++n) {
        float u = rng.Range(-1, 1), v = rng.Range(-1, 1);
        float r, th, ru, rv;
        plane(u, v, r, th, ru, rv);
        float lane;
        float arms = armsAt(r, th, Vec3(ru * 3, rv * 3, (float)seed * 0.37f), lane);
        if (rng.Unit() > arms * arms * (1 - lane))
            continue;
        ++placed;
        float x = (u * 0.5f + 0.5f) * SIZE, y = (0.5f - v * 0.5f) * SIZE;
        float fade = std::exp(-r / 0.6f) * 2.0f;
        if (rng.Unit() < 0.55f)
            AddStar(f, x, y, Vec3(1.0f, 0.4f, 0.58f), (0.1f + 0.4f * std::pow(rng.Unit(), 3.0f)) * fade, 0);
        else
            AddStar(f, x, y, Vec3(0.7f, 0.82f, 1.0f), (0.06f + 0.3f * std::pow(rng.Unit(), 4.0f)) * fade, 0);
    }
    AddStars(f, seed, 700, 0.22f, 0.5f);
    return EncodeJpg(Finish(f), 90);
}

// A galaxy seen edge-on: a bright bulge cut by the dark lane of its own disc.
Bytes PhotoEdgeOnGalaxy()
{
    SFrame f(SIZE, SIZE);
    const float turn = -0.3f;
    ShadeFrame(f, [&](float u, float v) {
        float a = u * std::cos(turn) + v * std::sin(turn), b = -u * std::sin(turn) + v * std::cos(turn);
        float disc = std::exp(-std::fabs(a) / 0.42f) * std::exp(-std::fabs(b) / 0.05f);
        float halo = std::exp(-std::sqrt(a * a + b * b * 3) / 0.15f) * 1.5f;
        float lane = std::exp(-std::pow((b + 0.01f) / 0.02f, 2.0f)) * SmoothStep(0.95f, 0.1f, std::fabs(a));
        float knots = std::pow(Saturate(0.5f + 0.7f * Fbm(Vec3(a * 9, b * 30, 1.5f), 5)), 3.0f);
        Vec3 c = Vec3(1.0f, 0.86f, 0.65f) * halo + Vec3(0.75f, 0.8f, 1.0f) * disc * (1 + knots);
        c = c * (1 - 0.85f * lane * (0.7f + 0.3f * knots));
        return c * 0.8f;
    });
    AddStars(f, 1111, 1000, 0.25f, 0.5f);
    return EncodeJpg(Finish(f), 90);
}

// A planetary nebula: the shed shell of a dying star, teal inside and red at the rim.
Bytes PhotoPlanetaryNebula()
{
    SFrame f(SIZE, SIZE);
    ShadeFrame(f, [&](float u, float v) {
        float eu = u * 0.9f + v * 0.25f, ev = (v * 0.9f - u * 0.25f) * 1.25f;
        float r = std::sqrt(eu * eu + ev * ev);
        Vec3 p(u * 4, v * 4, 7.3f);
        float n = Fbm(p, 5);
        float shell = std::exp(-std::pow((r - 0.38f - 0.03f * n) / 0.09f, 2.0f));
        float inner = std::exp(-std::pow(r / 0.3f, 2.0f)) * (0.6f + 0.4f * n);
        float outer = std::exp(-std::pow((r - 0.5f - 0.05f * n) / 0.08f, 2.0f)) * 0.5f;
        float knots = std::pow(Saturate(0.5f + Fbm(p * 2.5f, 4)), 4.0f);
        Vec3 c = Vec3(0.25f, 0.9f, 0.85f) * inner * 0.9f + Vec3(0.4f, 0.7f, 1.0f) * shell * 0.8f +
                 Vec3(1.0f, 0.3f, 0.3f) * (outer + shell * knots * 0.8f);
        return c * 0.9f;
    });
    AddStars(f, 1212, 1300, 0.3f, 0.5f);
    AddStar(f, SIZE * 0.5f, SIZE * 0.5f, Vec3(0.8f, 0.9f, 1.0f), 6.0f, 0.0f);
    return EncodeJpg(Finish(f), 90);
}

CRegister reg01("Photo01.jpg", PhotoPlanetGibbous, 5);
CRegister reg02("Photo02.jpg", PhotoEmissionNebula, 4);
CRegister reg03("Photo03.jpg", PhotoMoonFull, 3);
CRegister reg04("Photo04.jpg", [] { return SpiralGalaxy(42, 20, 1313, 0.8f); }, 3);
CRegister reg05("Photo05.jpg", PhotoPlanetLimb, 5);
CRegister reg06("Photo06.jpg", PhotoOpenCluster, 3);
CRegister reg07("Photo07.jpg", PhotoMoonOverPlanet, 5);
CRegister reg08("Photo08.jpg", PhotoReflectionNebula, 3);
CRegister reg09("Photo09.jpg", PhotoGlobularCluster, 3);
CRegister reg10("Photo10.jpg", PhotoPlanetNight, 5);
CRegister reg11("Photo11.jpg", PhotoEdgeOnGalaxy, 3);
CRegister reg12("Photo12.jpg", PhotoPlanetaryNebula, 3);

}  // namespace

}  // namespace mediagen
