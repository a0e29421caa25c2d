// Options.h - the command line of `halcyra`: which mode to run, its sizes, the offscreen capture,
// the window a locker hands over, and the settings overridden for one run.
#pragma once

#include <string>
#include <vector>

#include "host/ScreenSaverView.h"
#include "host/offscreen/Capture.h"

struct SDesktopDisplay {
    int x, y, width, height;  // desktop coordinates, y downwards
};

struct SHostCommandLine {
    enum EMode { AUTO, FULL_SCREEN, WINDOW, PREVIEW, OFFSCREEN, EMBED, CONFIGURE, HELP, VERSION,
                 WAYLAND_OVERLAY, WALLPAPER, IDLE_WATCH };
    EMode eMode = AUTO;
    int nWidth = 1280, nHeight = 720;  // --window
    bool bSizeGiven = false;
    unsigned long nForeignWindow = 0;  // EMBED: 0 is the root window
    bool bFps = false;
    std::string sPack;                 // --pack; empty: beside the program, then the data folder
    SRunOverrides overrides;
    SCaptureOptions capture;
    bool bCaptureGiven = false;  // any of the offscreen options was given
    std::vector<SDesktopDisplay> layout;  // --layout WxH+X+Y,...
    int nIdleSeconds = 0;        // --idle; 0: the stored delay
    std::vector<std::string> saverArgs;  // IDLE_WATCH: the options each saver it starts gets
    bool bDateGiven = false;  // --date: the true sky's moment at the first picture, UTC seconds since 1970
    double dDate = 0.0;
};

// Fills *pLine from argv. Options take one dash or two. False with a one-line reason on a bad
// option or value. XSCREENSAVER_WINDOW (hex or decimal) is read for -root and when no mode is given.
bool ParseCommandLine(int argc, char** argv, SHostCommandLine* pLine, std::string* pError);
bool ParseLayout(const char* text, std::vector<SDesktopDisplay>* pLayout);
const char* Usage();
