// Sound.h - the sound layer over OpenAL (voices addressed by integer handles, buffers shared
// by name) and the looping ambient music.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

void sndInit();
int sndCreate(const char* name, int b3D);
bool sndSetVolume(int handle, float fGain);
bool sndPlay(int handle, bool bLoop);
bool sndSetMasterVolume(float fGain);
void sndDone();
bool sndStop(int handle);
bool sndIsPlaying(int handle);
bool sndSetPitch(int handle, float fPitch);
bool sndSetPan(int handle, float fPan);
bool sndSetPos(int handle, const float* pPos);
bool sndSetMaxDistance(int handle, float fDistance);
void sndSetListenerPos(const float* pPos, const float* pAt, const float* pUp);
bool sndDelete(int handle);
bool sndMakeCurrentContext();

// The layer's lists, process-wide. A voice handle indexes SourceArray; entry i of BufferArray
// is the buffer loaded for NameArray[i].
namespace snd {
extern std::vector<std::string> NameArray;
extern std::vector<unsigned int> BufferArray;
extern std::vector<unsigned int> SourceArray;
}  // namespace snd

// The readers: a pack entry's bytes become one OpenAL buffer name, 0 when refused. They need the
// layer's context current (sndInit); sndCreate chooses between them by the name's last letters.
unsigned int sndLoadWav(const char* pData, int nSize);
unsigned int sndLoadOgg(const char* pData, int nSize);
// The music's track decoded a stretch at a time from the entry's bytes, which stay compressed
// (the caller keeps them alive): 16-bit samples, mono or stereo. Open refuses what is not such
// a stream; Read fills nFrames frames from the current frame on, starting the track over at its
// end when bLoop, and gives the frames filled (fewer only at the end of a single play), or -1
// once the stream breaks off (a hole, damage, or an end before the length it declared).
class CMusicStream {
public:
    CMusicStream();
    ~CMusicStream();
    CMusicStream(const CMusicStream&) = delete;
    CMusicStream& operator=(const CMusicStream&) = delete;

    bool Open(const char* pData, int nSize);
    bool Seek(long long nFrame);
    int Read(char* pOut, int nFrames, bool bLoop);
    int Channels() const { return m_nChannels; }
    int Rate() const { return m_nRate; }
    long long Frames() const { return m_nFrames; }

private:
    struct SDecoder;
    std::unique_ptr<SDecoder> m_pDecoder;
    int m_nChannels = 0;
    int m_nRate = 0;
    long long m_nFrames = 0;
    long long m_nAt = 0;
};

// The music's voice, made at once and silent until its track is in: a worker thread reads the
// entry (Ogg Vorbis, through an archive of its own) and decodes it once sndReleaseMusic lets it,
// so that both stay off the path to the first frame, and starts the voice as sndPlay asked, at
// the point it would have reached had it started at this call, so the music keeps step with the
// scene whatever the read and decode took. An entry that then does not read or decode leaves the
// voice silent. sndDone and sndInit wait for the worker. −1 without a context or without the entry.
int sndCreateMusic(const char* name);
void sndReleaseMusic();
// The same Ogg Vorbis decode into interleaved 16-bit samples, for whoever needs the music
// without playing it (a clip's sound track). False when the stream is refused or breaks off.
bool sndDecodeOgg(const char* pData, int nSize, std::vector<int16_t>* pSamples, int* pChannels, int* pRate);

// The memory stream the Ogg decoder reads a pack entry from.
struct SMemFile {
    const char* pData;
    int nSize;
    int nPos;
};
size_t mem_read_func(void* ptr, size_t size, size_t nmemb, void* stream);
int mem_seek_func(void* stream, int64_t offset, int whence);
int mem_close_func(void* stream);
long mem_tell_func(void* stream);

class CAmbientSound {
public:
    // The track's entry: read by the music's worker, not by a start's read-ahead.
    static constexpr const char* TRACK = "music.ogg";

    int m_nSound = -1;
    bool m_bInit = false;

    void Init();
    void SetVolume(float fVolume);
    void Update();
    void Done();
};

extern CAmbientSound AmbientSound;
