// host_options_test.cpp - the command line's tables against what a user reads: every settings row
// has its control in halcyra.xml with the same flags, range and default, and every argument the
// XML passes is an option the program takes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/SettingsTable.h"
#include "host/linux/Options.h"

namespace {

std::string ReadSource(const char* relative) {
    std::ifstream in(std::string(HALCYRA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The XML's controls by id: their element, their attributes and, for a select, its options'.
struct SXmlControl {
    std::string sTag;
    std::map<std::string, std::string> attrs;
    std::vector<std::map<std::string, std::string>> options;
};

std::map<std::string, SXmlControl> XmlControls(const std::string& xml) {
    std::map<std::string, SXmlControl> controls;
    const std::regex tag("<(\\w+)((?:\\s+[\\w-]+=\"[^\"]*\")*)\\s*/?>");
    const std::regex attr("([\\w-]+)=\"([^\"]*)\"");
    std::string select;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it) {
        std::map<std::string, std::string> attrs;
        const std::string text = (*it)[2];
        for (auto a = std::sregex_iterator(text.begin(), text.end(), attr); a != std::sregex_iterator(); ++a)
            attrs[(*a)[1]] = (*a)[2];
        const std::string name = (*it)[1];
        if (name == "option" && !select.empty()) {
            controls[select].options.push_back(attrs);
            continue;
        }
        if (!attrs.count("id")) continue;
        if (name == "select") select = attrs["id"];
        controls[attrs["id"]] = {name, attrs, {}};
    }
    return controls;
}

}  // namespace

TEST(HostOptions, EverySettingHasItsXmlControlWithTheSameFlagsAndRange) {
    const auto controls = XmlControls(ReadSource("data/halcyra.xml"));
    const SAppConfig defaults;
    for (const SSettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.sKey);
        ASSERT_TRUE(controls.count(row.sXmlId)) << "no control " << row.sXmlId << " in halcyra.xml";
        const SXmlControl& c = controls.at(row.sXmlId);
        auto attr = [&c](const char* name) {
            auto it = c.attrs.find(name);
            return it == c.attrs.end() ? std::string() : it->second;
        };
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
                EXPECT_EQ(attr(on ? "arg-unset" : "arg-set"), on ? row.sOffFlag : row.sFlag);
                EXPECT_EQ(attr(on ? "arg-set" : "arg-unset"), "");
            }
            break;
        case ESettingKind::PERCENT:
        case ESettingKind::INT_RANGE:
            EXPECT_EQ(c.sTag, "number");
            EXPECT_EQ(attr("type"), row.eKind == ESettingKind::PERCENT ? "slider" : "spinbutton");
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
        std::vector<std::map<std::string, std::string>> sources = c.options;
        sources.push_back(c.attrs);
        for (const auto& attrs : sources)
            for (const char* name : {"arg", "arg-set", "arg-unset"}) {
                auto it = attrs.find(name);
                if (it == attrs.end()) continue;
                std::string arg = it->second;
                const size_t percent = arg.find('%');
                if (percent != std::string::npos)
                    arg.replace(percent, 1, c.sTag == "number" ? c.attrs.at("default") : HALCYRA_SOURCE_DIR);
                args.push_back(arg);
            }
    }
    ASSERT_GE(args.size(), 10u);
    for (const std::string& arg : args) {
        SCOPED_TRACE(arg);
        std::vector<std::string> words = {"halcyra"};
        std::istringstream in(arg);
        for (std::string w; in >> w;) words.push_back(w);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        SHostCommandLine line;
        std::string error;
        EXPECT_TRUE(ParseCommandLine((int)argv.size(), argv.data(), &line, &error)) << error;
    }
}
