// MediaGen.h - the registry of media generators: each entry of the pack that is not plain text
// has a function that renders it from code alone, deterministically.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mediagen {

using Bytes = std::vector<uint8_t>;
// Renders one entry; returns its file contents (empty on failure).
using GeneratorFn = std::function<Bytes()>;

struct SGenerator {
    const char* name;
    GeneratorFn fn;
    int cost;  // rough relative run time, so the slow entries start first
};

// The world the planet's and the moon's entries show: Halcyra's own, or the Earth and its Moon
// when halcyra-mediagen is given `--earth DIR`, DIR holding the day map earth.jpg and the city
// lights night.jpg (equirectangular, as Debian's xplanet-images installs them).
bool EarthWorld();
const std::string& EarthMapsDir();

// Every generator of the pack, in no particular order.
std::vector<SGenerator>& Registry();

struct CRegister {
    CRegister(const char* name, GeneratorFn fn, int cost = 1) { Registry().push_back({name, std::move(fn), cost}); }
};

}  // namespace mediagen
