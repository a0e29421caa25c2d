// resources_pack_test.cpp - the media pack reader against encrypted fixture archives: lookup
// rules, exact bytes, and the empty result for every failure.
#include "saver/resources/PackReader.h"
#include "resources_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace {

const char* PASSWORD = "fixture-pw-7q";

std::string Text(int n, char seed) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (char)(seed + i % 23);
    return s;
}

std::string Noise(int n, unsigned seed) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += (char)(seed >> 16);
    }
    return s;
}

std::string Loaded(const char* name) {
    std::unique_ptr<IData> data = CPackReader::LoadData(name);
    if (!data)
        return "<empty>";
    return std::string(data->GetData(), (size_t)data->GetSize());
}

class PackTest : public ::testing::Test {
protected:
    void SetUp() override { CPackReader::SetPassword(PASSWORD); }
    void TearDown() override {
        CPackReader::Done();
        CPackReader::SetPassword(nullptr);
    }

    std::string Make(const char* file, const std::vector<SPackEntry>& entries,
                     const char* password = PASSWORD) {
        std::string path = FixturePath(file);
        EXPECT_TRUE(WritePack(path, entries, password));
        return path;
    }
};

TEST_F(PackTest, LookupRulesAndExactBytes) {
    const std::string longName(255, 'n');
    const std::string tooLong(256, 'n');
    std::vector<SPackEntry> entries = {
        {"Stored.bin", Noise(5000, 1), false},
        {"Deflated.txt", Text(20000, 'a'), true},
        {"Empty.txt", "", true},
        {"Empty.bin", "", false},
        {"Layers.txt", "Layer\n", true},
        {"dir/Sub.txt", "in a folder", false},
        {longName, "255 is fine", false},
        {tooLong, "256 is refused", false},
        {"Dup.txt", "first", false},
        {"DUP.TXT", "second", false},
        {"\xc4rger.txt", "latin-1 capital", false},
    };
    std::string path = Make("lookup.zip", entries);
    ASSERT_TRUE(CPackReader::Init(path.c_str()));

    // The fixture is what it claims: one entry of each method, all encrypted.
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    ASSERT_TRUE(za);
    zip_stat_t st;
    ASSERT_EQ(0, zip_stat(za, "Stored.bin", 0, &st));
    EXPECT_EQ(ZIP_CM_STORE, st.comp_method);
    EXPECT_EQ(ZIP_EM_TRAD_PKWARE, st.encryption_method);
    ASSERT_EQ(0, zip_stat(za, "Deflated.txt", 0, &st));
    EXPECT_EQ(ZIP_CM_DEFLATE, st.comp_method);
    EXPECT_LT(st.comp_size, 5000u);
    zip_discard(za);

    struct {
        std::string request;
        std::string expected;
    } cases[] = {
        {"Stored.bin", entries[0].bytes},
        {"Deflated.txt", entries[1].bytes},
        {"Empty.txt", ""},
        {"Empty.bin", ""},
        {"LAYERS.TXT", "Layer\n"},
        {"layers.txt", "Layer\n"},
        {"dir\\Sub.txt", "in a folder"},
        {"DIR\\sub.TXT", "in a folder"},
        {longName, "255 is fine"},
        {tooLong, "<empty>"},
        {"dup.txt", "first"},
        {"\xc4RGER.TXT", "latin-1 capital"},
        {"\xe4rger.txt", "<empty>"},  // only ASCII letters fold, whatever the locale
        {"Missing.txt", "<empty>"},
        {"", "<empty>"},
        {"Stored.bi", "<empty>"},
        {"Stored.bin ", "<empty>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        EXPECT_EQ(c.expected, Loaded(c.request.c_str()));
    }

    // The record holds exactly the entry's bytes: a text entry has no terminator.
    std::unique_ptr<IData> empty = CPackReader::LoadData("Empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, empty->GetSize());
    std::unique_ptr<IData> text = CPackReader::LoadData("Layers.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(6, text->GetSize());
}

TEST_F(PackTest, InitStates) {
    std::string good = Make("states.zip", {{"a.txt", "alpha", true}});
    std::string notZip = FixturePath("notzip.dat");
    ASSERT_TRUE(WriteFile(notZip, "This is not an archive at all."));

    EXPECT_EQ("<empty>", Loaded("a.txt"));  // before any Init

    EXPECT_FALSE(CPackReader::Init(FixturePath("does-not-exist.dat").c_str()));
    EXPECT_EQ("<empty>", Loaded("a.txt"));

    ASSERT_TRUE(CPackReader::Init(good.c_str()));
    EXPECT_EQ("alpha", Loaded("a.txt"));
    ASSERT_TRUE(CPackReader::Init(good.c_str()));  // a second view sets up
    EXPECT_EQ("alpha", Loaded("a.txt"));
    EXPECT_EQ("alpha", Loaded("a.txt"));

    // A failed Init closes the pack that was open.
    EXPECT_FALSE(CPackReader::Init(notZip.c_str()));
    EXPECT_EQ("<empty>", Loaded("a.txt"));
    EXPECT_FALSE(CPackReader::Init(nullptr));
    EXPECT_EQ("<empty>", Loaded("a.txt"));

    ASSERT_TRUE(CPackReader::Init(good.c_str()));
    CPackReader::Done();
    EXPECT_EQ("<empty>", Loaded("a.txt"));
    CPackReader::Done();
}

TEST_F(PackTest, WrongPasswordGivesEmpty) {
    std::string path = Make("wrongpw.zip", {{"Stored.bin", Noise(3000, 7), false},
                                            {"Deflated.txt", Text(9000, 'A'), true}});
    ASSERT_TRUE(CPackReader::Init(path.c_str()));
    ASSERT_NE("<empty>", Loaded("Stored.bin"));

    CPackReader::SetPassword("not-the-password");
    EXPECT_EQ("<empty>", Loaded("Stored.bin"));
    EXPECT_EQ("<empty>", Loaded("Deflated.txt"));

    // libzip rejects most wrong passwords by the header's check byte. Find wrong passwords that
    // pass that check, so the data itself is decrypted wrongly: the stored entry must then fail
    // at the CRC, the deflated one in the inflate or at the CRC. The other entry's check byte
    // still names the cause, unless the password passes that one too.
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    ASSERT_TRUE(za);
    for (const char* name : {"Stored.bin", "Deflated.txt"}) {
        zip_int64_t index = zip_name_locate(za, name, 0);
        zip_int64_t other = zip_name_locate(za, strcmp(name, "Stored.bin") ? "Stored.bin" : "Deflated.txt", 0);
        ASSERT_GE(index, 0);
        int found = 0;
        for (int i = 0; i < 20000 && found < 3; ++i) {
            std::string pw = "guess" + std::to_string(i);
            zip_file_t* f = zip_fopen_index_encrypted(za, (zip_uint64_t)index, 0, pw.c_str());
            if (!f)
                continue;
            zip_fclose(f);
            ++found;
            zip_file_t* g = zip_fopen_index_encrypted(za, (zip_uint64_t)other, 0, pw.c_str());
            if (g)
                zip_fclose(g);
            CPackReader::SetPassword(pw.c_str());
            EXPECT_EQ("<empty>", Loaded(name)) << "a wrong password passing the check byte";
            if (g)
                EXPECT_EQ(0u, CPackReader::LastError().rfind("damaged", 0)) << CPackReader::LastError();
            else
                EXPECT_EQ("wrong password", CPackReader::LastError()) << pw;
        }
        EXPECT_EQ(3, found) << name;
    }
    zip_discard(za);
}

// The stored CRC no longer matches the bytes, under the right password.
TEST_F(PackTest, CrcMismatchGivesEmpty) {
    std::string path = Make("crc.zip", {{"Stored.bin", Noise(777, 3), false}, {"Other.bin", Noise(500, 4), false}});
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 22u + 46u + 30u);
    auto u16 = [&](size_t at) { return (unsigned char)bytes[at] | (unsigned char)bytes[at + 1] << 8; };
    auto u32 = [&](size_t at) { return (size_t)u16(at) | (size_t)u16(at + 2) << 16; };
    size_t eocd = bytes.size() - 22;
    ASSERT_EQ(0, memcmp(&bytes[eocd], "PK\5\6", 4));
    size_t central = u32(eocd + 16);
    ASSERT_EQ(0, memcmp(&bytes[central], "PK\1\2", 4));
    size_t local = u32(central + 42);
    ASSERT_EQ(0, memcmp(&bytes[local], "PK\3\4", 4));
    // Only the low byte changes: the check byte is the CRC's high byte or the time's.
    bytes[central + 16] ^= 0x5a;
    bytes[local + 14] ^= 0x5a;
    std::string bad = FixturePath("crc-bad.zip");
    ASSERT_TRUE(WriteFile(bad, bytes));

    ASSERT_TRUE(CPackReader::Init(path.c_str()));
    EXPECT_NE("<empty>", Loaded("Stored.bin"));
    ASSERT_TRUE(CPackReader::Init(bad.c_str()));
    EXPECT_EQ("<empty>", Loaded("Stored.bin"));
    // The password passes the other entry's check byte: the entry is damaged, not locked.
    EXPECT_EQ("damaged (checksum mismatch)", CPackReader::LastError());
    EXPECT_EQ(Noise(500, 4), Loaded("Other.bin"));
}

// A byte flipped anywhere in an encrypted entry's data (after the header that checks the
// password) gives the empty result and a damage reason, stored or deflated, and the entry's
// neighbours still read.
TEST_F(PackTest, FlippedDataGivesEmptyAndADamageReason) {
    const std::string stored = Noise(4000, 5), deflated = Text(30000, 'c');
    std::string path = Make("flip.zip", {{"Stored.bin", stored, false}, {"Deflated.txt", deflated, true},
                                         {"After.txt", "after", true}});
    const std::string bytes = ReadFile(path);
    auto u16 = [&](size_t at) { return (size_t)(unsigned char)bytes[at] | (size_t)(unsigned char)bytes[at + 1] << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t central = u32(bytes.size() - 22 + 16);
    for (const char* name : {"Stored.bin", "Deflated.txt"}) {
        ASSERT_EQ(0, memcmp(&bytes[central], "PK\1\2", 4));
        const size_t local = u32(central + 42);
        const size_t data = local + 30 + u16(local + 26) + u16(local + 28) + 12;
        const size_t size = u32(central + 20) - 12;
        for (size_t at : {data, data + size / 2, data + size - 1}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(at - data));
            std::string damaged = bytes;
            damaged[at] ^= 0x20;
            const std::string bad = FixturePath("flip-bad.zip");
            ASSERT_TRUE(WriteFile(bad, damaged));
            ASSERT_TRUE(CPackReader::Init(bad.c_str()));
            EXPECT_EQ("<empty>", Loaded(name));
            EXPECT_EQ(0u, CPackReader::LastError().rfind("damaged", 0)) << CPackReader::LastError();
            EXPECT_EQ("after", Loaded("After.txt"));
        }
        central += 46 + u16(central + 28) + u16(central + 30) + u16(central + 32);
    }
    ASSERT_TRUE(CPackReader::Init(path.c_str()));
    EXPECT_EQ(stored, Loaded("Stored.bin"));
    EXPECT_EQ(deflated, Loaded("Deflated.txt"));
}

// Entries read ahead on the reader's thread come out exactly as a load reads them, bytes or the
// reason for failing, whether the load comes before, during or after the reader's turn or is one
// the reader leaves out; a second load reads again, and stopping the reader midway (Init, Done,
// KeepLoaded) loses nothing. A read through an archive of its own (LoadApart) gives the same.
TEST_F(PackTest, ReadAheadGivesWhatALoadReads) {
    std::vector<SPackEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back({"Entry" + std::to_string(i) + ".bin", i % 2 ? Noise(1000 + 20000 * i, i) : Text(50000 * i, 'a'),
                           i % 3 != 0});
    entries.push_back({"Empty.txt", "", true});
    std::string path = Make("ahead.zip", entries);
    // The same pack with one entry's data damaged.
    std::string bytes = ReadFile(path);
    auto u16 = [&](size_t at) { return (size_t)(unsigned char)bytes[at] | (size_t)(unsigned char)bytes[at + 1] << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t central = u32(bytes.size() - 22 + 16);
    for (int i = 0; i < 5; ++i)
        central += 46 + u16(central + 28) + u16(central + 30) + u16(central + 32);
    const size_t local = u32(central + 42);
    bytes[local + 30 + u16(local + 26) + u16(local + 28) + 100] ^= 0x40;  // Entry5.bin
    const std::string damaged = FixturePath("ahead-damaged.zip");
    ASSERT_TRUE(WriteFile(damaged, bytes));

    for (const std::string& pack : {path, damaged}) {
        SCOPED_TRACE(pack);
        ASSERT_TRUE(CPackReader::Init(pack.c_str()));
        std::vector<std::pair<std::string, std::string>> plain;  // bytes or "<empty>", and the reason
        for (const SPackEntry& e : entries) {
            const std::string got = Loaded(e.name.c_str());
            plain.emplace_back(got, CPackReader::LastError());
        }
        EXPECT_EQ(plain[5].first == "<empty>", pack == damaged);
        const CPackReader::SSource source = CPackReader::Source();
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string why;
            const std::unique_ptr<IData> apart = CPackReader::LoadApart(source, entries[i].name.c_str(), &why);
            EXPECT_EQ(plain[i].first, apart ? std::string(apart->GetData(), (size_t)apart->GetSize()) : "<empty>")
                << entries[i].name;
            EXPECT_EQ(plain[i].second, why) << entries[i].name;
        }
        for (int order = 0; order < 4; ++order) {
            ASSERT_TRUE(CPackReader::Init(pack.c_str()));
            if (order == 3)
                CPackReader::ReadAhead({entries[5].name, entries[11].name, "Absent.bin"});
            else
                CPackReader::ReadAhead();
            for (size_t k = 0; k < entries.size(); ++k) {
                const size_t i = order == 1 ? entries.size() - 1 - k : k;  // the smallest first, or the largest
                if (order == 2 && k == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader ahead of us
                EXPECT_EQ(plain[i].first, Loaded(entries[i].name.c_str())) << entries[i].name;
                EXPECT_EQ(plain[i].second, CPackReader::LastError()) << entries[i].name;
            }
            EXPECT_EQ(plain[3].first, Loaded(entries[3].name.c_str())) << "read again";
        }
        CPackReader::ReadAhead();
        CPackReader::KeepLoaded(false);
        EXPECT_EQ(plain[11].first, Loaded(entries[11].name.c_str()));
        CPackReader::ReadAhead();
        ASSERT_TRUE(CPackReader::Init(pack.c_str()));
        EXPECT_EQ(plain[10].first, Loaded(entries[10].name.c_str()));
        CPackReader::ReadAhead();
        CPackReader::Done();
        EXPECT_EQ("<empty>", Loaded(entries[0].name.c_str()));
        std::string why;
        EXPECT_FALSE(CPackReader::LoadApart(source, "Absent.bin", &why));
        EXPECT_EQ("missing", why);
        EXPECT_FALSE(CPackReader::LoadApart(CPackReader::Source(), entries[0].name.c_str(), &why)) << "no pack open";
    }
}

// Encrypted entries need the password, plain ones are read as they are; stored or deflated only.
TEST_F(PackTest, PlainOrEncryptedStoredOrDeflated) {
    SPackEntry plain{"Plain.txt", "not encrypted", false};
    plain.encrypt = false;
    std::vector<SPackEntry> entries = {plain, {"Secret.txt", "encrypted", false}};
    const bool bzip2 = zip_compression_method_supported(ZIP_CM_BZIP2, 1);
    if (bzip2) {
        SPackEntry other{"Bzip2.txt", Text(3000, 'b'), false};
        other.method = ZIP_CM_BZIP2;
        entries.push_back(other);
    }
    std::string path = Make("methods.zip", entries);
    ASSERT_TRUE(CPackReader::Init(path.c_str()));
    EXPECT_EQ("not encrypted", Loaded("Plain.txt"));
    EXPECT_EQ("encrypted", Loaded("Secret.txt"));
    CPackReader::SetPassword("not-the-password");
    EXPECT_EQ("not encrypted", Loaded("Plain.txt"));
    CPackReader::SetPassword(PASSWORD);
    if (bzip2) {
        EXPECT_EQ("<empty>", Loaded("Bzip2.txt"));
    }
}

// An archive written by Info-ZIP's zip -P (data descriptors, check byte from the time):
// zip -X -P other-program-pw infozip.zip Hello.txt; zip -X -0 -P ... infozip.zip Stored.bin
TEST_F(PackTest, ReadsWhatInfoZipWrites) {
    std::string dir = std::string(HALCYRA_SOURCE_DIR) + "/tests/data/resources/";
    CPackReader::SetPassword("other-program-pw");
    ASSERT_TRUE(CPackReader::Init((dir + "infozip.zip").c_str()));
    EXPECT_EQ(ReadFile(dir + "Hello.txt"), Loaded("hello.TXT"));
    EXPECT_EQ(ReadFile(dir + "Stored.bin"), Loaded("Stored.bin"));
    EXPECT_EQ(300u, ReadFile(dir + "Stored.bin").size());
    CPackReader::SetPassword(PASSWORD);
    EXPECT_EQ("<empty>", Loaded("Hello.txt"));
}

TEST_F(PackTest, PasswordSetting) {
    CPackReader::SetPassword(nullptr);
    unsetenv("HALCYRA_PACK_PASSWORD");
    // Compared without printing: the password is never written out.
    EXPECT_TRUE(strcmp(CPackReader::GetPassword(), HALCYRA_DEFAULT_PACK_PASSWORD) == 0);

    setenv("HALCYRA_PACK_PASSWORD", "from-the-environment", 1);
    EXPECT_TRUE(strcmp(CPackReader::GetPassword(), "from-the-environment") == 0);
    std::string path = Make("envpw.zip", {{"e.txt", "env", true}}, "from-the-environment");
    ASSERT_TRUE(CPackReader::Init(path.c_str()));
    EXPECT_EQ("env", Loaded("e.txt"));

    CPackReader::SetPassword("explicit");
    EXPECT_TRUE(strcmp(CPackReader::GetPassword(), "explicit") == 0);
    unsetenv("HALCYRA_PACK_PASSWORD");
}

}  // namespace
