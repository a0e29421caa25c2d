// SettingsStore.h - the per-user settings store: values by key in a key file under
// $XDG_CONFIG_HOME/halcyra/. A write reads the file again and sets only the keys this store
// changed, so two sheets never undo each other; it goes to a temporary file renamed over the
// target (through a symlink, keeping the mode), so an interrupted write never loses what was
// stored. A file that exists but cannot be read (no permission, not a regular file, too large)
// reads as empty and is never written over.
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
    // Larger files are not settings: they read as absent and are left alone.
    static constexpr long long MAX_BYTES = 64 * 1024;

    bool HasKey(const char* key) const;
    // A missing key (or one that is not an integer) reads as 0.
    int IntegerForKey(const char* key) const;
    void SetInteger(int value, const char* key);
    // A missing key reads as empty.
    std::string StringForKey(const char* key) const;
    void SetString(const std::string& value, const char* key);
    // Writes the keys set since the store was opened over what the file holds now. True when
    // nothing was set. False, with the reason in LastError() and the file untouched, otherwise.
    bool Synchronize();

    const std::string& Path() const { return m_sPath; }
    // The file existed but could not be parsed: it reads as empty until a write replaces it.
    bool WasUnparsable() const { return m_bUnparsable; }
    // The file exists but could not be read: it reads as empty and is never written.
    bool IsUnreadable() const { return m_bUnreadable; }
    // Why the file could not be read, or why the last write failed.
    const std::string& LastError() const { return m_sError; }

    // Tests: make the next writes stop after the temporary file, before the rename.
    static void SetInterruptBeforeRename(bool interrupt);

private:
    struct SContents {
        bool bUnreadable = false;
        bool bUnparsable = false;
        std::string sReason;    // for an unreadable file
        std::string sOriginal;  // the file's text as read, kept so unknown lines survive a write
        std::map<std::string, int> ints;             // the [Settings] keys that are integers
        std::map<std::string, std::string> strings;  // every [Settings] key, unescaped
    };
    static SContents Read(const std::string& path);

    std::string m_sPath;
    SContents m_Contents;
    std::map<std::string, int> m_SetInts;
    std::map<std::string, std::string> m_SetStrings;
    std::string m_sError;
    bool m_bUnparsable = false;
    bool m_bUnreadable = false;
};
