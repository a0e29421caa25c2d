// Models.cpp - the planet mesh: a sphere of radius 80 (the layer passes assume 80.3 at the rim),
// 128 segments around so that the silhouette stays within a third of a pixel of the true circle
// when the planet fills a 1080-pixel screen height.
#include "Ms3dWriter.h"

namespace mediagen {

namespace {

CRegister regPlanet("Planet.mdl", [] {
    return WriteMs3d(BuildSphere(80.0f, 128, 64), "Planet", "HalcyraSurface", "Halcyra.jpg");
});

}  // namespace

}  // namespace mediagen
