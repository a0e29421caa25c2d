// The layer description file: tokens, defaults, the cases a hand-written file gets wrong, and
// the hexadecimal colour strings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "saver/scene/DeviceObjects.h"
#include "saver/core/Misc.h"
#include "scene_fixtures.h"

namespace {

// One line per record, every field that kind has, so a table row shows the whole outcome.
std::string Describe(const CDeviceObjects& objects) {
    // Layers are written in list order, each closed by a bar, so comparing the string checks their
    // number, order and kind as well as their fields.
    std::string out;
    char buf[256];
    for (const std::unique_ptr<SLayerPlanet>& p : objects.m_vLayers) {
        // The casts depend on m_nType naming the concrete type: 0 is a sphere and 1 an image.
        // Other values are printed as a circle, from the base fields alone.
        if (p->m_nType == 0) {
            const SLayerSphere* s = static_cast<const SLayerSphere*>(p.get());
            // The mesh is compared by address, so "planet" means that the layer shares the mesh in
            // m_pPlanet. %g drops trailing zeros, which is why a scale of 1.0 appears as 1 in the
            // expected strings.
            snprintf(buf, sizeof(buf), "sphere tex=%u add=%d scale=%g color=%08X map=%g,%g speed=%g mesh=%s|",
                     s->m_nTexture, s->m_bAdditive, s->m_fScale, s->m_dwColor, s->m_fMapU, s->m_fMapV,
                     s->m_fSpinSpeed, s->m_pMesh == objects.m_pPlanet ? "planet" : "other");
        } else if (p->m_nType == 1) {
            const SLayerImage* s = static_cast<const SLayerImage*>(p.get());
            snprintf(buf, sizeof(buf), "image tex=%u add=%d scale=%g planet=%g rot=%d alpha=%d coefs=%g,%g|",
                     s->m_nTexture, s->m_bAdditive, s->m_fScale, s->m_fScalePlanet, s->m_bSunRot, s->m_bSunAlpha,
                     s->m_fCoefOuter, s->m_fCoefInner);
        } else {
            snprintf(buf, sizeof(buf), "circle tex=%u add=%d|", p->m_nTexture, p->m_bAdditive);
        }
        out += buf;
    }
    return out;
}

// What a layer looks like when no attribute took effect. The cases reuse these two strings
// wherever an attribute must be ignored.
const char* const SPHERE_DEFAULTS = "sphere tex=0 add=0 scale=1 color=FFFFFFFF map=1,1 speed=0 mesh=planet|";
const char* const IMAGE_DEFAULTS = "image tex=0 add=0 scale=1 planet=1 rot=0 alpha=0 coefs=1,1|";

TEST(LayersFile, Cases) {
    // The keyword sits behind more than 600 characters of comment. A reader that took the line in
    // pieces and forgot it was inside a comment would produce an extra sphere here.
    const std::string longComment = "# " + std::string(600, 'x') + " Sphere *\n";
    // A layer counts only once its terminator, * or ;, is reached; until then another layer
    // keyword, a comment or the end of the file drops it. The add flag follows the texture's name,
    // not its lookup: a.jpg.png is not registered and gives tex=0, yet add=1, while Stars.JPG is
    // found as 13 and keeps add=0. A value that is no number reads as 0, and -0.5e1 reads as -5.
    const struct {
        const char* what;
        std::string file;
        std::string layers;
    } cases[] = {
        {"empty file", "", ""},
        {"comments only", "# one\n   # two\n#\n", ""},
        {"the example",
         "# a comment line\r\nSphere Texture(Clouds.png) Color(C0FFFFFF) Scale(1.01) Mapping(1,1) Speed(0.3) *\r\n"
         "Image Texture(Glow.jpg) sunalpha Coefs(1.6,0.8) *\r\nCircle *\r\n",
         "sphere tex=11 add=0 scale=1.01 color=C0FFFFFF map=1,1 speed=0.3 mesh=planet|"
         "image tex=12 add=1 scale=1 planet=1 rot=0 alpha=1 coefs=1.6,0.8|circle tex=0 add=0|"},
        {"sphere with only a scale", "Sphere Scale(2) ;",
         "sphere tex=0 add=0 scale=2 color=FFFFFFFF map=1,1 speed=0 mesh=planet|"},
        {"image without attributes", "Image *", IMAGE_DEFAULTS},
        {"unclosed parenthesis", "Sphere\tScale(1.5\n*",
         "sphere tex=0 add=0 scale=1.5 color=FFFFFFFF map=1,1 speed=0 mesh=planet|"},
        {"two values", "Sphere Mapping(2,0.5) *", "sphere tex=0 add=0 scale=1 color=FFFFFFFF map=2,0.5 speed=0 mesh=planet|"},
        {"image attributes", "Image ScaleLayer(1.3) ScalePlanet(0.9) sunrot sunalpha Coefs(2,0.5) *",
         "image tex=0 add=0 scale=1.3 planet=0.9 rot=1 alpha=1 coefs=2,0.5|"},
        {"case-sensitive .jpg", "Image Texture(Stars.JPG) *", "image tex=13 add=0 scale=1 planet=1 rot=0 alpha=0 coefs=1,1|"},
        {"jpg anywhere in the name", "Circle Texture(a.jpg.png) *", "circle tex=0 add=1|"},
        {"keywords are case-sensitive and whole tokens", "sphere * Sphere scale(3) Scale(4)x Spheres *",
         "sphere tex=0 add=0 scale=4 color=FFFFFFFF map=1,1 speed=0 mesh=planet|"},
        {"no terminator at the end", "Circle *\nSphere Scale(2)", "circle tex=0 add=0|"},
        {"a new layer discards the unfinished one", "Sphere Scale(2) Image *", IMAGE_DEFAULTS},
        {"a comment discards the unfinished one", "Sphere Scale(2) # and more\nScale(3) *\nCircle *",
         "circle tex=0 add=0|"},
        {"values that are not numbers", "Sphere Scale(abc) Speed(-0.5e1) *",
         "sphere tex=0 add=0 scale=0 color=FFFFFFFF map=1,1 speed=-5 mesh=planet|"},
        // The open cases, each read quietly and harmlessly:
        {"attributes with no layer under construction",
         "Scale(2) sunalpha * ; Texture(Glow.jpg) Sphere *  Color(00000000) Coefs(3,3) sunrot *", SPHERE_DEFAULTS},
        {"keywords of another kind are ignored",
         "Image Color(00000000) Mapping(3,3) Speed(2) *\nSphere Coefs(3,3) ScalePlanet(2) sunrot sunalpha *\n"
         "Circle Scale(3) Color(00000000) Texture(Glow.jpg) *",
         std::string(IMAGE_DEFAULTS) + SPHERE_DEFAULTS + "circle tex=12 add=1|"},
        {"a known name without a parenthesis changes nothing", "Sphere Scale Color Texture Speed *", SPHERE_DEFAULTS},
        {"one value where two are asked keeps the second", "Sphere Mapping(3) * Image Coefs(1.4) *",
         "sphere tex=0 add=0 scale=1 color=FFFFFFFF map=3,1 speed=0 mesh=planet|"
         "image tex=0 add=0 scale=1 planet=1 rot=0 alpha=0 coefs=1.4,1|"},
        {"a comment over 255 characters skips its whole line", longComment + "Circle *", "circle tex=0 add=0|"},
        {"a sphere without texture or colour", "Sphere *", SPHERE_DEFAULTS},
    };

    for (const auto& c : cases) {
        // Each case gets a pack of its own, closed at the end of the loop body, so no case can
        // read the file of the one before.
        CScenePack pack({{"Layers.txt", c.file}});
        ASSERT_TRUE(pack.IsOpen());
        CFakeSys sys;
        // The numbers are distinct and not zero, so the expected strings show which name was
        // looked up, and tex=0 means no texture or an unknown name.
        sys.m_Textures = {{"Clouds.png", 11}, {"Glow.jpg", 12}, {"Stars.JPG", 13}};
        CDeviceObjects objects;
        CSmartMesh planet;
        // Must be set before LoadLayers, since the spheres take their mesh from it. The mesh is
        // never initialised, as only its address is compared.
        objects.m_pPlanet = &planet;
        // The result 1 says that the file was read, not how many layers it gave: an empty file and
        // one full of ignored words return it too.
        EXPECT_EQ(objects.LoadLayers("Layers.txt", &objects.m_vLayers), 1) << c.what;
        EXPECT_EQ(Describe(objects), c.layers) << c.what;
    }
}

// A missing file is told apart from an empty one by the result: 0 here, against 1 for a file
// without layers. The list must stay empty in both.
TEST(LayersFile, MissingFileFails) {
    CScenePack pack({{"Texts.txt", "x"}});
    CFakeSys sys;
    CDeviceObjects objects;
    EXPECT_EQ(objects.LoadLayers("Layers.txt", &objects.m_vLayers), 0);
    EXPECT_TRUE(objects.m_vLayers.empty());
}

TEST(LayersFile, ColourStrings) {
    // The text is read as eight hexadecimal digits from the highest down, in either case. Missing
    // digits count as 0, so FF gives FF000000, and those after the eighth are ignored. A character
    // that is no digit still takes up its place as a 0: F-F F)FF becomes F0F0F0FF.
    const struct {
        const char* text;
        unsigned int colour;
    } cases[] = {
        {"FF8080FF", 0xFF8080FFu}, {"ff00ff00", 0xFF00FF00u}, {"C0FFFFFF", 0xC0FFFFFFu},
        {"GG000000", 0x00000000u}, {"FF", 0xFF000000u},       {"", 0x00000000u},
        {"12345678AB", 0x12345678u}, {"aBcDeF09", 0xABCDEF09u}, {"F-F F)FF", 0xF0F0F0FFu},
    };
    for (const auto& c : cases) EXPECT_EQ(MiscGetColorFromString(c.text), c.colour) << c.text;
    // A null pointer is accepted as well and gives 0, the same as a text of eight zeros.
    EXPECT_EQ(MiscGetColorFromString(nullptr), 0u);
}

}  // namespace
