// SettingsTable.h - every user setting once: its key in the store, its SAppConfig member, its
// control in the sheet, its command-line flags, its control in halcyra.xml and its kind. The
// store's read and write, the sheet's fill and read, the command line, the run's overrides and
// the settings dump all loop over this table, so a setting exists everywhere or nowhere.
//
// Adding a setting:
//   1. the member and its default in SAppConfig (saver/core/AppConfig.h and .cpp, SetDefaults);
//   2. one row in SETTINGS (host/SettingsTable.cpp);
//   3. its control: an outlet in ESheetOutlet (host/ConfigSheet.h), the same id in the GTK
//      sheet's OUTLETS list (host/gtk/GtkConfigSheet.cpp) and the widget in ConfigureSheet.ui;
//   4. its control in data/halcyra.xml and its entry in data/halcyra.6's OPTIONS.
// host_settings_table_test fails until every one of these agrees with the row; the feature
// then reads the member (SAppConfig::GetInstance()->m_...), which the store, the sheet and the
// command line keep valid for its kind.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "host/ConfigSheet.h"
#include "saver/core/AppConfig.h"

class CSettingsStore;

enum class ESettingKind {
    BOOL,       // a check box; -flag / -no-flag; stored 0 or 1
    PERCENT,    // a slider, 0 to 100; -flag N
    INT_RANGE,  // a spin button, nMin to nMax; -flag N
    FOLDER,     // a folder chooser; the flag's folder must exist; empty: none
    FILE,       // a file chooser; a missing file is the feature's to report; empty: none
    CHOICE,     // a drop-down of names; -flag NAME; stored as the name
};

struct SSettingRow {
    const char* sKey;  // in the store and the settings dump
    ESettingKind eKind;
    // The member: exactly one of the three is set.
    int SAppConfig::*pInt;
    bool SAppConfig::*pBool;
    std::string SAppConfig::*pString;
    ESheetOutlet eOutlet;
    const char* sFlag;     // as --help spells it: "-volume", "--photo-folder"; BOOL: the "on" flag
    const char* sOffFlag;  // BOOL: the "off" flag; null otherwise
    const char* sArg;      // the value's name in --help ("N", "DIR"); null for BOOL
    const char* sXmlId;    // the control's id in halcyra.xml
    int nMin, nMax;        // the integer kinds' range (BOOL 0 to 1)
    const char* const* ppChoices;  // CHOICE: the names, null-terminated
    // The first seven settings were always stored together, SoundVolume first: a store without
    // it holds none of them (they read as defaults), and one with it holds all (a missing one
    // reads as 0). Their values are read as stored; their readers hold them in range at use.
    bool bGrouped;
    const char* sHelp;     // one line for --help and the manual page
};

const std::vector<SSettingRow>& SettingsTable();
// The row whose member this is; null for a member that is not a user setting.
const SSettingRow* SettingRow(int SAppConfig::*member);
const SSettingRow* SettingRow(bool SAppConfig::*member);
const SSettingRow* SettingRow(std::string SAppConfig::*member);

// The member's value as an integer (BOOL, PERCENT, INT_RANGE) or as text (the other kinds).
bool SettingIsText(const SSettingRow& row);
int SettingInt(const SSettingRow& row, const SAppConfig& cfg);
void SetSettingInt(const SSettingRow& row, SAppConfig* cfg, int value);
std::string SettingString(const SSettingRow& row, const SAppConfig& cfg);
void SetSettingString(const SSettingRow& row, SAppConfig* cfg, const std::string& value);
bool SettingEqual(const SSettingRow& row, const SAppConfig& a, const SAppConfig& b);
void CopySetting(const SSettingRow& row, const SAppConfig& from, SAppConfig* to);
// The value as text: the dump's and the store's form ("1", "50", "earth", a path).
std::string SettingText(const SSettingRow& row, const SAppConfig& cfg);

// Every setting the store holds, over *cfg (which holds the defaults). A number that cannot be
// read keeps its default and is listed in *pBad ("Key=value, Key=value").
void ReadStoredSettings(const CSettingsStore& store, SAppConfig* cfg, std::string* pBad = nullptr);
// Sets in the store the settings whose values differ between now and was (what the store held
// when the sheet was filled), and all seven grouped ones when the store has none of them yet.
void WriteChangedSettings(const SAppConfig& now, const SAppConfig& was, CSettingsStore* store);
void FillSheet(const SAppConfig& cfg, IConfigSheet* sheet);
void ReadSheet(IConfigSheet* sheet, SAppConfig* cfg);

// A command-line value for the row (spelled: the flag as given, for the message). False with a
// one-line reason when it is not one the row takes.
bool ParseSettingValue(const SSettingRow& row, const std::string& spelled, const char* value,
                       SAppConfig* cfg, std::string* pError);

// KEY=VALUE, a line per setting in the table's order.
std::string SettingsDump(const SAppConfig& cfg);
// A whole decimal number from lo to hi and nothing after it, as the settings and options take it.
bool ParseLongInRange(const char* s, long lo, long hi, long* pOut);

// Settings given on the command line for one run; they win over the store at every start.
struct SRunOverrides {
    SAppConfig values;           // the given settings' values; the others unused
    unsigned long long given = 0;  // bit i: row i of SettingsTable()

    // The value's type follows the member's: Set(&SAppConfig::m_sWorld, "halcyra") works.
    template <class T> void Set(T SAppConfig::*member, const typename std::decay<T>::type& value) {
        Give(*SettingRow(member));
        values.*member = value;
    }
    template <class T> bool Has(T SAppConfig::*member) const { return Has(*SettingRow(member)); }
    bool Has(const SSettingRow& row) const;
    void Give(const SSettingRow& row);
    void ApplyTo(SAppConfig* cfg) const;
};
