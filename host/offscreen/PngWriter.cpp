// PngWriter.cpp - RGBA pixels to a PNG file, through Debian's stb_image_write (libstb). stb's own
// file writer ignores what fwrite and fclose return, so the encoder writes through a callback
// into a stdio stream of ours whose errors are kept.
#include "host/offscreen/PngWriter.h"

#include <stb_image_write.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct SSink {
    FILE* pFile;
    int nErrno;  // the first failure's, 0 while every write went through
};

void Put(void* context, void* data, int size) {
    SSink* sink = static_cast<SSink*>(context);
    if (sink->nErrno || size <= 0) return;
    if (std::fwrite(data, 1, (size_t)size, sink->pFile) != (size_t)size) sink->nErrno = errno ? errno : EIO;
}

}  // namespace

bool WritePngRGBA(const char* path, int width, int height, const unsigned char* rgba, std::string* pError) {
    auto failed = [&](const std::string& why) {
        if (pError) *pError = "cannot write " + std::string(path ? path : "") + ": " + why;
        return false;
    };
    if (!path || !rgba || width <= 0 || height <= 0) return failed("no picture");
    SSink sink = {std::fopen(path, "wb"), 0};
    if (!sink.pFile) return failed(std::strerror(errno));
    errno = 0;
    const bool encoded = stbi_write_png_to_func(Put, &sink, width, height, 4, rgba, width * 4) != 0;
    // The last buffered bytes reach the file only now: a full disk shows here or at the close.
    if (!sink.nErrno && std::fflush(sink.pFile) != 0) sink.nErrno = errno ? errno : EIO;
    if (std::fclose(sink.pFile) != 0 && !sink.nErrno) sink.nErrno = errno ? errno : EIO;
    if (encoded && !sink.nErrno) return true;
    unlink(path);
    return failed(sink.nErrno ? std::strerror(sink.nErrno) : "the encoder failed");
}
