// host_fixtures.h - for each row of the settings table, a value other than its default and the
// command line that asks for it, so one loop can carry every setting through every path; and a
// private configuration home for the settings store.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "host/SettingsTable.h"
#include "resources_fixtures.h"

// A new, empty configuration home (/tmp/halcyra-TAG-XXXXXX) that the settings store uses until
// LeaveConfigHome; empty when it cannot be made.
inline std::string UseConfigHome(const std::string& tag) {
    const std::string dir = MakeTempDir(tag);
    if (!dir.empty()) setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    return dir;
}

inline void LeaveConfigHome(const std::string& dir) {
    std::system(("rm -rf " + dir).c_str());
    unsetenv("XDG_CONFIG_HOME");
}

// The defaults with this row's setting changed. dir is an existing folder: a folder setting takes
// it, a file setting takes dir/<key>.png (which need not exist).
inline SAppConfig NonDefaultFor(const SSettingRow& row, const std::string& dir) {
    SAppConfig cfg;
    switch (row.eKind) {
    case ESettingKind::BOOL: SetSettingInt(row, &cfg, !SettingInt(row, cfg)); break;
    case ESettingKind::PERCENT:
    case ESettingKind::INT_RANGE:
        SetSettingInt(row, &cfg, SettingInt(row, cfg) == row.nMax ? row.nMin : row.nMax);
        break;
    case ESettingKind::FOLDER: SetSettingString(row, &cfg, dir); break;
    case ESettingKind::FILE: SetSettingString(row, &cfg, dir + "/" + row.sKey + ".png"); break;
    case ESettingKind::CHOICE:
        for (const char* const* c = row.ppChoices; *c; ++c)
            if (SettingString(row, cfg) != *c) {
                SetSettingString(row, &cfg, *c);
                break;
            }
        break;
    }
    return cfg;
}

// The arguments that give the row's value in cfg, spelled as --help spells them.
inline std::vector<std::string> ArgsFor(const SSettingRow& row, const SAppConfig& cfg) {
    if (row.eKind == ESettingKind::BOOL) return {SettingInt(row, cfg) ? row.sFlag : row.sOffFlag};
    return {row.sFlag, SettingText(row, cfg)};
}

// What a sheet's control for the row shows, as SettingText gives it, and setting it as a user would.
inline std::string SheetText(IConfigSheet* sheet, const SSettingRow& row) {
    if (row.eKind == ESettingKind::BOOL) return std::to_string(sheet->GetState(row.eOutlet));
    if (SettingIsText(row)) return sheet->GetString(row.eOutlet);
    return std::to_string(sheet->GetIntValue(row.eOutlet));
}
inline void SetSheetFrom(IConfigSheet* sheet, const SSettingRow& row, const SAppConfig& cfg) {
    if (row.eKind == ESettingKind::BOOL)
        sheet->SetState(row.eOutlet, SettingInt(row, cfg));
    else if (SettingIsText(row))
        sheet->SetString(row.eOutlet, SettingString(row, cfg).c_str());
    else
        sheet->SetIntValue(row.eOutlet, SettingInt(row, cfg));
}
