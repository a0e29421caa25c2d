// Passes.h - the arithmetic of the scene's render passes (layers, sky, satellite label, captions
// and photos), kept apart from the OpenGL calls so that it can be checked without a context.
// The implementations live beside the pass that uses them.
#pragma once

#include <string>
#include <vector>

#include "core/Drawer.h"
#include "math/d3dx.h"

// ---- Layers.cpp --------------------------------------------------------------------------

// The planet's radius for layer geometry and its square.
constexpr float LAYER_PLANET_RADIUS = 80.3f;
constexpr float LAYER_PLANET_RADIUS_SQ = 6448.0903f;

// The circle along which the eye's lines of sight touch the planet's sphere, with the two unit
// vectors A and B that span its plane (chosen from a reference vector G).
struct SHorizonCircle {
    D3DXVECTOR3 vCentre;
    float fRadius;
    float fDist;  // from the eye to the circle's plane
    D3DXVECTOR3 vA, vB;
};

// False when the eye is inside the sphere (nothing is drawn then).
bool HorizonCircle(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vRef, SHorizonCircle* pOut);

// Rim glow of a "sunalpha" image: m is the distance, in planet radii, from the planet's centre to
// the line of sight towards the sun; n and o are the layer's inner and outer coefficients.
// Returns the brightness before the layer's 0.6 factor.
float RimGlow(float m, float n, float o);

// The brightness b (0.6 factor included) of an image layer for this eye and sun.
float ImageLayerBrightness(bool bSunAlpha, float fCoefInner, float fCoefOuter, const D3DXVECTOR3& vEye,
                           const D3DXVECTOR3& vSun);

// The ARGB colour of an image layer of brightness b: grey when additive, else the alpha of white.
unsigned int ImageLayerColor(float b, bool bAdditive);

// The rim band's colour (red, green, blue; alpha is 1) at a rim point of unit normal vNormal.
D3DXVECTOR3 RimBandColor(const D3DXVECTOR3& vNormal);

// ---- StarsAndFlares.cpp ------------------------------------------------------------------

// Origin of the unit-0 quadrant of the star sprite sheet for a star of size d.
void StarQuadrant(float d, float* pS0, float* pT0);

// The flare chain's visibility before the edge fade: 0 behind the camera or hidden by the planet,
// a ramp across the planet's soft edge (values above 1 are clamped when drawn), else 1.
float FlareVisibility(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vLookAt, const D3DXVECTOR3& vSun);

// The rectangle the flares fade against and the centre they point through, in the current
// viewport's pixels with y growing downwards.
struct SFlareFrame {
    float L, T, R, B;
    float cx, cy;
};
// unit is the render unit being drawn, rect the reference rectangle (the unit's own or the union),
// both in host coordinates with y upwards; (nX, nY) is the viewport's origin.
SFlareFrame FlareFrame(const SRect& unit, const SRect& rect, int nX, int nY);

// Fades vis as the projected sun (sx, sy in pixels) leaves the frame's rectangle.
float FlareEdgeFade(float vis, float sx, float sy, const SFlareFrame& frame);

struct SFlare;
// The angle of one chain element; dx, dy is the flare axis in normalised screen units.
float FlareAngle(const SFlare& flare, float fSpin, float dx, float dy);

// ---- Satellites.cpp ----------------------------------------------------------------------

// The label's ARGB colour for the camera's visit clock: pulses once a second from 51 to 255.
unsigned int SatelliteLabelColor(float fObserveTime);

// Where the label's pieces go, as OutChar / OutText2 arguments (fractions of the viewport, from the
// top left), given the projected label point A and satellite centre B in pixels.
struct SLabelLayout {
    float aCornerX[4], aCornerY[4];  // glyphs 51, 52, 53, 54
    float fNameX, fNameY;
};
SLabelLayout SatelliteLabelLayout(const D3DXVECTOR3& vA, const D3DXVECTOR3& vB, float fWidth, float fHeight,
                                  int nNameLength);

// ---- Texts.cpp ---------------------------------------------------------------------------

// Longest caption line kept; the rest of a longer line is dropped.
constexpr int TEXT_MAX_LINE = 255;

// Splits captions text into blocks: lines before the first "#" line form block 0, each "#" line
// opens a block of its own.
std::vector<std::vector<std::string>> ParseTexts(const char* pData, int nSize);

// The font cell of a character, and the texture rectangle drawn for a cell.
int GlyphCell(unsigned char c);
void GlyphTexCoords(int nCell, float* pS0, float* pT0, float* pS1, float* pT1);

// One frame of a caption block: adds the frame's share of characters to *pChars, calls
// draw(line, count) for each line revealed so far, updates the fade in *pAlpha (after the drawing
// colour was taken, so pass the alpha to draw with first) and returns true when the block is over.
template <class FDraw>
bool CaptionStep(const std::vector<std::string>& block, float fElapsed, bool bShowTexts, float* pChars,
                 float* pAlpha, FDraw draw) {
    *pChars += 15.0f * fElapsed;
    int nPassed = 0;
    bool bFull = true;
    for (size_t i = 0; i < block.size(); ++i) {
        const int c = (int)(*pChars - (float)nPassed);
        if (c <= 0) {
            bFull = false;
            break;
        }
        draw(i, c);
        nPassed += (int)block[i].size();
    }
    // Fully bright for 10 characters' time after the last one, then faded over the next 10.
    if (bFull && *pChars > (float)(nPassed + 10)) *pAlpha = (*pChars - (float)nPassed - 10.0f) / -10.0f + 1.0f;
    if ((bFull && *pChars > (float)(nPassed + 20)) || !bShowTexts) {
        *pChars = 0.0f;
        *pAlpha = 1.0f;
        return true;
    }
    return false;
}
// The top of line i in a block of n lines, from the top of the screen.
float CaptionLineY(int n, int i);

// One photo slot of a group at T seconds into it.
struct SPhotoSlot {
    float x, y;  // frame's lower left corner, y upwards
    float w, h;
    float b;      // brightness
    float fNoise; // noise amount N
};
// Fills up to three slots and returns how many are shown.
int PhotoGroupLayout(float T, SPhotoSlot aSlots[3]);
// The scan bar's position p (1 at the top, -1 at the bottom) in slot i at scene time fTime, and the
// bar's alpha for noise N at that position.
float ScanBarPhase(float fTime, int i);
float ScanBarAlpha(float N, float p);

// A colour whose four bytes are all trunc(255 * a), a clamped to 0..1.
unsigned int GreyARGB(float a);
// glColor4f of an ARGB colour.
void GLColorARGB(unsigned int dwColor);
