// FpsCounter.h - the frame rate of the host loop, drawn in a corner of a view (the -fps option),
// with a tiny built-in bitmap font so that it needs nothing from the media pack.
#pragma once

class CFpsCounter {
public:
    // Counts one frame at wall time `now` (seconds); the rate is refreshed about once a second.
    void Frame(double now);
    double Rate() const { return m_dRate; }
    // Draws "FPS: 29.9" at the top left of the current viewport, leaving the GL state as found.
    void Draw() const;

private:
    double m_dWindowStart = -1.0;
    int m_nFrames = 0;
    double m_dRate = 0.0;
};
