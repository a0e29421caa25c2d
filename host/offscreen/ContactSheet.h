// ContactSheet.h - one picture of many moments: each captured frame shrunk into a grid, with its
// scene time written under it, so that a run without a display leaves something to look at.
#pragma once

#include <string>
#include <vector>

class CContactSheet {
public:
    // Thumbnails nThumbWidth pixels wide (the height follows the frames' shape), nColumns across.
    CContactSheet(int nThumbWidth = 320, int nColumns = 4);
    // A frame of top-down RGBA pixels, shown at scene time dTime.
    void Add(const unsigned char* pRGBA, int nWidth, int nHeight, double dTime);
    int Count() const { return (int)m_Thumbs.size(); }
    bool Write(const std::string& path) const;

private:
    struct SThumb {
        std::vector<unsigned char> rgba;
        double dTime;
    };
    int m_nThumbWidth, m_nThumbHeight = 0, m_nColumns;
    std::vector<SThumb> m_Thumbs;
};
