// ErrorScreen.h - what a display shows when it cannot show the scene: the error picture in the
// middle of the view (the pack's, or a panel drawn with the built-in font when the pack cannot
// give one) and, under it, the one line that says what was tried and why.
#pragma once

#include <string>

class CErrorScreen {
public:
    // What failed, for the panel's words: what a user can do differs.
    enum ECause { PACK_MISSING, PACK_UNREADABLE, GRAPHICS, OTHER };
    static const char* Advice(ECause eCause);

    // nPicture is the pack's error picture, or 0 for the built-in panel, whose text follows
    // eCause. Draws into the whole viewport of the current context and leaves the enable bits and
    // matrices as it found them.
    void Draw(unsigned int nPicture, const std::string& sLine, ECause eCause = OTHER);

private:
    unsigned int Font();

    unsigned int m_nFont = 0;  // of this drawer's context; lives as long as the context
};
