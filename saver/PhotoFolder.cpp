// PhotoFolder.cpp - scanning a folder of pictures by name, and the worker that reads, decodes and
// frames the ones the photo groups will show next.
#include "PhotoFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// The frame shows the texture's full width and rows 0.11 to 0.89 in a window of that shape.
constexpr float WINDOW_TOP = 0.11f;
// Width over height of the window is thus 1 / 0.78, about 1.28, since the texture itself is
// square.
constexpr float WINDOW_HEIGHT = 0.78f;

// Hidden names are refused, and only the last suffix counts, in any letter case: "a.JPG" passes,
// "a.jpg.part" does not.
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
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang the worker. The type and
    // size are then checked on the open descriptor, so they describe the very file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              st.st_size <= CPhotoFolder::MAX_FILE_BYTES;
    if (ok) {
        bytes->resize((size_t)st.st_size);
        size_t got = 0;
        // A read may return less than asked, so it repeats until the buffer is full. A file that
        // shrank meanwhile ends the loop early and keeps the bytes that came.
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

// RGB over black: the photo is drawn blended by its frame's alpha alone.
SMiscImage ToRgb(const SMiscImage& src) {
    if (src.channels == 3) return src;
    SMiscImage rgb;
    rgb.width = src.width;
    rgb.height = src.height;
    rgb.channels = 3;
    rgb.pixels.resize((size_t)src.width * src.height * 3);
    const size_t n = (size_t)src.width * src.height;
    const int c = src.channels;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = &src.pixels[i * c];
        // With two or four channels the last one is alpha; grey sources repeat their single value
        // in all three colours.
        const unsigned a = (c == 2 || c == 4) ? p[c - 1] : 255u;
        for (int k = 0; k < 3; ++k) {
            const unsigned v = c >= 3 ? p[k] : p[0];
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100,
            // and alpha 255 leaves 200 unchanged.
            rgb.pixels[i * 3 + k] = (unsigned char)((v * a + 127) / 255);
        }
    }
    return rgb;
}

}  // namespace

std::vector<std::string> CPhotoFolder::Scan(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        // Some file systems report no type, and a link may point anywhere, so both pass here;
        // ReadPictureFile refuses what is not a regular file once opened.
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        if (IsPictureName(e->d_name)) names.push_back(e->d_name);
        if ((int)names.size() >= MAX_PHOTOS) break;
    }
    closedir(dir);
    // readdir promises no order; sorting makes the sequence of photos follow the byte order of
    // their names.
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (std::string& name : names) name = prefix + name;
    return names;
}

// Crops the picture to the window's shape and scales it into a square texture. For 4000 x 3000, cw
// is 3846, ch 3000 and top -423, so the picture fills rows 0.11 to 0.89 of SIDE. For 3000 x 4000,
// cw is 3000, ch 2340 and top 500, so source rows 500 to 3500 fill the whole texture.
bool CPhotoFolder::Frame(const SMiscImage& picture, SMiscImage* framed) {
    if (picture.width < 1 || picture.height < 1 || picture.channels < 1 || picture.channels > 4) return false;
    const SMiscImage src = ToRgb(picture);
    const double W = src.width, H = src.height, aspect = 1.0 / WINDOW_HEIGHT;
    // The largest centred rectangle of the window's shape.
    const double cw = W / H > aspect ? H * aspect : W;
    const double ch = cw / aspect;
    const double cx = (W - cw) * 0.5;
    // The texture spans cw source pixels both ways; the window sits WINDOW_TOP from its top.
    const double top = (H - ch) * 0.5 - WINDOW_TOP * cw;
    const double y0 = std::max(0.0, top), y1 = std::min(H, top + cw);
    const int r0 = (int)std::lround((y0 - top) / cw * SIDE);
    // At least one row, so that the band is never empty for an extremely flat picture.
    const int r1 = std::max(r0 + 1, (int)std::lround((y1 - top) / cw * SIDE));
    // Rounding the offset and the size separately could pass the picture's edge by a pixel, hence
    // the clamp to what remains.
    const int sx = (int)std::lround(cx), sw = std::max(1, std::min(src.width - sx, (int)std::lround(cw)));
    const int sy = (int)std::lround(y0), sh = std::max(1, std::min(src.height - sy, (int)std::lround(y1 - y0)));

    SMiscImage band;
    if (!MiscResizeImage(src, sx, sy, sw, sh, SIDE, std::min(r1, SIDE) - r0, &band)) return false;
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

bool CPhotoFolder::Load(const std::string& path, SMiscImage* framed) {
    std::vector<unsigned char> bytes;
    if (!ReadPictureFile(path, &bytes) || bytes.size() > (size_t)0x7fffffff) return false;
    SMiscImage picture;
    if (!MiscDecodeImage(bytes.data(), (int)bytes.size(), &picture, MAX_PIXELS)) return false;
    // Assigning an empty vector gives the file's memory back before framing allocates more;
    // clear() would keep the capacity.
    bytes = std::vector<unsigned char>();
    return Frame(picture, framed);
}

CPhotoFolder::CPhotoFolder(std::vector<std::string> files) : m_vFiles(std::move(files)) {
    // Started in the body, when every member is already constructed, because Run uses them at
    // once.
    m_Thread = std::thread(&CPhotoFolder::Run, this);
}

CPhotoFolder::~CPhotoFolder() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep. The join still waits for a picture being loaded.
        m_bStop = true;
        m_Queue.clear();
    }
    m_Work.notify_all();
    m_Thread.join();
}

// Replaces the whole queue, with the order of the indices as the order of loading. A load under
// way is not interrupted.
void CPhotoFolder::Want(const std::vector<int>& indices) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue.clear();
    for (int i : indices) {
        if (i < 0 || i >= Count() || i == m_nBusy || m_Ready.count(i) || m_Failed.count(i)) continue;
        if (std::find(m_Queue.begin(), m_Queue.end(), i) == m_Queue.end()) m_Queue.push_back(i);
    }
    // Framed pictures no longer wanted are dropped, so only a few are ever held.
    for (auto it = m_Ready.begin(); it != m_Ready.end();)
        it = std::find(indices.begin(), indices.end(), it->first) == indices.end() ? m_Ready.erase(it) : ++it;
    m_Work.notify_one();
}

// Never waits for a load. A ready picture is moved out, so a second call for it gives PENDING
// until it is loaded again; a failure stays recorded.
CPhotoFolder::EResult CPhotoFolder::Take(int index, SMiscImage* framed) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Failed.count(index)) return FAILED;
    auto it = m_Ready.find(index);
    if (it == m_Ready.end()) return PENDING;
    *framed = std::move(it->second);
    m_Ready.erase(it);
    return READY;
}

CPhotoFolder::EResult CPhotoFolder::Wait(int index, SMiscImage* framed) {
    if (index < 0 || index >= Count()) return FAILED;
    std::unique_lock<std::mutex> lock(m_Mutex);
    // A picture being loaded needs only the wait; any other goes to the front, its older place
    // removed so that it is not loaded twice.
    if (!m_Ready.count(index) && !m_Failed.count(index) && m_nBusy != index) {
        m_Queue.erase(std::remove(m_Queue.begin(), m_Queue.end(), index), m_Queue.end());
        m_Queue.push_front(index);
        m_Work.notify_one();
    }
    // Sleeping releases the mutex, which the worker needs to store its result. The condition is
    // tested again because the signal may be for another picture.
    m_Done.wait(lock, [&] { return m_Ready.count(index) || m_Failed.count(index); });
    if (m_Failed.count(index)) return FAILED;
    *framed = std::move(m_Ready[index]);
    m_Ready.erase(index);
    return READY;
}

void CPhotoFolder::Run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Work.wait(lock, [&] { return m_bStop || !m_Queue.empty(); });
        if (m_bStop) return;
        const int index = m_Queue.front();
        m_Queue.pop_front();
        // While loading, the index is in neither the queue nor the results; this mark keeps Want
        // and Wait from queueing it again.
        m_nBusy = index;
        // Reading and decoding run unlocked, so Want and Take are not held up by a large picture.
        lock.unlock();
        SMiscImage framed;
        const bool ok = Load(m_vFiles[(size_t)index], &framed);
        lock.lock();
        // Cleared under the same lock that stores the result, so no caller finds the picture in
        // neither state.
        m_nBusy = -1;
        if (ok)
            m_Ready[index] = std::move(framed);
        else
            m_Failed.insert(index);
        m_Done.notify_all();
    }
}
