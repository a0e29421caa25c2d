// PackTool.cpp - halcyra-pack, the command-line tool for media packs: build one from a folder
// (so users can ship their own photos, captions and music), list, check, extract and unpack.
// The password is HALCYRA_PACK_PASSWORD from the environment, else the build's default; it is
// never printed.
#include "PackPassword.h"
#include "PackWriter.h"
#include "saver/resources/Budgets.h"
#include "saver/resources/PackCheck.h"
#include "saver/resources/PackReader.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set by OpenPack and read by ReadEntry, so only one pack can be open at a time. It is 0 when the
// pack's size cannot be found.
unsigned long long g_nPackBytes = 0;  // the open pack's file size, bounding its entries' sizes

// main prints this on stdout when help is asked for and on stderr when no command is given. Its
// forms must agree with the argument counts main tests.
const char* USAGE =
    "usage: halcyra-pack build FOLDER PACK     pack every file at the top of FOLDER\n"
    "       halcyra-pack list PACK             list the entries with their sizes\n"
    "       halcyra-pack check PACK            read every entry, and verify that the saver finds\n"
    "                                          every image, model and layer texture it needs\n"
    "       halcyra-pack extract PACK ENTRY [OUT]\n"
    "                                          write one entry to OUT (default: its name, - for stdout)\n"
    "       halcyra-pack unpack PACK FOLDER    write every entry into FOLDER (a start for your own pack)\n"
    "       halcyra-pack --version | --help\n"
    "extract and unpack write new files only: a file already there is never written over.\n"
    "The password is taken from HALCYRA_PACK_PASSWORD, else the built-in default.\n";

// A variable that is set but empty counts as unset. The result points into the environment or at a
// constant, so the caller must not free it.
const char* Password()
{
    const char* env = std::getenv("HALCYRA_PACK_PASSWORD");
    return (env && *env) ? env : HALCYRA_PACK_TOOL_DEFAULT_PASSWORD;
}

// An empty file is a success and leaves out empty; a file that cannot be opened leaves out as it
// was.
bool ReadFile(const fs::path& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes data whole to fd, a file this run created at path, and closes it; a file that cannot be
// written whole is removed again. False with a message.
bool WriteAndClose(int fd, const std::string& path, const std::vector<uint8_t>& data)
{
    // write may take fewer bytes than it is offered, so done marks where the next call resumes: if
    // 4 of 10 bytes go out, the next call offers the 6 from offset 4.
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        // A signal arrived before anything was written, so the same bytes are offered again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    // The cause is kept before close can change errno. EIO stands in when the data is incomplete
    // but errno holds nothing.
    const int error = done < data.size() ? (errno ? errno : EIO) : 0;
    // close stands first in the test so that it runs after a failed write too. Its own failure
    // also counts, since some file systems report a write error only there.
    if (close(fd) != 0 || error) {
        std::fprintf(stderr, "halcyra-pack: cannot write %s: %s\n", path.c_str(), std::strerror(error ? error : errno));
        unlink(path.c_str());
        return false;
    }
    return true;
}

// A new file of our own at path, never one that stands there already (a link planted at the
// destination included): created exclusively.
bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // O_CREAT with O_EXCL makes the existence test and the creation one step, so no other process
    // can slip a file in between. The umask still narrows 0644.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            std::fprintf(stderr, "halcyra-pack: %s already exists; it is not written over\n", path.c_str());
        else
            std::fprintf(stderr, "halcyra-pack: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return WriteAndClose(fd, path, data);
}

// Gathers the names, feeds the files to one CPackWriter, then puts the finished bytes in place.
// The whole pack is held in memory until it is written.
int Build(const char* folder, const char* packPath)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "halcyra-pack: %s is not a folder\n", folder);
        return 1;
    }
    std::vector<std::string> names;
    // Only the top level is read: subfolders fail the regular-file test, and names starting with a
    // dot are left out. If the folder cannot be opened the loop runs zero times, which is why ec
    // is tested before the empty list.
    for (const fs::directory_entry& de : fs::directory_iterator(folder, ec)) {
        std::string name = de.path().filename().string();
        if (de.is_regular_file() && name[0] != '.')
            names.push_back(name);
    }
    if (ec) {
        std::fprintf(stderr, "halcyra-pack: cannot read %s: %s\n", folder, ec.message().c_str());
        return 1;
    }
    if (names.empty()) {
        std::fprintf(stderr, "halcyra-pack: %s holds no files\n", folder);
        return 1;
    }
    // Byte order, so that the same folder always gives the same pack.
    std::sort(names.begin(), names.end());

    CPackWriter writer(Password());
    for (const std::string& name : names) {
        std::vector<uint8_t> data;
        if (!ReadFile(fs::path(folder) / name, data)) {
            std::fprintf(stderr, "halcyra-pack: cannot read %s\n", (fs::path(folder) / name).c_str());
            return 1;
        }
        // AddEntry returns nothing. A failure sticks in the writer, later entries are ignored, and
        // Finish then returns an empty vector.
        writer.AddEntry(name, data);
    }
    std::vector<uint8_t> pack = writer.Finish();
    // A good pack is never empty, as even its end record takes up bytes, so empty can only mean
    // failure.
    if (pack.empty()) {
        std::fprintf(stderr, "halcyra-pack: %s\n", writer.GetError().c_str());
        return 1;
    }
    // Written to a new file of its own beside the target and renamed, so a failed run never
    // leaves half a pack, and nothing planted beside it is written through.
    std::string tmp = std::string(packPath) + ".XXXXXX";
    // mkstemp replaces the X's in place, so tmp holds the real name from here on. Being in the
    // target's folder keeps the rename within one file system.
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        std::fprintf(stderr, "halcyra-pack: cannot write beside %s: %s\n", packPath, std::strerror(errno));
        return 1;
    }
    // The mask can only be read by setting it, hence the set to 0 and the immediate restore.
    const mode_t mask = umask(0);  // a pack is as readable as any file the user makes
    umask(mask);
    // mkstemp creates the file for its owner alone. With a umask of 022 this gives 0666 & ~022 =
    // 0644.
    fchmod(fd, 0666 & ~mask);
    // WriteAndClose has already removed tmp when it fails, so nothing is left to tidy here.
    if (!WriteAndClose(fd, tmp, pack))
        return 1;
    // Unlike extract and unpack, this replaces a pack that already stands at packPath.
    fs::rename(tmp, packPath, ec);
    if (ec) {
        std::fprintf(stderr, "halcyra-pack: cannot write %s: %s\n", packPath, ec.message().c_str());
        fs::remove(tmp, ec);
        return 1;
    }
    return 0;
}

// The caller must zip_close the result. The password is only stored here for later reads; a wrong
// one shows up in ReadEntry, when an entry is opened.
zip_t* OpenPack(const char* packPath)
{
    int err = 0;
    zip_t* za = zip_open(packPath, ZIP_RDONLY, &err);
    if (!za) {
        zip_error_t ze;
        // zip_open leaves only a code, since there is no archive to ask. The text belongs to ze,
        // so it is printed before zip_error_fini.
        zip_error_init_with_code(&ze, err);
        std::fprintf(stderr, "halcyra-pack: cannot open %s: %s\n", packPath, zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_set_default_password(za, Password());
    struct stat st;
    g_nPackBytes = stat(packPath, &st) == 0 ? (unsigned long long)st.st_size : 0;
    return za;
}


// The whole entry, decrypted and verified; false with a message otherwise.
bool ReadEntry(zip_t* za, zip_uint64_t index, std::vector<uint8_t>& out)
{
    zip_stat_t st;
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        std::fprintf(stderr, "halcyra-pack: entry %llu: %s\n", (unsigned long long)index, zip_strerror(za));
        return false;
    }
    // The same budget as the saver's, before anything is allocated.
    const std::string sizeProblem = CPackReader::DeclaredSizeProblem(
        st.size, (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : ~0ull,
        (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE, g_nPackBytes);
    // An empty string means there is no objection to the size.
    if (!sizeProblem.empty()) {
        std::fprintf(stderr, "halcyra-pack: %s: %s\n", st.name, sizeProblem.c_str());
        return false;
    }
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
        // The traditional cipher checks the password against a single byte, so about one wrong
        // password in 256 gets past this point and is reported below as a damaged entry.
        int code = zip_error_code_zip(zip_get_error(za));
        if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
            std::fprintf(stderr, "halcyra-pack: %s: wrong pack password (set HALCYRA_PACK_PASSWORD)\n", st.name);
        else
            std::fprintf(stderr, "halcyra-pack: %s: %s\n", st.name, zip_strerror(za));
        return false;
    }
    out.resize((size_t)st.size);
    zip_int64_t got = out.empty() ? 0 : zip_fread(zf, out.data(), out.size());
    char probe;
    // The cause, in words: libzip's own text where it has one, the sizes where it has none.
    std::string why;
    if (got < 0)
        why = zip_file_strerror(zf);
    else if (got != (zip_int64_t)out.size())
        why = "its data ends after " + std::to_string(got) + " of " + std::to_string(out.size()) + " bytes";
    else {
        // This one-byte read past the stated size should return 0. It catches surplus data, and it
        // takes libzip to the end of the data, where it compares the checksum.
        const zip_int64_t more = zip_fread(zf, &probe, 1);
        if (more < 0)
            why = zip_file_strerror(zf);
        else if (more > 0)
            why = "its data runs past the stated " + std::to_string(out.size()) + " bytes";
    }
    // The file is closed exactly once: here when no fault is known, so that a failing close
    // becomes the fault, or in the branch below when there is one already. The text from zf was
    // copied into why beforehand.
    if (why.empty() && zip_fclose(zf) != 0)
        why = "checksum mismatch";
    else if (!why.empty())
        zip_fclose(zf);
    if (why == "CRC error") why = "checksum mismatch (CRC error)";
    if (!why.empty()) std::fprintf(stderr, "halcyra-pack: %s: damaged entry (%s)\n", st.name, why.c_str());
    return why.empty();
}

// Prints what the directory declares, unpacked size first, then packed size. No entry is opened,
// so the password plays no part.
int List(const char* packPath)
{
    zip_t* za = OpenPack(packPath);
    if (!za)
        return 1;
    zip_int64_t n = zip_get_num_entries(za, 0);
    unsigned long long total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, (zip_uint64_t)i, 0, &st) != 0)
            continue;
        std::printf("%10llu %10llu  %s\n", (unsigned long long)st.size,
                    (unsigned long long)st.comp_size, st.name);
        total += st.size;
    }
    std::printf("%10llu             %lld entries\n", total, (long long)n);
    zip_close(za);
    return 0;
}

// Works in three stages, each ending the run with 1 if it fails: the declared total, a full read
// of each entry, then the saver's own checks. The last two report all they find before stopping.
int Check(const char* packPath)
{
    zip_t* za = OpenPack(packPath);
    if (!za)
        return 1;
    zip_int64_t n = zip_get_num_entries(za, 0);
    // Before anything is inflated: what every entry declares, together, within the budget.
    unsigned long long total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // The clamp keeps the sum from wrapping: two entries declaring 2^63 bytes each would
        // otherwise add up to 0. The + 1 keeps an oversized entry distinct from one exactly at the
        // limit.
        if (zip_stat_index(za, (zip_uint64_t)i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += std::min<unsigned long long>(st.size, budget::MAX_ENTRY_BYTES + 1);
    }
    if (total > budget::MAX_PACK_BYTES) {
        std::fprintf(stderr, "halcyra-pack: %s: too large (its entries declare %llu MiB, more than the %llu MiB a pack may have)\n",
                     packPath, total >> 20, budget::MAX_PACK_BYTES >> 20);
        zip_close(za);
        return 1;
    }
    int bad = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        std::vector<uint8_t> data;
        // ReadEntry prints the cause itself. The buffer dies with each pass, so only one entry is
        // held at a time.
        if (!ReadEntry(za, (zip_uint64_t)i, data))
            ++bad;
    }
    zip_close(za);
    if (bad) {
        std::fprintf(stderr, "halcyra-pack: %d of %lld entries failed\n", bad, (long long)n);
        return 1;
    }
    // Then what the saver itself needs, read the way the saver reads it.
    CPackReader::SetPassword(Password());
    std::vector<std::string> problems;
    if (!CPackReader::Init(packPath))
        problems.push_back("the saver cannot open it");
    else
        problems = CheckPackEntries();
    CPackReader::Done();
    for (const std::string& problem : problems)
        std::fprintf(stderr, "halcyra-pack: %s: %s\n", packPath, problem.c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "halcyra-pack: %s lacks what the saver needs (%zu problems)\n", packPath,
                     problems.size());
        return 1;
    }
    std::printf("%lld entries OK, with everything the saver needs\n", (long long)n);
    return 0;
}

// The entry is read and verified in full before any output is made, so a damaged one leaves no
// file behind.
int Extract(const char* packPath, const char* entry, const char* outPath)
{
    zip_t* za = OpenPack(packPath);
    if (!za)
        return 1;
    // The saver looks names up without regard to case; so does the tool.
    zip_int64_t index = zip_name_locate(za, entry, ZIP_FL_NOCASE);
    if (index < 0) {
        std::fprintf(stderr, "halcyra-pack: %s has no entry %s\n", packPath, entry);
        zip_close(za);
        return 1;
    }
    std::vector<uint8_t> data;
    bool ok = ReadEntry(za, (zip_uint64_t)index, data);
    zip_close(za);
    if (!ok)
        return 1;
    // The default name is the last part of what the user typed, not the pack's spelling: asking
    // for STARS.JPG finds Stars.jpg but writes STARS.JPG in the current folder.
    std::string target = outPath ? outPath : fs::path(entry).filename().string();
    if (target == "-") {
        // fwrite may only fill a buffer, so a full disk or closed pipe can first show in fflush.
        ok = (data.empty() || std::fwrite(data.data(), 1, data.size(), stdout) == data.size()) &&
             std::fflush(stdout) == 0;
        if (!ok) {
            std::fprintf(stderr, "halcyra-pack: cannot write %s\n", target.c_str());
            return 1;
        }
        return 0;
    }
    return WriteNewFile(target, data) ? 0 : 1;
}

// One bad entry does not stop the rest; the result is 1 if any was skipped, unreadable or not
// written.
int Unpack(const char* packPath, const char* folder)
{
    zip_t* za = OpenPack(packPath);
    if (!za)
        return 1;
    std::error_code ec;
    fs::create_directories(folder, ec);
    zip_int64_t n = zip_get_num_entries(za, 0);
    int bad = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(za, (zip_uint64_t)i, 0);
        // For "a/b.jpg" the leaf is "b.jpg", which differs from the name, so the entry is skipped.
        // A null name gives an empty leaf, and the first test below then ends the chain before
        // name is compared.
        std::string leaf = name ? fs::path(name).filename().string() : "";
        std::vector<uint8_t> data;
        // Only plain names: an entry called "../x" must not write outside the folder.
        if (leaf.empty() || leaf == "." || leaf == ".." || leaf != name) {
            std::fprintf(stderr, "halcyra-pack: skipping entry %s\n", name ? name : "(unnamed)");
            ++bad;
            continue;
        }
        if (!ReadEntry(za, (zip_uint64_t)i, data)) {
            ++bad;
            continue;
        }
        // A file already there counts as a failure, so unpacking twice into one folder returns 1
        // and leaves the first files alone.
        if (!WriteNewFile((fs::path(folder) / leaf).string(), data))
            ++bad;
    }
    zip_close(za);
    return bad ? 1 : 0;
}

}  // namespace

// Returns 0 for success, 1 when a command fails and 2 for a command line it cannot use.
int main(int argc, char** argv)
{
    std::string cmd = argc > 1 ? argv[1] : "";
    // Command and argument count are tested together, so a known command with the wrong count
    // falls through to the messages at the end.
    if (cmd == "build" && argc == 4)
        return Build(argv[2], argv[3]);
    if (cmd == "list" && argc == 3)
        return List(argv[2]);
    if (cmd == "check" && argc == 3)
        return Check(argv[2]);
    if (cmd == "unpack" && argc == 4)
        return Unpack(argv[2], argv[3]);
    if (cmd == "extract" && (argc == 4 || argc == 5))
        return Extract(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (cmd == "--version" && argc == 2) {
        std::puts("halcyra-pack " HALCYRA_VERSION);
        return 0;
    }
    // Used only to tell a wrong argument count from an unknown command; a command added above
    // belongs here too.
    static const char* const commands[] = {"build", "list", "check", "extract", "unpack"};
    if (cmd.empty())
        std::fputs(USAGE, stderr);
    else if (std::find(std::begin(commands), std::end(commands), cmd) != std::end(commands))
        std::fprintf(stderr, "halcyra-pack: wrong number of arguments for %s (see halcyra-pack --help)\n", cmd.c_str());
    else
        std::fprintf(stderr, "halcyra-pack: unknown command '%s' (see halcyra-pack --help)\n", cmd.c_str());
    return 2;
}
