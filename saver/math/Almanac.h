// Almanac.h - where the sun and the Moon are at a moment of UTC, to the accuracy a globe on a
// screen needs: the subsolar point within about 0.01 degree and the Moon's elongation from the
// sun within a few tenths, from short published series (the formulas are in Almanac.cpp).
#pragma once

struct SAlmanac {
    double dSunLongitude;      // apparent ecliptic longitude of the sun, degrees [0, 360)
    double dSunRightAscension; // degrees [0, 360)
    double dSubsolarLatitude;  // the sun's declination, degrees north
    double dSubsolarLongitude; // degrees east of Greenwich, (-180, 180]
    double dMoonLongitude;     // geocentric ecliptic longitude of the Moon, degrees [0, 360)
    double dMoonLatitude;      // degrees north of the ecliptic
    // The Moon's longitude minus the sun's, [0, 360): 0 new, 90 first quarter, 180 full.
    double dMoonElongation;
    // The angle sun-Earth-Moon, [0, 180]: the elongation with the Moon's latitude counted in.
    double dMoonSeparation;
};

// The sky at dUnixSeconds (seconds since 1970-01-01T00:00:00Z, UTC; fractions allowed).
SAlmanac AlmanacAt(double dUnixSeconds);

// Reads "YYYY-MM-DDTHH:MM:SSZ" (UTC, years 1000 to 9999, a leap second not allowed) into seconds
// since 1970; false, leaving *pUnixSeconds alone, for anything else or a date that does not exist.
bool AlmanacParseUtc(const char* szText, double* pUnixSeconds);
