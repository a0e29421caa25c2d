// Options.cpp - parsing the command line: GNU-style modes (--window 800x600) beside the
// single-dash settings that xscreensaver users know (-volume 30, -no-sound, -root).
#include "host/linux/Options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sdl/ForeignWindow.h"
#include "saver/math/Almanac.h"

namespace {

bool ParseSize(const char* s, int* pW, int* pH) {
    int w = 0, h = 0;
    char extra = 0;
    if (!s || sscanf(s, "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    *pW = w;
    *pH = h;
    return true;
}

// The setting an option names, without its dashes; *pValue is "1" or "0" for a check box's flags
// and null for a flag that takes a value.
const SSettingRow* SettingForOption(const std::string& opt, const char** pValue) {
    auto bare = [](const char* flag) { return flag + (flag[1] == '-' ? 2 : 1); };
    for (const SSettingRow& r : SettingsTable()) {
        if (opt == bare(r.sFlag)) {
            *pValue = r.eKind == ESettingKind::BOOL ? "1" : nullptr;
            return &r;
        }
        if (r.sOffFlag && opt == bare(r.sOffFlag)) {
            *pValue = "0";
            return &r;
        }
    }
    return nullptr;
}

bool SetMode(SHostCommandLine* line, SHostCommandLine::EMode mode, const std::string& opt,
             std::string* pError) {
    if (line->eMode != SHostCommandLine::AUTO && line->eMode != mode) {
        *pError = "--" + opt + " cannot be combined with another mode";
        return false;
    }
    line->eMode = mode;
    return true;
}

}  // namespace

const char* Usage() {
    return "usage: halcyra [mode] [options]\n"
           "modes:\n"
           "  (none)               full screen on every display (Wayland's overlay when only\n"
           "                       WAYLAND_DISPLAY is set; without a display, status 2: see --offscreen);\n"
           "                       a clear mouse movement, a key or a click ends it\n"
           "  --window [WxH]       one window on the desktop (default 1280x720); a key or closing it ends it\n"
           "  --preview [WxH]      the small preview: splash only, no music (default 296x184)\n"
           "  --offscreen          draw without a window into PNG files, on a simulated clock:\n"
           "      --frames N --size WxH --time T --seed S --output DIR\n"
           "      --every S            one picture every S scene seconds (the frames between are run,\n"
           "                       not drawn); a picture at T is what the saver shows T s after it starts\n"
           "      --contact-sheet FILE  every picture shrunk into one PNG, with its time\n"
           "      --video FILE    a clip instead of PNGs: FILE.webm (VP9, Opus) or FILE.mp4 (H.264,\n"
           "                       AAC), with the music the saver plays at those moments (as the\n"
           "                       settings and -volume/-no-sound say); e.g. --time 0 --frames 600\n"
           "      --date YYYY-MM-DDTHH:MM:SSZ  the true sky's clock at the first picture (UTC;\n"
           "                       default: now)\n"
           "      --layout WxH+X+Y[,WxH+X+Y...]  several displays (desktop coordinates, the first is\n"
           "                       the main one), one PNG per display and frame; the stored settings\n"
           "                       and the options below apply, the music never plays\n"
           "  -root                draw into XSCREENSAVER_WINDOW, or the root window\n"
           "  -window-id ID        draw into the X window ID (hex or decimal)\n"
           "  --wayland-overlay    Wayland (layer shell): full screen above every window on every\n"
           "                       output, for an idle daemon; ends as full screen does, or on SIGTERM\n"
           "  --wallpaper          Wayland (layer shell): a live wallpaper on every output, no input,\n"
           "                       no music unless -sound is given\n"
           "  --configure          the settings sheet\n"
           "  --idle-watch         stay in the background and start the full-screen saver when the\n"
           "                       session has been idle for the stored delay, ending it on input\n"
           "                       (GNOME, or an X server's screen-saver extension)\n"
           "      --idle SECONDS   the delay for this run instead of the stored minutes\n"
           "  --help, --version\n"
           "settings for this run only (the stored ones stay):\n"
           "  -volume N (0-100)  -sound  -no-sound  -captions  -no-captions  -photos  -no-photos\n"
           "  -visits  -no-visits  -speed N (0-100)  -span  -same  -world earth|halcyra\n"
           "  --day-map FILE  --night-map FILE  -true-sky  -no-true-sky  -idle-minutes N (1-120)\n"
           "  --photo-folder DIR   show the JPEG and PNG pictures in DIR instead of the built-in photos\n"
           "other options:\n"
           "  -fps                 draw the frame rate in a corner (Wayland modes: print each\n"
           "                       output's rate on standard error)\n"
           "  --pack PATH          the media pack (default: beside the program, then the data folder)\n";
}

bool ParseLayout(const char* text, std::vector<SDesktopDisplay>* pLayout) {
    // X geometry, the offsets with their signs: 1920x1080+0+0,1280x1024-1280+0
    std::vector<SDesktopDisplay> out;
    const char* p = text;
    auto number = [&p](bool sign, int* pOut) {
        if (sign ? (*p != '+' && *p != '-') : !isdigit((unsigned char)*p)) return false;
        char* end = nullptr;
        errno = 0;
        const long v = strtol(p, &end, 10);
        if (errno || end == p || v < -100000 || v > 100000) return false;
        *pOut = (int)v;
        p = end;
        return true;
    };
    while (true) {
        SDesktopDisplay d;
        if (!number(false, &d.width) || *p++ != 'x' || !number(false, &d.height) ||
            !number(true, &d.x) || !number(true, &d.y))
            return false;
        if (d.width < 1 || d.height < 1 || d.width > 16384 || d.height > 16384) return false;
        out.push_back(d);
        if (*p == 0) break;
        if (*p++ != ',') return false;
    }
    if (out.size() > 10) return false;
    *pLayout = out;
    return true;
}

bool ParseCommandLine(int argc, char** argv, SHostCommandLine* pLine, std::string* pError) {
    SHostCommandLine& line = *pLine;
    std::vector<const char*> capture = {"halcyra"};
    bool bRoot = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || !arg[1]) {
            *pError = std::string("unexpected argument '") + arg + "' (try --help)";
            return false;
        }
        const std::string opt = arg + (arg[1] == '-' ? 2 : 1);
        const int first = i;
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        auto value = [&](const char** pValue) {
            if (!next) {
                *pError = "missing value after " + std::string(arg);
                return false;
            }
            *pValue = next;
            ++i;
            return true;
        };
        const char* v = nullptr;
        SRunOverrides& o = line.overrides;
        if (opt == "help" || opt == "h") {
            line.eMode = SHostCommandLine::HELP;
            return true;
        } else if (opt == "version") {
            line.eMode = SHostCommandLine::VERSION;
            return true;
        } else if (opt == "window" || opt == "preview") {
            if (!SetMode(&line, opt == "window" ? SHostCommandLine::WINDOW : SHostCommandLine::PREVIEW,
                         opt, pError))
                return false;
            if (next && next[0] != '-') {
                if (!ParseSize(next, &line.nWidth, &line.nHeight)) {
                    *pError = std::string("bad size '") + next + "' for " + arg + ", expected WxH";
                    return false;
                }
                line.bSizeGiven = true;
                ++i;
            }
        } else if (opt == "offscreen") {
            if (!SetMode(&line, SHostCommandLine::OFFSCREEN, opt, pError)) return false;
        } else if (opt == "frames" || opt == "size" || opt == "time" || opt == "seed" || opt == "output" ||
                   opt == "every" || opt == "contact-sheet" || opt == "video") {
            if (!value(&v)) return false;
            capture.push_back(argv[i - 1]);
            capture.push_back(v);
            if (!SetMode(&line, SHostCommandLine::OFFSCREEN, opt, pError)) return false;
        } else if (opt == "layout") {
            if (!value(&v)) return false;
            if (!ParseLayout(v, &line.layout)) {
                *pError = std::string("bad --layout '") + v + "', expected WxH+X+Y[,WxH+X+Y...] (1 to 10)";
                return false;
            }
            if (!SetMode(&line, SHostCommandLine::OFFSCREEN, opt, pError)) return false;
        } else if (opt == "date") {
            if (!value(&v)) return false;
            if (!AlmanacParseUtc(v, &line.dDate)) {
                *pError = std::string("bad --date '") + v + "', expected YYYY-MM-DDTHH:MM:SSZ (UTC)";
                return false;
            }
            line.bDateGiven = true;
            if (!SetMode(&line, SHostCommandLine::OFFSCREEN, opt, pError)) return false;
        } else if (opt == "pack") {
            if (!value(&v)) return false;
            line.sPack = v;
        } else if (opt == "wayland-overlay" || opt == "wallpaper") {
            if (!SetMode(&line, opt == "wallpaper" ? SHostCommandLine::WALLPAPER
                                                   : SHostCommandLine::WAYLAND_OVERLAY, opt, pError))
                return false;
        } else if (opt == "idle-watch") {
            if (!SetMode(&line, SHostCommandLine::IDLE_WATCH, opt, pError)) return false;
            continue;
        } else if (opt == "idle") {
            if (!value(&v)) return false;
            char* end = nullptr;
            errno = 0;
            const long n = strtol(v, &end, 10);
            if (errno || end == v || *end || n < 1 || n > 86400) {
                *pError = std::string("bad --idle '") + v + "', expected 1 to 86400 seconds";
                return false;
            }
            line.nIdleSeconds = (int)n;
            continue;
        } else if (opt == "configure") {
            if (!SetMode(&line, SHostCommandLine::CONFIGURE, opt, pError)) return false;
        } else if (opt == "root") {
            if (!SetMode(&line, SHostCommandLine::EMBED, opt, pError)) return false;
            bRoot = true;
        } else if (opt == "window-id") {
            if (!value(&v)) return false;
            if (!CForeignWindow::ParseWindowId(v, &line.nForeignWindow)) {
                *pError = std::string("bad window id '") + v + "', expected hex (0x...) or decimal";
                return false;
            }
            if (!SetMode(&line, SHostCommandLine::EMBED, opt, pError)) return false;
        } else if (const SSettingRow* row = SettingForOption(opt, &v)) {
            if (!v && !value(&v)) return false;
            if (!ParseSettingValue(*row, arg, v, &o.values, pError)) return false;
            o.Give(*row);
        } else if (opt == "fps") {
            line.bFps = true;
        } else {
            *pError = std::string("unknown option '") + arg + "' (try --help)";
            return false;
        }
        for (int k = first; k <= i; ++k) line.saverArgs.push_back(argv[k]);
    }
    if (line.nIdleSeconds && line.eMode != SHostCommandLine::IDLE_WATCH) {
        *pError = "--idle goes with --idle-watch";
        return false;
    }

    const char* xsw = getenv("XSCREENSAVER_WINDOW");
    const bool haveXsw = xsw && *xsw;
    if ((bRoot || line.eMode == SHostCommandLine::AUTO) && haveXsw && line.nForeignWindow == 0) {
        if (!CForeignWindow::ParseWindowId(xsw, &line.nForeignWindow)) {
            *pError = std::string("bad XSCREENSAVER_WINDOW '") + xsw + "', expected hex or decimal";
            return false;
        }
        line.eMode = SHostCommandLine::EMBED;
    }
    if (line.eMode == SHostCommandLine::PREVIEW && !line.bSizeGiven) {
        line.nWidth = 296;
        line.nHeight = 184;
    }
    line.bCaptureGiven = capture.size() > 1 || !line.layout.empty();
    if (!ParseCaptureOptions((int)capture.size(), capture.data(), 1, &line.capture, pError)) return false;
    return true;
}
