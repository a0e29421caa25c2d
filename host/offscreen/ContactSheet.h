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
    // False with *pError when there is nothing to show or the file cannot be written whole.
    bool Write(const std::string& path, std::string* pError) const;

    // A label: minutes and seconds (m:ss, with nDecimals of 0 to 2 after the seconds) of the time
    // rounded as a whole, so that 59.999 s is "1:00", never "0:60".
    static std::string Label(double dTime, int nDecimals);
    // The fewest decimals (up to 2) at which every one of the times is on its grid: whole seconds
    // for a picture every 5 s, tenths for one every 2.5 s.
    static int Decimals(const std::vector<double>& times);

private:
    struct SThumb {
        std::vector<unsigned char> rgba;
        double dTime;
    };
    int m_nThumbWidth, m_nThumbHeight = 0, m_nColumns;
    std::vector<SThumb> m_Thumbs;
};
