// UserMaps.cpp - decoding a user's maps through the pack's image decoder, the night side made
// from the day map when no night map is given, and the glint's mask from its open water.
#include "resources/UserMaps.h"

#include "core/SayOnce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "core/GL.h"
#include "gl/TextureUpload.h"
#include "resources/ImageDecode.h"
#include "resources/WaterMask.h"

namespace {

// Below this share of the sphere as open sea, a map has no ocean to glint on (a desert world, a
// gas giant, a map of a moon, a map the mask cannot read).
const double MIN_OPEN_WATER = 0.01;
// Files beyond this are refused before they are read: far more than any map the driver can take.
const long MAX_FILE_BYTES = 1L << 30;

// A regular file only: opening a FIFO for reading would wait for a writer, and a device has no end.
bool ReadFile(const std::string& sPath, std::vector<unsigned char>* pBytes) {
    const int fd = open(sPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    FILE* f = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        close(fd);
        return false;
    }
    bool ok = fseek(f, 0, SEEK_END) == 0;
    const long n = ok ? ftell(f) : -1;
    ok = ok && n > 0 && n <= MAX_FILE_BYTES && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        pBytes->resize((size_t)n);
        ok = fread(pBytes->data(), 1, (size_t)n, f) == (size_t)n;
    }
    fclose(f);
    return ok;
}

bool JpegOrPng(const std::vector<unsigned char>& b) {
    static const unsigned char PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() >= 8 && std::equal(PNG, PNG + 8, b.begin())) return true;
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

unsigned int Upload(SDecodedImage image) { return TextureUploadImage(std::move(image), false); }

}  // namespace

SDecodedImage UserMapDarkened(const SDecodedImage& day) {
    // The planet pass shows about nine tenths of the night map on the dark side: an eighth of the
    // day map's light there reads as the ground by starlight, darker than any lit part.
    SDecodedImage night = day;
    const size_t c = (size_t)night.channels;
    const bool bAlpha = c == 2 || c == 4;  // the last channel, which stays
    for (size_t i = 0; i < night.pixels.size(); i++)
        if (!bAlpha || i % c != c - 1) night.pixels[i] = (unsigned char)(night.pixels[i] / 8);
    return night;
}

bool UserMapRead(const std::string& sPath, const char* szWhat, long long maxPixels, SDecodedImage* pImage) {
    const std::string sWho = std::string(szWhat) + " " + sPath;
    std::vector<unsigned char> bytes;
    if (!ReadFile(sPath, &bytes)) {
        SayOnce(sWho + " cannot be read: showing the world's own");
        return false;
    }
    SDecodedImage image;
    if (!JpegOrPng(bytes) || !ImageDecode(bytes.data(), (int)bytes.size(), &image, maxPixels) ||
        image.width < 1 || image.height < 1) {
        // A map larger than the driver takes says its sides and the limit, as a pack's picture does.
        const std::string tooLarge =
            JpegOrPng(bytes) ? ImageBudgetProblem(bytes.data(), (int)bytes.size(), maxPixels) : std::string();
        SayOnce(sWho + (tooLarge.empty() ? " is not a JPEG or PNG picture this program can use" : " is " + tooLarge) +
                ": showing the world's own");
        return false;
    }
    if (image.width < 2 || image.height < 2) {
        SayOnce(sWho + " is one texel across, not a map: showing the world's own");
        return false;
    }
    *pImage = std::move(image);
    return true;
}

SUserMaps UserMapsLoad(const std::string& sDayMap, const std::string& sNightMap) {
    SUserMaps maps;
    GLint nMaxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &nMaxSize);
    // An equirectangular map at the driver's limit is twice as wide as high.
    const long long maxPixels = nMaxSize > 0 ? (long long)nMaxSize * nMaxSize / 2 : budget::MAX_TEXTURE_PIXELS;

    SDecodedImage day;
    const bool bDay = !sDayMap.empty() && UserMapRead(sDayMap, "day map", maxPixels, &day);
    SDecodedImage night;
    if (!sNightMap.empty() && UserMapRead(sNightMap, "night map", maxPixels, &night))
        maps.nNight = Upload(std::move(night));
    if (!bDay) return maps;

    if (!maps.nNight && sNightMap.empty()) maps.nNight = Upload(UserMapDarkened(day));
    SDecodedImage mask;
    mask.width = day.width;
    mask.height = day.height;
    mask.channels = 1;
    if (day.channels >= 3) mask.pixels = DeriveWaterMask(day.pixels.data(), day.width, day.height, day.channels);
    if (mask.pixels.empty() || OpenWaterShare(mask.pixels, mask.width, mask.height) < MIN_OPEN_WATER) {
        // No sea to glint on: the glint pass adds nothing where its mask is black.
        mask.width = mask.height = 1;
        mask.pixels.assign(1, 0);
    }
    maps.nSpecular = Upload(std::move(mask));
    maps.nDay = Upload(std::move(day));
    return maps;
}
