// SettingsStore.h - the per-user settings store: integer values by key in a key file under
// $XDG_CONFIG_HOME/halcyra/. Writes go to a temporary file renamed over the old one, so an
// interrupted write never loses what was stored; a file that cannot be parsed reads as empty.
#pragma once

#include <map>
#include <string>

class CSettingsStore {
public:
    // Opens (reads) the store at its default place.
    CSettingsStore();
    explicit CSettingsStore(std::string path);

    // $XDG_CONFIG_HOME/halcyra/halcyra.conf, or ~/.config/halcyra/halcyra.conf.
    static std::string DefaultPath();

    bool HasKey(const char* key) const;
    // A missing key reads as 0.
    int IntegerForKey(const char* key) const;
    void SetInteger(int value, const char* key);
    // Writes pending values, if any. False (and the old file untouched) when the write failed.
    bool Synchronize();

    const std::string& Path() const { return m_sPath; }
    // The file existed but could not be parsed: it reads as empty until a write replaces it.
    bool WasUnparsable() const { return m_bUnparsable; }

    // Tests: make the next writes stop after the temporary file, before the rename.
    static void SetInterruptBeforeRename(bool interrupt);

private:
    void Load();

    std::string m_sPath;
    std::string m_sOriginal;  // the file's text as read, kept so unknown lines survive a write
    std::map<std::string, int> m_Values;
    bool m_bDirty = false;
    bool m_bUnparsable = false;
};
