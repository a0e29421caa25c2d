// PackReader.h - the media pack (encrypted entries need the password, plain ones are read as they are): one open ZIP archive per process,
// entries handed out whole by name as owned in-memory copies.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class IData {
public:
    virtual const char* GetData() = 0;
    virtual int GetSize() = 0;
    virtual ~IData() {}
};

class CPackReader {
public:
    static bool Init(const char* path);
    static void Done();
    // Empty on every failure.
    static std::unique_ptr<IData> LoadData(const char* name);

    // What the failure screen tells the user: the path of the last Init, whether a pack is open,
    // and why the last Init or LoadData failed in a few words ("missing", "wrong password",
    // "damaged (checksum mismatch)"); empty after a success.
    static const std::string& Path() { return m_sPath; }
    // Every place the host looked for the pack, in order, when it chose Path() among several (for
    // the failure line of a pack found in none of them); empty when the pack was given.
    static void SetPlacesSearched(const std::vector<std::string>& places) { m_Searched = places; }
    static const std::vector<std::string>& PlacesSearched() { return m_Searched; }
    static bool IsOpen() { return m_Zip != nullptr; }
    static const std::string& LastError() { return m_sLastError; }
    // Why the last Init failed; empty while a pack is open.
    static const std::string& OpenError() { return m_sOpenError; }

    // While on, entries that load are kept, and later loads of the same name are copies of them:
    // the start-up decrypts each entry once, though the required-entry check reads it before the
    // loaders do. Turning it off (or Init, or Done) drops what was kept.
    static void KeepLoaded(bool bKeep);
    // Reads every entry but those named in `except`, largest first, on a thread of its own (up to
    // budget::MAX_READ_AHEAD_BYTES of declared sizes in all; the rest waits to be asked for) until
    // each is asked for (a load then takes what it read, exactly what it would have read itself)
    // or KeepLoaded(false), Init or Done drop what nobody asked for. For a start: the pack's reads
    // run while the caller makes its context.
    static void ReadAhead(const std::vector<std::string>& except = {});

    // Whether the open pack holds an entry of that name, as LoadData looks for it.
    static bool HasEntry(const char* name);
    // The open pack's file and password, for LoadApart (an empty path while none is open).
    struct SSource {
        std::string sPath;
        std::string sPassword;
    };
    static SSource Source();
    // An entry read on any thread through an archive of its own, so that the reader's (which its
    // thread may close or open again meanwhile) is never touched: the bytes LoadData would give,
    // or null with the reason in *pError.
    static std::unique_ptr<IData> LoadApart(const SSource& source, const char* name, std::string* pError);

    // Why an entry of these declared sizes is refused before any of it is read, or empty: more
    // than budget::MAX_ENTRY_BYTES, or more than its compressed data can hold (stored: its own
    // size; deflated: 1032 times; the compressed data within the pack's packBytes).
    static std::string DeclaredSizeProblem(unsigned long long size, unsigned long long compSize, bool bDeflated,
                                           unsigned long long packBytes);

    // The pack password setting: HALCYRA_PACK_PASSWORD in the environment, else the build default.
    static void SetPassword(const char* password);
    static const char* GetPassword();

private:
    static std::unique_ptr<IData> _LoadFromPack(const char* name);
    static bool Open(const char* path);

    static struct zip* m_Zip;             // the open archive; null while none is open
    static std::string m_szPassword;      // set by SetPassword; empty means "not set"
    static unsigned long long m_nPackBytes;  // the archive's file size, bounding entry sizes
    static std::string m_sPath;
    static std::vector<std::string> m_Searched;
    static std::string m_sLastError;
    static std::string m_sOpenError;
    static bool m_bKeep;
    static std::map<std::string, std::string> m_Kept;  // by the name as asked, ASCII letters folded
};
