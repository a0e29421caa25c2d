// WaterMask.h - the open-water mask of an equirectangular day map, for the planet's specular
// pass: full on open sea, nothing on land, ice or the shore, with a ramp of a texel or two at the
// coast so that the glint's edge stays smooth however far the map is magnified. Used at build
// time for the packs' own maps and at run time for maps a user brings.
#pragma once

#include <cstdint>
#include <vector>

// pTexels: nWidth x nHeight texels, rows top (north) first, nChannels bytes each (3 or 4; R, G, B
// first, any alpha ignored). Columns wrap around (the map's east edge meets its west edge), rows
// do not. Returns one byte a texel, 0 to 255; empty when the arguments are unusable.
std::vector<uint8_t> DeriveWaterMask(const uint8_t* pTexels, int nWidth, int nHeight, int nChannels);

// The share of the sphere's area the mask covers as open water (0 to 1, each texel weighted by
// the area it maps to): a map whose share is tiny has no sea worth a glint.
double OpenWaterShare(const std::vector<uint8_t>& mask, int nWidth, int nHeight);
