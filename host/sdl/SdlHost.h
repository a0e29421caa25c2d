// SdlHost.h - the screen saver's run loop under SDL2: makes the windows and their views, starts
// the main display's view first, ticks every view on the host loop's pacing and ends on the user's or the
// system's word, stopping every view.
#pragma once

struct SSdlHostOptions {
    enum EKind { FULL_SCREEN, WINDOW, PREVIEW, EMBED };
    EKind eKind = FULL_SCREEN;
    int nWidth = 1280;                // WINDOW and PREVIEW
    int nHeight = 720;
    unsigned long nForeignWindow = 0;  // EMBED: the X window to draw into, 0 for the root
    bool bFps = false;                 // draw the frame rate in a corner
    double dStartTime = 0.0;           // HostNow() at program start, for the timing line
};

// Runs until the end; the exit status (0 after a clean end, 1 when nothing could be shown).
int RunSdlHost(const SSdlHostOptions& options);
