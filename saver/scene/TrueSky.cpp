// TrueSky.cpp - the true-sky orientations. The almanac is read afresh each frame, so the sunlit
// side is right at every moment of a long run: the scene's sun stays put among its stars, so the
// planet turns once a solar day against them, four minutes a day slower than the sidereal turn
// that would carry the terminator away from the real one by a degree a day.
#include "scene/TrueSky.h"
#include "math/Pi.h"

#include <cmath>
#include <ctime>

#include "core/AppConfig.h"

namespace {

const double PI = MATH_PI;
const double RAD = PI / 180.0;

bool g_bClockSet = false;
bool g_bClockGiven = false;  // by the host, as against taken from the present
double g_dClockZero = 0.0;
float g_fLastSceneTime = 0.0f;

struct SVec {
    double x, y, z;
};
SVec Vec(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }
SVec operator+(SVec a, SVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SVec operator-(SVec a, SVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SVec operator*(SVec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(SVec a, SVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
SVec Cross(SVec a, SVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
SVec Unit(SVec a) {
    const double l = std::sqrt(Dot(a, a));
    return l > 0.0 ? a * (1.0 / l) : a;
}
// The part of a across b (unit), made unit.
SVec Across(SVec a, SVec b) { return Unit(a - b * Dot(a, b)); }
double Clamp1(double c) { return c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c; }

}  // namespace

void TrueSkySetClock(double dUnixAtSceneZero) {
    g_bClockSet = g_bClockGiven = true;
    g_dClockZero = dUnixAtSceneZero;
}

void TrueSkyClearClock() { g_bClockSet = g_bClockGiven = false; }

double TrueSkyClock(float fSceneTime) {
    // A scene that starts again (its clock back near 0) takes the present time again.
    if (!g_bClockGiven && (!g_bClockSet || fSceneTime < g_fLastSceneTime - 1.0f)) {
        timespec now = {0, 0};
        clock_gettime(CLOCK_REALTIME, &now);
        g_bClockSet = true;
        g_dClockZero = (double)now.tv_sec + now.tv_nsec * 1e-9 - fSceneTime;
    }
    g_fLastSceneTime = fSceneTime;
    return g_dClockZero + fSceneTime;
}

bool TrueSkyActive() {
    const SAppConfig* cfg = SAppConfig::GetInstance();
    return cfg->m_bTrueSky && (cfg->m_sWorld == "earth" || !cfg->m_sDayMap.empty());
}

D3DXVECTOR3 TrueSkySurfaceDirection(double dLatitude, double dLongitude) {
    // s = (longitude + 180) / 360 runs eastwards from the -Z meridian: Greenwich is +Z, 90 E is -X.
    const double phi = dLatitude * RAD, lambda = dLongitude * RAD;
    return D3DXVECTOR3((float)(-std::cos(phi) * std::sin(lambda)), (float)std::sin(phi),
                       (float)(std::cos(phi) * std::cos(lambda)));
}

D3DXMATRIX TrueSkyPlanetMatrix(const SAlmanac& a, const D3DXVECTOR3& vSun, const D3DXVECTOR3& vSceneAxis) {
    const SVec S = Unit(Vec(vSun));
    // The pole leans towards the sun by the declination: the angle pole-sun is 90 - declination.
    const double dec = a.dSubsolarLatitude * RAD;
    const SVec pole = S * std::sin(dec) + Across(Vec(vSceneAxis), S) * std::cos(dec);

    // Object frame (pole, subsolar point across it, their cross) onto the world's (pole, sun across
    // it, their cross): the angle between the first two is the same in both, so this is the
    // rotation taking one pair onto the other.
    const SVec o1 = {0.0, 1.0, 0.0};
    const SVec o2 = Across(Vec(TrueSkySurfaceDirection(a.dSubsolarLatitude, a.dSubsolarLongitude)), o1);
    const SVec o3 = Cross(o1, o2);
    const SVec w1 = pole, w2 = Across(S, pole), w3 = Cross(w1, w2);
    const SVec o[3] = {o1, o2, o3}, w[3] = {w1, w2, w3};
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    for (int r = 0; r < 3; r++) {
        SVec row = {0, 0, 0};
        for (int i = 0; i < 3; i++) row = row + w[i] * (r == 0 ? o[i].x : r == 1 ? o[i].y : o[i].z);
        m.m[r][0] = (float)row.x;
        m.m[r][1] = (float)row.y;
        m.m[r][2] = (float)row.z;
    }
    return m;
}

float TrueSkyMoonOrbitAngle(const SAlmanac& a, const D3DXVECTOR3& vSun, D3DXVECTOR3 (*fOrbit)(float)) {
    // The orbit as a circle: P(t) = C + U cos t + V sin t, |P| the same all round.
    const SVec p0 = Vec(fOrbit(0.0f)), p1 = Vec(fOrbit((float)(PI / 2))), p2 = Vec(fOrbit((float)PI));
    const SVec C = (p0 + p2) * 0.5, U = p0 - C, V = p1 - C;
    const double r = std::sqrt(Dot(U, U)), dist = std::sqrt(Dot(p0, p0));
    const SVec S = Unit(Vec(vSun));
    // P.S = |P| cos(E) becomes r rho cos(t - t_sun) = |P| cos(E) - C.S.
    const double su = Dot(U, S) / r, sv = Dot(Unit(V), S);
    const double rho = std::sqrt(su * su + sv * sv);
    const double tSun = std::atan2(sv, su);
    const double c = rho > 0.0 ? Clamp1((dist * std::cos(a.dMoonSeparation * RAD) - Dot(C, S)) / (r * rho)) : 1.0;
    const double psi = std::acos(c);
    // Waxing, the Moon is east of the sun: ahead of it along its motion, where the angle decreases.
    const double t = a.dMoonElongation < 180.0 ? tSun - psi : tSun + psi;
    return (float)std::remainder(t, 2.0 * PI);
}

bool TrueSkyPlanet(float fTime, const D3DXVECTOR3& vSun, const D3DXVECTOR3& vSceneAxis, D3DXMATRIX* pOut) {
    if (!TrueSkyActive()) return false;
    *pOut = TrueSkyPlanetMatrix(AlmanacAt(TrueSkyClock(fTime)), vSun, vSceneAxis);
    return true;
}
