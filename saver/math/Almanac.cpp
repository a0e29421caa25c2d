// Almanac.cpp - the sun's and the Moon's places from a moment of UTC. Low-precision series: within
// 0.01 degree for the sun from 1800 to 2200, and 0.07 (sun) and 0.6 (Moon) from 1000 to 3000; they
// drift beyond (by 9999 the sun is 4.6 degrees off). UTC stands in for both Universal and
// Terrestrial Time (they differ by about a minute, which moves the sun by 0.001 degree and the Moon
// by 0.01).
#include "math/Almanac.h"
#include "math/Pi.h"

#include <cmath>
#include <cstring>

namespace {

const double PI = MATH_PI;
const double RAD = PI / 180.0;

// Into [0, 360).
double Turn(double deg) {
    double d = std::fmod(deg, 360.0);
    if (d < 0.0) d += 360.0;
    return d;
}

double SinDeg(double deg) { return std::sin(Turn(deg) * RAD); }
double CosDeg(double deg) { return std::cos(Turn(deg) * RAD); }

// The largest periodic terms of the Moon's longitude and latitude in the mean elongation D, the
// sun's mean anomaly M, the Moon's mean anomaly M' and its argument of latitude F (the leading
// lines of the standard lunar tables, in degrees; the factor for the shrinking eccentricity of
// the Earth's orbit on the M terms is left out: it is 1 - 0.0025 T).
struct STerm {
    signed char d, m, mp, f;
    double coef;
};
const STerm LONGITUDE_TERMS[] = {
    {0, 0, 1, 0, 6.288774},  {2, 0, -1, 0, 1.274027}, {2, 0, 0, 0, 0.658314},  {0, 0, 2, 0, 0.213618},
    {0, 1, 0, 0, -0.185116}, {0, 0, 0, 2, -0.114332}, {2, 0, -2, 0, 0.058793}, {2, -1, -1, 0, 0.057066},
    {2, 0, 1, 0, 0.053322},  {2, -1, 0, 0, 0.045758}, {0, 1, -1, 0, -0.040923}, {1, 0, 0, 0, -0.034720},
    {0, 1, 1, 0, -0.030383},
};
const STerm LATITUDE_TERMS[] = {
    {0, 0, 0, 1, 5.128122}, {0, 0, 1, 1, 0.280602}, {0, 0, 1, -1, 0.277693}, {2, 0, 0, -1, 0.173237},
};

double Series(const STerm* pTerms, int n, double D, double M, double Mp, double F) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const STerm& t = pTerms[i];
        sum += t.coef * SinDeg(t.d * D + t.m * M + t.mp * Mp + t.f * F);
    }
    return sum;
}

}  // namespace

SAlmanac AlmanacAt(double dUnixSeconds) {
    SAlmanac a;
    // Days and Julian centuries from the epoch J2000.0 (2000-01-01 12:00).
    const double n = dUnixSeconds / 86400.0 + 2440587.5 - 2451545.0;
    const double T = n / 36525.0;

    // The sun: mean longitude L (aberration included) and mean anomaly g, the ecliptic longitude
    // from the equation of the centre (1.915 sin g + 0.020 sin 2g), the obliquity of the ecliptic,
    // and from those the right ascension and declination. The almanac states 0.01 degree for
    // 1950 to 2050.
    const double L = 280.460 + 0.9856474 * n;
    const double g = 357.528 + 0.9856003 * n;
    const double lambda = Turn(L + 1.915 * SinDeg(g) + 0.020 * SinDeg(2.0 * g));
    const double eps = 23.439 - 0.0000004 * n;
    const double ra = Turn(std::atan2(CosDeg(eps) * SinDeg(lambda), CosDeg(lambda)) / RAD);
    const double dec = std::asin(SinDeg(eps) * SinDeg(lambda)) / RAD;

    // Greenwich mean sidereal time in degrees; the sun stands overhead where the local hour angle
    // is zero, at the longitude equal to its right ascension less the sidereal time. (The
    // equation of the equinoxes, at most 0.005 degree, is left out.)
    const double gmst = 280.46061837 + 360.98564736629 * n + 0.000387933 * T * T - T * T * T / 38710000.0;
    double lon = Turn(ra - gmst);
    if (lon > 180.0) lon -= 360.0;

    a.dSunLongitude = lambda;
    a.dSunRightAscension = ra;
    a.dSubsolarLatitude = dec;
    a.dSubsolarLongitude = lon;

    // The Moon: its mean longitude and the four fundamental arguments, then the series.
    const double Lp = 218.3164477 + 481267.88123421 * T;
    const double D = 297.8501921 + 445267.1114034 * T;
    const double M = 357.5291092 + 35999.0502909 * T;
    const double Mp = 134.9633964 + 477198.8675055 * T;
    const double F = 93.2720950 + 483202.0175233 * T;
    const double lm = Turn(Lp + Series(LONGITUDE_TERMS, (int)(sizeof LONGITUDE_TERMS / sizeof *LONGITUDE_TERMS), D, M, Mp, F));
    const double bm = Series(LATITUDE_TERMS, (int)(sizeof LATITUDE_TERMS / sizeof *LATITUDE_TERMS), D, M, Mp, F);
    a.dMoonLongitude = lm;
    a.dMoonLatitude = bm;
    a.dMoonElongation = Turn(lm - lambda);
    // The sun lies on the ecliptic, so the angle between them is a right spherical triangle's
    // hypotenuse: cos = cos(latitude) cos(difference in longitude).
    double c = CosDeg(bm) * CosDeg(a.dMoonElongation);
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    a.dMoonSeparation = std::acos(c) / RAD;
    return a;
}

bool AlmanacParseUtc(const char* szText, double* pUnixSeconds) {
    if (!szText || std::strlen(szText) != 20) return false;
    static const char FORM[] = "dddd-dd-ddTdd:dd:ddZ";
    for (int i = 0; i < 20; i++) {
        const char c = szText[i];
        if (FORM[i] == 'd' ? (c < '0' || c > '9') : c != FORM[i]) return false;
    }
    const auto num = [&](int at, int len) {
        int v = 0;
        for (int i = 0; i < len; i++) v = v * 10 + (szText[at + i] - '0');
        return v;
    };
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    if (y < 1000 || mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 59) return false;
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int nMonthDays = DAYS[mo - 1] + (mo == 2 && leap ? 1 : 0);
    if (d < 1 || d > nMonthDays) return false;
    // Days from 1970-01-01 of the civil date (the proleptic Gregorian calendar, March-based years
    // so that the leap day ends a year).
    const int yy = mo <= 2 ? y - 1 : y;
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    const int mp = (mo + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = (long long)era * 146097 + doe - 719468;
    *pUnixSeconds = (double)(days * 86400LL + h * 3600LL + mi * 60LL + s);
    return true;
}
