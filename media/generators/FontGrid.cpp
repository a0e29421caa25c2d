// FontGrid.cpp - the 8x8 glyph grids of the captions and labels, white on black. The passes
// sample each cell from 1/100 inside its top-left edges to its bottom-right edges and advance
// the pen by 0.6 of that, so each glyph is centred in the first 60% of the sampled window.
// Cells 51 to 54 hold the corner marks of the moon's label, with the corner at the centre.
#include "Image.h"
#include "Text.h"

namespace mediagen {

namespace {

const int CELL = 64, GRID = 8;

char CellCharacter(int g)
{
    static const char* SYMBOLS = ".,:/()[]<>*+-^$";
    if (g < 26)
        return (char)('A' + g);
    if (g < 36)
        return (char)('0' + g - 26);
    if (g < 51)
        return SYMBOLS[g - 36];
    if (g == 55)
        return '%';
    return 0;
}

// The corner mark of cell 51 (top-left of the frame) and its mirror images.
void DrawCorner(Image& img, int g)
{
    int cx0 = (g % GRID) * CELL, cy0 = (g / GRID) * CELL;
    const float window0 = CELL * 0.08f, centre = (window0 + CELL) * 0.5f;
    const float arm = 24.0f, thick = 2.5f;
    bool right = (g == 51 || g == 54), down = (g == 51 || g == 52);
    const int SS = 4;
    for (int y = 0; y < CELL; ++y)
        for (int x = 0; x < CELL; ++x) {
            float acc = 0;
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) {
                    float u = x + (i + 0.5f) / SS - centre, v = y + (j + 0.5f) / SS - centre;
                    if (!right) u = -u;
                    if (!down) v = -v;
                    bool horizontal = u >= -thick && u <= arm && std::fabs(v) <= thick;
                    bool vertical = v >= -thick && v <= arm && std::fabs(u) <= thick;
                    acc += (horizontal || vertical) ? 1.0f : 0.0f;
                }
            img.At(cx0 + x, cy0 + y)[0] = acc / (SS * SS);
        }
}

Bytes MakeGrid(const char* fontFile, float xScale, bool corners)
{
    Image img(CELL * GRID, CELL * GRID, 1);
    CFont font(fontFile, 52.0f, xScale);
    if (!font.IsOpen())
        return {};
    const float window0 = CELL * 0.08f;
    const float advance = (CELL - window0) * 0.6f;
    const float glyphCentreX = window0 + advance * 0.5f;
    const float capHeight = 38.0f;
    const float baseline = (window0 + CELL) * 0.5f + capHeight * 0.5f;
    for (int g = 0; g < GRID * GRID; ++g) {
        char ch = CellCharacter(g);
        if (ch) {
            std::string s(1, ch);
            float w = font.Measure(s);
            // Each glyph is drawn into its own cell-sized image so nothing spills into a neighbour.
            Image cell(CELL, CELL, 1);
            font.Draw(cell, glyphCentreX - w * 0.5f, baseline, s, Vec3(1, 1, 1));
            for (int y = 0; y < CELL; ++y)
                for (int x = 0; x < CELL; ++x)
                    img.At((g % GRID) * CELL + x, (g / GRID) * CELL + y)[0] = cell.At(x, y)[0];
        } else if (corners && g >= 51 && g <= 54) {
            DrawCorner(img, g);
        }
    }
    return EncodeJpg(img, 95);
}

CRegister regFontText("FontText.jpg", [] { return MakeGrid("DejaVuSansMono-Bold.ttf", 0.85f, true); });
CRegister regFont("Font.jpg", [] { return MakeGrid("DejaVuSans-Bold.ttf", 0.62f, true); });

}  // namespace

}  // namespace mediagen
