// PackWriter.h - writes a media pack: a ZIP archive whose entries are all encrypted with the
// traditional PKWARE cipher under one password. The output depends only on the entries and the
// password: fixed timestamps, and encryption headers derived from each entry's name and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPackWriter {
public:
    explicit CPackWriter(std::string password);

    // Entries keep the order in which they are added. Deflated unless that saves less than 1/32 of them.
    void AddEntry(const std::string& name, const std::vector<uint8_t>& data);
    // The whole archive. Empty when an entry exceeds the 32-bit ZIP limits.
    std::vector<uint8_t> Finish();
    // The error of the last failed Finish, for the user.
    const std::string& GetError() const { return m_Error; }

private:
    struct SEntry {
        std::string name;
        uint32_t crc = 0;
        uint32_t size = 0;
        uint32_t compressedSize = 0;  // with the 12-byte encryption header
        uint16_t method = 0;
        uint32_t offset = 0;
    };
    // The run of fields a local header and its central directory record share, from the version
    // needed to the length of the extra field.
    static void PutSharedFields(std::vector<uint8_t>& out, const SEntry& e);

    std::string m_Password;
    std::vector<SEntry> m_Entries;
    std::vector<uint8_t> m_Body;
    std::string m_Error;
    bool m_bFailed = false;
};
