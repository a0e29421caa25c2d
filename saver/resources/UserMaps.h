// UserMaps.h - planet maps a user brings (equirectangular JPEG or PNG files, any size the driver
// takes, scaled to powers of two as the pack's textures are) as textures of the current context:
// the day map, the night map or else the day map darkened, and the glint's mask derived from the
// day map's open water. A map that cannot be used leaves the world's own, after one line.
#pragma once

#include <string>

#include "resources/ImageDecode.h"

struct SUserMaps {
    unsigned int nDay = 0;       // 0: the world's own day map
    unsigned int nNight = 0;     // 0: the world's own night map
    unsigned int nSpecular = 0;  // 0: the world's own mask; with a day map, black when it has no sea
};

// The day map darkened, as the night side of a map that comes without lights.
SDecodedImage UserMapDarkened(const SDecodedImage& day);

// Reads and decodes one map file; false, after one line on stderr naming it, when the file is
// missing or unreadable, not a JPEG or PNG, beyond maxPixels (0: any size) or 1 texel across.
// The line is said once a process for each file and reason (every display loads the maps).
bool UserMapRead(const std::string& sPath, const char* szWhat, long long maxPixels, SDecodedImage* pImage);

// Textures for the maps named (empty: none), in the current context. The caller deletes them.
SUserMaps UserMapsLoad(const std::string& sDayMap, const std::string& sNightMap);
