// PackReader.h - the media pack (encrypted entries need the password, plain ones are read as they are): one open ZIP archive per process,
// entries handed out whole by name as owned in-memory copies.
#pragma once

#include <memory>
#include <string>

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

    // The pack password setting: HALCYRA_PACK_PASSWORD in the environment, else the build default.
    static void SetPassword(const char* password);
    static const char* GetPassword();

private:
    static std::unique_ptr<IData> _LoadFromPack(const char* name);

    static struct zip* m_Zip;             // the open archive; null while none is open
    static std::string m_szPassword;      // set by SetPassword; empty means "not set"
    static unsigned long long m_nPackBytes;  // the archive's file size, bounding entry sizes
};
