// PackCheck.h - what the saver needs of the open media pack, checked without drawing. Two
// depths: PackCheckRequired, the entries without which the scene cannot start (the planet mesh,
// the layer file, the textures the scene asks for at start), which the saver checks before it
// loads and names on its failure screen; and CheckPackEntries, everything `halcyra-pack check`
// reports (also the optional images, the moon's model and the photos when present), decoded.
#pragma once

#include <string>
#include <vector>

struct SPackProblem {
    std::string sEntry;  // the entry that failed; empty when the pack itself could not be opened
    std::string sCause;  // in a few words: "missing", "wrong password", "damaged (checksum mismatch)"
};

// The fixed textures the scene objects load at start, in their order.
extern const char* const PACK_REQUIRED_TEXTURES[8];

// Reads every required entry from the pack CPackReader has open (or failed to open) and checks
// that it is what its loader needs: a model that parses, a layer file, images whose format is
// recognised. True when all are; otherwise false with the first problem. *pChecked, when given,
// receives the names checked, in order.
bool PackCheckRequired(SPackProblem* pProblem, std::vector<std::string>* pChecked = nullptr);

// One line per problem ("Planet.mdl: missing", "Layers.txt names Clouds.png: not an image we
// can read"); empty when the open pack has everything the saver needs.
std::vector<std::string> CheckPackEntries();

// The one line the user is shown: "PACK: cause" or "PACK: ENTRY: cause".
std::string PackProblemLine(const std::string& sPack, const SPackProblem& problem);
