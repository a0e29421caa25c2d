// PackCheck.h - what the saver needs of the open media pack, checked without drawing: the fixed
// images, the planet's model and the textures its materials name, the layer file and the
// textures it names, and the optional entries when present. Used by `halcyra-pack check` and
// by anything that must say why a pack cannot be shown.
#pragma once

#include <string>
#include <vector>

// One line per problem ("Planet.mdl: missing", "Layers.txt names Clouds.png: not an image we
// can read"); empty when the open pack has everything the saver needs.
std::vector<std::string> CheckPackEntries();
