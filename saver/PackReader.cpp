// PackReader.cpp - the media pack reader: one ZIP archive open for the process (encrypted, or
// zipped by hand without a password), entries delivered whole by name as owned copies, and the
// empty result for every failure.
#include "PackReader.h"

#include <zip.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

namespace {

// The one implementation of IData: exactly the entry's bytes, no terminator.
class _data : public IData {
public:
    _data(char* pData, int nSize) : m_pData(pData), m_nSize(nSize) {}
    ~_data() override { delete[] m_pData; }
    _data(const _data&) = delete;
    _data& operator=(const _data&) = delete;

    const char* GetData() override { return m_pData; }
    int GetSize() override { return m_nSize; }

private:
    char* m_pData;
    int m_nSize;
};

const size_t MAX_NAME = 256;  // names this long or longer are refused
const zip_uint64_t MAX_DEFLATE_RATIO = 1032;

bool AsciiEqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// Closes the entry on every path out of the load.
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

zip_t* CPackReader::m_Zip = nullptr;
std::string CPackReader::m_szPassword;
unsigned long long CPackReader::m_nPackBytes = 0;

bool CPackReader::Init(const char* path) {
    Done();
    if (!path)
        return false;
    struct stat file;
    if (stat(path, &file) != 0)
        return false;
    int err = 0;
    m_Zip = zip_open(path, ZIP_RDONLY, &err);
    m_nPackBytes = m_Zip ? (zip_uint64_t)file.st_size : 0;
    return m_Zip != nullptr;
}

void CPackReader::Done() {
    if (m_Zip)
        zip_discard(m_Zip);  // read-only: nothing to write back
    m_Zip = nullptr;
}

std::unique_ptr<IData> CPackReader::LoadData(const char* name) {
    std::unique_ptr<IData> result;
    result = _LoadFromPack(name);
    return result;
}

void CPackReader::SetPassword(const char* password) {
    m_szPassword = password ? password : "";
}

const char* CPackReader::GetPassword() {
    if (!m_szPassword.empty())
        return m_szPassword.c_str();
    const char* env = getenv("HALCYRA_PACK_PASSWORD");
    if (env && *env)
        return env;
    return HALCYRA_DEFAULT_PACK_PASSWORD;
}

std::unique_ptr<IData> CPackReader::_LoadFromPack(const char* name) {
    if (!m_Zip || !name)
        return nullptr;

    // The pack's names use '/', callers may write '\'.
    char szName[MAX_NAME];
    size_t len = strnlen(name, MAX_NAME);
    if (len >= MAX_NAME)
        return nullptr;
    for (size_t i = 0; i <= len; ++i)
        szName[i] = name[i] == '\\' ? '/' : name[i];

    // A linear scan from the first entry, first match wins. Only ASCII letters are folded, in
    // every locale (strcasecmp would follow the host's), and the names are compared as stored.
    zip_int64_t index = -1;
    const zip_int64_t count = zip_get_num_entries(m_Zip, 0);
    for (zip_int64_t i = 0; i < count && index < 0; ++i) {
        const char* entry = zip_get_name(m_Zip, (zip_uint64_t)i, ZIP_FL_ENC_RAW);
        if (entry && AsciiEqualNoCase(entry, szName))
            index = i;
    }
    if (index < 0)
        return nullptr;

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_Zip, (zip_uint64_t)index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return nullptr;
    if (st.size > (zip_uint64_t)INT_MAX)
        return nullptr;
    // As the format's own readers do: an encrypted entry needs the password, a plain one (a pack
    // zipped by hand) is read as it is. Other ciphers are not ours.
    if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD))
        return nullptr;
    const bool bEncrypted = st.encryption_method == ZIP_EM_TRAD_PKWARE;
    if (!bEncrypted && st.encryption_method != ZIP_EM_NONE)
        return nullptr;
    // Stored or deflated only, and a size its data can hold: a damaged directory must not make
    // us allocate gigabytes for a few bytes of data (deflate expands at most 1032 to 1).
    if (!(st.valid & ZIP_STAT_COMP_METHOD) || !(st.valid & ZIP_STAT_COMP_SIZE) ||
        st.comp_size > m_nPackBytes)
        return nullptr;
    if (st.comp_method == ZIP_CM_STORE) {
        if (st.size > st.comp_size)
            return nullptr;
    } else if (st.comp_method == ZIP_CM_DEFLATE) {
        if (st.size / MAX_DEFLATE_RATIO > st.comp_size)
            return nullptr;
    } else {
        return nullptr;
    }

    std::unique_ptr<zip_file_t, FileCloser> file(
        bEncrypted ? zip_fopen_index_encrypted(m_Zip, (zip_uint64_t)index, 0, GetPassword())
                   : zip_fopen_index(m_Zip, (zip_uint64_t)index, 0));
    if (!file)
        return nullptr;

    const int nSize = (int)st.size;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[nSize > 0 ? nSize : 1]);
    if (!bytes)
        return nullptr;

    // The whole entry in one read.
    if (nSize > 0 && zip_fread(file.get(), bytes.get(), (zip_uint64_t)nSize) != nSize)
        return nullptr;

    // libzip compares the CRC only when a read reaches the end of the entry, so close by
    // reading that end: nothing more may come, and no CRC or size error may be reported.
    char extra;
    if (zip_fread(file.get(), &extra, 1) != 0)
        return nullptr;
    if (zip_fclose(file.release()) != 0)
        return nullptr;

    return std::unique_ptr<IData>(new _data(bytes.release(), nSize));
}
