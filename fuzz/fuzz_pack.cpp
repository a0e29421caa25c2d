// fuzz_pack.cpp - the pack reader over arbitrary archive bytes: Init on them, then LoadData for
// every entry the archive names and for a few fixed names, under the fuzz password.
#include "saver/resources/PackReader.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The archive lives in a memory file, reached by path as Init expects.
int ArchiveFd() {
    static int fd = memfd_create("halcyra-fuzz-pack", 0);
    if (fd < 0)
        abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ArchiveFd();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    CPackReader::SetPassword("fuzz");
    if (!CPackReader::Init(path.c_str()))
        return 0;

    std::vector<std::string> names = {"a.txt", "Layers.txt", "dir\\B.bin", ""};
    if (zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr)) {
        zip_int64_t n = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < n && i < 64; ++i)
            if (const char* name = zip_get_name(za, (zip_uint64_t)i, ZIP_FL_ENC_RAW))
                names.push_back(name);
        zip_discard(za);
    }

    volatile unsigned sum = 0;
    for (const std::string& name : names) {
        std::unique_ptr<IData> entry = CPackReader::LoadData(name.c_str());
        if (!entry)
            continue;
        if (entry->GetSize() < 0)
            abort();
        const char* bytes = entry->GetData();
        for (int i = 0; i < entry->GetSize(); ++i)  // every byte must be readable
            sum = sum + (unsigned char)bytes[i];
    }
    (void)sum;
    CPackReader::Done();
    return 0;
}
