// Text.cpp - FreeType glyph rendering with a horizontal squeeze applied as a glyph transform.
#include "Text.h"

#include <cstdio>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace mediagen {

CFont::CFont(const char* file, float pixelSize, float xScale) : m_xScale(xScale)
{
    std::string path = std::string(HALCYRA_FONT_DIR) + "/" + file;
    // Without the library m_Face stays null, and every method then returns zero or draws nothing.
    if (FT_Init_FreeType(&m_Library) != 0) {
        m_Library = nullptr;
        return;
    }
    if (FT_New_Face(m_Library, path.c_str(), 0, &m_Face) != 0) {
        // A missing font would leave its text out of the pack without a word: the build stops.
        std::fprintf(stderr, "halcyra-mediagen: cannot read the font %s (Build-Depends: fonts-dejavu-core, "
                             "fonts-dejavu-extra)\n", path.c_str());
        std::_Exit(1);
    }
    // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel. The zero width means the
    // same as the height.
    FT_Set_Char_Size(m_Face, 0, (FT_F26Dot6)(pixelSize * 64), 72, 72);
    FT_Matrix m = {(FT_Fixed)(xScale * 65536), 0, 0, 0x10000};
    FT_Set_Transform(m_Face, &m, nullptr);
}

CFont::~CFont()
{
    // The face goes first, because closing the library also frees the faces it still owns.
    if (m_Face)
        FT_Done_Face(m_Face);
    if (m_Library)
        FT_Done_FreeType(m_Library);
}

float CFont::Ascender() const { return m_Face ? m_Face->size->metrics.ascender / 64.0f : 0; }

float CFont::Measure(const std::string& text, float tracking) const
{
    if (!m_Face)
        return 0;
    float w = 0;
    // Each byte is one character code, so UTF-8 sequences are not decoded. Unsigned keeps codes
    // above 127 from turning negative.
    for (unsigned char ch : text) {
        // The advance already includes the horizontal squeeze, since FreeType transforms it on
        // loading. Tracking is added after the last character too, which centring has to allow
        // for.
        if (FT_Load_Char(m_Face, ch, FT_LOAD_DEFAULT) == 0)
            w += m_Face->glyph->advance.x / 64.0f + tracking;
    }
    return w;
}

void CFont::Draw(Image& img, float x, float baseline, const std::string& text, const Vec3& colour,
                 float tracking, float opacity) const
{
    if (!m_Face)
        return;
    float pen = x;
    for (unsigned char ch : text) {
        // The fractional pen position goes into the transform so glyphs sit where measured.
        FT_Matrix m = {(FT_Fixed)(m_xScale * 65536), 0, 0, 0x10000};
        // With the pen at 10.4 the glyph is shifted by 25/64 of a pixel here and placed from
        // column 10 below. This changes the shared face even though Draw() is const.
        FT_Vector delta = {(FT_Pos)((pen - std::floor(pen)) * 64), 0};
        FT_Set_Transform(m_Face, &m, &delta);
        // A glyph that fails to load leaves the pen where it is, as Measure() does, so both widths
        // agree.
        if (FT_Load_Char(m_Face, ch, FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot g = m_Face->glyph;
        // bitmap_top counts upwards from the baseline while rows count down, hence the
        // subtraction.
        int ox = (int)std::floor(pen) + g->bitmap_left, oy = (int)std::lround(baseline) - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int px = ox + (int)col, py = oy + (int)row;
                if (px < 0 || py < 0 || px >= img.w || py >= img.h)
                    continue;
                // The rendered bitmap holds 8-bit coverage, scaled here to 0..1 and used as the
                // blend weight.
                float a = g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f * opacity;
                float* p = img.At(px, py);
                const float c[3] = {colour.x, colour.y, colour.z};
                for (int k = 0; k < std::min(img.c, 3); ++k)
                    p[k] = p[k] * (1 - a) + c[k] * a;
                if (img.c == 2 || img.c == 4)
                    p[img.c - 1] = p[img.c - 1] * (1 - a) + a;
            }
        pen += g->advance.x / 64.0f + tracking;
    }
}

}  // namespace mediagen
