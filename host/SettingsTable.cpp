// SettingsTable.cpp - the rows of the settings table and the loops that read and write them: the
// store, the sheet, the command line's values and the run's overrides.
#include "host/SettingsTable.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "host/SettingsStore.h"

namespace {

// The closing null ends the list: IsChoice and ChoiceList walk until they meet it, so a new name
// goes before it.
const char* const WORLDS[] = {"earth", "halcyra", nullptr};

// One maker per kind, so a row reads as what it is.
SSettingRow Row(const char* key, ESettingKind kind, ESheetOutlet outlet, const char* flag,
                const char* xmlId, const char* help) {
    // Filled by position, so the order must follow the fields of SSettingRow. The three member
    // pointers start null and a maker sets one of them; the accessors below go by which one is
    // set.
    return {key, kind, nullptr, nullptr, nullptr, outlet, flag, nullptr, nullptr, xmlId, 0, 0, nullptr, false, help};
}
// Two overloads, so that Bool can bind an on/off setting held in an int as well as one held in a
// bool.
void SetMember(SSettingRow* r, int SAppConfig::*member) { r->pInt = member; }
void SetMember(SSettingRow* r, bool SAppConfig::*member) { r->pBool = member; }
template <class T>
SSettingRow Bool(const char* key, T SAppConfig::*member, ESheetOutlet outlet, const char* on,
                 const char* off, const char* xmlId, const char* help) {
    // The range becomes 0 to 1 (Row left nMin at 0), so an ungrouped switch stored as 5 is clamped
    // to 1 when read.
    SSettingRow r = Row(key, ESettingKind::BOOL, outlet, on, xmlId, help);
    SetMember(&r, member);
    r.sOffFlag = off;
    r.nMax = 1;
    return r;
}
// The limits serve two ways: ParseSettingValue refuses a number outside them, while the reading of
// an ungrouped row clamps it. For IdleMinutes, 500 on the command line is an error, but 500 in the
// store reads as 120.
SSettingRow Int(const char* key, ESettingKind kind, int SAppConfig::*member, int lo, int hi,
                ESheetOutlet outlet, const char* flag, const char* xmlId, const char* help) {
    SSettingRow r = Row(key, kind, outlet, flag, xmlId, help);
    r.pInt = member;
    r.sArg = "N";
    r.nMin = lo;
    r.nMax = hi;
    return r;
}
SSettingRow Text(const char* key, ESettingKind kind, std::string SAppConfig::*member, const char* arg,
                 ESheetOutlet outlet, const char* flag, const char* xmlId, const char* help) {
    SSettingRow r = Row(key, kind, outlet, flag, xmlId, help);
    r.pString = member;
    r.sArg = arg;
    return r;
}
// Marks a row whose key is stored and read together with the other grouped ones; see
// ReadStoredSettings and WriteChangedSettings.
SSettingRow Grouped(SSettingRow r) {
    r.bGrouped = true;
    return r;
}
SSettingRow Choice(SSettingRow r, const char* const* choices) {
    r.ppChoices = choices;
    return r;
}

// The order matters. A row's position is its bit in SRunOverrides, and the first grouped row,
// SoundVolume, is the key whose presence says that the whole group was stored; another grouped row
// put before it would take over that part.
const SSettingRow ROWS[] = {
    Grouped(Int("SoundVolume", ESettingKind::PERCENT, &SAppConfig::m_nSoundVolume, 0, 100,
                IBSoundVolume, "-volume", "volume", "music volume, 0 to 100")),
    Grouped(Bool("EnableSounds", &SAppConfig::m_bEnableSounds, IBEnableSounds, "-sound", "-no-sound",
                 "sound", "play the ambient music, or not")),
    Grouped(Bool("ShowTexts", &SAppConfig::m_bShowTexts, IBShowTexts, "-captions", "-no-captions",
                 "captions", "show the captions (and the moon's name label), or not")),
    Grouped(Bool("ShowPhotos", &SAppConfig::m_bShowPhotos, IBShowPhotos, "-photos", "-no-photos",
                 "photos", "show photos between the captions, or not")),
    Grouped(Bool("ObserveSatellites", &SAppConfig::m_bObserveSatellites, IBObserveSatellites, "-visits",
                 "-no-visits", "visits", "let the camera visit the moon, or not")),
    Grouped(Bool("AllScreensSame", &SAppConfig::m_bAllScreensSame, IBAllScreensSame, "-same", "-span",
                 "screens", "the whole scene on every display, or one picture spanning them all")),
    Grouped(Int("CameraSpeed", ESettingKind::PERCENT, &SAppConfig::m_nCameraSpeed, 0, 100, IBCameraSpeed,
                "-speed", "speed", "camera speed, 0 to 100 (50: the normal pace)")),
    Text("PhotoFolder", ESettingKind::FOLDER, &SAppConfig::m_sPhotoFolder, "DIR", IBPhotoFolder,
         "--photo-folder", "photofolder", "show the JPEG and PNG pictures in DIR instead of the built-in photos"),
    Choice(Text("World", ESettingKind::CHOICE, &SAppConfig::m_sWorld, "NAME", IBWorld, "-world", "world",
                "the planet shown: earth or halcyra"), WORLDS),
    Text("DayMap", ESettingKind::FILE, &SAppConfig::m_sDayMap, "FILE", IBDayMap, "--day-map", "daymap",
         "the world's day map from FILE (an equirectangular JPEG or PNG)"),
    Text("NightMap", ESettingKind::FILE, &SAppConfig::m_sNightMap, "FILE", IBNightMap, "--night-map",
         "nightmap", "the world's night map (its lights) from FILE"),
    Bool("TrueSky", &SAppConfig::m_bTrueSky, IBTrueSky, "-true-sky", "-no-true-sky", "truesky",
         "the Earth lit and the Moon placed as they are now, or the scene's own sky"),
    Int("IdleMinutes", ESettingKind::INT_RANGE, &SAppConfig::m_nIdleMinutes, 1, 120, IBIdleMinutes,
        "-idle-minutes", "idleminutes", "minutes without input before the idle watcher starts the saver, 1 to 120"),
};
static_assert(sizeof(ROWS) / sizeof(ROWS[0]) <= sizeof(SRunOverrides::given) * 8,
              "the overrides have a bit for every row");
// Index subtracts this vector's start, so the rows handed around must be references into it, not
// copies. It is filled during static initialization, so another file's static initializer must not
// count on it.
const std::vector<SSettingRow> SETTINGS(std::begin(ROWS), std::end(ROWS));

// An exact, case-sensitive match. A row without choices matches nothing, and neither does an empty
// name with the lists used here.
bool IsChoice(const SSettingRow& row, const std::string& name) {
    for (const char* const* c = row.ppChoices; c && *c; ++c)
        if (name == *c) return true;
    return false;
}

std::string ChoiceList(const SSettingRow& row) {
    std::string list;
    for (const char* const* c = row.ppChoices; c && *c; ++c) {
        // Looks one entry ahead to pick the joiner: " or " comes before the last name, so WORLDS
        // gives "earth or halcyra" and three names would give "a, b or c".
        if (!list.empty()) list += c[1] ? ", " : " or ";
        list += *c;
    }
    return list;
}

int Clamp(const SSettingRow& row, int v) { return v < row.nMin ? row.nMin : v > row.nMax ? row.nMax : v; }

// Valid only for a row inside SETTINGS; the address of a copy would give a meaningless bit number.
size_t Index(const SSettingRow& row) { return (size_t)(&row - SETTINGS.data()); }

}  // namespace

// Stricter than the store's own integer parsing, which allows blanks around the number. Null and
// empty text are refused, and *pOut is written only on success.
bool ParseLongInRange(const char* s, long lo, long hi, long* pOut) {
    // strtol would skip leading blanks and take a sign of '+': the number must start the text.
    if (!s || !(isdigit((unsigned char)s[0]) || (s[0] == '-' && isdigit((unsigned char)s[1])))) return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(s, &end, 10);
    // errno catches a number too long for a long, which strtol returns as its limit and which
    // could otherwise pass a wide range; *end refuses trailing text, as in "50x".
    if (errno || *end || v < lo || v > hi) return false;
    *pOut = v;
    return true;
}

const std::vector<SSettingRow>& SettingsTable() { return SETTINGS; }

// Finds the row by the config member it is bound to, or null. Rows of other types hold a null
// pInt, so that is tested first, or a null argument would match them.
const SSettingRow* SettingRow(int SAppConfig::*member) {
    for (const SSettingRow& r : SETTINGS)
        if (r.pInt && r.pInt == member) return &r;
    return nullptr;
}
const SSettingRow* SettingRow(bool SAppConfig::*member) {
    for (const SSettingRow& r : SETTINGS)
        if (r.pBool && r.pBool == member) return &r;
    return nullptr;
}
const SSettingRow* SettingRow(std::string SAppConfig::*member) {
    for (const SSettingRow& r : SETTINGS)
        if (r.pString && r.pString == member) return &r;
    return nullptr;
}

bool SettingIsText(const SSettingRow& row) { return row.pString != nullptr; }

// A switch reads as 0 or 1 whichever type holds it; a text row reads as 0.
int SettingInt(const SSettingRow& row, const SAppConfig& cfg) {
    if (row.pInt) return cfg.*row.pInt;
    return row.pBool && (cfg.*row.pBool) ? 1 : 0;
}

// Stores the number without a range check, which is left to the caller. A text row is left
// unchanged.
void SetSettingInt(const SSettingRow& row, SAppConfig* cfg, int value) {
    if (row.pInt) cfg->*row.pInt = value;
    if (row.pBool) cfg->*row.pBool = value != 0;
}

std::string SettingString(const SSettingRow& row, const SAppConfig& cfg) {
    return row.pString ? cfg.*row.pString : std::string();
}

void SetSettingString(const SSettingRow& row, SAppConfig* cfg, const std::string& value) {
    if (row.pString) cfg->*row.pString = value;
}

bool SettingEqual(const SSettingRow& row, const SAppConfig& a, const SAppConfig& b) {
    return SettingIsText(row) ? SettingString(row, a) == SettingString(row, b)
                              : SettingInt(row, a) == SettingInt(row, b);
}

void CopySetting(const SSettingRow& row, const SAppConfig& from, SAppConfig* to) {
    if (SettingIsText(row))
        SetSettingString(row, to, SettingString(row, from));
    else
        SetSettingInt(row, to, SettingInt(row, from));
}

std::string SettingText(const SSettingRow& row, const SAppConfig& cfg) {
    return SettingIsText(row) ? SettingString(row, cfg) : std::to_string(SettingInt(row, cfg));
}

// cfg must come in holding the defaults, since values that are skipped stay as they are. Without
// the first grouped key the whole group keeps its defaults; with it, a grouped key missing from
// the file reads as 0, which is why WriteChangedSettings stores the group as a whole.
void ReadStoredSettings(const CSettingsStore& store, SAppConfig* cfg, std::string* pBad) {
    const SSettingRow* anchor = nullptr;
    for (const SSettingRow& r : SETTINGS)
        if (r.bGrouped && !anchor) anchor = &r;
    // A grouped key that is there but cannot be read still says the group was stored.
    const bool haveGroup = anchor && (store.HasKey(anchor->sKey) || store.HasBadInteger(anchor->sKey));
    // Each value stands alone: one that cannot be read keeps its default and costs nothing else.
    const auto unread = [&](const SSettingRow& r) {
        // Both answers and reports: a bad value is added to pBad as "key=value", parted by commas.
        // A value with an unknown escape has no raw text, so only "key=" is shown.
        if (!store.HasBadInteger(r.sKey)) return false;
        if (pBad) *pBad += std::string(pBad->empty() ? "" : ", ") + r.sKey + "=" + store.RawValue(r.sKey);
        return true;
    };
    for (const SSettingRow& r : SETTINGS) {
        if (r.bGrouped) {
            if (haveGroup && !unread(r)) SetSettingInt(r, cfg, store.IntegerForKey(r.sKey));
        } else if (!SettingIsText(r)) {
            // Read straight from the member by its feature, so held in range here.
            if (store.HasKey(r.sKey))
                SetSettingInt(r, cfg, Clamp(r, store.IntegerForKey(r.sKey)));
            else
                unread(r);
        } else if (r.eKind == ESettingKind::CHOICE) {
            // A missing key gives an empty name, which is no choice, so the default stays, as it
            // does for an unknown name.
            const std::string name = store.StringForKey(r.sKey);
            if (IsChoice(r, name)) SetSettingString(r, cfg, name);
        } else {
            // Unlike a choice, a missing folder or file key replaces what cfg held with an empty
            // string.
            SetSettingString(r, cfg, store.StringForKey(r.sKey));
        }
    }
}

// Only hands values to the store; the file changes at its Synchronize. Leaving out the unchanged
// rows lets another sheet's changes to them survive.
void WriteChangedSettings(const SAppConfig& now, const SAppConfig& was, CSettingsStore* store) {
    // Without the first grouped key the others would not be read: they go in together.
    bool all = false;
    for (const SSettingRow& r : SETTINGS)
        if (r.bGrouped) {
            // Asked before the loop below, whose first SetInteger would make the key present. An
            // unreadable value counts as missing here, so the group is then written whole too.
            all = !store->HasKey(r.sKey);
            break;
        }
    for (const SSettingRow& r : SETTINGS) {
        // With no group stored yet, changing CameraSpeed alone writes all seven grouped keys, but
        // no ungrouped one that is unchanged.
        if (!(r.bGrouped && all) && SettingEqual(r, now, was)) continue;
        if (SettingIsText(r))
            store->SetString(SettingString(r, now), r.sKey);
        else
            store->SetInteger(SettingInt(r, now), r.sKey);
    }
}

// The kind picks the control's type, with switches tested first. ReadSheet has to sort the rows
// the same way, or a value would be read back through the wrong call.
void FillSheet(const SAppConfig& cfg, IConfigSheet* sheet) {
    for (const SSettingRow& r : SETTINGS) {
        if (r.eKind == ESettingKind::BOOL)
            sheet->SetState(r.eOutlet, SettingInt(r, cfg) != 0);
        else if (SettingIsText(r))
            sheet->SetString(r.eOutlet, SettingString(r, cfg).c_str());
        else
            sheet->SetIntValue(r.eOutlet, SettingInt(r, cfg));
    }
}

void ReadSheet(IConfigSheet* sheet, SAppConfig* cfg) {
    for (const SSettingRow& r : SETTINGS) {
        if (r.eKind == ESettingKind::BOOL)
            SetSettingInt(r, cfg, sheet->GetState(r.eOutlet));
        else if (r.eKind == ESettingKind::CHOICE) {
            // A drop-down with nothing chosen keeps the value it was filled with.
            const std::string name = sheet->GetString(r.eOutlet);
            if (IsChoice(r, name)) SetSettingString(r, cfg, name);
        } else if (SettingIsText(r))
            SetSettingString(r, cfg, sheet->GetString(r.eOutlet));
        else
            SetSettingInt(r, cfg, sheet->GetIntValue(r.eOutlet));
    }
}

// On failure cfg is unchanged and *pError, which must not be null, holds the message; spelled is
// how that message names the option.
bool ParseSettingValue(const SSettingRow& row, const std::string& spelled, const char* value,
                       SAppConfig* cfg, std::string* pError) {
    const std::string v = value ? value : "";
    switch (row.eKind) {
    case ESettingKind::BOOL:
        // Only "1" turns the switch on; any other text, or none, turns it off without an error.
        SetSettingInt(row, cfg, v == "1");
        return true;
    case ESettingKind::PERCENT:
    case ESettingKind::INT_RANGE: {
        long n = 0;
        if (!ParseLongInRange(value, row.nMin, row.nMax, &n)) {
            *pError = "bad " + spelled + " '" + v + "', expected " + std::to_string(row.nMin) + " to " +
                      std::to_string(row.nMax);
            return false;
        }
        SetSettingInt(row, cfg, (int)n);
        return true;
    }
    case ESettingKind::FOLDER: {
        struct stat st;
        // The empty test comes first and also covers a null value, so stat is not reached with
        // null. stat follows links, so a link to a folder is accepted.
        if (v.empty() || stat(value, &st) != 0 || !S_ISDIR(st.st_mode)) {
            *pError = std::string(row.sFlag) + " '" + v + "' is not a folder";
            return false;
        }
        break;
    }
    case ESettingKind::FILE:
        // Only an empty name is refused here; whether the file exists or can be decoded is not
        // checked.
        if (v.empty()) {
            *pError = "empty " + spelled;
            return false;
        }
        break;
    case ESettingKind::CHOICE:
        if (!IsChoice(row, v)) {
            *pError = "bad " + spelled + " '" + v + "', expected " + ChoiceList(row);
            return false;
        }
        break;
    }
    // Reached by the text kinds alone, as the number and switch cases have already returned.
    SetSettingString(row, cfg, v);
    return true;
}

bool SRunOverrides::Has(const SSettingRow& row) const { return (given >> Index(row)) & 1; }

// Records only that the row was given; its value has to be put in values separately. IdleMinutes,
// at index 12, sets bit 12 (4096). The shift is done in 64 bits so that positions past 31 work as
// well.
void SRunOverrides::Give(const SSettingRow& row) { given |= 1ull << Index(row); }

// One "key=value" line per row in table order, with switches as 0 or 1. Text goes out as it is,
// without the escapes the store writes.
std::string SettingsDump(const SAppConfig& cfg) {
    std::string text;
    for (const SSettingRow& r : SETTINGS) text += std::string(r.sKey) + "=" + SettingText(r, cfg) + "\n";
    return text;
}

// Has to run after ReadStoredSettings on the same cfg, which would otherwise overwrite the run's
// values. Rows not given keep what cfg holds.
void SRunOverrides::ApplyTo(SAppConfig* cfg) const {
    for (const SSettingRow& r : SETTINGS)
        if (Has(r)) CopySetting(r, values, cfg);
}
