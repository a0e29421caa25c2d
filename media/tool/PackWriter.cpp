// PackWriter.cpp - ZIP layout (local headers, central directory, end record), deflate through
// zlib and the traditional PKWARE encryption of every entry.
#include "PackWriter.h"

#include "saver/resources/PkwareCipher.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace {

// 2026-01-01 00:00:00 in MS-DOS form: a fixed stamp keeps two builds byte-identical.
const uint16_t DOS_TIME = 0;
const uint16_t DOS_DATE = ((2026 - 1980) << 9) | (1 << 5) | 1;

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

uint64_t Fnv1a(uint64_t h, const void* data, size_t size)
{
    const uint8_t* p = (const uint8_t*)data;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

uint64_t SplitMix64(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Raw deflate; false when zlib fails.
bool Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&zs, (uLong)in.size()));
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = (uInt)in.size();
    zs.next_out = out.data();
    zs.avail_out = (uInt)out.size();
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

}  // namespace

void CPackWriter::PutSharedFields(std::vector<uint8_t>& out, const SEntry& e)
{
    Put16(out, 20);             // version needed: deflate and traditional encryption
    Put16(out, 1);              // flags: encrypted, sizes in the local header
    Put16(out, e.method);
    Put16(out, DOS_TIME);
    Put16(out, DOS_DATE);
    Put32(out, e.crc);
    Put32(out, e.compressedSize);
    Put32(out, e.size);
    Put16(out, (uint32_t)e.name.size());
    Put16(out, 0);              // no extra field
}

CPackWriter::CPackWriter(std::string password) : m_Password(std::move(password)) {}

void CPackWriter::AddEntry(const std::string& name, const std::vector<uint8_t>& data)
{
    if (m_bFailed)
        return;
    // Worst case of deflate plus headers must still fit the 32-bit offsets of the format.
    uint64_t worst = (uint64_t)m_Body.size() + data.size() + data.size() / 1000 + 0x20000u + name.size();
    if (name.empty() || name.size() > 0xffff || worst > std::numeric_limits<uint32_t>::max()) {
        m_bFailed = true;
        m_Error = "entry too large for a ZIP archive: " + name;
        return;
    }

    SEntry e;
    e.name = name;
    e.size = (uint32_t)data.size();
    e.crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());

    // Stored when deflate saves less than a thirty-second: already compressed images and music
    // gain a percent or two, and inflating them costs a reader more than the bytes it saves.
    std::vector<uint8_t> payload;
    e.method = 8;
    if (!Deflate(data, payload) || payload.size() + data.size() / 32 >= data.size()) {
        payload = data;
        e.method = 0;
    }

    // The header's 11 filler bytes come from the entry itself rather than a random source:
    // the same entry always encrypts to the same bytes. The 12th is the CRC check byte.
    uint64_t seed = Fnv1a(0xcbf29ce484222325ull, name.data(), name.size());
    seed = Fnv1a(seed, data.data(), data.size());
    uint8_t header[12];
    for (int i = 0; i < 11; ++i)
        header[i] = (uint8_t)(SplitMix64(seed) >> 56);
    header[11] = (uint8_t)(e.crc >> 24);

    CPkwareCipher cipher(m_Password.c_str());
    cipher.Encrypt(header, sizeof header);
    cipher.Encrypt(payload.data(), payload.size());
    e.compressedSize = (uint32_t)(payload.size() + sizeof header);
    e.offset = (uint32_t)m_Body.size();

    Put32(m_Body, 0x04034b50);
    PutSharedFields(m_Body, e);
    m_Body.insert(m_Body.end(), name.begin(), name.end());
    m_Body.insert(m_Body.end(), header, header + sizeof header);
    m_Body.insert(m_Body.end(), payload.begin(), payload.end());
    m_Entries.push_back(e);
}

std::vector<uint8_t> CPackWriter::Finish()
{
    if (m_bFailed || m_Entries.size() > 0xffff) {
        if (m_Error.empty())
            m_Error = "too many entries for a ZIP archive";
        return {};
    }
    std::vector<uint8_t> out = m_Body;
    uint32_t directoryOffset = (uint32_t)out.size();
    for (const SEntry& e : m_Entries) {
        Put32(out, 0x02014b50);
        Put16(out, 20);         // made by: MS-DOS attributes, version 2.0
        PutSharedFields(out, e);
        Put16(out, 0);          // comment
        Put16(out, 0);          // disk
        Put16(out, 0);          // internal attributes
        Put32(out, 0);          // external attributes
        Put32(out, e.offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    uint32_t directorySize = (uint32_t)(out.size() - directoryOffset);
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, (uint32_t)m_Entries.size());
    Put16(out, (uint32_t)m_Entries.size());
    Put32(out, directorySize);
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}
