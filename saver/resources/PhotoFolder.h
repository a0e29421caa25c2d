// PhotoFolder.h - the pictures the photo groups show, decoded by a worker thread when their group
// draws near: the user's own pictures in place of the pack's photos (only the names are read at
// start; each is scaled and centre-cropped to the photo frame's shape), or the pack's photos
// (their bytes are kept; each is decoded as it is). Start-up therefore costs the same for 20
// pictures as for 2000, and a few pictures are held at any time.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/TaskQueue.h"
#include "resources/Budgets.h"
#include "resources/ImageDecode.h"

class CPhotoFolder {
public:
    // The framed picture: a square texture whose rows 11% to 89% are what the frame shows.
    static constexpr int SIDE = 512;
    static constexpr int MAX_PHOTOS = 10000;
    static constexpr long long MAX_FILE_BYTES = 64ll << 20;
    static constexpr long long MAX_PIXELS = budget::MAX_PHOTO_PIXELS;

    // The JPEG and PNG files of folder (by their names' endings, hidden ones left out), in byte
    // order of the names; empty when the folder cannot be read.
    static std::vector<std::string> Scan(const std::string& folder);
    // The picture scaled and centre-cropped so that the frame's window shows it unsqueezed: the
    // window is 1 / 0.78 times as wide as it is high.
    static bool Frame(const SDecodedImage& picture, SDecodedImage* framed);
    // The Exif orientation of a JPEG (1 to 8, 1 when none is given): how the stored rows are to be
    // turned for the picture to stand as it was taken.
    static int JpegOrientation(const unsigned char* bytes, size_t size);
    static SDecodedImage Oriented(const SDecodedImage& picture, int orientation);
    // A file read, decoded, turned upright and framed; false for a file that is not a picture we
    // can show.
    static bool Load(const std::string& path, SDecodedImage* framed);

    // files: the paths of pictures to read and frame, or with bEncoded the pictures' bytes, to
    // decode unframed, named (for the one line a picture that cannot be shown gives) in names.
    explicit CPhotoFolder(std::vector<std::string> files, bool bEncoded = false, std::vector<std::string> names = {});
    ~CPhotoFolder();
    CPhotoFolder(const CPhotoFolder&) = delete;
    CPhotoFolder& operator=(const CPhotoFolder&) = delete;

    int Count() const { return (int)m_pState->m_vFiles.size(); }
    bool Encoded() const { return m_pState->m_bEncoded; }
    // The pictures needed soon, the most urgent first; pending work for others is dropped.
    void Want(const std::vector<int>& indices);
    enum EResult { PENDING, READY, FAILED };
    // The framed picture, moved out, when it is ready.
    EResult Take(int index, SDecodedImage* framed);
    // As Take, waiting for the worker when the picture is needed now.
    EResult Wait(int index, SDecodedImage* framed);

private:
    // Shared with the worker, which may outlive the folder by the picture it is making: a stop
    // never waits for a decode, so the saver still ends at once when it is told to.
    struct SState {
        std::vector<std::string> m_vFiles;
        std::vector<std::string> m_vNames;  // encoded pictures' names; paths name the others
        bool m_bEncoded = false;
        std::mutex m_Mutex;
        std::condition_variable m_Work;
        std::condition_variable m_Done;
        std::deque<int> m_Queue;
        std::map<int, SDecodedImage> m_Ready;
        std::set<int> m_Failed;
        int m_nBusy = -1;
        bool m_bStop = false;
    };
    static void Run(std::shared_ptr<SState> state);
    static void SayCannotShow(const std::string& name);

    std::shared_ptr<SState> m_pState;
    // Abandoned at the folder's end: its task holds the state and returns by itself.
    CTaskGroup m_Worker{nullptr, true};
};
