// TrueSky.h - the planet and the Moon as they stand at a moment of UTC: the planet turned so that
// the point with the sun overhead faces the scene's sun, its axis leaning towards the sun as the
// season has it, and the Moon placed along the scene's orbit at its real angle from the sun.
// The scene keeps its own sun, camera and orbit tilt; only these two orientations change.
#pragma once

#include "math/Almanac.h"
#include "math/d3dx.h"

// The true-sky clock: the UTC moment (seconds since 1970) at which the scene clock reads 0. Set by
// the host for reproducible pictures (--date); unset, the first reading takes the present time,
// and so does the first after the scene clock went back (a scene started again).
void TrueSkySetClock(double dUnixAtSceneZero);
void TrueSkyClearClock();
double TrueSkyClock(float fSceneTime);

// Whether the settings of this run ask for the true sky: the setting on, and the Earth world or a
// day map of the user's (whose geography is taken to be the Earth's).
bool TrueSkyActive();

// The planet mesh's direction (object space, unit length) of a latitude and longitude in degrees
// (north and east): the maps are equirectangular from 180 W, north up, the mesh's +Y the pole.
D3DXVECTOR3 TrueSkySurfaceDirection(double dLatitude, double dLongitude);

// The planet's world matrix (a rotation, rows the images of the object axes) that puts the
// subsolar point of `a` in the direction vSun and the north pole in the plane of vSun and
// vSceneAxis, at the sun's declination from the sun's perpendicular: the axis leans as little
// from the scene's own as the season allows.
D3DXMATRIX TrueSkyPlanetMatrix(const SAlmanac& a, const D3DXVECTOR3& vSun, const D3DXVECTOR3& vSceneAxis);

// The satellite orbit's angle (the one that runs with the scene clock in SatelliteMotion) that puts
// the Moon at the almanac's angle sun-Earth-Moon, east of the sun while waxing, or as near to it
// as the orbit's tilt allows. fOrbit(angle) is the Moon's position on its orbit, a circle round the
// planet's centre once every 2 pi; the Moon moves on it as the angle decreases, as in the scene.
float TrueSkyMoonOrbitAngle(const SAlmanac& a, const D3DXVECTOR3& vSun, D3DXVECTOR3 (*fOrbit)(float));

// The scene's reading: false when the true sky is off; else the planet's world matrix at scene time
// fTime, for the scene's sun direction and axis.
bool TrueSkyPlanet(float fTime, const D3DXVECTOR3& vSun, const D3DXVECTOR3& vSceneAxis, D3DXMATRIX* pOut);
