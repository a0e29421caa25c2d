// Planet.h - the planet's maps (day, night lights, specular mask, clouds): Halcyra's own from its
// elevation and climate, or the Earth's from NASA's pictures; computed once and shared by the map
// entries and the rendered photos.
#pragma once

#include "Image.h"

namespace mediagen {

struct SPlanetMaps {
    Image day;      // RGB, 2048x1024, equirectangular, t = 0 at the north pole
    Image night;    // RGB lights on black
    Image specular;     // 1 channel: water bright, land dark
    Image clouds;   // 1 channel: cloud cover 0..1
    Image height;   // 1 channel: elevation, sea level 0, about -1..1
};

// The maps of the world being generated (EarthWorld()), built once.
const SPlanetMaps& GetPlanetMaps();
// The Earth's maps from the day and night pictures in EarthMapsDir(); empty images when those
// cannot be read.
SPlanetMaps BuildEarthMaps();
// Cloud cover 0..1 at the unit vector p (latitude lat, radians): weather systems twisted round a
// few storms, banded by latitude; bias raises or lowers the cover before its threshold.
float CloudCover(const Vec3& p, float lat, float bias = 0.0f);

}  // namespace mediagen
