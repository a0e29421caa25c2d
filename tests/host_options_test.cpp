// host_options_test.cpp - the command line's tables against what a user reads: every settings row
// has its control in halcyra.xml with the same flags, range and default, every argument the XML
// passes is an option the program takes, --help and the manual page list every option; and the
// parsing itself, a table of command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/SettingsTable.h"
#include "host/linux/Options.h"

namespace {

// Reads a file of the source tree whole, byte for byte. One that cannot be opened gives an empty
// string rather than a failure here, so the callers' tests have to notice missing content
// themselves.
std::string ReadSource(const char* relative) {
    std::ifstream in(std::string(HALCYRA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The XML's controls by id: their element, their attributes and, for a select, its options'.
struct SXmlControl {
    // The element's name, such as "number" or "select"; it decides which of the attributes below
    // are compared.
    std::string sTag;
    std::map<std::string, std::string> attrs;
    // One attribute map for each option element, in document order; empty for a control that is
    // not a select.
    std::vector<std::map<std::string, std::string>> options;
};

// Scans with two regular expressions instead of an XML parser: one finds each opening tag, the
// other splits its attributes. Closing tags do not match, because a slash follows their bracket.
// An attribute has to be written name="value" with double quotes and no spaces around the equals
// sign, or its whole element is passed over.
std::map<std::string, SXmlControl> XmlControls(const std::string& xml) {
    std::map<std::string, SXmlControl> controls;
    // The second group takes in all the attributes at once. The repeated part inside it is
    // non-capturing, since a repeated capture would keep only its last attribute.
    const std::regex tag("<(\\w+)((?:\\s+[\\w-]+=\"[^\"]*\")*)\\s*/?>");
    const std::regex attr("([\\w-]+)=\"([^\"]*)\"");
    // The id of the select seen last. Closing tags are not seen, so it is never cleared, and each
    // option goes to the select that opened before it.
    std::string select;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it) {
        std::map<std::string, std::string> attrs;
        // A named copy, because the attribute iterator keeps pointing into the string while it
        // runs; a temporary would be gone by then.
        const std::string text = (*it)[2];
        for (auto a = std::sregex_iterator(text.begin(), text.end(), attr); a != std::sregex_iterator(); ++a)
            attrs[(*a)[1]] = (*a)[2];
        const std::string name = (*it)[1];
        if (name == "option" && !select.empty()) {
            controls[select].options.push_back(attrs);
            continue;
        }
        // Elements without an id cannot be matched to a settings row, so they are dropped. Options
        // were dealt with above and need no id.
        if (!attrs.count("id")) continue;
        if (name == "select") select = attrs["id"];
        // The entry is made when the select opens, with no options yet; those that follow are
        // appended to it. A later control with the same id would replace the earlier one, options
        // included.
        controls[attrs["id"]] = {name, attrs, {}};
    }
    return controls;
}

}  // namespace

// Goes from the table to the XML: each row has to find its control. A control that has no row is
// not reported here, though the arguments it passes still go through the parser in the next test.
TEST(HostOptions, EverySettingHasItsXmlControlWithTheSameFlagsAndRange) {
    const auto controls = XmlControls(ReadSource("data/halcyra.xml"));
    const SAppConfig defaults;
    for (const SSettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.sKey);
        ASSERT_TRUE(controls.count(row.sXmlId)) << "no control " << row.sXmlId << " in halcyra.xml";
        const SXmlControl& c = controls.at(row.sXmlId);
        // A missing attribute reads as an empty string, so expecting "" accepts an attribute that
        // is absent as well as one that is empty.
        auto attr = [&c](const char* name) {
            auto it = c.attrs.find(name);
            return it == c.attrs.end() ? std::string() : it->second;
        };
        // The options' arguments in document order. An option without arg-set adds nothing here
        // and shows only in the count of options, which is why the select cases check both.
        std::vector<std::string> sets;
        for (const auto& o : c.options)
            if (o.count("arg-set")) sets.push_back(o.at("arg-set"));
        switch (row.eKind) {
        case ESettingKind::BOOL:
            if (c.sTag == "select") {
                // Both ways, beside an option that leaves the stored setting.
                EXPECT_EQ(sets, (std::vector<std::string>{row.sOffFlag, row.sFlag}));
                EXPECT_EQ(c.options.size(), 3u);
            } else {
                // A check box at the default passes nothing; the other state passes its flag.
                ASSERT_EQ(c.sTag, "boolean");
                const bool on = SettingInt(row, defaults) != 0;
                // With a default of 1 the box starts checked, so only unchecking it passes
                // something: arg-unset has to be the off flag and arg-set empty. With a default of
                // 0 it is the other way round.
                EXPECT_EQ(attr(on ? "arg-unset" : "arg-set"), on ? row.sOffFlag : row.sFlag);
                EXPECT_EQ(attr(on ? "arg-set" : "arg-unset"), "");
            }
            break;
        case ESettingKind::PERCENT:
        case ESettingKind::INT_RANGE:
            EXPECT_EQ(c.sTag, "number");
            EXPECT_EQ(attr("type"), row.eKind == ESettingKind::PERCENT ? "slider" : "spinbutton");
            // The percent sign is where the dialog puts the control's value, so flag and value
            // arrive as two words.
            EXPECT_EQ(attr("arg"), std::string(row.sFlag) + " %");
            EXPECT_EQ(attr("low"), std::to_string(row.nMin));
            EXPECT_EQ(attr("high"), std::to_string(row.nMax));
            EXPECT_EQ(attr("default"), SettingText(row, defaults));
            break;
        case ESettingKind::FOLDER:
        case ESettingKind::FILE:
            EXPECT_EQ(c.sTag, "file");
            EXPECT_EQ(attr("arg"), std::string(row.sFlag) + " %");
            break;
        case ESettingKind::CHOICE: {
            EXPECT_EQ(c.sTag, "select");
            std::vector<std::string> want;
            // The list of choices ends with a null pointer. Two choices, earth and halcyra, give
            // two wanted arguments, the flag followed by each name, and so three options in the
            // select.
            for (const char* const* n = row.ppChoices; *n; ++n) want.push_back(std::string(row.sFlag) + " " + *n);
            EXPECT_EQ(sets, want);
            EXPECT_EQ(c.options.size(), want.size() + 1);  // and one that leaves the stored choice
            break;
        }
        }
    }
}

// Whatever xscreensaver's dialog passes, the program takes.
TEST(HostOptions, EveryArgumentTheXmlPassesIsAccepted) {
    std::vector<std::string> args;
    for (const auto& kv : XmlControls(ReadSource("data/halcyra.xml"))) {
        const SXmlControl& c = kv.second;
        if (c.sTag == "command") continue;
        // A select carries its arguments on its options and the other controls on their own
        // element, so both are searched. This is a copy because the control itself is const.
        std::vector<std::map<std::string, std::string>> sources = c.options;
        sources.push_back(c.attrs);
        for (const auto& attrs : sources)
            for (const char* name : {"arg", "arg-set", "arg-unset"}) {
                auto it = attrs.find(name);
                if (it == attrs.end()) continue;
                std::string arg = it->second;
                // The placeholder needs a value the parser will take: a number gets its own
                // default, and anything else gets the source directory, since a folder setting is
                // refused unless the folder exists.
                const size_t percent = arg.find('%');
                if (percent != std::string::npos)
                    arg.replace(percent, 1, c.sTag == "number" ? c.attrs.at("default") : HALCYRA_SOURCE_DIR);
                args.push_back(arg);
            }
    }
    // Without this, an XML file that was not read would leave the loop below empty and the test
    // would pass having checked nothing.
    ASSERT_GE(args.size(), 10u);
    for (const std::string& arg : args) {
        SCOPED_TRACE(arg);
        // Each argument is parsed alone, split at white space as a command line would be. The
        // first word stands for the program's name.
        std::vector<std::string> words = {"halcyra"};
        std::istringstream in(arg);
        for (std::string w; in >> w;) words.push_back(w);
        // Filled only once the words are complete: the pointers lead into the strings, and adding
        // another word could move them.
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        SHostCommandLine line;
        std::string error;
        EXPECT_TRUE(ParseCommandLine((int)argv.size(), argv.data(), &line, &error)) << error;
    }
}

namespace {

// Where the manual page's source names an option: its dashes escaped, not followed by more name.
bool ManNames(const std::string& page, const std::string& option) {
    // "--idle" is searched for as "\-\-idle". In "\-\-idle\-watch" the match is followed by
    // another escaped dash, so it is the start of a longer name and the search goes on from the
    // next character.
    std::string escaped;
    for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    for (size_t at = page.find(escaped); at != std::string::npos; at = page.find(escaped, at + 1)) {
        const size_t end = at + escaped.size();
        const bool more = end < page.size() && (isalnum((unsigned char)page[end]) || page.compare(end, 2, "\\-") == 0);
        if (!more) return true;
    }
    return false;
}

bool HelpNames(const std::string& help, const std::string& option) {
    // The name has to stand between white space, commas or the ends of the text, so "--idle" is
    // not found inside "--idle-watch".
    const std::regex name("(^|[\\s,])" + std::regex_replace(option, std::regex("-"), "\\-") + "([\\s,]|$)");
    return std::regex_search(help, name);
}

// The parser's answer together with everything it filled in, so that a case can check the result,
// the message and the parsed values from one call.
struct SParsed {
    bool ok;
    SHostCommandLine line;
    std::string error;
};

// Takes the words by value because the program's name is put in front and the pointers need
// writable strings. The array has no closing null pointer, so its count is the only limit the
// parser has.
SParsed Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "halcyra");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    SParsed r;
    r.ok = ParseCommandLine((int)argv.size(), argv.data(), &r.line, &r.error);
    return r;
}

}  // namespace

// --help and the manual page list every option of the table, and the manual documents no option
// the program does not take.
TEST(HostOptions, HelpAndManualPageListEveryOption) {
    const std::string help = Usage();
    const std::string page = ReadSource("data/halcyra.6");
    const std::vector<SOptionHelp> options = OptionList();
    // Guards the loops below, which would pass without a check if the list came back empty.
    ASSERT_GE(options.size(), 30u);
    std::vector<std::string> names;
    for (const SOptionHelp& o : options) {
        names.push_back(o.sName);
        // An option without a second name has a null alias.
        if (o.sAlias) names.push_back(o.sAlias);
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(HelpNames(help, name)) << name << " is not in --help";
        EXPECT_TRUE(ManNames(page, name)) << name << " is not in halcyra.6";
    }
    // Only the text between the two headings is read, so OPTIONS has to come before SETTINGS in
    // the page.
    std::istringstream lines(page.substr(page.find(".SH OPTIONS"), page.find(".SH SETTINGS") - page.find(".SH OPTIONS")));
    bool entry = false;
    int entries = 0;
    for (std::string line; std::getline(lines, line);) {
        // Set by the line before: an entry is a .TP line followed by the line that names the
        // option. From ".B \-\-window" the expression takes "\-\-window", which becomes "--window"
        // for the lookup. Only the first name on the line is looked up, and a .TP followed by
        // something other than an option stops the test.
        if (entry) {
            const std::regex first("^\\.B[IR]? +((\\\\-)+[a-z][a-z\\\\-]*)");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(line, m, first)) << line;
            const std::string name = std::regex_replace(m[1].str(), std::regex("\\\\-"), "-");
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << "halcyra.6 documents " << name;
            ++entries;
        }
        entry = line == ".TP";
    }
    // Shows that the scan recognised the page's entries; had it found none, no name would have
    // been looked up.
    EXPECT_GE(entries, 30);
    std::istringstream out(help);
    // Keeps each line of the help within an 80-column terminal.
    for (std::string line; std::getline(out, line);) EXPECT_LE(line.size(), 79u) << line;
}

// Every option takes one dash or two; values are checked where they are read, with the option as
// it was given in the message; modes do not mix.
TEST(HostOptions, ParsingCases) {
    struct SCase {
        std::vector<std::string> args;
        const char* error;  // null: accepted
    };
    // Messages are compared whole, so a change of wording has to be made here too. When two modes
    // clash, the later one is named first. The last picture's time counts the steps between
    // pictures, not the pictures: 86000 + 5 * 100 = 86500 for six frames. A size after --window is
    // optional, so a following word that starts with a dash is read as the next option.
    const SCase cases[] = {
        {{"--window", "800x600"}, nullptr},
        {{"-window"}, nullptr},
        {{"--window", "800"}, "bad size '800' for --window, expected WxH"},
        {{"--window", "--preview"}, "--preview cannot be combined with --window"},
        {{"--frames", "3", "--window"}, "--window cannot be combined with --frames, which implies --offscreen"},
        {{"--date", "2027-06-21T06:00:00Z", "--print-settings"},
         "--print-settings cannot be combined with --date, which implies --offscreen"},
        {{"-root", "--offscreen"}, "--offscreen cannot be combined with -root"},
        {{"-size", "64x36", "-frames", "2"}, nullptr},
        {{"--size", "0x36"}, "bad --size '0x36', expected WxH from 1x1 to 16384x16384"},
        {{"--time", "-1"}, "bad --time '-1', expected seconds from 0 to 86400 (a day: the scene runs frame by frame to its pictures)"},
        {{"--time", "1e7"}, "bad --time '1e7', expected seconds from 0 to 86400 (a day: the scene runs frame by frame to its pictures)"},
        {{"--every", "nan"}, "bad --every 'nan', expected seconds from 0 to 86400 (a day: the scene runs frame by frame to its pictures)"},
        {{"--time", "86000", "--every", "100", "--frames", "6"},
         "the last picture's time (86500 s from --time, --every and --frames) is past 86400 s (a day: the scene runs "
         "frame by frame to it)"},
        {{"--frames", "0"}, "bad --frames '0', expected a count from 1"},
        {{"--seed", "4294967296"}, "bad --seed '4294967296', expected 0 to 4294967295"},
        {{"--output", ""}, "empty --output"},
        {{"--video", ""}, "empty --video"},
        {{"--contact-sheet", ""}, "empty --contact-sheet"},
        {{"--pack", ""}, "empty --pack"},
        {{"--date", "2027-02-29T00:00:00Z"}, "bad --date '2027-02-29T00:00:00Z', expected YYYY-MM-DDTHH:MM:SSZ (UTC, a day that exists, years 1000 to 9999)"},
        {{"--date", "2028-02-29T23:59:59Z"}, nullptr},
        {{"--date", "0999-12-31T00:00:00Z"}, "bad --date '0999-12-31T00:00:00Z', expected YYYY-MM-DDTHH:MM:SSZ (UTC, a day that exists, years 1000 to 9999)"},
        {{"--layout", "64x36+0+0,64x36"}, "bad --layout '64x36+0+0,64x36', expected WxH+X+Y[,WxH+X+Y...] (1 to 10)"},
        {{"--frames"}, "missing value after --frames"},
        {{"-window-id", "zz"}, "bad window id 'zz', expected hex (0x...) or decimal"},
        {{"--volume", "101"}, "bad --volume '101', expected 0 to 100"},
        {{"-speed", "x"}, "bad -speed 'x', expected 0 to 100"},
        {{"-volume", " 5"}, "bad -volume ' 5', expected 0 to 100"},
        {{"--seed", "+5"}, "bad --seed '+5', expected 0 to 4294967295"},
        {{"-idle-minutes", "121"}, "bad -idle-minutes '121', expected 1 to 120"},
        {{"--world", "mars"}, "bad --world 'mars', expected earth or halcyra"},
        {{"-photo-folder", "/nonexistent"}, "--photo-folder '/nonexistent' is not a folder"},
        {{"--day-map", ""}, "empty --day-map"},
        {{"--night-map", "/nonexistent/lights.png"}, nullptr},  // the feature says so and goes on
        {{"-bogus"}, "unknown option '-bogus' (try --help)"},
        {{"root"}, "unexpected argument 'root' (try --help)"},
        {{"-h", "-bogus"}, nullptr},  // --help ends the reading
        {{"--idle-watch", "--idle", "3"}, nullptr},
        {{"--idle-watch", "--idle", "0"}, "bad --idle '0', expected 1 to 86400 seconds"},
        {{"--idle", "3"}, "--idle goes with --idle-watch"},
        {{"--idle-watch", "--window"}, "--window cannot be combined with --idle-watch"},
    };
    for (const SCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const SParsed r = Parse(c.args);
        EXPECT_EQ(r.ok, c.error == nullptr);
        // The message is checked only for a refused line; for an accepted one the result alone
        // counts.
        if (c.error) {
            EXPECT_EQ(r.error, c.error);
        }
    }

    const SParsed capture = Parse({"-size", "64x36", "--time", "1.5", "--every", "5", "--frames", "3",
                                   "--seed", "7", "--output", "out", "--contact-sheet", "s.png"});
    ASSERT_TRUE(capture.ok) << capture.error;
    // No --offscreen was given: the capture options bring that mode with them.
    EXPECT_EQ(capture.line.eMode, SHostCommandLine::OFFSCREEN);
    EXPECT_EQ(capture.line.capture.nWidth, 64);
    EXPECT_EQ(capture.line.capture.nHeight, 36);
    // Exact comparison works here because 1.5 and 5 have exact binary forms.
    EXPECT_EQ(capture.line.capture.dTime, 1.5);
    EXPECT_EQ(capture.line.capture.dEvery, 5.0);
    EXPECT_EQ(capture.line.capture.nFrames, 3);
    EXPECT_EQ(capture.line.capture.nSeed, 7u);
    EXPECT_EQ(capture.line.capture.sOutput, "out");
    EXPECT_EQ(capture.line.capture.sContactSheet, "s.png");
    const SParsed bare = Parse({"--offscreen"});
    EXPECT_EQ(bare.line.eMode, SHostCommandLine::OFFSCREEN);

    const SParsed preview = Parse({"--preview"});
    // The size a preview has when none is given.
    EXPECT_EQ(preview.line.nWidth, 296);
    EXPECT_EQ(preview.line.nHeight, 184);
    const SParsed pack = Parse({"-pack", "/x/media.dat", "-fps", "--help"});
    // --help ends the reading and sets the mode, but what was read before it stays. It also shows
    // that -fps takes no value, as the word after it is still read as an option.
    EXPECT_EQ(pack.line.eMode, SHostCommandLine::HELP);
    EXPECT_EQ(pack.line.sPack, "/x/media.dat");
    EXPECT_TRUE(pack.line.bFps);
    // A check box's two flags, the later one winning.
    const SParsed sound = Parse({"-no-sound", "--sound", "-span"});
    ASSERT_TRUE(sound.ok);
    SAppConfig cfg;
    sound.line.overrides.ApplyTo(&cfg);
    EXPECT_EQ(cfg.m_bEnableSounds, 1);
    EXPECT_FALSE(cfg.m_bAllScreensSame);
    // -span sets its field to 0, so the value alone could not tell a given option from an absent
    // one if the default were 0 too. Has answers that: true for this field, false for the texts,
    // which no option named.
    EXPECT_TRUE(sound.line.overrides.Has(&SAppConfig::m_bAllScreensSame));
    EXPECT_FALSE(sound.line.overrides.Has(&SAppConfig::m_bShowTexts));
    // The idle watch hands each saver the other options, values with their flags, in order.
    const SParsed watch = Parse({"-no-sound", "--idle", "5", "--idle-watch", "-volume", "20", "--pack", "p.dat", "-fps"});
    ASSERT_TRUE(watch.ok) << watch.error;
    EXPECT_EQ(watch.line.eMode, SHostCommandLine::IDLE_WATCH);
    EXPECT_EQ(watch.line.nIdleSeconds, 5);
    // --idle, its value and --idle-watch are taken out wherever they stand, even with --idle
    // first. The rest keeps the spelling it was given, one dash or two.
    EXPECT_EQ(watch.line.saverArgs,
              (std::vector<std::string>{"-no-sound", "-volume", "20", "--pack", "p.dat", "-fps"}));
}
