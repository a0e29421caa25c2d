// resources_budget_test.cpp - crafted inputs against the budgets: packs whose directory lies
// about sizes (a stored entry claiming 4 GB, a ZIP64 claim of 2^62 bytes, many entries over
// streams that inflate far beyond the file), meshes whose groups list every triangle again, and
// the pack tool's writes. Each case runs in a child process of its own, and is checked for its
// result, its one message, its peak memory (the child's getrusage) and its time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "saver/resources/Budgets.h"
#include "saver/resources/ImageDecode.h"
#include "saver/resources/PackReader.h"
#include "saver/resources/msModel.h"

namespace {

// ---- A ZIP written by hand, so that its directory can say what the data does not hold.

void Put16(std::string* s, uint32_t v) {
    s->push_back((char)(v & 0xff));
    s->push_back((char)((v >> 8) & 0xff));
}
void Put32(std::string* s, uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}
void Put64(std::string* s, uint64_t v) {
    Put32(s, (uint32_t)v);
    Put32(s, (uint32_t)(v >> 32));
}

struct SRawEntry {
    std::string name;
    std::string data;      // as stored in the archive (raw deflate for method 8)
    int method = 0;        // 0 stored, 8 deflated
    uint32_t crc = 0;
    uint64_t declared = 0;  // the uncompressed size the directory claims
};

std::string Zip(const std::vector<SRawEntry>& entries) {
    std::string out, dir;
    for (const SRawEntry& e : entries) {
        const bool zip64 = e.declared >= 0xffffffffu;
        const uint32_t offset = (uint32_t)out.size();
        Put32(&out, 0x04034b50);
        Put16(&out, 20);
        Put16(&out, 0);
        Put16(&out, (uint32_t)e.method);
        Put32(&out, 0);  // time and date
        Put32(&out, e.crc);
        Put32(&out, (uint32_t)e.data.size());
        Put32(&out, zip64 ? 0xffffffffu : (uint32_t)e.declared);
        Put16(&out, (uint32_t)e.name.size());
        Put16(&out, 0);
        out += e.name;
        out += e.data;

        std::string extra;
        if (zip64) {
            Put16(&extra, 0x0001);
            Put16(&extra, 8);
            Put64(&extra, e.declared);
        }
        Put32(&dir, 0x02014b50);
        Put16(&dir, 20);
        Put16(&dir, zip64 ? 45 : 20);
        Put16(&dir, 0);
        Put16(&dir, (uint32_t)e.method);
        Put32(&dir, 0);
        Put32(&dir, e.crc);
        Put32(&dir, (uint32_t)e.data.size());
        Put32(&dir, zip64 ? 0xffffffffu : (uint32_t)e.declared);
        Put16(&dir, (uint32_t)e.name.size());
        Put16(&dir, (uint32_t)extra.size());
        Put16(&dir, 0);
        Put16(&dir, 0);
        Put16(&dir, 0);
        Put32(&dir, 0);
        Put32(&dir, offset);
        dir += e.name;
        dir += extra;
    }
    const uint32_t dirOffset = (uint32_t)out.size();
    out += dir;
    Put32(&out, 0x06054b50);
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, (uint32_t)entries.size());
    Put16(&out, (uint32_t)entries.size());
    Put32(&out, (uint32_t)dir.size());
    Put32(&out, dirOffset);
    Put16(&out, 0);
    return out;
}

std::string RawDeflate(const std::string& in) {
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

SRawEntry Deflated(const std::string& name, const std::string& plain) {
    SRawEntry e;
    e.name = name;
    e.data = RawDeflate(plain);
    e.method = 8;
    e.crc = (uint32_t)crc32(0, (const Bytef*)plain.data(), (uInt)plain.size());
    e.declared = plain.size();
    return e;
}

// A folder of this process, removed with everything in it when the process ends.
std::string Dir() {
    struct SDir {
        std::string path;
        SDir() {
            char tmpl[] = "/tmp/halcyra-budget-XXXXXX";
            if (const char* made = mkdtemp(tmpl)) path = made;
        }
        ~SDir() {
            if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
        }
    };
    static SDir dir;
    return dir.path;
}

std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// ---- One case in a child: what it printed, its status, its peak memory and its time.

struct SRun {
    int status = -1;
    std::string out;  // stdout and stderr together
    long peakMiB = 0;
    double seconds = 0;
};

SRun InChild(const std::function<int()>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
#ifndef __SANITIZE_ADDRESS__  // its shadow memory needs terabytes of address space
        // A budget that fails would take gigabytes: the cap turns that into a failed case.
        const rlimit cap = {2ull << 30, 2ull << 30};
        setrlimit(RLIMIT_AS, &cap);
#endif
        const int status = body();
        fflush(nullptr);
        _exit(status);
    }
    close(fds[1]);
    SRun run;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) run.out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakMiB = usage.ru_maxrss / 1024;
    return run;
}

SRun Tool(const std::vector<std::string>& args) {
    return InChild([&] {
        std::vector<char*> argv;
        static std::string tool = std::string(HALCYRA_BINARY_DIR) + "/media/tool/halcyra-pack";
        argv.push_back(&tool[0]);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 127;
    });
}

// Peak memory bounds hold for the plain build; under ASan freed blocks wait in its quarantine
// (256 MiB) and every block carries red zones.
#ifdef __SANITIZE_ADDRESS__
const long SLACK_MIB = 300;
#else
const long SLACK_MIB = 0;
#endif

int Lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// The budget itself: refused at its limit, accepted just under it.
TEST(Budget, AnEntrysDeclaredSizeIsRefusedAboveTheLimit) {
    const unsigned long long MAX = budget::MAX_ENTRY_BYTES;
    EXPECT_EQ(CPackReader::DeclaredSizeProblem(MAX, MAX, false, MAX + 100), "");
    EXPECT_EQ(CPackReader::DeclaredSizeProblem(MAX + 1, MAX + 1, false, MAX + 100),
              "too large (it declares 256 MiB, more than the 256 MiB an entry may have)");
    EXPECT_EQ(CPackReader::DeclaredSizeProblem(MAX, MAX / 1032 + 1, true, MAX), "");
    EXPECT_EQ(CPackReader::DeclaredSizeProblem(MAX, MAX / 1032 - 1, true, MAX), "damaged (its sizes do not fit the pack)");
    EXPECT_EQ(CPackReader::DeclaredSizeProblem(1ull << 62, 100, true, 1000),
              "too large (it declares 4398046511104 MiB, more than the 256 MiB an entry may have)");
    EXPECT_EQ(CPackReader::DeclaredSizeProblem(100, 50, false, 1000), "damaged (its sizes do not fit the pack)");
    EXPECT_EQ(CPackReader::DeclaredSizeProblem(100, 2000, false, 1000), "damaged (its sizes do not fit the pack)");
}

// Packs whose directories lie: each is refused before memory is committed, by the saver's reader
// and by the pack tool, in one line that names the entry.
TEST(Budget, CraftedPacksAreRefusedBeforeTheWork) {
    const std::string mb(1 << 20, 'x');
    SRawEntry stored4g{"big.bin", std::string(100, 'a'), 0, 0, 0xfffffffeull};
    SRawEntry zip64{"huge.bin", RawDeflate(mb), 8, 0, 1ull << 62};
    SRawEntry overLimit = Deflated("over.bin", mb);
    overLimit.declared = budget::MAX_ENTRY_BYTES + 1;
    SRawEntry longer = Deflated("longer.bin", std::string(2 << 20, '\0'));
    longer.declared = 1 << 20;  // the stream holds twice what the directory says
    const SRawEntry fine = Deflated("fine.bin", std::string(16 << 20, '\0'));  // 16 MiB, just fine
    struct SCase {
        const char* name;
        SRawEntry entry;
        const char* why;  // null: read whole
    };
    const SCase cases[] = {
        {"a stored entry claiming 4 GB", stored4g, "too large"},
        {"a ZIP64 entry claiming 2^62 bytes", zip64, "too large"},
        {"a deflated entry just over the limit", overLimit, "too large"},
        {"a stream longer than its declared size", longer, "damaged"},
        {"16 MiB that are what they say", fine, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pack = Write(c.entry.name + ".dat", Zip({c.entry}));
        const SRun saver = InChild([&] {
            if (!CPackReader::Init(pack.c_str())) return 3;
            std::unique_ptr<IData> data = CPackReader::LoadData(c.entry.name.c_str());
            if (data) return (uint64_t)data->GetSize() == c.entry.declared ? 0 : 4;
            printf("%s: %s\n", c.entry.name.c_str(), CPackReader::LastError().c_str());
            return 1;
        });
        EXPECT_EQ(saver.status, c.why ? 1 : 0) << saver.out;
        EXPECT_EQ(Lines(saver.out), c.why ? 1 : 0) << saver.out;
        if (c.why) {
            EXPECT_EQ(saver.out.find(c.entry.name + ": " + c.why), 0u) << saver.out;
        }
        EXPECT_LT(saver.peakMiB, 100 + SLACK_MIB) << "MiB";
        EXPECT_LT(saver.seconds, 5.0);

        const SRun check = Tool({"extract", pack, c.entry.name, Dir() + "/out-" + c.entry.name});
        EXPECT_EQ(check.status, c.why ? 1 : 0) << check.out;
        EXPECT_EQ(Lines(check.out), c.why ? 1 : 0) << check.out;
        if (c.why) {
            EXPECT_EQ(check.out.find("halcyra-pack: " + c.entry.name + ": "), 0u) << check.out;
        }
        EXPECT_LT(check.peakMiB, 100 + SLACK_MIB) << "MiB";
        EXPECT_LT(check.seconds, 5.0);
        std::printf("  %-40s reader: status %d, %3ld MiB, %.2f s; halcyra-pack extract: status %d, %3ld MiB, %.2f s\n",
                    c.name, saver.status, saver.peakMiB, saver.seconds, check.status, check.peakMiB, check.seconds);
    }
}

// Many entries, each a small stream that inflates to 32 MiB: the start's read-ahead inflates no
// more than its budget before anything asks, and what nobody asked for is dropped.
TEST(Budget, TheReadAheadInflatesOnlyItsBudgetUnasked) {
    const SRawEntry one = Deflated("e", std::string(32 << 20, '\0'));
    std::vector<SRawEntry> entries;
    for (int i = 0; i < 100; ++i) {
        SRawEntry e = one;
        e.name = "entry" + std::to_string(i) + ".bin";
        entries.push_back(e);
    }
    entries.push_back(Deflated("wanted.txt", "the one entry asked for\n"));
    const std::string pack = Write("many.dat", Zip(entries));
    struct stat st;
    ASSERT_EQ(stat(pack.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 4 << 20) << "a few megabytes on disk, 3.2 GB declared";
    const SRun run = InChild([&] {
        if (!CPackReader::Init(pack.c_str())) return 3;
        CPackReader::KeepLoaded(true);
        CPackReader::ReadAhead({});
        std::unique_ptr<IData> data = CPackReader::LoadData("wanted.txt");
        // Let the reader run as far as its budget goes.
        usleep(1500 * 1000);
        CPackReader::KeepLoaded(false);
        CPackReader::Done();
        return data && data->GetSize() == 24 ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_LT(run.peakMiB, (long)(budget::MAX_READ_AHEAD_BYTES >> 20) + 60 + SLACK_MIB) << "MiB";
    std::printf("  100 entries of 32 MiB over 3.2 MB: status %d, %ld MiB peak, %.2f s\n", run.status, run.peakMiB,
                run.seconds);

    // The pack tool's check, which inflates every entry, refuses the 3.2 GB before it starts.
    const SRun check = Tool({"check", pack});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "halcyra-pack: " + pack + ": too large (its entries declare 3200 MiB, more than the 1024 MiB a pack may have)\n");
    EXPECT_LT(check.seconds, 2.0);
    std::printf("  halcyra-pack check of it: status %d, %ld MiB peak, %.2f s\n", check.status, check.peakMiB, check.seconds);
}

// ---- Pictures: headers that claim their sides, over data that may not hold them.

std::string Chunk(const char* type, const std::string& body) {
    std::string c;
    const uint32_t n = (uint32_t)body.size();
    c.push_back((char)(n >> 24));
    c.push_back((char)(n >> 16));
    c.push_back((char)(n >> 8));
    c.push_back((char)n);
    const std::string typed = std::string(type, 4) + body;
    c += typed;
    const uint32_t crc = (uint32_t)crc32(0, (const Bytef*)typed.data(), (uInt)typed.size());
    c.push_back((char)(crc >> 24));
    c.push_back((char)(crc >> 16));
    c.push_back((char)(crc >> 8));
    c.push_back((char)crc);
    return c;
}

// A grey PNG of w x h: with bData its rows, all zero (small once compressed); without, one byte.
std::string Png(uint32_t w, uint32_t h, bool bData) {
    std::string ihdr;
    for (uint32_t v : {w, h})
        for (int k = 3; k >= 0; --k) ihdr.push_back((char)(v >> (8 * k)));
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
    std::string rows = bData ? std::string((size_t)h * (w + 1), '\0') : std::string(1, '\0');
    uLongf n = compressBound((uLong)rows.size());
    std::string z(n, '\0');
    compress2((Bytef*)&z[0], &n, (const Bytef*)rows.data(), (uLong)rows.size(), 1);
    z.resize(n);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", z) + Chunk("IEND", "");
}

// A DXT1 DDS of w x h with `data` bytes after its header.
std::string Dds(uint32_t w, uint32_t h, size_t data) {
    std::string d = "DDS ";
    std::string header(124, '\0');
    auto at = [&](size_t off, uint32_t v) {
        for (int k = 0; k < 4; ++k) header[off + (size_t)k] = (char)(v >> (8 * k));
    };
    at(0, 124);   // the header's size
    at(8, h);
    at(12, w);
    at(76, 0x4);  // the pixel format: DDPF_FOURCC
    header.replace(80, 4, "DXT1");
    d += header;
    d += std::string(data, '\0');
    return d;
}

// The picture budgets: refused at their limit plus one pixel, accepted at the limit, from the
// header alone.
TEST(Budget, APicturesSidesAreMeasuredAgainstItsBudget) {
    const long long T = budget::MAX_TEXTURE_PIXELS, P = budget::MAX_PHOTO_PIXELS;
    const std::string atTexture = Png(8192, 4096, false), overTexture = Png(8192, 4097, false);
    auto problem = [](const std::string& b, long long max) {
        return ImageBudgetProblem((const unsigned char*)b.data(), (int)b.size(), max);
    };
    EXPECT_EQ(8192LL * 4096, T);
    EXPECT_EQ(problem(atTexture, T), "");
    EXPECT_EQ(problem(overTexture, T), "too large (8192 x 4097, more than the 33554432 pixels a picture may have here)");
    EXPECT_EQ(problem(Png(8000, 8000, false), P), "");
    EXPECT_EQ(problem(Png(8000, 8001, false), P), "too large (8000 x 8001, more than the 64000000 pixels a picture may have here)");
    EXPECT_EQ(problem(Dds(8192, 4096, 0), T), "");
    EXPECT_EQ(problem(Dds(8192, 4097, 0), T), "too large (8192 x 4097, more than the 33554432 pixels a picture may have here)");
    SDecodedImage image;
    EXPECT_FALSE(ImageDecode((const unsigned char*)overTexture.data(), (int)overTexture.size(), &image));
    const std::string overPhoto = Png(8000, 8001, false);
    EXPECT_FALSE(ImageDecode((const unsigned char*)overPhoto.data(), (int)overPhoto.size(), &image, P));
}

// Pictures crafted to cost far more than their bytes: refused before memory is committed; a
// real one at the texture budget decodes.
TEST(Budget, CraftedPicturesAreRefusedBeforeTheyAreDecoded) {
    struct SCase {
        const char* name;
        std::string bytes;
        bool ok;
    };
    const SCase cases[] = {
        {"a PNG at the texture budget (8192 x 4096, all there)", Png(8192, 4096, true), true},
        {"a PNG one row over it", Png(8192, 4097, false), false},
        {"a PNG that would inflate to 1 GB of pixels", Png(32768, 32768, false), false},
        {"a DDS whose header claims 65536 x 65536", Dds(65536, 65536, 64), false},
        {"a DDS at the budget with a kilobyte of its 16 MiB", Dds(8192, 4096, 1024), false},
        {"a DDS at the budget with all its data", Dds(8192, 4096, (size_t)8192 * 4096 / 2), true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SRun run = InChild([&] {
            SDecodedImage image;
            SDecoderPixels kept = NoDecoderPixels();
            return ImageDecodeForTexture((const unsigned char*)c.bytes.data(), (int)c.bytes.size(), &image, nullptr,
                                         &kept)
                       ? 0
                       : 1;
        });
        EXPECT_EQ(run.status, c.ok ? 0 : 1);
        EXPECT_LT(run.peakMiB, 300 + SLACK_MIB) << "MiB";
        EXPECT_LT(run.seconds, 5.0);
        std::printf("  %-56s %8zu bytes: status %d, %3ld MiB, %.2f s\n", c.name, c.bytes.size(), run.status,
                    run.peakMiB, run.seconds);
    }
}

// ---- Meshes: vertices, triangles and groups that list them, written as MS3D version 4.

std::string Mesh(const std::vector<int>& groups) {
    std::string m = "MS3D000000";
    Put32(&m, 4);
    const int nv = 3, nt = 65535;
    Put16(&m, nv);
    for (int i = 0; i < nv; ++i) {
        m.push_back(0);
        const float p[3] = {(float)(i == 1), (float)(i == 2), 1.0f};
        m.append((const char*)p, 12);
        m.push_back(-1);
        m.push_back(1);
    }
    Put16(&m, (uint32_t)nt);
    for (int t = 0; t < nt; ++t) {
        Put16(&m, 0);
        Put16(&m, 0);
        Put16(&m, 1);
        Put16(&m, 2);
        m.append(4 * 15, '\0');  // normals, s, t
        m.push_back(1);
        m.push_back(0);
    }
    Put16(&m, (uint32_t)groups.size());
    for (int listed : groups) {
        m.push_back(0);
        m.append(32, 'g');
        Put16(&m, (uint32_t)listed);
        for (int t = 0; t < listed; ++t) Put16(&m, (uint32_t)t);
        m.push_back(-1);
    }
    Put16(&m, 0);  // materials
    m.append(12, '\0');  // fps, time, frames
    Put16(&m, 0);  // joints
    return m;
}

TEST(Budget, AMeshWhoseGroupsListTooManyTrianglesIsDamaged) {
    const long long MAX = budget::MAX_MESH_GROUP_TRIANGLES;
    struct SCase {
        const char* name;
        std::vector<int> groups;  // the triangles each lists
        bool ok;
    };
    const int rest = (int)(MAX - 4 * 65535);
    const SCase cases[] = {
        {"the budget exactly", {65535, 65535, 65535, 65535, rest}, true},
        {"one over", {65535, 65535, 65535, 65535, rest + 1}, false},
        {"absurd: 255 groups of every triangle", std::vector<int>(255, 65535), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mesh = Mesh(c.groups);
        const SRun run = InChild([&] {
            msModel model;
            if (model.LoadFromMemory(mesh.data(), (int)mesh.size())) return 0;
            printf("%s\n", model.Problem().c_str());
            return 1;
        });
        EXPECT_EQ(run.status, c.ok ? 0 : 1) << run.out;
        if (!c.ok) {
            EXPECT_EQ(run.out, "damaged (its groups list more than the " + std::to_string(MAX) +
                                   " triangles a mesh may have)\n");
        }
        EXPECT_LT(run.peakMiB, 150 + SLACK_MIB) << "MiB";
        EXPECT_LT(run.seconds, 3.0);
    }
    // halcyra-pack check says so of the planet.
    const std::string pack = Write("mesh.dat", Zip({Deflated("Planet.mdl", Mesh(cases[1].groups))}));
    const SRun check = Tool({"check", pack});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("halcyra-pack: " + pack + ": Planet.mdl: damaged (its groups list more than the " +
                             std::to_string(MAX) + " triangles a mesh may have)\n"),
              std::string::npos)
        << check.out;
}

// extract and unpack write new files only: a link planted at the destination stays a link, and
// what it points to is never written.
TEST(Budget, ThePackToolNeverWritesThroughALink) {
    const std::string pack = Write("tool.dat", Zip({Deflated("Layers.txt", "Sphere\n")}));
    const std::string victim = Write("victim", "mine\n");
    const std::string out = Dir() + "/planted";
    ASSERT_EQ(symlink(victim.c_str(), out.c_str()), 0);
    SRun run = Tool({"extract", pack, "Layers.txt", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "halcyra-pack: " + out + " already exists; it is not written over\n");

    const std::string folder = Dir() + "/unpacked";
    mkdir(folder.c_str(), 0700);
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/Layers.txt").c_str()), 0);
    run = Tool({"unpack", pack, folder});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "halcyra-pack: " + folder + "/Layers.txt already exists; it is not written over\n");
    std::ifstream in(victim);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "mine\n");

    // A new name is written as before.
    run = Tool({"extract", pack, "Layers.txt", Dir() + "/new.txt"});
    EXPECT_EQ(run.status, 0) << run.out;
}

}  // namespace
