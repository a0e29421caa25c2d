// Planet.h - the world Halcyra: elevation, climate and their maps (day, night lights, specular
// mask, clouds), computed once and shared by the map entries and the rendered photos.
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

const SPlanetMaps& GetPlanetMaps();

}  // namespace mediagen
