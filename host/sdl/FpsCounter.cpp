// FpsCounter.cpp - frame rate over windows of about one second, and its 5x7 pixel text.
#include "host/sdl/FpsCounter.h"

#include <cstdio>
#include <cstring>

#include "saver/core/GL.h"

namespace {

// Rows top to bottom, five bits each, the leftmost pixel in bit 4.
struct SGlyph {
    char c;
    unsigned char rows[7];
};
const SGlyph FPS_FONT[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}}, {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}}, {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}}, {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}}, {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}}, {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}}, {':', {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x0c, 0x00}},
    {'F', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10}}, {'P', {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10}},
    {'S', {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e}},
};

// Searches the table from front to back, which is short enough for that. A character without a
// glyph, such as the space in "FPS: 29.9", gives null, and Draw then leaves its cell blank.
const unsigned char* GlyphRows(char c) {
    for (const SGlyph& g : FPS_FONT)
        if (g.c == c) return g.rows;
    return nullptr;
}

}  // namespace

void CFpsCounter::Frame(double now) {
    // A negative start means that no window is open yet, so the first frame opens one and no rate
    // comes of it.
    if (m_dWindowStart < 0) m_dWindowStart = now;
    ++m_nFrames;
    const double span = now - m_dWindowStart;
    if (span >= 1.0) {
        // The frame that opened the window is counted too, so n frames span n - 1 intervals: 31
        // frames over 1.0 s give 30.0. This frame also opens the next window, which is why the
        // count restarts at 1 and not 0.
        m_dRate = (m_nFrames - 1) / span;
        m_dWindowStart = now;
        m_nFrames = 1;
    }
}

void CFpsCounter::Draw() const {
    char text[32];
    snprintf(text, sizeof(text), "FPS: %.1f", m_dRate);

    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    const int scale = vp[3] >= 720 ? 3 : 2;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glActiveTexture(GL_TEXTURE1);
    // GL_TEXTURE_2D is enabled per texture unit, so unit 1 needs its own disable or its texture
    // would still colour the text.
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel with y upwards, so the integer coordinates below are viewport pixels.
    glOrtho(0, vp[2], 0, vp[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // Top left, clear of the captions at the bottom; a dark box keeps it readable on the sun.
    const int len = (int)strlen(text);
    // The bottom edge of the text. For a viewport 720 high, scale is 3, margin 12 and base 720 -
    // 12 - 21 = 687.
    const int margin = 4 * scale, base = vp[3] - margin - 7 * scale;
    // A character cell is six font pixels wide, five for the glyph and one for the gap; the box
    // adds one on each side.
    const int boxW = len * 6 * scale + 2 * scale, boxH = 9 * scale;
    glColor4f(0, 0, 0, 1);
    glRecti(margin - scale, base - scale, margin - scale + boxW, base - scale + boxH);
    glColor4f(1, 1, 0.3f, 1);
    glBegin(GL_QUADS);
    for (int i = 0; i < len; ++i) {
        const unsigned char* rows = GlyphRows(text[i]);
        if (!rows) continue;
        for (int r = 0; r < 7; ++r)
            for (int b = 0; b < 5; ++b) {
                if (!(rows[r] & (0x10 >> b))) continue;
                // Row 0 is the top of the glyph but y grows upwards, hence 6 - r.
                const int x = margin + (i * 6 + b) * scale, y = base + (6 - r) * scale;
                glVertex2i(x, y);
                glVertex2i(x + scale, y);
                glVertex2i(x + scale, y + scale);
                glVertex2i(x, y + scale);
            }
    }
    glEnd();

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
