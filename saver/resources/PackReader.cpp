// PackReader.cpp - the media pack reader: one ZIP archive open for the process (encrypted, or
// zipped by hand without a password), entries delivered whole by name as owned copies, and the
// empty result for every failure.
#include "resources/PackReader.h"
#include "resources/Budgets.h"
#include "resources/PkwareCipher.h"

#include "core/TaskQueue.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An entry's bytes, no terminator: the nSize bytes at pStart inside the block it owns (a stored
// entry stays where it was decrypted, after the cipher's header).
class _data : public IData {
public:
    _data(char* pBlock, int nSize) : _data(pBlock, pBlock, nSize) {}
    _data(char* pBlock, const char* pStart, int nSize) : m_pBlock(pBlock), m_pStart(pStart), m_nSize(nSize) {}
    ~_data() override { delete[] m_pBlock; }
    _data(const _data&) = delete;
    _data& operator=(const _data&) = delete;

    const char* GetData() override { return m_pStart; }
    int GetSize() override { return m_nSize; }

private:
    char* m_pBlock;
    const char* m_pStart;
    int m_nSize;
};


const size_t MAX_NAME = 256;  // names this long or longer are refused
const unsigned long long MAX_DEFLATE_RATIO = 1032;  // deflate's best: 258 bytes from two bits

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

// Why an entry's data did not come out whole, from libzip's code for it.
const char* DataError(int code) {
    switch (code) {
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_NOPASSWD: return "wrong password";
        case ZIP_ER_CRC: return "damaged (checksum mismatch)";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA: return "damaged (cannot be inflated)";
        case ZIP_ER_EOF:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK: return "damaged (cut short)";
        case ZIP_ER_MEMORY: return "too large for memory";
        default: return "damaged";
    }
}

const size_t PKWARE_HEADER = 12;
const int MAX_TOGETHER = 4;  // streams decrypted side by side

// Up to MAX_TOGETHER buffers decrypted in place, each from its start, side by side while two or
// more have bytes left; the same bytes as one Decrypt each.
void DecryptSideBySide(const char* password, unsigned char** p, size_t* n, int count) {
    CPkwareCipher keys[MAX_TOGETHER] = {CPkwareCipher(password), CPkwareCipher(password),
                                        CPkwareCipher(password), CPkwareCipher(password)};
    unsigned char* at[MAX_TOGETHER];
    size_t left[MAX_TOGETHER];
    int live = 0;
    for (int s = 0; s < count && s < MAX_TOGETHER; ++s) {
        if (!n[s])
            continue;
        at[live] = p[s];
        left[live] = n[s];
        keys[live] = CPkwareCipher(password);
        ++live;
    }
    while (live > 0) {
        size_t step = left[0];
        for (int s = 1; s < live; ++s)
            step = std::min(step, left[s]);
        switch (live) {
            case 1: keys[0].Decrypt(at[0], step); break;
            case 2: CPkwareCipher::DecryptTogether<2>(keys, at, step); break;
            case 3: CPkwareCipher::DecryptTogether<3>(keys, at, step); break;
            default: CPkwareCipher::DecryptTogether<4>(keys, at, step); break;
        }
        int kept = 0;
        for (int s = 0; s < live; ++s) {
            at[s] += step;
            left[s] -= step;
            if (!left[s])
                continue;
            at[kept] = at[s];
            left[kept] = left[s];
            keys[kept] = keys[s];
            ++kept;
        }
        live = kept;
    }
}

// An encrypted entry's raw bytes (the 12-byte header first), decrypted, into exactly nSize
// bytes of data checked against the directory's CRC: a stored entry's are then the raw bytes
// after the header, a deflated one's are inflated into out. The reason on failure.
const char* DecodeDecrypted(const unsigned char* raw, size_t nRaw, bool bDeflated, char* out, size_t nSize,
                            uint32_t crc) {
    if (nRaw < PKWARE_HEADER)
        return "damaged (cut short)";
    const unsigned char* data = raw + PKWARE_HEADER;
    const size_t n = nRaw - PKWARE_HEADER;
    if (!bDeflated) {
        if (n != nSize)
            return n < nSize ? "damaged (cut short)" : "damaged";
        out = (char*)data;
    } else {
        z_stream z = {};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return "too large for memory";
        z.next_in = (Bytef*)data;
        z.avail_in = (uInt)n;
        z.next_out = (Bytef*)out;
        z.avail_out = (uInt)nSize;
        const int rc = inflate(&z, Z_FINISH);
        const size_t produced = z.total_out;
        inflateEnd(&z);
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR)
            return "damaged (cannot be inflated)";
        if (rc != Z_STREAM_END)  // out of input, or more data than the directory says
            return produced < nSize && z.avail_out ? "damaged (cut short)" : "damaged";
        if (produced != nSize)
            return "damaged (cut short)";
    }
    if ((uint32_t)crc32(0, (const Bytef*)out, (uInt)nSize) != crc)
        return "damaged (checksum mismatch)";
    return nullptr;
}

// Entries read on a thread of their own while the start does other work (ReadAhead), each
// handed over once; a name asked for before the reader reached it is read by the asker.
struct SAheadEntry {
    enum EState { WAITING, READING, READY, TAKEN } eState = WAITING;
    std::unique_ptr<IData> data;
    std::string sError;
};
std::mutex g_ZipLock;  // libzip's archive belongs to one thread at a time
// g_AheadLock guards the entries' states and contents and g_bAheadStop. g_Ahead's size changes
// only while no reader runs (ReadAhead sizes it before posting, StopReadAhead clears it after the
// reader returned).
std::mutex g_AheadLock;
std::condition_variable g_AheadReady;
std::vector<SAheadEntry> g_Ahead;  // by entry index; empty when nothing is read ahead
bool g_bAheadStop = false;

void CancelReadAhead() {
    std::lock_guard<std::mutex> hold(g_AheadLock);
    g_bAheadStop = true;
}

CTaskGroup g_AheadReader(CancelReadAhead);

void StopReadAhead() {
    CancelReadAhead();
    g_AheadReader.Wait();
    std::lock_guard<std::mutex> hold(g_AheadLock);
    g_Ahead.clear();
    g_bAheadStop = false;
}

// A wrong password passes an entry's one check byte once in 256, and its data then fails as
// damaged: true when another encrypted entry's check byte refuses the password. Under g_ZipLock.
bool PasswordRefusedElsewhere(zip_t* zip, zip_int64_t index, const char* password) {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    int asked = 0;
    for (zip_int64_t i = 0; i < count && asked < 16; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (i == index || zip_stat_index(zip, (zip_uint64_t)i, 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method != ZIP_EM_TRAD_PKWARE)
            continue;
        ++asked;
        // Opening reads and checks the entry's 12-byte header, not its data.
        if (zip_file_t* f = zip_fopen_index_encrypted(zip, (zip_uint64_t)i, 0, password)) {
            zip_fclose(f);
            continue;
        }
        if (zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_WRONGPASSWD)
            return true;
    }
    return false;
}

// The index of the entry `name` names, or -1 with the reason; libzip's part under g_ZipLock.
zip_int64_t FindEntry(zip_t* zip, const char* name, const char** pWhy) {
    // The pack's names use '/', callers may write '\'.
    char szName[MAX_NAME];
    size_t len = strnlen(name, MAX_NAME);
    if (len >= MAX_NAME) {
        *pWhy = "name too long";
        return -1;
    }
    for (size_t i = 0; i <= len; ++i)
        szName[i] = name[i] == '\\' ? '/' : name[i];

    // A linear scan from the first entry, first match wins. Only ASCII letters are folded, in
    // every locale (strcasecmp would follow the host's), and the names are compared as stored.
    std::lock_guard<std::mutex> hold(g_ZipLock);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entry = zip_get_name(zip, (zip_uint64_t)i, ZIP_FL_ENC_RAW);
        if (entry && AsciiEqualNoCase(entry, szName))
            return i;
    }
    *pWhy = "missing";
    return -1;
}

// An entry on its way out of the archive: whole (data) or failed (error), or encrypted and read
// raw, still to be decrypted in place and then finished (FinishEntry).
struct SEntryRead {
    std::unique_ptr<IData> data;
    std::string error;
    std::unique_ptr<char[]> raw;  // the cipher's 12-byte header first
    size_t nRaw = 0;
    bool bDeflated = false;
    int nSize = 0;
    uint32_t crc = 0;
};

std::unique_ptr<IData> ReadPlainOrRaw(zip_t* zip, zip_uint64_t packBytes, zip_int64_t index, const char* password,
                                      std::string* pError, SEntryRead* pRaw);

// Entry `index` as far as libzip's part goes (under g_ZipLock); any thread may call it while the
// archive stays open.
SEntryRead ReadEntryRaw(zip_t* zip, zip_uint64_t packBytes, zip_int64_t index, const char* password) {
    SEntryRead read;
    read.data = ReadPlainOrRaw(zip, packBytes, index, password, &read.error, &read);
    return read;
}

// A raw entry, decrypted, checked and inflated: its data, or its reason in error.
void FinishEntry(zip_t* zip, zip_int64_t index, const char* password, SEntryRead* read) {
    if (!read->raw)
        return;
    std::unique_ptr<char[]> inflated;
    if (read->bDeflated) {
        inflated.reset(new (std::nothrow) char[read->nSize > 0 ? read->nSize : 1]);
        if (!inflated) {
            read->error = "too large for memory";
            read->raw.reset();
            return;
        }
    }
    if (const char* why = DecodeDecrypted((const unsigned char*)read->raw.get(), read->nRaw, read->bDeflated,
                                          inflated.get(), (size_t)read->nSize, read->crc)) {
        std::lock_guard<std::mutex> hold(g_ZipLock);
        read->error = PasswordRefusedElsewhere(zip, index, password) ? "wrong password" : why;
    } else if (read->bDeflated) {
        read->data.reset(new _data(inflated.release(), read->nSize));
    } else {
        char* pStart = read->raw.get() + PKWARE_HEADER;
        read->data.reset(new _data(read->raw.release(), pStart, read->nSize));
    }
    read->raw.reset();
}

// Entry `index` whole, or null with the reason in *pError; any thread may call it while the
// archive stays open, libzip's part under g_ZipLock.
std::unique_ptr<IData> ReadEntry(zip_t* zip, zip_uint64_t packBytes, zip_int64_t index, const char* password,
                                 std::string* pError) {
    SEntryRead read = ReadEntryRaw(zip, packBytes, index, password);
    if (read.raw) {
        unsigned char* p = (unsigned char*)read.raw.get();
        DecryptSideBySide(password, &p, &read.nRaw, 1);
        FinishEntry(zip, index, password, &read);
    }
    *pError = read.error;
    return std::move(read.data);
}

// Entry `index` whole or failed; an encrypted one with a CRC is left in *pRaw, read raw.
std::unique_ptr<IData> ReadPlainOrRaw(zip_t* zip, zip_uint64_t packBytes, zip_int64_t index, const char* password,
                                      std::string* pError, SEntryRead* pRaw) {
    zip_stat_t st;
    zip_stat_init(&st);
    {
        std::lock_guard<std::mutex> hold(g_ZipLock);
        if (zip_stat_index(zip, (zip_uint64_t)index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return nullptr;
    }
    // As the format's own readers do: an encrypted entry needs the password, a plain one (a pack
    // zipped by hand) is read as it is. Other ciphers are not ours.
    if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD)) {
        *pError = "damaged (no encryption method)";
        return nullptr;
    }
    const bool bEncrypted = st.encryption_method == ZIP_EM_TRAD_PKWARE;
    if (!bEncrypted && st.encryption_method != ZIP_EM_NONE) {
        *pError = "encrypted with an unsupported method";
        return nullptr;
    }
    if (!(st.valid & ZIP_STAT_COMP_METHOD) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
        *pError = "damaged (its sizes do not fit the pack)";
        return nullptr;
    }
    if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
        *pError = "compressed with an unsupported method";
        return nullptr;
    }
    // Sizes its data can hold, within the budget: before anything is allocated or inflated.
    *pError = CPackReader::DeclaredSizeProblem(st.size, st.comp_size, st.comp_method == ZIP_CM_DEFLATE, packBytes);
    if (!pError->empty())
        return nullptr;
    pError->clear();

    std::unique_lock<std::mutex> zipHold(g_ZipLock);
    std::unique_ptr<zip_file_t, FileCloser> file(
        bEncrypted ? zip_fopen_index_encrypted(zip, (zip_uint64_t)index, 0, password)
                   : zip_fopen_index(zip, (zip_uint64_t)index, 0));
    if (!file) {
        *pError = DataError(zip_error_code_zip(zip_get_error(zip)));
        return nullptr;
    }

    const int nSize = (int)st.size;
    const auto allocate = [pError](size_t n) {
        std::unique_ptr<char[]> block(new (std::nothrow) char[n > 0 ? n : 1]);
        if (!block)
            *pError = "too large for memory";
        return block;
    };

    // libzip has checked the password against the header's check byte on opening; the data
    // itself comes raw and is decrypted, inflated and checked here.
    if (bEncrypted && (st.valid & ZIP_STAT_CRC)) {
        file.reset();
        std::unique_ptr<zip_file_t, FileCloser> raw(zip_fopen_index(zip, (zip_uint64_t)index, ZIP_FL_ENCRYPTED));
        if (!raw) {
            *pError = DataError(zip_error_code_zip(zip_get_error(zip)));
            return nullptr;
        }
        std::unique_ptr<char[]> encrypted = allocate((size_t)st.comp_size);
        if (!encrypted)
            return nullptr;
        const zip_int64_t got = st.comp_size ? zip_fread(raw.get(), encrypted.get(), st.comp_size) : 0;
        if (got < 0) {
            *pError = DataError(zip_error_code_zip(zip_file_get_error(raw.get())));
            return nullptr;
        }
        pRaw->raw = std::move(encrypted);
        pRaw->nRaw = (size_t)got;
        pRaw->bDeflated = st.comp_method == ZIP_CM_DEFLATE;
        pRaw->nSize = nSize;
        pRaw->crc = st.crc;
        return nullptr;
    }

    std::unique_ptr<char[]> bytes = allocate((size_t)nSize);
    if (!bytes)
        return nullptr;

    // An encrypted entry whose data fails may have passed a wrong password's check byte.
    const auto fail = [&](const char* why) -> std::unique_ptr<IData> {
        *pError = bEncrypted && PasswordRefusedElsewhere(zip, index, password) ? "wrong password" : why;
        return nullptr;
    };

    // The whole entry in one read.
    if (nSize > 0 && zip_fread(file.get(), bytes.get(), (zip_uint64_t)nSize) != nSize)
        return fail(DataError(zip_error_code_zip(zip_file_get_error(file.get()))));

    // libzip compares the CRC only when a read reaches the end of the entry, so close by
    // reading that end: nothing more may come, and no CRC or size error may be reported.
    char extra;
    if (zip_fread(file.get(), &extra, 1) != 0)
        return fail(DataError(zip_error_code_zip(zip_file_get_error(file.get()))));
    if (zip_fclose(file.release()) != 0)
        return fail("damaged (checksum mismatch)");

    return std::unique_ptr<IData>(new _data(bytes.release(), nSize));
}

}  // namespace

zip_t* CPackReader::m_Zip = nullptr;
std::string CPackReader::m_szPassword;
unsigned long long CPackReader::m_nPackBytes = 0;
std::string CPackReader::m_sPath;
std::vector<std::string> CPackReader::m_Searched;
std::string CPackReader::m_sLastError;
std::string CPackReader::m_sOpenError;
bool CPackReader::m_bKeep = false;
std::map<std::string, std::string> CPackReader::m_Kept;

bool CPackReader::Init(const char* path) {
    const bool bOpen = Open(path);
    m_sOpenError = bOpen ? "" : m_sLastError;
    return bOpen;
}

bool CPackReader::Open(const char* path) {
    Done();
    m_sPath = path ? path : "";
    m_sLastError.clear();
    if (!path || !*path) {
        m_sLastError = "no media pack given";
        return false;
    }
    // The causes a user can act on are told apart before libzip, which would call most of
    // them "not a zip archive".
    struct stat file;
    if (stat(path, &file) != 0) {
        m_sLastError = errno == ENOENT || errno == ENOTDIR ? "missing" : strerror(errno);
        return false;
    }
    if (S_ISDIR(file.st_mode)) {
        m_sLastError = "a directory, not a media pack";
        return false;
    }
    if (!S_ISREG(file.st_mode)) {
        m_sLastError = "not a regular file";
        return false;
    }
    if (access(path, R_OK) != 0) {
        m_sLastError = std::string("not readable (") + strerror(errno) + ")";
        return false;
    }
    if (file.st_size == 0) {
        m_sLastError = "empty, not a media pack";
        return false;
    }
    int err = 0;
    m_Zip = zip_open(path, ZIP_RDONLY, &err);
    m_nPackBytes = m_Zip ? (zip_uint64_t)file.st_size : 0;
    if (!m_Zip) {
        m_sLastError = err == ZIP_ER_NOZIP   ? "not a media pack (no ZIP directory: cut short, or another kind of file)"
                       : err == ZIP_ER_INCONS ? "damaged (its ZIP directory is inconsistent)"
                       : err == ZIP_ER_MEMORY ? "too large for memory"
                                              : "not readable as a media pack";
    }
    return m_Zip != nullptr;
}

void CPackReader::Done() {
    StopReadAhead();
    m_Kept.clear();
    if (m_Zip)
        zip_discard(m_Zip);  // read-only: nothing to write back
    m_Zip = nullptr;
}

std::unique_ptr<IData> CPackReader::LoadData(const char* name) {
    std::unique_ptr<IData> result;
    m_sLastError.clear();
    std::string key;
    if (m_bKeep && name) {
        for (const char* p = name; *p; ++p) key.push_back(*p >= 'A' && *p <= 'Z' ? (char)(*p - 'A' + 'a') : *p);
        const auto kept = m_Kept.find(key);
        if (kept != m_Kept.end()) {
            const std::string& bytes = kept->second;
            char* pCopy = new (std::nothrow) char[bytes.empty() ? 1 : bytes.size()];
            if (pCopy) {
                memcpy(pCopy, bytes.data(), bytes.size());
                return std::unique_ptr<IData>(new _data(pCopy, (int)bytes.size()));
            }
        }
    }
    result = _LoadFromPack(name);
    if (!result && m_sLastError.empty())
        m_sLastError = "damaged";
    if (result && m_bKeep)
        m_Kept[key].assign(result->GetData(), (size_t)result->GetSize());
    return result;
}

void CPackReader::KeepLoaded(bool bKeep) {
    m_bKeep = bKeep;
    if (!bKeep) {
        m_Kept.clear();
        StopReadAhead();
    }
}

void CPackReader::ReadAhead(const std::vector<std::string>& except) {
    StopReadAhead();
    if (!m_Zip)
        return;
    std::vector<zip_int64_t> skipped;
    for (const std::string& name : except) {
        const char* why = nullptr;
        skipped.push_back(FindEntry(m_Zip, name.c_str(), &why));
    }
    // Largest first: the longest reads start while the asking thread is busy elsewhere.
    std::vector<std::pair<zip_uint64_t, zip_uint64_t>> order;  // compressed size, index
    const zip_int64_t count = zip_get_num_entries(m_Zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (std::find(skipped.begin(), skipped.end(), i) == skipped.end() &&
            zip_stat_index(m_Zip, (zip_uint64_t)i, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE))
            order.emplace_back(st.comp_size, (zip_uint64_t)i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<zip_uint64_t, zip_uint64_t>& a,
                        const std::pair<zip_uint64_t, zip_uint64_t>& b) { return a.first > b.first; });
    // Within the budget of declared sizes: what is left over waits until it is asked for.
    unsigned long long nBudget = budget::MAX_READ_AHEAD_BYTES;
    std::vector<std::pair<zip_uint64_t, zip_uint64_t>> within;
    for (const auto& entry : order) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_Zip, entry.second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > nBudget)
            continue;
        nBudget -= st.size;
        within.push_back(entry);
    }
    order.swap(within);
    g_Ahead.resize((size_t)(count > 0 ? count : 0));
    g_AheadReader.Post([order, zip = m_Zip, packBytes = (zip_uint64_t)m_nPackBytes,
                                 password = std::string(GetPassword())] {
        // A few entries at a time, their ciphers run side by side.
        for (size_t next = 0; next < order.size();) {
            size_t group[MAX_TOGETHER];
            int count = 0;
            {
                std::lock_guard<std::mutex> hold(g_AheadLock);
                if (g_bAheadStop)
                    return;
                for (; next < order.size() && count < MAX_TOGETHER; ++next) {
                    const size_t i = (size_t)order[next].second;
                    if (g_Ahead[i].eState != SAheadEntry::WAITING)
                        continue;
                    g_Ahead[i].eState = SAheadEntry::READING;
                    group[count++] = i;
                }
            }
            SEntryRead reads[MAX_TOGETHER];
            unsigned char* raw[MAX_TOGETHER];
            size_t sizes[MAX_TOGETHER];
            int nRaw = 0;
            for (int k = 0; k < count; ++k) {
                reads[k] = ReadEntryRaw(zip, packBytes, (zip_int64_t)group[k], password.c_str());
                if (reads[k].raw) {
                    raw[nRaw] = (unsigned char*)reads[k].raw.get();
                    sizes[nRaw++] = reads[k].nRaw;
                }
            }
            DecryptSideBySide(password.c_str(), raw, sizes, nRaw);
            for (int k = 0; k < count; ++k) {
                FinishEntry(zip, (zip_int64_t)group[k], password.c_str(), &reads[k]);
                if (!reads[k].data && reads[k].error.empty())
                    reads[k].error = "damaged";
                {
                    std::lock_guard<std::mutex> hold(g_AheadLock);
                    g_Ahead[group[k]].data = std::move(reads[k].data);
                    g_Ahead[group[k]].sError = std::move(reads[k].error);
                    g_Ahead[group[k]].eState = SAheadEntry::READY;
                }
                g_AheadReady.notify_all();
            }
        }
    });
}

std::string CPackReader::DeclaredSizeProblem(unsigned long long size, unsigned long long compSize, bool bDeflated,
                                             unsigned long long packBytes) {
    static_assert(budget::MAX_ENTRY_BYTES <= (unsigned long long)INT_MAX, "an entry's size is an int");
    if (size > budget::MAX_ENTRY_BYTES)
        return "too large (it declares " + std::to_string(size >> 20) + " MiB, more than the " +
               std::to_string(budget::MAX_ENTRY_BYTES >> 20) + " MiB an entry may have)";
    // A damaged directory must not make us allocate gigabytes for a few bytes of data.
    if (compSize > packBytes || (!bDeflated && size > compSize) || (bDeflated && size / MAX_DEFLATE_RATIO > compSize))
        return "damaged (its sizes do not fit the pack)";
    return "";
}

CPackReader::SSource CPackReader::Source() { return {m_Zip ? m_sPath : std::string(), GetPassword()}; }

bool CPackReader::HasEntry(const char* name) {
    const char* why = nullptr;
    return m_Zip && name && FindEntry(m_Zip, name, &why) >= 0;
}

std::unique_ptr<IData> CPackReader::LoadApart(const SSource& source, const char* name, std::string* pError) {
    *pError = "no media pack open";
    struct stat file;
    if (source.sPath.empty() || !name || stat(source.sPath.c_str(), &file) != 0)
        return nullptr;
    int err = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> zip(zip_open(source.sPath.c_str(), ZIP_RDONLY, &err), zip_discard);
    if (!zip)
        return nullptr;
    const char* why = nullptr;
    const zip_int64_t index = FindEntry(zip.get(), name, &why);
    if (index < 0) {
        *pError = why;
        return nullptr;
    }
    pError->clear();
    std::unique_ptr<IData> data = ReadEntry(zip.get(), (zip_uint64_t)file.st_size, index, source.sPassword.c_str(), pError);
    if (!data && pError->empty())
        *pError = "damaged";
    return data;
}

void CPackReader::SetPassword(const char* password) {
    StopReadAhead();  // what it read was for the old password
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
    if (!m_Zip || !name) {
        // A pack that could not be opened keeps its reason for every later request.
        m_sLastError = !m_Zip && !m_sOpenError.empty() ? m_sOpenError : "no media pack open";
        return nullptr;
    }

    const char* why = nullptr;
    const zip_int64_t index = FindEntry(m_Zip, name, &why);
    if (index < 0) {
        m_sLastError = why;
        return nullptr;
    }

    // Read ahead, being read there, or read here (taking it from the reader's list).
    {
        std::unique_lock<std::mutex> hold(g_AheadLock);
        if ((size_t)index < g_Ahead.size()) {
            SAheadEntry& e = g_Ahead[(size_t)index];
            g_AheadReady.wait(hold, [&e] { return e.eState != SAheadEntry::READING; });
            if (e.eState == SAheadEntry::READY) {
                e.eState = SAheadEntry::TAKEN;
                m_sLastError = e.sError;
                return std::move(e.data);
            }
            e.eState = SAheadEntry::TAKEN;
        }
    }
    return ReadEntry(m_Zip, m_nPackBytes, index, GetPassword(), &m_sLastError);
}

