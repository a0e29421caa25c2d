// ContactSheet.cpp - box-filtered thumbnails in a grid on black, each labelled with its scene
// time in the program's own font (saver/core/BuiltinFont.h), written as one PNG.
#include "host/offscreen/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/offscreen/PngWriter.h"
#include "saver/core/BuiltinFont.h"

namespace {

// Shrinks captured frames into thumbnails and lays them out in one labelled PNG. Add reduces each
// frame as it arrives and keeps only the small copy, in call order. Write then sizes the sheet
// from the number of thumbnails, copies them in row by row and has DrawLabel put each scene time
// underneath. The first accepted frame fixes the thumbnail height that the later ones and the grid
// rely on.
const int GAP = 8;
const int LABEL = BUILTIN_FONT_CELL_H / 2 + 6;  // label row under each thumbnail (font at half size)

// Writes text at half the font's size, in grey, with its top-left corner at (x, y).
void DrawLabel(std::vector<unsigned char>* pSheet, int sheetW, int sheetH, int x, int y, const char* text) {
    const int cw = BUILTIN_FONT_CELL_W / 2, ch = BUILTIN_FONT_CELL_H / 2;
    for (int i = 0; text[i]; ++i) {
        const int g = (unsigned char)text[i] - BUILTIN_FONT_FIRST;
        // A skipped character still takes up its cell, because the position comes from i.
        if (g <= 0 || g >= 95) continue;
        const int gx = (g % BUILTIN_FONT_COLUMNS) * BUILTIN_FONT_CELL_W, gy = (g / BUILTIN_FONT_COLUMNS) * BUILTIN_FONT_CELL_H;
        for (int v = 0; v < ch; ++v)
            for (int u = 0; u < cw; ++u) {
                const int px = x + i * cw + u, py = y + v;
                if (px < 0 || py < 0 || px >= sheetW || py >= sheetH) continue;
                // The mean of the 2x2 font pixels under this one.
                int a = 0;
                for (int k = 0; k < 4; ++k)
                    a += BUILTIN_FONT_PIXELS[(size_t)(gy + 2 * v + k / 2) * BUILTIN_FONT_W + (size_t)(gx + 2 * u + k % 2)];
                unsigned char* p = &(*pSheet)[((size_t)py * sheetW + px) * 4];
                // Four full font pixels sum to 1020, which gives grey 200. Taking the maximum
                // means a label never darkens what is already there.
                for (int c = 0; c < 3; ++c) p[c] = (unsigned char)std::max<int>(p[c], a * 200 / (4 * 255));
            }
    }
}

}  // namespace

// The lower limits keep the divisions by the thumbnail width and the column count away from zero.
CContactSheet::CContactSheet(int nThumbWidth, int nColumns)
    : m_nThumbWidth(std::max(nThumbWidth, 8)), m_nColumns(std::max(nColumns, 1)) {}

void CContactSheet::Add(const unsigned char* pRGBA, int nWidth, int nHeight, double dTime) {
    if (!pRGBA || nWidth < 1 || nHeight < 1) return;
    // A 1280x720 first frame at width 320 gives 180 rows. A later frame of another shape is
    // stretched to that size.
    if (m_Thumbs.empty()) m_nThumbHeight = std::max(1, (int)((long long)m_nThumbWidth * nHeight / nWidth));
    const int tw = m_nThumbWidth, th = m_nThumbHeight;
    SThumb thumb;
    thumb.dTime = dTime;
    // Alpha stays at this 255, since the averaging below writes only the three colours.
    thumb.rgba.assign((size_t)tw * th * 4, 255);
    for (int y = 0; y < th; ++y) {
        // With 720 rows shrunk to 180, row 1 averages source rows 4 to 7. A frame smaller than the
        // thumbnail still gets one source row per box, so its pixels repeat.
        const int y0 = (int)((long long)y * nHeight / th), y1 = std::max(y0 + 1, (int)((long long)(y + 1) * nHeight / th));
        for (int x = 0; x < tw; ++x) {
            const int x0 = (int)((long long)x * nWidth / tw), x1 = std::max(x0 + 1, (int)((long long)(x + 1) * nWidth / tw));
            unsigned sum[3] = {0, 0, 0}, n = 0;
            for (int sy = y0; sy < y1 && sy < nHeight; ++sy)
                for (int sx = x0; sx < x1 && sx < nWidth; ++sx, ++n)
                    for (int c = 0; c < 3; ++c) sum[c] += pRGBA[((size_t)sy * nWidth + sx) * 4 + c];
            for (int c = 0; c < 3; ++c) thumb.rgba[((size_t)y * tw + x) * 4 + c] = (unsigned char)(sum[c] / std::max(n, 1u));
        }
    }
    m_Thumbs.push_back(std::move(thumb));
}

bool CContactSheet::Write(const std::string& path, std::string* pError) const {
    if (m_Thumbs.empty()) {
        *pError = "no pictures for the contact sheet " + path;
        return false;
    }
    const int n = (int)m_Thumbs.size();
    // Three pictures with four columns allowed make a sheet three wide; five make two rows.
    const int cols = std::min(m_nColumns, n), rows = (n + cols - 1) / cols;
    const int cellW = m_nThumbWidth + GAP, cellH = m_nThumbHeight + LABEL + GAP;
    // Each cell includes the gap on its right and below, so one more GAP supplies the left and top
    // margins.
    const int W = cols * cellW + GAP, H = rows * cellH + GAP;
    std::vector<double> times;
    for (const SThumb& thumb : m_Thumbs) times.push_back(thumb.dTime);
    // One precision for the whole sheet keeps its labels alike.
    const int decimals = Decimals(times);
    std::vector<unsigned char> sheet((size_t)W * H * 4, 0);
    for (size_t i = 3; i < sheet.size(); i += 4) sheet[i] = 255;
    for (int i = 0; i < n; ++i) {
        const int ox = GAP + (i % cols) * cellW, oy = GAP + (i / cols) * cellH;
        for (int y = 0; y < m_nThumbHeight; ++y)
            std::copy_n(&m_Thumbs[(size_t)i].rgba[(size_t)y * m_nThumbWidth * 4], (size_t)m_nThumbWidth * 4,
                        &sheet[((size_t)(oy + y) * W + ox) * 4]);
        DrawLabel(&sheet, W, H, ox, oy + m_nThumbHeight + 3, Label(m_Thumbs[(size_t)i].dTime, decimals).c_str());
    }
    return WritePngRGBA(path.c_str(), W, H, sheet.data(), pError);
}

std::string CContactSheet::Label(double dTime, int nDecimals) {
    nDecimals = std::min(std::max(nDecimals, 0), 2);
    // At one decimal, 62.5 s becomes 625 units: 1 minute with 25 left over, printed as "1:02.5".
    const long long scale = nDecimals == 0 ? 1 : nDecimals == 1 ? 10 : 100;
    // Rounded once, in units of the last digit shown; minutes and seconds come from that count.
    const long long units = std::llround(std::max(dTime, 0.0) * (double)scale);
    const long long minutes = units / (60 * scale), rest = units % (60 * scale);
    char text[48];
    if (nDecimals == 0)
        std::snprintf(text, sizeof(text), "%lld:%02lld", minutes, rest);
    else
        std::snprintf(text, sizeof(text), "%lld:%02lld.%0*lld", minutes, rest / scale, nDecimals, rest % scale);
    return text;
}

int CContactSheet::Decimals(const std::vector<double>& times) {
    // The simulated clock adds 1/30 s steps, so a time "on" a grid is within a hair of it.
    for (int d = 0; d < 2; ++d) {
        const double scale = d == 0 ? 1.0 : 10.0;
        bool onGrid = true;
        // The tolerance applies to the scaled value: 2.5 fails as whole seconds, but 25 passes as
        // tenths. An empty list passes at once and gives 0.
        for (double t : times) onGrid = onGrid && std::fabs(t * scale - std::round(t * scale)) < 1e-3;
        if (onGrid) return d;
    }
    return 2;
}
