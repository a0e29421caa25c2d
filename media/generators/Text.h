// Text.h - text rasterised with FreeType from the DejaVu fonts of Debian's fonts-dejavu-core.
#pragma once

#include "Image.h"

#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace mediagen {

class CFont {
public:
    // file is a name inside the DejaVu folder, e.g. "DejaVuSans.ttf". One instance per thread.
    CFont(const char* file, float pixelSize, float xScale = 1.0f);
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    bool IsOpen() const { return m_Face != nullptr; }
    // Width of the text's advances in pixels, with extra tracking after each character.
    float Measure(const std::string& text, float tracking = 0) const;
    // Blends the text over img in colour; (x, baseline) is the pen's start.
    void Draw(Image& img, float x, float baseline, const std::string& text, const Vec3& colour,
              float tracking = 0, float opacity = 1) const;
    float Ascender() const;

private:
    ::FT_LibraryRec_* m_Library = nullptr;
    ::FT_FaceRec_* m_Face = nullptr;
    float m_xScale;
};

}  // namespace mediagen
