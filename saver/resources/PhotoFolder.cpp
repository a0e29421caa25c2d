// PhotoFolder.cpp - scanning a folder of pictures by name, and the worker that reads, decodes and
// frames the ones the photo groups will show next.
#include "resources/PhotoFolder.h"

#include "core/SayOnce.h"
#include "resources/ImageDecode.h"

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The frame shows the texture's full width and rows 0.11 to 0.89 in a window of that shape.
constexpr float WINDOW_TOP = 0.11f;
constexpr float WINDOW_HEIGHT = 0.78f;

bool IsPictureName(const char* name) {
    if (name[0] == '.') return false;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char* ext : {".jpg", ".jpeg", ".jpe", ".png"})
        if (strcasecmp(dot, ext) == 0) return true;
    return false;
}

// The whole of a regular file of a sane size; a FIFO or a device is not a picture.
bool ReadPictureFile(const std::string& path, std::vector<unsigned char>* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              st.st_size <= CPhotoFolder::MAX_FILE_BYTES;
    if (ok) {
        bytes->resize((size_t)st.st_size);
        size_t got = 0;
        while (got < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += (size_t)n;
        }
        bytes->resize(got);
        ok = got > 0;
    }
    close(fd);
    return ok;
}

// The w x h rectangle at (x, y) of src as RGB over black (the photo is drawn blended by its
// frame's alpha alone), each texel the average of an f x f block: a 12-megapixel picture is
// brought near the texture's size in one pass, so the filter after it has little left to do.
SDecodedImage ReducedRgb(const SDecodedImage& src, int x, int y, int w, int h, int f) {
    SDecodedImage out;
    out.width = std::max(1, w / f);
    out.height = std::max(1, h / f);
    out.channels = 3;
    out.pixels.resize((size_t)out.width * out.height * 3);
    const int c = src.channels;
    const bool alpha = c == 2 || c == 4;
    std::vector<unsigned> sums((size_t)out.width * 4);
    for (int oy = 0; oy < out.height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < f; ++dy) {
            const int sy = std::min(y + oy * f + dy, src.height - 1);
            const unsigned char* row = &src.pixels[((size_t)sy * src.width + x) * c];
            for (int ox = 0; ox < out.width; ++ox) {
                unsigned* sum = &sums[(size_t)ox * 4];
                for (int dx = 0; dx < f; ++dx) {
                    const unsigned char* p = row + (size_t)std::min(ox * f + dx, src.width - 1 - x) * c;
                    const unsigned a = alpha ? p[c - 1] : 255u;
                    sum[0] += p[0] * a;
                    sum[1] += (c >= 3 ? p[1] : p[0]) * a;
                    sum[2] += (c >= 3 ? p[2] : p[0]) * a;
                }
            }
        }
        const unsigned n = (unsigned)(f * f) * 255u;
        unsigned char* o = &out.pixels[(size_t)oy * out.width * 3];
        for (int ox = 0; ox < out.width; ++ox)
            for (int k = 0; k < 3; ++k) o[ox * 3 + k] = (unsigned char)((sums[(size_t)ox * 4 + k] + n / 2) / n);
    }
    return out;
}

}  // namespace

int CPhotoFolder::JpegOrientation(const unsigned char* p, size_t n) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return 1;
    size_t at = 2;
    // The segments before the image data; the orientation is tag 0x0112 of the first IFD.
    while (at + 4 <= n && p[at] == 0xFF) {
        const unsigned marker = p[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        const size_t length = (size_t)p[at + 2] << 8 | p[at + 3];
        if (length < 2 || at + 2 + length > n) break;
        const unsigned char* seg = p + at + 4;
        const size_t size = length - 2;
        if (marker == 0xE1 && size >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            const unsigned char* tiff = seg + 6;
            const size_t tn = size - 6;
            const bool le = tiff[0] == 'I' && tiff[1] == 'I';
            if (!le && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
            auto u16 = [&](size_t o) { return o + 2 > tn ? 0u : le ? tiff[o] | tiff[o + 1] << 8 : tiff[o] << 8 | tiff[o + 1]; };
            auto u32 = [&](size_t o) {
                return o + 4 > tn ? 0u : le ? (uint32_t)u16(o) | (uint32_t)u16(o + 2) << 16
                                           : (uint32_t)u16(o) << 16 | (uint32_t)u16(o + 2);
            };
            const size_t ifd = u32(4);
            const unsigned count = u16(ifd);
            for (unsigned i = 0; i < count; ++i) {
                const size_t e = ifd + 2 + 12 * (size_t)i;
                if (e + 12 > tn) break;
                if (u16(e) == 0x0112 && u16(e + 2) == 3) {
                    const unsigned o = u16(e + 8);
                    return o >= 1 && o <= 8 ? (int)o : 1;
                }
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

SDecodedImage CPhotoFolder::Oriented(const SDecodedImage& src, int orientation) {
    if (orientation < 2 || orientation > 8) return src;
    const bool swap = orientation >= 5;
    SDecodedImage out;
    out.width = swap ? src.height : src.width;
    out.height = swap ? src.width : src.height;
    out.channels = src.channels;
    out.pixels.resize(src.pixels.size());
    const int W = src.width, H = src.height, c = src.channels;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = W - 1 - x; break;
                case 3: sx = W - 1 - x; sy = H - 1 - y; break;
                case 4: sy = H - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = H - 1 - x; break;
                case 7: sx = W - 1 - y; sy = H - 1 - x; break;
                case 8: sx = W - 1 - y; sy = x; break;
            }
            std::memcpy(&out.pixels[((size_t)y * out.width + x) * c], &src.pixels[((size_t)sy * W + sx) * c], (size_t)c);
        }
    return out;
}

std::vector<std::string> CPhotoFolder::Scan(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        if (IsPictureName(e->d_name)) names.push_back(e->d_name);
        if ((int)names.size() >= MAX_PHOTOS) break;
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (std::string& name : names) name = prefix + name;
    return names;
}

bool CPhotoFolder::Frame(const SDecodedImage& picture, SDecodedImage* framed) {
    if (picture.width < 1 || picture.height < 1 || picture.channels < 1 || picture.channels > 4 ||
        picture.pixels.size() < (size_t)picture.width * picture.height * picture.channels)
        return false;
    const double W = picture.width, H = picture.height, aspect = 1.0 / WINDOW_HEIGHT;
    // The largest centred rectangle of the window's shape.
    const double cw = W / H > aspect ? H * aspect : W;
    const double ch = cw / aspect;
    const double cx = (W - cw) * 0.5;
    // The texture spans cw source pixels both ways; the window sits WINDOW_TOP from its top.
    const double top = (H - ch) * 0.5 - WINDOW_TOP * cw;
    const double y0 = std::max(0.0, top), y1 = std::min(H, top + cw);
    const int r0 = (int)std::lround((y0 - top) / cw * SIDE);
    const int r1 = std::min(SIDE, std::max(r0 + 1, (int)std::lround((y1 - top) / cw * SIDE)));
    const int sx = (int)std::lround(cx), sw = std::max(1, std::min(picture.width - sx, (int)std::lround(cw)));
    const int sy = (int)std::lround(y0), sh = std::max(1, std::min(picture.height - sy, (int)std::lround(y1 - y0)));

    // Averaged by the largest power of two that keeps at least the texture's width.
    int f = 1;
    while (sw / (2 * f) >= SIDE) f *= 2;
    const SDecodedImage reduced = ReducedRgb(picture, sx, sy, sw, sh, f);
    SDecodedImage band;
    if (!ImageResize(reduced, 0, 0, reduced.width, reduced.height, SIDE, r1 - r0, &band)) return false;
    framed->width = SIDE;
    framed->height = SIDE;
    framed->channels = 3;
    framed->pixels.resize((size_t)SIDE * SIDE * 3);
    // Rows the picture does not reach repeat its edge, unseen but for the mipmaps' filtering.
    const size_t row = (size_t)SIDE * 3;
    for (int r = 0; r < SIDE; ++r) {
        const int from = std::min(std::max(r - r0, 0), band.height - 1);
        std::memcpy(&framed->pixels[(size_t)r * row], &band.pixels[(size_t)from * row], row);
    }
    return true;
}

bool CPhotoFolder::Load(const std::string& path, SDecodedImage* framed) {
    std::vector<unsigned char> bytes;
    if (!ReadPictureFile(path, &bytes) || bytes.size() > (size_t)0x7fffffff) return false;
    SDecodedImage picture;
    if (!ImageDecode(bytes.data(), (int)bytes.size(), &picture, MAX_PIXELS)) return false;
    // A camera held upright stores its picture on its side and says so in the Exif data.
    const int orientation = JpegOrientation(bytes.data(), bytes.size());
    bytes = std::vector<unsigned char>();
    if (orientation != 1) picture = Oriented(picture, orientation);
    return Frame(picture, framed);
}

CPhotoFolder::CPhotoFolder(std::vector<std::string> files, bool bEncoded, std::vector<std::string> names)
    : m_pState(std::make_shared<SState>()) {
    m_pState->m_vFiles = std::move(files);
    m_pState->m_vNames = std::move(names);
    m_pState->m_bEncoded = bEncoded;
    m_Worker.Post([state = m_pState] { Run(state); });
}

CPhotoFolder::~CPhotoFolder() {
    {
        std::lock_guard<std::mutex> lock(m_pState->m_Mutex);
        m_pState->m_bStop = true;
        m_pState->m_Queue.clear();
    }
    m_pState->m_Work.notify_all();
    // An idle worker ends at once; a busy one finishes its picture on its own and drops it.
}

void CPhotoFolder::Want(const std::vector<int>& indices) {
    SState& s = *m_pState;
    std::lock_guard<std::mutex> lock(s.m_Mutex);
    s.m_Queue.clear();
    for (int i : indices) {
        if (i < 0 || i >= Count() || i == s.m_nBusy || s.m_Ready.count(i) || s.m_Failed.count(i)) continue;
        if (std::find(s.m_Queue.begin(), s.m_Queue.end(), i) == s.m_Queue.end()) s.m_Queue.push_back(i);
    }
    // Framed pictures no longer wanted are dropped, so only a few are ever held.
    for (auto it = s.m_Ready.begin(); it != s.m_Ready.end();)
        it = std::find(indices.begin(), indices.end(), it->first) == indices.end() ? s.m_Ready.erase(it) : ++it;
    s.m_Work.notify_one();
}

CPhotoFolder::EResult CPhotoFolder::Take(int index, SDecodedImage* framed) {
    SState& s = *m_pState;
    std::lock_guard<std::mutex> lock(s.m_Mutex);
    if (s.m_Failed.count(index)) return FAILED;
    auto it = s.m_Ready.find(index);
    if (it == s.m_Ready.end()) return PENDING;
    *framed = std::move(it->second);
    s.m_Ready.erase(it);
    return READY;
}

CPhotoFolder::EResult CPhotoFolder::Wait(int index, SDecodedImage* framed) {
    SState& s = *m_pState;
    if (index < 0 || index >= Count()) return FAILED;
    std::unique_lock<std::mutex> lock(s.m_Mutex);
    if (!s.m_Ready.count(index) && !s.m_Failed.count(index) && s.m_nBusy != index) {
        s.m_Queue.erase(std::remove(s.m_Queue.begin(), s.m_Queue.end(), index), s.m_Queue.end());
        s.m_Queue.push_front(index);
        s.m_Work.notify_one();
    }
    s.m_Done.wait(lock, [&] { return s.m_Ready.count(index) || s.m_Failed.count(index); });
    if (s.m_Failed.count(index)) return FAILED;
    *framed = std::move(s.m_Ready[index]);
    s.m_Ready.erase(index);
    return READY;
}

// Once a process for each picture, however many displays' folders try it.
void CPhotoFolder::SayCannotShow(const std::string& name) {
    SayOnce(name + ": not a picture Halcyra can show (damaged, or more than " + std::to_string(MAX_PIXELS / 1000000) +
            " megapixels); its frame stays empty");
}

void CPhotoFolder::Run(std::shared_ptr<SState> state) {
    SState& s = *state;
    std::unique_lock<std::mutex> lock(s.m_Mutex);
    for (;;) {
        s.m_Work.wait(lock, [&] { return s.m_bStop || !s.m_Queue.empty(); });
        if (s.m_bStop) return;
        const int index = s.m_Queue.front();
        s.m_Queue.pop_front();
        s.m_nBusy = index;
        lock.unlock();
        SDecodedImage framed;
        const std::string& file = s.m_vFiles[(size_t)index];
        const bool ok = s.m_bEncoded ? file.size() <= 0x7fffffff &&
                                           ImageDecode((const unsigned char*)file.data(), (int)file.size(), &framed,
                                                       MAX_PIXELS)
                                     : Load(file, &framed);
        if (!ok)
            SayCannotShow(!s.m_bEncoded ? file : (size_t)index < s.m_vNames.size() ? s.m_vNames[(size_t)index]
                                                                                   : std::string("a photo"));
        lock.lock();
        s.m_nBusy = -1;
        if (ok)
            s.m_Ready[index] = std::move(framed);
        else
            s.m_Failed.insert(index);
        s.m_Done.notify_all();
    }
}
