// math_almanac_test.cpp - the almanac against reference positions (PyEphem 4.1.4, geocentric
// apparent places, sidereal time at Greenwich): the subsolar point and the Moon's elongation at
// the 2027 equinoxes and solstices, phases of the Moon and arbitrary moments over fifty years;
// and the UTC reader of --date.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "saver/math/Almanac.h"

namespace {

struct SReference {
    const char* szUtc;
    double dLat, dLon;   // subsolar point, degrees north and east
    double dElongation;  // the Moon's longitude less the sun's, degrees
    double dSeparation;  // angle sun-Earth-Moon, degrees
};

const SReference REFERENCES[] = {
    {"2027-03-20T20:24:32Z", -0.000, -124.277, 158.869, 158.805},  // March equinox
    {"2027-06-21T14:10:50Z", 23.437, -32.262, 208.117, 151.857},   // June solstice
    {"2027-09-23T06:01:32Z", 0.000, 87.747, 267.687, 92.309},      // September equinox
    {"2027-12-22T02:41:53Z", -23.437, 139.088, 291.978, 68.114},   // December solstice
    {"2027-06-21T06:00:00Z", 23.437, 90.428, 204.411, 155.540},
    {"2027-01-03T22:00:00Z", -22.774, -148.858, 317.234, 43.010},
    {"2026-11-11T03:17:45Z", -17.399, 126.558, 20.727, 21.263},
    {"2027-08-09T18:30:00Z", 15.752, -96.118, 96.695, 96.668},
    {"2028-02-29T12:00:00Z", -7.657, 3.100, 44.606, 44.839},
    {"2030-12-31T23:59:59Z", -23.030, -179.190, 95.036, 95.023},
    {"2000-01-01T12:00:00Z", -23.032, 0.821, 302.955, 57.196},
    {"1990-05-17T04:00:00Z", 19.258, 119.081, 262.127, 97.872},
    {"2045-07-04T09:15:00Z", 22.818, 42.384, 235.564, 124.425},
    {"2027-01-22T12:17:18Z", -19.660, -1.450, 180.000, 178.341},  // full moon
    {"2027-01-07T20:24:18Z", -22.318, -124.496, 0.000, 2.871},    // new moon
    {"2027-01-15T20:34:27Z", -21.045, -126.250, 90.000, 90.000},  // first quarter
};

// The difference of two angles in degrees, the short way round.
double AngleError(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

}  // namespace

TEST(MathAlmanac, SunAndMoonMatchTheReferenceTable) {
    double aWorst[4] = {0, 0, 0, 0};
    for (const SReference& r : REFERENCES) {
        SCOPED_TRACE(r.szUtc);
        double t = 0.0;
        ASSERT_TRUE(AlmanacParseUtc(r.szUtc, &t));
        const SAlmanac a = AlmanacAt(t);
        const double e[4] = {std::fabs(a.dSubsolarLatitude - r.dLat), AngleError(a.dSubsolarLongitude, r.dLon),
                             AngleError(a.dMoonElongation, r.dElongation), std::fabs(a.dMoonSeparation - r.dSeparation)};
        // Tighter than a globe needs (0.1 and 1 degree): the series do better, and a wrong
        // coefficient or a lost term shows up here first.
        EXPECT_LT(e[0], 0.02);
        EXPECT_LT(e[1], 0.02);
        EXPECT_LT(e[2], 0.2);
        EXPECT_LT(e[3], 0.2);
        EXPECT_GT(a.dSubsolarLongitude, -180.0);
        EXPECT_LE(a.dSubsolarLongitude, 180.0);
        for (int k = 0; k < 4; k++) aWorst[k] = std::fmax(aWorst[k], e[k]);
    }
    printf("worst: latitude %.4f, longitude %.4f, elongation %.3f, separation %.3f degrees\n", aWorst[0],
           aWorst[1], aWorst[2], aWorst[3]);
}

// Far from 2000 the series drift, within what the manual page states from 1000 to 3000: the sun
// within a tenth of a degree, the Moon within one. (References as above, the moments given to
// PyEphem as Julian days, since it counts dates before 1582 in the Julian calendar.)
TEST(MathAlmanac, FarYearsKeepTheStatedAccuracy) {
    const SReference FAR[] = {
        {"1000-06-21T06:00:00Z", 23.566, 89.807, 131.343, 131.322},
        {"1600-06-21T06:00:00Z", 23.492, 90.202, 119.706, 119.578},
        {"1800-03-01T00:00:00Z", -7.745, -176.808, 60.227, 60.239},
        {"1900-01-01T00:00:00Z", -23.063, -179.142, 352.257, 7.816},
        {"2200-09-10T15:00:00Z", 4.800, -45.707, 12.433, 12.584},
        {"2500-06-21T06:00:00Z", 23.371, 90.734, 284.955, 75.054},
        {"3000-06-21T06:00:00Z", 23.306, 91.021, 318.284, 41.721},
    };
    for (const SReference& r : FAR) {
        SCOPED_TRACE(r.szUtc);
        double t = 0.0;
        ASSERT_TRUE(AlmanacParseUtc(r.szUtc, &t));
        const SAlmanac a = AlmanacAt(t);
        EXPECT_LT(std::fabs(a.dSubsolarLatitude - r.dLat), 0.1);
        EXPECT_LT(AngleError(a.dSubsolarLongitude, r.dLon), 0.1);
        EXPECT_LT(AngleError(a.dMoonElongation, r.dElongation), 1.0);
        EXPECT_LT(std::fabs(a.dMoonSeparation - r.dSeparation), 1.0);
    }
}

TEST(MathAlmanac, ReadsOnlyWellFormedUtcDates) {
    struct {
        const char* szText;
        bool bOk;
        double dSeconds;
    } const cases[] = {
        {"1970-01-01T00:00:00Z", true, 0.0},
        {"2000-03-01T00:00:00Z", true, 951868800.0},  // the day after a leap day of a century year
        {"2028-02-29T23:59:59Z", true, 1835481599.0},
        {"2100-02-29T00:00:00Z", false, 0},  // 2100 is not a leap year
        {"1000-01-01T00:00:00Z", true, -30610224000.0},  // the years taken: 1000 to 9999
        {"9999-12-31T23:59:59Z", true, 253402300799.0},
        {"0999-12-31T23:59:59Z", false, 0},
        {"2027-02-29T00:00:00Z", false, 0},
        {"2027-13-01T00:00:00Z", false, 0},
        {"2027-04-31T00:00:00Z", false, 0},
        {"2027-01-01T24:00:00Z", false, 0},
        {"2027-01-01T00:60:00Z", false, 0},
        {"2027-01-01T00:00:60Z", false, 0},  // leap seconds have no place on this clock
        {"2027-01-01 00:00:00Z", false, 0},
        {"2027-01-01T00:00:00", false, 0},
        {"2027-01-01T00:00:00+01:00", false, 0},
        {"2027-1-01T00:00:00Z", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szText ? c.szText : "(null)");
        double t = -1.0;
        EXPECT_EQ(AlmanacParseUtc(c.szText, &t), c.bOk);
        EXPECT_EQ(t, c.bOk ? c.dSeconds : -1.0);
    }
}
