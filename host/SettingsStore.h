// SettingsStore.h - the per-user settings store: values by key in a key file under
// $XDG_CONFIG_HOME/halcyra/. A write reads the file again and sets only the keys this store
// changed, so two sheets never undo each other; it goes to a temporary file renamed over the
// target (through a symlink, keeping the mode), so an interrupted write never loses what was
// stored. A file that exists but cannot be read (no permission, not a regular file, too large)
// reads as empty and is never written over. Within a readable file each line stands alone: a
// line or value that cannot be read costs only itself, is kept across writes, and the first write
// that would replace what was not read keeps the old file beside the store as PATH.bak.
#pragma once

#include <map>
#include <set>
#include <vector>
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
    // The key is in the file, but its value is not an integer (or not a readable value at all).
    bool HasBadInteger(const char* key) const;
    // The value as written (unescaped), for messages; empty when missing or unreadable.
    std::string RawValue(const char* key) const;
    void SetInteger(int value, const char* key);
    // A missing key reads as empty.
    std::string StringForKey(const char* key) const;
    void SetString(const std::string& value, const char* key);
    // Writes the keys set since the store was opened over what the file holds now. True when
    // nothing was set. False, with the reason in LastError() and the file untouched, otherwise.
    bool Synchronize();

    const std::string& Path() const { return m_sPath; }
    // Some lines of the file could not be understood (they are kept, and a write keeps a backup).
    bool WasUnparsable() const;
    // Where a write keeps the file it could not wholly read, and whether the last one did.
    std::string BackupPath() const;
    const std::string& LastBackup() const { return m_sBackup; }
    // The file exists but could not be read: it reads as empty and is never written.
    bool IsUnreadable() const { return m_bUnreadable; }
    // Why the file could not be read, or why the last write failed.
    const std::string& LastError() const { return m_sError; }

    // Tests: make the next writes stop after the temporary file, before the rename.
    static void SetInterruptBeforeRename(bool interrupt);

private:
    struct SContents {
        bool bUnreadable = false;
        std::string sReason;    // for an unreadable file
        std::string sOriginal;  // the file's text as read, kept so unknown lines survive a write
        std::vector<int> notUnderstood;              // the numbers of the lines that are not key-file lines
        std::set<std::string> badValues;             // settings whose value has an unknown escape
        std::map<std::string, int> ints;             // the settings (keys before any group, or in [Settings]) that are integers
        std::map<std::string, std::string> strings;  // every readable setting, unescaped
    };
    static SContents Read(const std::string& path);
    static std::string Edit(const std::string& original, const std::map<std::string, std::string>& set);

    std::string m_sPath;
    SContents m_Contents;
    std::map<std::string, int> m_SetInts;
    std::map<std::string, std::string> m_SetStrings;
    std::string m_sError;
    std::string m_sBackup;
    bool m_bUnreadable = false;
};
