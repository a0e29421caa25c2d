// sound_layer_test.cpp - the snd layer on a real OpenAL context (OpenAL Soft's null output):
// buffer sharing by exact name, the Ogg/WAV choice, the readers' refusals, the memory stream,
// handle checks and the positional operations.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "saver/resources/PackReader.h"
#include "saver/sound/Sound.h"
#include "sound_fixtures.h"

namespace {

class SoundLayer : public ::testing::Test {
protected:
    void SetUp() override {
        UseNullOutput();
        tone = ToneOgg();
        ASSERT_FALSE(tone.empty()) << "tone.ogg is built by halcyra_sound_fixtures";
    }
    void TearDown() override {
        sndDone();
        CPackReader::Done();
    }
    void OpenPack(const std::vector<SPackEntry>& entries) {
        const std::string path = FixturePath("sound.dat");
        ASSERT_TRUE(WritePack(path, entries, CPackReader::GetPassword()));
        ASSERT_TRUE(CPackReader::Init(path.c_str()));
    }
    std::string tone;
};

ALuint SourceOf(int handle) {
    return snd::SourceArray.at((size_t)handle);
}

TEST_F(SoundLayer, OneNameTwiceGivesHandlesZeroAndOneOverOneBufferAndOnePackRead) {
    OpenPack({{"beep.wav", MakeWav(1, 16, 400)}});
    sndInit();
    ASSERT_TRUE(sndMakeCurrentContext()) << "the null output gives a context";
    EXPECT_EQ(sndCreate("beep.wav", 0), 0);
    // With the pack closed, a second voice of the same name can only come from the shared buffer.
    CPackReader::Done();
    EXPECT_EQ(sndCreate("beep.wav", 0), 1);
    ASSERT_EQ(snd::BufferArray.size(), 1u);
    EXPECT_EQ(BufferOf(SourceOf(0)), (ALint)snd::BufferArray[0]);
    EXPECT_EQ(BufferOf(SourceOf(1)), (ALint)snd::BufferArray[0]);
    EXPECT_EQ(sndCreate("other.wav", 0), -1) << "a name not loaded yet needs the pack";
}

TEST_F(SoundLayer, TwoSpellingsOfOneEntryMakeTwoBuffers) {
    OpenPack({{"beep.wav", MakeWav(2, 16, 400)}});
    sndInit();
    EXPECT_EQ(sndCreate("beep.wav", 0), 0);
    EXPECT_EQ(sndCreate("BEEP.wav", 0), 1) << "the pack finds the entry whatever the case";
    ASSERT_EQ(snd::BufferArray.size(), 2u);
    EXPECT_NE(snd::BufferArray[0], snd::BufferArray[1]);
    EXPECT_EQ(snd::NameArray[1], "BEEP.wav");
}

// The reader is chosen by the name's last three letters, in any case, for names of 5 or more.
TEST_F(SoundLayer, TheLastThreeLettersChooseTheReader) {
    const std::string wav = MakeWav(1, 8, 100);
    struct Case {
        const char* name;
        const std::string* bytes;
        bool ok;
    } cases[] = {
        {"tone.OGG", &tone, true},   // capitals still mean Ogg
        {"tone.Ogg", &tone, true},
        {"a.ogg", &tone, true},      // five characters: Ogg
        {".ogg", &tone, false},      // four: read as WAV, which Ogg bytes are not
        {"ogg", &wav, true},         // three: WAV
        {"beep.ogg.wav", &wav, true},
        {"beep.wav.ogg", &wav, false},  // WAV bytes under an Ogg name are refused
    };
    std::vector<SPackEntry> entries;
    for (const Case& c : cases) entries.push_back({c.name, *c.bytes});
    OpenPack(entries);
    sndInit();
    for (const Case& c : cases) {
        int handle = sndCreate(c.name, 0);
        EXPECT_EQ(handle >= 0, c.ok) << c.name;
        if (handle >= 0 && c.bytes == &tone) {
            ALuint buffer = (ALuint)BufferOf(SourceOf(handle));
            EXPECT_EQ(BufferInt(buffer, AL_BITS), 16) << c.name;
            EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), 2) << c.name;
            EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), 44100) << c.name;
            EXPECT_EQ(BufferInt(buffer, AL_SIZE), kToneFrames * 4) << c.name << ": the whole track";
        }
    }
}

TEST_F(SoundLayer, WavReaderRefusesAllButTheCanonicalPcmLayout) {
    sndInit();
    std::string fmt18 = MakeWav(1, 16, 40);
    fmt18.insert(36, 2, '\0');  // an 18-byte format chunk pushes "data" to byte 38
    PutLe32(&fmt18, 16, 18);
    std::string notPcm = MakeWav(1, 16, 40);
    PutLe16(&notPcm, 20, 3);  // IEEE float
    std::string noRiff = MakeWav(1, 16, 40);
    noRiff[0] = 'X';
    std::string listFirst = MakeWav(1, 16, 40);
    memcpy(&listFirst[12], "LIST", 4);
    std::string pastEnd = MakeWav(2, 16, 40);
    PutLe32(&pastEnd, 40, 41);
    struct Case {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"18-byte format chunk", fmt18},
        {"not PCM", notPcm},
        {"three channels", MakeWav(3, 16, 48)},
        {"no channels", MakeWav(0, 16, 40)},
        {"data past the end", pastEnd},
        {"not RIFF", noRiff},
        {"format chunk not first", listFirst},
        {"shorter than the header", MakeWav(1, 16, 0).substr(0, 43)},
    };
    for (const Case& c : refused) EXPECT_EQ(sndLoadWav(c.bytes.data(), (int)c.bytes.size()), 0u) << c.what;

    struct Accepted {
        unsigned channels, bits;
        uint32_t bytes;
        int alBits, alChannels;
    } accepted[] = {
        {1, 8, 30, 8, 1},
        {2, 8, 30, 8, 2},
        {1, 16, 30, 16, 1},
        {2, 16, 40, 16, 2},
        {2, 24, 48, 16, 2},  // 24-bit samples go to OpenAL as 16-bit data
    };
    for (const Accepted& a : accepted) {
        std::string wav = MakeWav(a.channels, a.bits, a.bytes);
        ALuint buffer = sndLoadWav(wav.data(), (int)wav.size());
        ASSERT_NE(buffer, 0u) << a.channels << " channels, " << a.bits << " bits";
        EXPECT_EQ(BufferInt(buffer, AL_BITS), a.alBits);
        EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), a.alChannels);
        EXPECT_EQ(BufferInt(buffer, AL_SIZE), (ALint)a.bytes);
        EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), 22050);
        alDeleteBuffers(1, &buffer);
    }
    // The data may end before the entry does: trailing chunks are ignored.
    std::string trailing = MakeWav(1, 16, 40) + "LIST" + std::string(8, '\0');
    ALuint buffer = sndLoadWav(trailing.data(), (int)trailing.size());
    EXPECT_NE(buffer, 0u);
    alDeleteBuffers(1, &buffer);
}

// Ogg page CRC (polynomial 0x04c11db7, unreflected), to forge pages that pass the decoder's check.
uint32_t OggCrc(const unsigned char* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= (uint32_t)p[i] << 24;
        for (int b = 0; b < 8; b++) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Sets the granule position of the stream's last page and re-seals that page.
std::string WithFinalGranule(std::string ogg, int64_t granule) {
    size_t last = ogg.rfind("OggS");
    unsigned char* page = (unsigned char*)&ogg[last];
    for (int i = 0; i < 8; i++) page[6 + i] = (unsigned char)(granule >> (8 * i));
    memset(page + 22, 0, 4);
    size_t segments = page[26], body = 0;
    for (size_t i = 0; i < segments; i++) body += page[27 + i];
    uint32_t crc = OggCrc(page, 27 + segments + body);
    for (int i = 0; i < 4; i++) page[22 + i] = (unsigned char)(crc >> (8 * i));
    return ogg;
}

TEST_F(SoundLayer, OggReaderDecodesWholeAndRefusesDamage) {
    sndInit();
    const std::string pages = PagesOgg();
    size_t pageCount = 0;
    for (size_t at = pages.find("OggS"); at != std::string::npos; at = pages.find("OggS", at + 1)) pageCount++;
    ASSERT_GT(pageCount, 4u);
    ALuint buffer = sndLoadOgg(pages.data(), (int)pages.size());
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(BufferInt(buffer, AL_SIZE), kPagesFrames * 4) << "every frame, despite the seek rule";
    alDeleteBuffers(1, &buffer);

    // A flipped byte in a middle page fails its CRC: the decoder reports a hole.
    std::string hole = pages;
    hole[hole.size() / 2] ^= 0x5a;
    // The last page claiming 2^29 frames: 2 channels x 2 bytes x 2^29 overflows 32 bits and must
    // be refused rather than allocated short. Twice the real length ends early: refused too.
    // Each refusal after the decoder opened must close it (the sanitizer build sees a leak).
    struct Case {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"a hole in the stream", hole},
        {"a length whose byte count overflows 32 bits", WithFinalGranule(pages, (int64_t)1 << 29)},
        {"a length that overflows 64-bit byte counts", WithFinalGranule(pages, (int64_t)1 << 62)},
        {"a length longer than the stream", WithFinalGranule(pages, kPagesFrames * 2)},
        {"not Ogg", MakeWav(2, 16, 400)},
        {"empty", std::string()},
    };
    for (const Case& c : refused) EXPECT_EQ(sndLoadOgg(c.bytes.data(), (int)c.bytes.size()), 0u) << c.what;

    // The music's stream: the whole decode's frames in stretches of any length, from any frame a
    // seek names, the track over again past its end only when looping; damage breaks it off
    // (-1) before the length the stream declares, a refused stream does not open.
    std::vector<int16_t> whole;
    int channels = 0, rate = 0;
    ASSERT_TRUE(sndDecodeOgg(pages.data(), (int)pages.size(), &whole, &channels, &rate));
    CMusicStream stream;
    ASSERT_TRUE(stream.Open(pages.data(), (int)pages.size()));
    EXPECT_EQ(stream.Frames(), (long long)kPagesFrames);
    EXPECT_EQ(stream.Channels(), 2);
    EXPECT_EQ(stream.Rate(), rate);
    const size_t span = (size_t)kPagesFrames * 2 + 777;
    std::vector<int16_t> looped(span * 2);
    for (size_t at = 0; at < span;) {
        const int n = stream.Read((char*)&looped[at * 2], (int)std::min<size_t>(999, span - at), true);
        ASSERT_GT(n, 0) << "at frame " << at;
        at += (size_t)n;
    }
    size_t firstDifference = looped.size();
    for (size_t i = 0; i < looped.size() && firstDifference == looped.size(); i++)
        if (looped[i] != whole[i % whole.size()]) firstDifference = i;
    EXPECT_EQ(firstDifference, looped.size()) << "the looped stream is the track, again and again";
    for (long long frame : {0LL, 12345LL, (long long)kPagesFrames - 10}) {
        ASSERT_TRUE(stream.Seek(frame)) << frame;
        std::vector<int16_t> part(200);
        const int n = stream.Read((char*)part.data(), 100, false);
        const int want = (int)std::min<long long>(100, kPagesFrames - frame);
        ASSERT_EQ(n, want) << "a single play ends with the track, from " << frame;
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + 2 * n, whole.begin() + 2 * frame)) << "from " << frame;
    }
    EXPECT_EQ(stream.Read((char*)looped.data(), 100, false), 0) << "nothing after the end of a single play";
    EXPECT_FALSE(stream.Seek(-1));
    EXPECT_FALSE(stream.Seek(kPagesFrames));
    for (const Case& c : refused) {
        CMusicStream damaged;
        if (!damaged.Open(c.bytes.data(), (int)c.bytes.size())) continue;
        long long read = 0;
        int n = 0;
        while ((n = damaged.Read((char*)looped.data(), 44100, false)) == 44100 && read < kPagesFrames * 2) read += n;
        EXPECT_EQ(n, -1) << c.what;
        EXPECT_LT(read, damaged.Frames()) << c.what;
    }
    for (const std::string& bytes : {std::string(), MakeWav(2, 16, 400)})
        EXPECT_FALSE(CMusicStream().Open(bytes.data(), (int)bytes.size())) << "not an Ogg stream";
}

TEST(SoundMemFile, SeekFollowsTheLastByteRuleAndReadCopiesWholeElements) {
    std::vector<char> bytes(1000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)i;
    SMemFile f = {bytes.data(), (int)bytes.size(), 0};
    struct Seek {
        int start;
        int64_t offset;
        int whence;
        int result, pos;
    } seeks[] = {
        {5, 0, SEEK_END, 0, 999},     // the end base is the last byte
        {5, -999, SEEK_END, 0, 0},
        {5, 1, SEEK_END, -1, 5},
        {5, 1000, SEEK_SET, -1, 5},   // one past the end fails and keeps the position
        {5, 999, SEEK_SET, 0, 999},
        {5, -1, SEEK_SET, -1, 5},
        {5, -5, SEEK_CUR, 0, 0},
        {5, -6, SEEK_CUR, -1, 5},
        {5, 994, SEEK_CUR, 0, 999},
        {5, 995, SEEK_CUR, -1, 5},
        {5, (int64_t)1 << 40, SEEK_CUR, -1, 5},
        {5, 0, 7, -1, 5},             // no such whence
    };
    for (const Seek& s : seeks) {
        f.nPos = s.start;
        EXPECT_EQ(mem_seek_func(&f, s.offset, s.whence), s.result) << s.offset << " from " << s.whence;
        EXPECT_EQ(mem_tell_func(&f), s.pos) << s.offset << " from " << s.whence;
    }

    struct Read {
        int start;
        size_t size, nmemb, result;
        int pos;
    } reads[] = {
        {0, 1, 10, 10, 10},
        {990, 4, 5, 2, 998},  // only whole elements at the end: 10 bytes hold two of 4
        {990, 1, 50, 10, 1000},
        {1000, 1, 1, 0, 1000},
        {0, 0, 10, 0, 0},     // elements of no size copy nothing (and divide nothing)
        {0, 1000, 1, 1, 1000},
        {1, 1000, 1, 0, 1},
    };
    std::vector<char> out(1000);
    for (const Read& r : reads) {
        f.nPos = r.start;
        EXPECT_EQ(mem_read_func(out.data(), r.size, r.nmemb, &f), r.result) << r.start << "+" << r.size << "x" << r.nmemb;
        EXPECT_EQ(f.nPos, r.pos);
        if (r.result > 0) {
            EXPECT_EQ(out[0], (char)r.start);
        }
    }
    f.nPos = 0;
    EXPECT_EQ(mem_read_func(nullptr, 1, 1, &f), 0u);
    EXPECT_EQ(f.nPos, 0);

    // A null stream fails everywhere; close releases nothing.
    EXPECT_EQ(mem_read_func(out.data(), 1, 1, nullptr), 0u);
    EXPECT_EQ(mem_seek_func(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(mem_tell_func(nullptr), -1);
    EXPECT_EQ(mem_close_func(nullptr), -1);
    EXPECT_EQ(mem_close_func(&f), 0);
    EXPECT_EQ(f.pData, bytes.data());
}

TEST_F(SoundLayer, InvalidHandlesAreRefusedBeforeAnyOpenAlCall) {
    OpenPack({{"beep.wav", MakeWav(1, 16, 400)}});
    const float v[3] = {1, 2, 3};
    for (bool open : {false, true}) {
        if (open) {
            sndInit();
            ASSERT_EQ(sndCreate("beep.wav", 1), 0);
        }
        for (int h : {-1, 1, 1000}) {
            EXPECT_FALSE(sndPlay(h, true)) << h;
            EXPECT_FALSE(sndSetVolume(h, 1));
            EXPECT_FALSE(sndStop(h));
            EXPECT_FALSE(sndIsPlaying(h));
            EXPECT_FALSE(sndSetPitch(h, 1));
            EXPECT_FALSE(sndSetPan(h, 0));
            EXPECT_FALSE(sndSetPos(h, v));
            EXPECT_FALSE(sndSetMaxDistance(h, 10));
            EXPECT_FALSE(sndDelete(h));
        }
    }
    EXPECT_EQ(sndCreate(nullptr, 0), -1);
}

TEST_F(SoundLayer, VoicesPlayStopAndPlaceThemselves) {
    OpenPack({{"beep.wav", MakeWav(2, 16, 44100 * 4)}});
    sndInit();
    int rel = sndCreate("beep.wav", 0), world = sndCreate("beep.wav", 1);
    ASSERT_EQ(rel, 0);
    ASSERT_EQ(world, 1);
    auto f = [](int h, ALenum p) { ALfloat v = 0; alGetSourcef(SourceOf(h), p, &v); return v; };
    auto pos = [](int h) { std::vector<ALfloat> v(3); alGetSourcefv(SourceOf(h), AL_POSITION, v.data()); return v; };
    EXPECT_EQ(f(rel, AL_REFERENCE_DISTANCE), 200.0f);
    EXPECT_EQ(f(rel, AL_MAX_DISTANCE), 10000.0f);
    EXPECT_EQ(f(rel, AL_ROLLOFF_FACTOR), 1.5f);

    EXPECT_TRUE(sndPlay(rel, true));
    EXPECT_TRUE(sndIsPlaying(rel));
    ALint looping = 0;
    alGetSourcei(SourceOf(rel), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_TRUE(sndStop(rel));
    EXPECT_FALSE(sndIsPlaying(rel));
    EXPECT_TRUE(sndSetPitch(rel, 1.25f));
    EXPECT_EQ(f(rel, AL_PITCH), 1.25f);
    EXPECT_TRUE(sndSetVolume(rel, 0.25f));
    EXPECT_EQ(f(rel, AL_GAIN), 0.25f);

    // Pan only for the listener-relative voice: -1 left, 0 ahead, +1 right.
    struct Pan {
        float pan, x, z;
    } pans[] = {{-1, -1, 0}, {0, 0, -1}, {1, 1, 0}};
    for (const Pan& p : pans) {
        EXPECT_TRUE(sndSetPan(rel, p.pan));
        std::vector<ALfloat> v = pos(rel);
        EXPECT_NEAR(v[0], p.x, 1e-6) << p.pan;
        EXPECT_EQ(v[1], 0.0f);
        EXPECT_NEAR(v[2], p.z, 1e-6) << p.pan;
    }
    EXPECT_FALSE(sndSetPan(world, 0));
    const float where[3] = {5, 6, 7};
    EXPECT_FALSE(sndSetPos(rel, where));
    EXPECT_FALSE(sndSetMaxDistance(rel, 50));
    EXPECT_TRUE(sndSetPos(world, where));
    EXPECT_EQ(pos(world), (std::vector<ALfloat>{5, 6, 7}));
    EXPECT_TRUE(sndSetMaxDistance(world, 50));
    EXPECT_EQ(f(world, AL_MAX_DISTANCE), 50.0f);

    const float at[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    sndSetListenerPos(where, at, up);
    std::vector<ALfloat> lp(3), orient(6);
    alGetListenerfv(AL_POSITION, lp.data());
    alGetListenerfv(AL_ORIENTATION, orient.data());
    EXPECT_EQ(lp, (std::vector<ALfloat>{5, 6, 7}));
    EXPECT_EQ(orient, (std::vector<ALfloat>{0, 0, 1, 0, 1, 0}));

    EXPECT_TRUE(sndSetMasterVolume(0.5f));
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);

    // A deleted voice keeps its slot: the next handle is still the next number.
    EXPECT_TRUE(sndDelete(rel));
    EXPECT_EQ(sndCreate("beep.wav", 0), 2);
    ALint none = 0;
    alGetSourcei(SourceOf(world), AL_BUFFER, &none);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    sndDone();
    EXPECT_FALSE(sndMakeCurrentContext()) << "the closed context is forgotten";
    EXPECT_FALSE(sndPlay(2, true)) << "sndDone empties the voices";
    EXPECT_TRUE(sndSetMasterVolume(1.0f)) << "and the listener calls go nowhere";
    sndSetListenerPos(where, at, up);
}

TEST_F(SoundLayer, InitStartsSilentWithTheClampedInverseModel) {
    sndInit();
    ALfloat gain = -1;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
}

}  // namespace
