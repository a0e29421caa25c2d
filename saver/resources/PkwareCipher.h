// PkwareCipher.h - the traditional PKWARE stream cipher of ZIP archives (APPNOTE 6.1), once for
// the pack's reader and its writer. Weak by today's standards; the pack uses it because the
// reader expects it. Header-only: the step runs for every byte of the pack at every start.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

class CPkwareCipher {
public:
    explicit CPkwareCipher(const char* password) : m_pTable(get_crc_table()) {
        for (const char* p = password; *p; ++p)
            Step(m_pTable, m_nKeys, (uint8_t)*p);
    }
    // In place; the keys advance with the plain bytes.
    void Encrypt(uint8_t* p, size_t n) {
        uint32_t k[3] = {m_nKeys[0], m_nKeys[1], m_nKeys[2]};
        for (size_t i = 0; i < n; ++i) {
            const uint8_t plain = p[i];
            p[i] = (uint8_t)(plain ^ StreamByte(k[2]));
            Step(m_pTable, k, plain);
        }
        Store(k);
    }
    // The keys live in locals here: stores through p may alias the members, which would send
    // every key through memory between bytes.
    void Decrypt(uint8_t* p, size_t n) {
        uint32_t k[3] = {m_nKeys[0], m_nKeys[1], m_nKeys[2]};
        for (size_t i = 0; i < n; ++i) {
            p[i] = (uint8_t)(p[i] ^ StreamByte(k[2]));
            Step(m_pTable, k, p[i]);
        }
        Store(k);
    }
    // N streams under one password, n bytes of each, side by side: a stream is a chain of
    // dependent steps for every byte, which leaves most of a core idle; the others fill it.
    template <int N>
    static void DecryptTogether(CPkwareCipher* ciphers, uint8_t* const* p, size_t n) {
        const z_crc_t* table = ciphers[0].m_pTable;
        uint32_t k[N][3];
        for (int s = 0; s < N; ++s)
            for (int j = 0; j < 3; ++j) k[s][j] = ciphers[s].m_nKeys[j];
        for (size_t i = 0; i < n; ++i) {
            for (int s = 0; s < N; ++s) {
                p[s][i] = (uint8_t)(p[s][i] ^ StreamByte(k[s][2]));
                Step(table, k[s], p[s][i]);
            }
        }
        for (int s = 0; s < N; ++s) ciphers[s].Store(k[s]);
    }

private:
    // The key schedule: every plain byte moves the three keys on.
    static inline void Step(const z_crc_t* table, uint32_t* k, uint8_t plain) {
        k[0] = (uint32_t)table[(k[0] ^ plain) & 0xff] ^ (k[0] >> 8);
        k[1] = (k[1] + (k[0] & 0xff)) * 134775813u + 1;
        k[2] = (uint32_t)table[(k[2] ^ (k[1] >> 24)) & 0xff] ^ (k[2] >> 8);
    }
    static inline uint8_t StreamByte(uint32_t k2) {
        const uint32_t t = (k2 | 2) & 0xffff;
        return (uint8_t)((t * (t ^ 1)) >> 8);
    }
    void Store(const uint32_t* k) {
        m_nKeys[0] = k[0];
        m_nKeys[1] = k[1];
        m_nKeys[2] = k[2];
    }

    const z_crc_t* m_pTable;
    uint32_t m_nKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};
