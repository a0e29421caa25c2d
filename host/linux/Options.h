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
                 WAYLAND_OVERLAY, WALLPAPER, PRINT_SETTINGS, IDLE_WATCH };
    EMode eMode = AUTO;
    int nWidth = 1280, nHeight = 720;  // --window
    bool bSizeGiven = false;
    unsigned long nForeignWindow = 0;  // EMBED: 0 is the root window
    bool bFps = false;
    std::string sPack;                 // --pack; empty: beside the program, then the data folder
    SRunOverrides overrides;
    SCaptureOptions capture;
    std::vector<SDesktopDisplay> layout;  // --layout WxH+X+Y,...
    bool bDateGiven = false;  // --date: the true sky's moment at the first picture, UTC seconds since 1970
    double dDate = 0.0;
    int nIdleSeconds = 0;                // --idle; 0: the stored minutes
    std::vector<std::string> saverArgs;  // IDLE_WATCH: the other options, for each saver it starts
};

// Fills *pLine from argv. Options take one dash or two. False with a one-line reason on a bad
// option or value. XSCREENSAVER_WINDOW (hex or decimal) is read for -root and when no mode is given.
bool ParseCommandLine(int argc, char** argv, SHostCommandLine* pLine, std::string* pError);
bool ParseLayout(const char* text, std::vector<SDesktopDisplay>* pLayout);
// WxH, each from 1 to 16384.
bool ParseSize(const char* s, int* pW, int* pH);

// --help's groups, in its order.
enum EOptionGroup { OPTIONS_MODES, OPTIONS_SETTINGS, OPTIONS_CAPTURE, OPTIONS_OTHER };
// One option as --help and the manual page show it.
struct SOptionHelp {
    const char* sName;   // as --help spells it: "--window", "-volume"
    const char* sAlias;  // its other name ("-h", a check box's "-no-sound"), or null
    const char* sArg;    // its argument's name, or null
    EOptionGroup eGroup;
    const char* sHelp;
};
// Every option the command line takes, the settings' among them.
std::vector<SOptionHelp> OptionList();
// --help: every option, grouped and aligned.
std::string Usage();
