// ErrorScreen.cpp - the failure screen, drawn in pixels so its words stay sharp and readable at
// any view size: text shrinks to fit down to a legible size and then wraps. Everything here comes
// from the program itself (the font of BuiltinFont.h), except the pack's picture when it has one.
#include "core/ErrorScreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BuiltinFont.h"
#include "core/GL.h"
#include "resources/TextureBatch.h"

namespace {

const float MIN_TEXT_PX = 14.0f;  // the smallest cell height that still reads

struct SColour {
    float r, g, b;
};
const SColour WHITE = {0.925f, 0.94f, 0.965f};
const SColour GREY = {0.667f, 0.722f, 0.8f};
const SColour AMBER = {0.94f, 0.69f, 0.314f};

// Cell width of text set at cell height h.
float CharWidth(float h) { return h * (float)BUILTIN_FONT_CELL_W / (float)BUILTIN_FONT_CELL_H; }

void Rect(float x0, float y0, float x1, float y1, const SColour& top, const SColour& bottom) {
    glBegin(GL_QUADS);
    glColor4f(top.r, top.g, top.b, 1.0f);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glColor4f(bottom.r, bottom.g, bottom.b, 1.0f);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// One row of text with its top-left corner at (x, y), in pixels with y downwards.
void TextRow(const std::string& s, float x, float y, float h, const SColour& c) {
    const float w = CharWidth(h);
    const float du = 1.0f / BUILTIN_FONT_COLUMNS, dv = 1.0f / BUILTIN_FONT_ROWS;
    glColor4f(c.r, c.g, c.b, 1.0f);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < s.size(); ++i) {
        int g = (unsigned char)s[i] - BUILTIN_FONT_FIRST;
        if (g <= 0 || g >= 95) continue;  // the blank, and what the font does not hold
        const float u = (float)(g % BUILTIN_FONT_COLUMNS) * du, v = (float)(g / BUILTIN_FONT_COLUMNS) * dv;
        const float x0 = x + (float)i * w;
        glTexCoord2f(u, v);
        glVertex2f(x0, y);
        glTexCoord2f(u, v + dv);
        glVertex2f(x0, y + h);
        glTexCoord2f(u + du, v + dv);
        glVertex2f(x0 + w, y + h);
        glTexCoord2f(u + du, v);
        glVertex2f(x0 + w, y);
    }
    glEnd();
}

// Splits s into rows of at most n characters, after a blank or a '/' where it can.
std::vector<std::string> Wrap(const std::string& s, size_t n) {
    std::vector<std::string> rows;
    size_t start = 0;
    while (s.size() - start > n) {
        size_t cut = start + n;
        for (size_t i = start + n; i > start + n / 2; --i)
            if (s[i - 1] == ' ' || s[i - 1] == '/') {
                cut = i;
                break;
            }
        rows.push_back(s.substr(start, cut - start));
        start = cut;
        while (start < s.size() && s[start] == ' ') ++start;
    }
    rows.push_back(s.substr(start));
    return rows;
}

// Text centred on cx in at most maxW pixels: at height h, wrapped to the width; with bShrink, first
// made smaller to fit on one row, down to the legible least. Returns the height of the rows.
float TextBlock(const std::string& s, float cx, float y, float h, float maxW, const SColour& c, bool bShrink) {
    const float fit = maxW / ((float)std::max<size_t>(s.size(), 1) * CharWidth(1.0f));
    if (bShrink) h = std::max(std::min(h, fit), std::min(h, MIN_TEXT_PX));
    h = std::floor(h);
    const size_t n = std::max<size_t>(1, (size_t)(maxW / CharWidth(h)));
    const std::vector<std::string> rows = Wrap(s, n);
    for (size_t i = 0; i < rows.size(); ++i)
        TextRow(rows[i], std::floor(cx - 0.5f * (float)rows[i].size() * CharWidth(h)), y + (float)i * h * 1.1f, h, c);
    return (float)rows.size() * h * 1.1f;
}

}  // namespace

unsigned int CErrorScreen::Font() {
    if (m_nFont) return m_nFont;
    GLuint n = 0;
    glGenTextures(1, &n);
    TextureBind(GL_TEXTURE_2D, n);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, BUILTIN_FONT_W, BUILTIN_FONT_H, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 BUILTIN_FONT_PIXELS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_nFont = n;
    return m_nFont;
}

const char* CErrorScreen::Advice(ECause eCause) {
    switch (eCause) {
        case PACK_MISSING:
            return "The media pack is not where Halcyra looked for it (the line below says where it looked). "
                   "Reinstall Halcyra, or give the pack's place with --pack.";
        case PACK_UNREADABLE:
            return "The media pack cannot be read: it is damaged, made with another password, or lacks "
                   "what the scene needs. Reinstall Halcyra, or test a pack of your own with halcyra-pack check.";
        case GRAPHICS:
            return "The graphics driver does not offer OpenGL multitexturing with texture combiners. "
                   "Update the graphics driver.";
        default:
            return "The scene could not be set up; the line below says what was tried.";
    }
}

void CErrorScreen::Draw(unsigned int nPicture, const std::string& sLine, ECause eCause) {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    const float W = (float)std::max(vp[2], 1), H = (float)std::max(vp[3], 1);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ENABLE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, W, H, 0.0, -1.0, 1.0);  // pixels, y downwards
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // The picture's place: the middle 60% by 40% of the view. The built-in panel keeps that width
    // where its words fit, and takes the height they need.
    static const char TITLE[] = "Halcyra cannot start";
    const char* const BODY = Advice(eCause);
    float px0 = 0.2f * W, px1 = 0.8f * W, py0 = 0.3f * H, py1 = 0.7f * H;
    float titleH = 0, bodyH = 0, inner = 0;
    if (!nPicture) {
        const float pw = std::min(std::max(0.6f * W, 360.0f), 0.96f * W);
        px0 = std::floor(0.5f * (W - pw));
        px1 = px0 + pw;
        inner = 0.86f * pw;
        titleH = std::floor(std::max(std::min({0.056f * H, 40.0f, inner / ((float)sizeof(TITLE) * CharWidth(1.0f))}),
                                     MIN_TEXT_PX));
        bodyH = std::floor(std::min(std::max(0.03f * H, 12.0f), 22.0f));
        const size_t rows = Wrap(BODY, std::max<size_t>(1, (size_t)(inner / CharWidth(bodyH)))).size();
        const float ph = std::max(0.4f * H, 2.6f * titleH + (float)rows * bodyH * 1.1f + 1.5f * bodyH);
        py0 = std::floor(std::max(0.5f * (H - ph) - 0.03f * H, 0.0f));
        py1 = py0 + ph;
    }
    const float pw = px1 - px0, ph = py1 - py0;
    if (nPicture) {
        glEnable(GL_TEXTURE_2D);
        TextureBind(GL_TEXTURE_2D, nPicture);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(px0, py0);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(px0, py1);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(px1, py1);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(px1, py0);
        glEnd();
    } else {
        glDisable(GL_TEXTURE_2D);
        Rect(px0, py0, px1, py1, {0.063f, 0.094f, 0.157f}, {0.024f, 0.035f, 0.063f});
        const float b = std::max(1.0f, std::floor(H * 0.0032f)), m = std::floor(std::max(H * 0.014f, 3.0f));
        const SColour frame = {0.35f, 0.47f, 0.63f};
        Rect(px0 + m, py0 + m, px1 - m, py0 + m + b, frame, frame);
        Rect(px0 + m, py1 - m - b, px1 - m, py1 - m, frame, frame);
        Rect(px0 + m, py0 + m, px0 + m + b, py1 - m, frame, frame);
        Rect(px1 - m - b, py0 + m, px1 - m, py1 - m, frame, frame);
    }

    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TextureBind(GL_TEXTURE_2D, Font());
    const float cx = 0.5f * W;
    if (!nPicture) {
        // Title and body together, centred in the panel.
        const size_t rows = Wrap(BODY, std::max<size_t>(1, (size_t)(inner / CharWidth(bodyH)))).size();
        const float content = 1.6f * titleH + (float)rows * bodyH * 1.1f;
        float y = std::floor(py0 + 0.5f * (ph - content));
        y += TextBlock(TITLE, cx, y, titleH, inner, WHITE, true) + 0.5f * titleH;
        TextBlock(BODY, cx, y, bodyH, inner, GREY, false);
    }
    (void)pw;
    // The cause, under the picture and as wide as the view allows.
    const float h = std::max(MIN_TEXT_PX, std::min(0.045f * H, 28.0f));
    TextBlock(sLine, cx, py1 + 0.04f * H, h, 0.94f * W, AMBER, true);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
