// VideoEncoder.h - a clip of captured frames with the music under it, written through Debian's
// FFmpeg libraries: WebM (VP9 and Opus) or MP4 (H.264 and AAC), chosen by the file's extension.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sound track: interleaved 16-bit samples of a loop, played from dStart seconds into it
// (wrapping round) at the given gain. Empty samples: a clip without sound.
struct SClipMusic {
    std::vector<int16_t> vSamples;
    int nChannels = 2;
    int nRate = 44100;
    float fGain = 1.0f;
    double dStart = 0.0;
};

class CVideoEncoder {
public:
    CVideoEncoder();
    ~CVideoEncoder();
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    // .webm or .mp4 (.m4v, .mov); frames of nWidth x nHeight at 30 a second. An odd width or
    // height loses its last column or row (4:2:0 video needs even sizes). False with *pError.
    bool Open(const std::string& path, int nWidth, int nHeight, SClipMusic music, std::string* pError);
    // The next frame, top-down RGBA, and the music that plays during it.
    bool AddFrame(const unsigned char* pRGBA, std::string* pError);
    // Drains the encoders and finishes the file.
    bool Close(std::string* pError);
    // What the file holds, for the progress and the summary ("VP9 and Opus in WebM").
    const std::string& Description() const { return m_sDescription; }

private:
    struct SState;
    std::unique_ptr<SState> m_p;
    std::string m_sDescription;
};
