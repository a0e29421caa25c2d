// PkwareCipher.h - the traditional PKWARE stream cipher of ZIP archives (APPNOTE 6.1).
// Weak by today's standards; the pack uses it because the reader expects it.
#pragma once

#include <cstddef>
#include <cstdint>

class CPkwareCipher {
public:
    explicit CPkwareCipher(const char* password);
    // Encrypts in place; the keys advance with the plain bytes.
    void Encrypt(uint8_t* data, size_t size);
    void Decrypt(uint8_t* data, size_t size);

private:
    void UpdateKeys(uint8_t plain);
    uint8_t StreamByte() const;

    uint32_t m_Keys[3];
};
