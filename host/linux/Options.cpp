// Options.cpp - the command line of `halcyra`: one table of every option, parsed once, from which
// --help is written. GNU-style modes (--window 800x600) sit beside the single-dash options that
// xscreensaver passes (-root, -volume 30, -no-sound); every option takes one dash or two.
//
// Adding an option: one row in OPTIONS below (its name as --help spells it, its argument, its
// group, its help and what it does to SHostCommandLine, usually one field), then its use, which
// reads that field; and its entry in data/halcyra.6, which host_options_test checks. A setting
// that is stored is not added here but in the settings table (host/SettingsTable.h): its flags
// join this table by themselves.
#include "host/linux/Options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sdl/ForeignWindow.h"
#include "saver/math/Almanac.h"

namespace {

// While one command line is read.
struct SParse {
    SHostCommandLine* pLine;
    std::string sSpelled;  // the option as given, for messages
    std::string sName;     // without its dashes
    std::string* pError;
    // Set by -root and read only after the last argument, because whether XSCREENSAVER_WINDOW is
    // consulted also depends on a window id that may come later on the line.
    bool bRoot = false;
    bool bDone = false;    // --help and --version end the reading
    // Returns false so that a handler can end with "return p.Fail(...)"; the first false stops the
    // parse, so one message is reported.
    bool Fail(const std::string& why) {
        *pError = why;
        return false;
    }
    bool Bad(const char* value, const char* expected) {
        return Fail("bad " + sSpelled + " '" + value + "', expected " + expected);
    }
    std::string sModeBy;  // the option that chose the mode, as given, and whether it implied it
    bool bModeImplied = false;
    // The first option to choose a mode claims it; naming the same mode again passes. With "--size
    // 800x600 --window", --size has already set OFFSCREEN as implied, so the message reads
    // "--window cannot be combined with --size, which implies --offscreen".
    bool Mode(SHostCommandLine::EMode mode, bool bImplied = false) {
        if (pLine->eMode != SHostCommandLine::AUTO && pLine->eMode != mode)
            return Fail("--" + sName + " cannot be combined with " + sModeBy +
                        (bModeImplied ? ", which implies --offscreen" : ""));
        // Recorded only while the mode is still AUTO, so a later option that agrees, such as
        // --frames after --offscreen, does not replace the name the conflict message quotes.
        if (pLine->eMode == SHostCommandLine::AUTO) {
            sModeBy = sSpelled;
            bModeImplied = bImplied;
        }
        pLine->eMode = mode;
        return true;
    }
    // An offscreen capture option: it implies --offscreen.
    bool Capture() { return Mode(SHostCommandLine::OFFSCREEN, true); }
};

// The scene is run frame by frame up to its pictures (its camera, satellites and photos keep
// state from frame to frame; no formula jumps them ahead), about a microsecond a frame for one
// display: a day of scene time is 2.6 million frames, 1.2 s here, a few seconds on a small
// machine. (10^7 s, the old limit, took 272 s.)
const double MAX_CAPTURE_SECONDS = 24 * 3600.0;

// A capture option's scene seconds, from 0 to a day.
bool CaptureSeconds(SParse& p, const char* s, double* pOut) {
    // strtod stops at the first character it cannot use: end == s means there was no number at all
    // (an empty value too), and a character left at *end means trailing text such as "5s". It also
    // accepts "inf" and "nan", which is why isfinite is tested.
    char* end = nullptr;
    const double t = strtod(s, &end);
    if (end == s || *end || !std::isfinite(t) || t < 0.0 || t > MAX_CAPTURE_SECONDS)
        return p.Bad(s, "seconds from 0 to 86400 (a day: the scene runs frame by frame to its pictures)");
    *pOut = t;
    return p.Capture();
}

// VALUE consumes the next argument whatever it looks like; OPTIONAL_SIZE consumes it only when it
// does not begin with a dash, so "--window -fps" is two options.
enum EArg { NONE, VALUE, OPTIONAL_SIZE };

// One row of the table. A row of the program's own has pApply and no pSetting; a row made from the
// settings table has pSetting and a null pApply, so pSetting has to be tested before pApply is
// called.
struct SOption {
    const char* sName;  // as --help spells it
    // On a settings row this is the flag that switches the setting off, and the parser gives it
    // the value "0"; on a program row it is just a second spelling, like -h.
    const char* sAlias; // another name, or null
    EArg eArg;
    const char* sArg;   // the argument's name in --help
    EOptionGroup eGroup;
    const char* sHelp;  // filled to --help's width
    bool (*pApply)(SParse& p, const char* value);
    const SSettingRow* pSetting = nullptr;
};

// Claims the mode before it looks at the size, so a mode conflict is reported ahead of a bad size.
// A null size means the option stood alone, and the width and height are left as they were.
bool WindowMode(SParse& p, const char* size, SHostCommandLine::EMode mode) {
    if (!p.Mode(mode)) return false;
    if (!size) return true;
    if (!ParseSize(size, &p.pLine->nWidth, &p.pLine->nHeight))
        return p.Fail(std::string("bad size '") + size + "' for " + p.sSpelled + ", expected WxH");
    // Keeps the end of ParseCommandLine from putting the preview's 296x184 over a size the user
    // gave.
    p.pLine->bSizeGiven = true;
    return true;
}

// The handlers are lambdas without captures, so they convert to the plain function pointer in
// pApply; everything they need has to come through SParse. Within a group, the order here is the
// order --help prints.
const SOption PROGRAM_OPTIONS[] = {
    {"-root", nullptr, NONE, nullptr, OPTIONS_MODES, "draw into XSCREENSAVER_WINDOW, or the root window",
     [](SParse& p, const char*) { return (p.bRoot = true) && p.Mode(SHostCommandLine::EMBED); }},
    {"-window-id", nullptr, VALUE, "ID", OPTIONS_MODES, "draw into the X window ID (hex or decimal)",
     [](SParse& p, const char* v) {
         // A nonzero id stored here also makes ParseCommandLine ignore XSCREENSAVER_WINDOW, even
         // when -root is given as well.
         if (!CForeignWindow::ParseWindowId(v, &p.pLine->nForeignWindow))
             return p.Fail(std::string("bad window id '") + v + "', expected hex (0x...) or decimal");
         return p.Mode(SHostCommandLine::EMBED);
     }},
    {"--window", nullptr, OPTIONAL_SIZE, "[WxH]", OPTIONS_MODES,
     "one window on the desktop (default 1280x720); a key or closing it ends it",
     [](SParse& p, const char* v) { return WindowMode(p, v, SHostCommandLine::WINDOW); }},
    {"--preview", nullptr, OPTIONAL_SIZE, "[WxH]", OPTIONS_MODES,
     "the small preview: splash only, no music (default 296x184)",
     [](SParse& p, const char* v) { return WindowMode(p, v, SHostCommandLine::PREVIEW); }},
    {"--wayland-overlay", nullptr, NONE, nullptr, OPTIONS_MODES,
     "Wayland (layer shell): full screen above every window on every output, "
     "for an idle daemon; ends as full screen does, or on SIGTERM",
     [](SParse& p, const char*) { return p.Mode(SHostCommandLine::WAYLAND_OVERLAY); }},
    {"--wallpaper", nullptr, NONE, nullptr, OPTIONS_MODES,
     "Wayland (layer shell): a live wallpaper on every output, no input, no music unless -sound is given",
     [](SParse& p, const char*) { return p.Mode(SHostCommandLine::WALLPAPER); }},
    {"--offscreen", nullptr, NONE, nullptr, OPTIONS_MODES,
     "draw without a window into PNG files, on a simulated clock (see below)",
     [](SParse& p, const char*) { return p.Mode(SHostCommandLine::OFFSCREEN); }},
    {"--configure", nullptr, NONE, nullptr, OPTIONS_MODES, "the settings sheet",
     [](SParse& p, const char*) { return p.Mode(SHostCommandLine::CONFIGURE); }},
    {"--idle-watch", nullptr, NONE, nullptr, OPTIONS_MODES,
     "stay in the background and start the full-screen saver when the session has been idle for "
     "the stored minutes, ending it on input (GNOME, or an X server's screen-saver extension); "
     "the other options pass to each saver",
     [](SParse& p, const char*) { return p.Mode(SHostCommandLine::IDLE_WATCH); }},
    {"--idle", nullptr, VALUE, "SECONDS", OPTIONS_MODES,
     "with --idle-watch: the delay for this run instead of the stored minutes",
     [](SParse& p, const char* v) {
         long n = 0;
         if (!ParseLongInRange(v, 1, 86400, &n)) return p.Bad(v, "1 to 86400 seconds");
         // No mode is claimed, so --idle may stand before or after --idle-watch; the pairing is
         // checked once the whole line is read. The range starts at 1, which leaves 0 free to mean
         // "not given".
         p.pLine->nIdleSeconds = (int)n;
         return true;
     }},
    {"--help", "-h", NONE, nullptr, OPTIONS_MODES, "this list",
     [](SParse& p, const char*) {
         // Assigned directly and not through Mode(), so --help also works after an option that has
         // already chosen another mode. bDone then ends the loop and skips the checks that follow
         // it.
         p.pLine->eMode = SHostCommandLine::HELP;
         return p.bDone = true;
     }},
    {"--version", nullptr, NONE, nullptr, OPTIONS_MODES, "the version",
     [](SParse& p, const char*) {
         p.pLine->eMode = SHostCommandLine::VERSION;
         return p.bDone = true;
     }},

    {"--size", nullptr, VALUE, "WxH", OPTIONS_CAPTURE, "the picture's size (default 1280x720)",
     [](SParse& p, const char* v) {
         // Goes into the capture's own width and height, apart from the pair that --window and
         // --preview fill.
         if (!ParseSize(v, &p.pLine->capture.nWidth, &p.pLine->capture.nHeight))
             return p.Bad(v, "WxH from 1x1 to 16384x16384");
         return p.Capture();
     }},
    {"--time", nullptr, VALUE, "T", OPTIONS_CAPTURE,
     "scene seconds of the first picture (default 0): what the saver shows T s after it starts",
     [](SParse& p, const char* v) { return CaptureSeconds(p, v, &p.pLine->capture.dTime); }},
    {"--frames", nullptr, VALUE, "N", OPTIONS_CAPTURE, "how many pictures (default 1)",
     [](SParse& p, const char* v) {
         long n = 0;
         if (!ParseLongInRange(v, 1, 1000000, &n)) return p.Bad(v, "a count from 1");
         p.pLine->capture.nFrames = (int)n;
         return p.Capture();
     }},
    {"--every", nullptr, VALUE, "S", OPTIONS_CAPTURE,
     "one picture every S scene seconds, the frames between run, not drawn (default: every frame)",
     [](SParse& p, const char* v) { return CaptureSeconds(p, v, &p.pLine->capture.dEvery); }},
    {"--seed", nullptr, VALUE, "S", OPTIONS_CAPTURE, "the random seed (default 1)",
     [](SParse& p, const char* v) {
         long n = 0;
         // The upper limit is 2^32 - 1, the largest value a 32-bit unsigned int holds, so the cast
         // below loses nothing.
         if (!ParseLongInRange(v, 0, 4294967295L, &n)) return p.Bad(v, "0 to 4294967295");
         p.pLine->capture.nSeed = (unsigned int)n;
         return p.Capture();
     }},
    {"--output", nullptr, VALUE, "DIR", OPTIONS_CAPTURE, "where the pictures go (default .)",
     [](SParse& p, const char* v) {
         if (!*v) return p.Fail("empty " + p.sSpelled);
         p.pLine->capture.sOutput = v;
         return p.Capture();
     }},
    {"--contact-sheet", nullptr, VALUE, "FILE", OPTIONS_CAPTURE, "every picture shrunk into one PNG, with its time",
     [](SParse& p, const char* v) {
         // An empty name has to be refused here: the capture run reads an empty sContactSheet as
         // "no sheet wanted" and would drop the option without a word.
         if (!*v) return p.Fail("empty " + p.sSpelled);
         p.pLine->capture.sContactSheet = v;
         return p.Capture();
     }},
    {"--video", nullptr, VALUE, "FILE", OPTIONS_CAPTURE,
     "a clip instead of PNGs: FILE.webm (VP9, Opus) or FILE.mp4 (H.264, AAC), "
     "with the music the saver plays then (as the settings and -volume/-no-sound "
     "say); e.g. --time 0 --frames 600",
     [](SParse& p, const char* v) {
         // An empty sVideo is how the capture run knows to write PNGs, so an empty value would
         // quietly change the kind of output.
         if (!*v) return p.Fail("empty " + p.sSpelled);
         p.pLine->capture.sVideo = v;
         return p.Capture();
     }},
    {"--date", nullptr, VALUE, "YYYY-MM-DDTHH:MM:SSZ", OPTIONS_CAPTURE,
     "the true sky's clock at the first picture (UTC, years 1000 to 9999; default: now)",
     [](SParse& p, const char* v) {
         if (!AlmanacParseUtc(v, &p.pLine->dDate)) return p.Bad(v, "YYYY-MM-DDTHH:MM:SSZ (UTC, a day that exists, years 1000 to 9999)");
         p.pLine->bDateGiven = true;
         return p.Capture();
     }},
    {"--layout", nullptr, VALUE, "WxH+X+Y[,...]", OPTIONS_CAPTURE,
     "several displays (desktop coordinates, the first is the main one), one PNG "
     "per display and frame; the music never plays",
     [](SParse& p, const char* v) {
         if (!ParseLayout(v, &p.pLine->layout))
             return p.Fail(std::string("bad --layout '") + v + "', expected WxH+X+Y[,WxH+X+Y...] (1 to 10)");
         return p.Capture();
     }},

    {"-fps", nullptr, NONE, nullptr, OPTIONS_OTHER,
     "draw the frame rate in a corner (Wayland modes: print each output's rate on standard error)",
     [](SParse& p, const char*) { return p.pLine->bFps = true; }},
    {"--pack", nullptr, VALUE, "PATH", OPTIONS_OTHER,
     "the media pack (default: beside the program, then the data folder)",
     [](SParse& p, const char* v) {
         if (!*v) return p.Fail("empty " + p.sSpelled);
         p.pLine->sPack = v;
         return true;
     }},
    {"--print-settings", nullptr, NONE, nullptr, OPTIONS_OTHER,
     "print the settings a start would use (the stored ones and this command line's), one KEY=VALUE a line",
     [](SParse& p, const char*) { return p.Mode(SHostCommandLine::PRINT_SETTINGS); }},
};

// Settings claim no mode, so they combine with every one. The row is passed to Give only after its
// value has parsed; on a bad value ParseSettingValue is handed pError for the message.
bool ApplySetting(SParse& p, const char* value, const SSettingRow& row) {
    SRunOverrides& o = p.pLine->overrides;
    if (!ParseSettingValue(row, p.sSpelled, value, &o.values, p.pError)) return false;
    o.Give(row);
    return true;
}

// The program's options with the settings' flags among them, in --help's order.
const std::vector<SOption>& Options() {
    // Built on the first call and kept for the life of the process, so the SOption pointer the
    // parser holds stays valid. The order is modes, settings, then the rest, which OptionList
    // passes on unchanged.
    static const std::vector<SOption> options = [] {
        std::vector<SOption> all;
        for (const SOption& o : PROGRAM_OPTIONS)
            if (o.eGroup == OPTIONS_MODES) all.push_back(o);
        for (const SSettingRow& r : SettingsTable()) {
            // An on/off setting takes no argument, since the choice of flag is its value. The
            // address of r is kept, so the settings table must stay in place for as long as this
            // list is used.
            SOption o{r.sFlag, r.sOffFlag, r.eKind == ESettingKind::BOOL ? NONE : VALUE, r.sArg,
                      OPTIONS_SETTINGS, r.sHelp, nullptr, &r};
            all.push_back(o);
        }
        for (const SOption& o : PROGRAM_OPTIONS)
            if (o.eGroup != OPTIONS_MODES) all.push_back(o);
        return all;
    }();
    return options;
}

// Strips one dash or two, so "--window" and "-window" both compare as "window". The name must
// begin with a dash.
const char* Bare(const char* name) { return name + (name[1] == '-' ? 2 : 1); }

// Indexed directly by EOptionGroup in Usage(), so the headings must stand in the enum's order, and
// a new group needs its heading here.
const char* const GROUP_HEADINGS[] = {
    "modes (at most one; without one: full screen on every display, Wayland's\n"
    "overlay when only WAYLAND_DISPLAY is set, status 2 when there is no display\n"
    "(see --offscreen); a clear mouse movement, a key or a click ends it):",
    "settings for this run only (the stored ones stay):",
    "offscreen capture (any of these implies --offscreen):",
    "other options:",
};

}  // namespace

bool ParseSize(const char* s, int* pW, int* pH) {
    int w = 0, h = 0;
    char extra = 0;
    // The trailing %c catches anything after the height: "800x600" converts exactly 2 items,
    // "800x600a" 3 and "800" only 1. The outputs are written only on success, so a caller's
    // defaults survive a bad size.
    if (!s || sscanf(s, "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    *pW = w;
    *pH = h;
    return true;
}

std::vector<SOptionHelp> OptionList() {
    std::vector<SOptionHelp> list;
    for (const SOption& o : Options()) list.push_back({o.sName, o.sAlias, o.sArg, o.eGroup, o.sHelp});
    return list;
}

std::string Usage() {
    // Names in a column of their own, help words filled to the width; a name too long for its
    // column puts its help on the next line.
    const size_t COLUMN = 26, WIDTH = 79;
    std::string text =
        "usage: halcyra [mode] [options]\n"
        "Every option takes one dash or two. The ones xscreensaver passes to its screen\n"
        "savers (-root, -window-id, -fps and the settings) are shown with one, as it\n"
        "spells them; the others with two, as GNU programs do.\n";
    const std::string indent(COLUMN, ' ');
    // Walks the whole table once per group, so a row lands under its own heading wherever it
    // stands in the table.
    for (int g = OPTIONS_MODES; g <= OPTIONS_OTHER; ++g) {
        text += std::string("\n") + GROUP_HEADINGS[g] + "\n";
        for (const SOption& o : Options()) {
            if (o.eGroup != g) continue;
            std::string line = std::string("  ") + o.sName + (o.sAlias ? std::string(", ") + o.sAlias : "");
            if (o.sArg) line += std::string(" ") + o.sArg;
            // The 2 keeps at least two spaces before the help. "  --layout WxH+X+Y[,...]" is 24
            // characters, and 24 + 2 just fits the 26; "  --date YYYY-MM-DDTHH:MM:SSZ" is 29, so
            // its help starts on the next line.
            if (line.size() + 2 > COLUMN) {
                text += line + "\n";
                line = indent;
            } else {
                line += std::string(COLUMN - line.size(), ' ');
            }
            bool first = true;
            for (const char* c = o.sHelp; *c;) {
                const char* end = c;
                while (*end && *end != ' ') ++end;
                const std::string word(c, end);
                // The first word on a line is placed whatever its length; without that test a word
                // wider than the help column would add a needless break before itself.
                if (!first && line.size() + 1 + word.size() > WIDTH) {
                    text += line + "\n";
                    line = indent;
                    first = true;
                }
                line += (first ? "" : " ") + word;
                first = false;
                // Steps over the one space after the word, or stays on the terminator so that the
                // loop ends.
                c = *end ? end + 1 : end;
            }
            // Writes out the last, partly filled line, which the wrapping above never does.
            text += line + "\n";
        }
    }
    return text;
}

// Reads a comma-separated list from left to right and fills *pLayout only when all of it is valid.
// An empty text and a trailing comma both fail, because a width must begin with a digit.
bool ParseLayout(const char* text, std::vector<SDesktopDisplay>* pLayout) {
    // X geometry, the offsets with their signs: 1920x1080+0+0,1280x1024-1280+0
    std::vector<SDesktopDisplay> out;
    const char* p = text;
    // Reads one number at p and moves p past it. strtol alone would skip spaces and take a sign
    // anywhere, so the first character is checked: a size must begin with a digit, an offset with
    // its sign.
    auto number = [&p](bool sign, int* pOut) {
        if (sign ? (*p != '+' && *p != '-') : !isdigit((unsigned char)*p)) return false;
        char* end = nullptr;
        // strtol reports overflow through errno but does not clear it on success, so an old value
        // would look like a failure.
        errno = 0;
        // Base 10 matters as well: a base guessed from the prefix could take the "0x" of a zero
        // width for the start of a hexadecimal number.
        const long v = strtol(p, &end, 10);
        if (errno || end == p || v < -100000 || v > 100000) return false;
        *pOut = (int)v;
        p = end;
        return true;
    };
    while (true) {
        SDesktopDisplay d;
        // The operands run left to right and stop at the first failure, so p is not read again
        // after stepping over a wrong character, even the terminator. "1280x1024-1280+0" gives
        // 1280, 1024, x = -1280 and y = 0.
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

// Works in two passes: the loop applies the options in order, then the checks that need the whole
// line run, whatever order the options came in. On false, *pLine may already hold the options read
// before the error, so it should not be used.
bool ParseCommandLine(int argc, char** argv, SHostCommandLine* pLine, std::string* pError) {
    SHostCommandLine& line = *pLine;
    SParse p;
    p.pLine = pLine;
    p.pError = pError;
    for (int i = 1; i < argc && !p.bDone; ++i) {
        const char* arg = argv[i];
        const int first = i;
        // Refuses a plain word, an empty argument and a lone "-". The option loop takes its values
        // itself, so a word that reaches this test belongs to no option.
        if (arg[0] != '-' || !arg[1]) return p.Fail(std::string("unexpected argument '") + arg + "' (try --help)");
        p.sSpelled = arg;
        p.sName = arg + (arg[1] == '-' ? 2 : 1);
        const SOption* option = nullptr;
        const char* value = nullptr;  // a check box's flag: "1" or "0"
        // The first matching row wins, with dashes ignored on both sides, so two rows must not
        // differ only in their dashes.
        for (const SOption& o : Options()) {
            if (p.sName == Bare(o.sName)) {
                option = &o;
                if (o.pSetting && o.eArg == NONE) value = "1";
            } else if (o.sAlias && p.sName == Bare(o.sAlias)) {
                option = &o;
                if (o.pSetting) value = "0";
            }
            if (option) break;
        }
        if (!option) return p.Fail("unknown option '" + p.sSpelled + "' (try --help)");
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option->eArg == VALUE) {
            // Only the end of the line counts as missing; a next argument that starts with a dash
            // is still taken as the value, so it reaches the option's own parser.
            if (!next) return p.Fail("missing value after " + p.sSpelled);
            value = next;
            ++i;
        } else if (option->eArg == OPTIONAL_SIZE && next && next[0] != '-') {
            // A word without a dash is taken as the size, so "--window big" is reported as a bad
            // size and not as an unexpected argument.
            value = next;
            ++i;
        }
        const bool ok = option->pSetting ? ApplySetting(p, value, *option->pSetting) : option->pApply(p, value);
        if (!ok) return false;
        // Collects the options for the savers that --idle-watch starts, each with its value and as
        // typed: "--idle-watch --idle 60 -volume 30" leaves "-volume" and "30". The comparison
        // uses the table's spelling, so "-idle-watch" is left out too.
        if (strcmp(option->sName, "--idle-watch") && strcmp(option->sName, "--idle"))
            line.saverArgs.insert(line.saverArgs.end(), argv + first, argv + i + 1);
    }
    // Leaves before the checks on combinations, so "--idle 60 --help" still gets its help.
    if (p.bDone) return true;
    if (line.nIdleSeconds && line.eMode != SHostCommandLine::IDLE_WATCH) return p.Fail("--idle goes with --idle-watch");
    // The last picture too: the scene runs to it.
    const SCaptureOptions& c = line.capture;
    // The first picture is at dTime itself, so N pictures have N - 1 gaps, at 30 frames a second.
    // With --time 10, a stride of 15 frames and 601 pictures, the last is at 10 + 15 / 30 * 600 =
    // 310 s. --time and --every can each be within a day while their sum over many pictures is far
    // past it.
    const double last = c.dTime + CaptureStride(c.dEvery) / 30.0 * (c.nFrames - 1);
    if (line.eMode == SHostCommandLine::OFFSCREEN && last > MAX_CAPTURE_SECONDS)
        return p.Fail("the last picture's time (" + std::to_string((long long)last) +
                      " s from --time, --every and --frames) is past 86400 s (a day: the scene runs frame by frame to it)");

    const char* xsw = getenv("XSCREENSAVER_WINDOW");
    const bool haveXsw = xsw && *xsw;
    // The environment counts only for -root or when no mode was chosen, so an explicit --window
    // ignores it, and an id from -window-id wins over it. With -root and no variable set, the mode
    // stays EMBED with id 0.
    if ((p.bRoot || line.eMode == SHostCommandLine::AUTO) && haveXsw && line.nForeignWindow == 0) {
        if (!CForeignWindow::ParseWindowId(xsw, &line.nForeignWindow))
            return p.Fail(std::string("bad XSCREENSAVER_WINDOW '") + xsw + "', expected hex or decimal");
        line.eMode = SHostCommandLine::EMBED;
    }
    // Left until the whole line is read; the width and height are shared with --window, whose
    // default size is a different one.
    if (line.eMode == SHostCommandLine::PREVIEW && !line.bSizeGiven) {
        line.nWidth = 296;
        line.nHeight = 184;
    }
    return true;
}
