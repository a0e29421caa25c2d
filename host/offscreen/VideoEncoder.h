// VideoEncoder.h - a clip of captured frames with the music under it, written through Debian's
// FFmpeg libraries: WebM (VP9 and Opus) or MP4 (H.264 and AAC), chosen by the file's extension.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sound track: interleaved 16-bit samples of a loop, played from dStart seconds into it
// (wrapping round) at the given gain. Empty samples: a clip without sound. The loop's time is the
// scene's: before dFadeIn seconds the music rises from silence in a straight line, as the
// picture rises from black, so only a clip from the saver's start fades in.
struct SClipMusic {
    std::vector<int16_t> vSamples;
    int nChannels = 2;
    int nRate = 44100;
    float fGain = 1.0f;
    double dStart = 0.0;
    double dFadeIn = 0.0;
};

// The encoder lives in a module, libhalcyra-video.so, that Load maps only for a clip, so that
// FFmpeg and the hundred-odd libraries it brings along (about 20 MB resident) stay out of every
// other run of the program.
class CVideoEncoder {
public:
    virtual ~CVideoEncoder() = default;

    // A new encoder from the module; null, with *pError, when the module cannot be loaded.
    static std::unique_ptr<CVideoEncoder> Load(std::string* pError);

    // .webm or .mp4 (.m4v, .mov, with the index at the front so that a player can start it before
    // the whole file is there); frames of nWidth x nHeight at 30 a second. An odd width or height
    // loses its last column or row (4:2:0 video needs even sizes). False with *pError. A clip
    // that fails, or is dropped before Close, leaves no file behind.
    virtual bool Open(const std::string& path, int nWidth, int nHeight, SClipMusic music, std::string* pError) = 0;
    // The next frame, top-down RGBA, and the music that plays during it.
    virtual bool AddFrame(const unsigned char* pRGBA, std::string* pError) = 0;
    // Drains the encoders and finishes the file; every write and the close are checked.
    virtual bool Close(std::string* pError) = 0;
    // What the file holds, for the progress and the summary ("VP9 and Opus in WebM").
    const std::string& Description() const { return m_sDescription; }

protected:
    std::string m_sDescription;
};

// The module's one export: a new encoder, or null when the program is of another build.
#define HALCYRA_VIDEO_MODULE_ENTRY "halcyra_video_encoder"
const int HALCYRA_VIDEO_MODULE_ABI = 1;
typedef CVideoEncoder* (*HalcyraVideoEncoderEntry)(int nAbi);
