// PkwareCipher.cpp - key schedule and stream bytes of the traditional PKWARE cipher.
#include "PkwareCipher.h"

#include <zlib.h>

namespace {

// The bare table step: zlib's crc32() also inverts the register before and after, which would give
// different keys.
uint32_t Crc32Step(uint32_t crc, uint8_t byte)
{
    static const z_crc_t* table = get_crc_table();
    return (crc >> 8) ^ (uint32_t)table[(crc ^ byte) & 0xff];
}

}  // namespace

CPkwareCipher::CPkwareCipher(const char* password)
    : m_Keys{0x12345678u, 0x23456789u, 0x34567890u}
{
    for (const char* p = password; *p; ++p)
        UpdateKeys((uint8_t)*p);
}

void CPkwareCipher::UpdateKeys(uint8_t plain)
{
    // Each key takes in the one just updated, so this order is fixed.
    m_Keys[0] = Crc32Step(m_Keys[0], plain);
    m_Keys[1] = (m_Keys[1] + (m_Keys[0] & 0xff)) * 134775813u + 1u;
    m_Keys[2] = Crc32Step(m_Keys[2], (uint8_t)(m_Keys[1] >> 24));
}

uint8_t CPkwareCipher::StreamByte() const
{
    // Sixteen bits keep the product within 32: at most 65535 * 65534.
    uint32_t temp = (m_Keys[2] | 2u) & 0xffffu;
    return (uint8_t)((temp * (temp ^ 1u)) >> 8);
}

// The keys carry over between calls, so consecutive pieces encrypt like one buffer.
void CPkwareCipher::Encrypt(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        uint8_t plain = data[i];
        data[i] = plain ^ StreamByte();
        UpdateKeys(plain);
    }
}

void CPkwareCipher::Decrypt(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= StreamByte();
        // Already plain here, so the keys advance as in Encrypt.
        UpdateKeys(data[i]);
    }
}
