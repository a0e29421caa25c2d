// Sound.cpp - the snd layer: one OpenAL device and context, buffers shared by entry name,
// voices addressed by integer handles into the source list, and the music's voice, whose track
// a worker thread decodes and streams.
// With no device or no context the layer stays silent and makes no OpenAL call at all.
#include "sound/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "core/TaskQueue.h"
#include "resources/PackReader.h"
#include "math/Pi.h"

namespace snd {

std::vector<std::string> NameArray;
std::vector<ALuint> BufferArray;  // parallel to NameArray
std::vector<ALuint> SourceArray;  // a voice handle indexes this list
ALCdevice* sndDevice = nullptr;
ALCcontext* sndContext = nullptr;

// Handle test first: an invalid handle costs no OpenAL call. Every voice lives in the layer's
// context, so a valid handle also means that context exists.
static bool Valid(int handle) {
    return handle >= 0 && handle < (int)SourceArray.size();
}

static bool IsRelative(int handle) {
    ALint relative = 0;
    alGetSourcei(SourceArray[handle], AL_SOURCE_RELATIVE, &relative);
    return relative == 1;
}

static bool IsOggName(const char* name) {
    size_t len = strlen(name);
    return len >= 5 && strcasecmp(name + len - 3, "ogg") == 0;
}

// The music's voice and its worker. The lock guards what the drawing thread and the worker both
// touch: the play request, whether the track is in, and the buffer list.
struct SMusic {
    bool bWorker = false;  // a worker was posted and not yet stopped; drawing thread only
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> bReleased{false};
    std::atomic<bool> bCancel{false};
    bool bReady = false;
    bool bPlay = false;
    bool bLoop = false;
    bool bStart = false;  // a play asked for since the worker last started the voice
    int nHandle = -1;
    ALuint source = 0;
    std::vector<ALuint> buffers;
    CPackReader::SSource pack;  // where the worker reads the track
    std::string sEntry;
    std::chrono::steady_clock::time_point start;
};
SMusic g_Music;

// The track streams through a ring of short buffers, decoded a few seconds ahead of the voice
// from the compressed entry: the decoded track (tens of megabytes) is never held.
const int MUSIC_CHUNK_FRAMES = 44100;  // one second at 44.1 kHz
const int MUSIC_RING = 4;
const auto MUSIC_FEED_PERIOD = std::chrono::milliseconds(250);

// Decodes the next stretches into the free buffers and queues them; false once the track
// has ended (a single play) or broken off, after queuing what it could.
bool FeedMusic(CMusicStream* stream, std::vector<char>* block, std::vector<ALuint>* free, bool bLoop) {
    const ALenum format = stream->Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    while (!free->empty()) {
        const int n = stream->Read(block->data(), MUSIC_CHUNK_FRAMES, bLoop);
        if (n <= 0) return false;
        const ALuint buffer = free->back();
        alBufferData(buffer, format, block->data(), (ALsizei)(n * stream->Channels() * 2), (ALsizei)stream->Rate());
        alSourceQueueBuffers(g_Music.source, 1, &buffer);
        free->pop_back();
        if (n < MUSIC_CHUNK_FRAMES) return false;
    }
    return true;
}

void MusicWorker() {
    SMusic& m = g_Music;
    {
        std::unique_lock<std::mutex> hold(m.lock);
        m.wake.wait(hold, [&m] { return m.bReleased.load() || m.bCancel.load(); });
    }
    if (m.bCancel) return;
    std::string error;
    const std::unique_ptr<IData> data = CPackReader::LoadApart(m.pack, m.sEntry.c_str(), &error);
    CMusicStream stream;
    if (!data || !stream.Open(data->GetData(), data->GetSize()))
        return;  // the voice stays silent, as one without a track
    std::vector<char> block((size_t)MUSIC_CHUNK_FRAMES * stream.Channels() * 2);
    std::vector<ALuint> free(MUSIC_RING);
    alGenBuffers(MUSIC_RING, free.data());
    if (alGetError() != AL_NO_ERROR) return;
    std::unique_lock<std::mutex> hold(m.lock);
    m.buffers.insert(m.buffers.end(), free.begin(), free.end());  // deleted with the voice
    m.bReady = true;
    m.bStart = m.bPlay;
    bool bFirst = true, bMore = false;
    while (!m.bCancel) {
        if (m.bStart) {
            // The first start is where the voice would be had it played since sndCreateMusic;
            // a later sndPlay starts the track over, as a queue holding the whole track did.
            m.bStart = false;
            const bool bLoop = m.bLoop;
            alSourceStop(m.source);
            alSourcei(m.source, AL_BUFFER, 0);  // unqueues every buffer
            free.assign(m.buffers.begin(), m.buffers.end());
            const auto t0 = std::chrono::steady_clock::now();
            long long at = bFirst ? (long long)(std::chrono::duration<double>(t0 - m.start).count() * stream.Rate()) : 0;
            bFirst = false;
            if (bLoop) at %= stream.Frames();
            bMore = false;
            if (at < stream.Frames() && stream.Seek(at)) {
                hold.unlock();
                bMore = FeedMusic(&stream, &block, &free, bLoop);
                // The time the decode took, so the voice starts where the clock is now.
                const long long late = (long long)(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * stream.Rate());
                ALint queued = 0;
                alGetSourcei(m.source, AL_BUFFERS_QUEUED, &queued);
                hold.lock();
                if (queued > 0 && m.bPlay && !m.bCancel) {
                    alSourcei(m.source, AL_LOOPING, AL_FALSE);
                    const long long ahead = (long long)(MUSIC_RING - (long long)free.size()) * MUSIC_CHUNK_FRAMES;
                    if (late < ahead) alSourcei(m.source, AL_SAMPLE_OFFSET, (ALint)late);
                    alSourcePlay(m.source);
                }
            }
            // else a single play that would be over by now
        } else if (m.bPlay && bMore) {
            hold.unlock();
            ALint processed = 0;
            alGetSourcei(m.source, AL_BUFFERS_PROCESSED, &processed);
            for (; processed > 0; processed--) {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(m.source, 1, &buffer);
                free.push_back(buffer);
            }
            const bool bLoop = m.bLoop;
            bMore = FeedMusic(&stream, &block, &free, bLoop);
            hold.lock();
            // A voice that ran dry (a stalled machine) goes on where its stream is.
            ALint state = AL_PLAYING, queued = 0;
            alGetSourcei(m.source, AL_SOURCE_STATE, &state);
            alGetSourcei(m.source, AL_BUFFERS_QUEUED, &queued);
            if (m.bPlay && !m.bStart && state == AL_STOPPED && queued > 0)
                alSourcePlay(m.source);
        }
        m.wake.wait_for(hold, MUSIC_FEED_PERIOD, [&m] { return m.bCancel.load() || m.bStart; });
    }
}

void CancelMusicWorker() {
    SMusic& m = g_Music;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        m.bCancel = true;
    }
    m.wake.notify_all();
}

CTaskGroup g_MusicWorker(CancelMusicWorker);

// Waits for the worker; its voice and buffers are deleted with the rest by the caller.
void StopMusicWorker() {
    SMusic& m = g_Music;
    if (m.bWorker) {
        CancelMusicWorker();
        g_MusicWorker.Wait();
        m.bWorker = false;
    }
    m.bCancel = false;
    m.bReleased = false;
    m.bReady = m.bPlay = m.bLoop = m.bStart = false;
    m.nHandle = -1;
    m.source = 0;
    m.pack = CPackReader::SSource();
    m.sEntry.clear();
}

// True when the handle is the music's: the request is recorded and the worker starts or stops
// the voice (it alone queues the voice's buffers).
bool MusicRequest(int handle, bool bPlay, bool bLoop) {
    SMusic& m = g_Music;
    if (handle != m.nHandle || handle < 0) return false;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        m.bPlay = bPlay;
        m.bLoop = bLoop;
        if (!m.bReady) return true;
        if (bPlay) {
            m.bStart = true;
        } else {
            alSourceStop(m.source);
            return true;
        }
    }
    m.wake.notify_all();
    return true;
}

// A machine without a sound card must not fill the terminal with ALSA's and OpenAL's errors, nor
// leave files behind: OpenAL logs nothing (unless the user asks), and ALSA's error handler (the
// same library OpenAL loads) says nothing. Without a session's runtime folder there is no session
// sound server to find, and the PulseAudio client (OpenAL's, or ALSA's hook that looks for a
// running server) would make ~/.config/pulse and /tmp/pulse-* looking for one: it is pointed at
// a socket that cannot exist. Unless the user configured OpenAL (the system's alsoft.conf is the
// distribution's, all comments), its JACK backend, whose library leaves a database in /dev/shm
// even when no JACK server runs, is not tried.
static void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

static bool UserConfiguredOpenAL() {
    if (getenv("ALSOFT_DRIVERS") || getenv("ALSOFT_CONF")) return true;
    const char* home = getenv("HOME");
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const std::string files[] = {home ? std::string(home) + "/.alsoftrc" : std::string(),
                                 xdg ? std::string(xdg) + "/alsoft.conf"
                                     : home ? std::string(home) + "/.config/alsoft.conf" : std::string()};
    for (const std::string& f : files)
        if (!f.empty() && access(f.c_str(), F_OK) == 0) return true;
    return false;
}

static void QuietenSoundLibraries() {
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (!getenv("XDG_RUNTIME_DIR") && !getenv("PULSE_SERVER"))
        setenv("PULSE_SERVER", "unix:/proc/self/no-session-sound-server", 0);
    if (!UserConfiguredOpenAL()) setenv("ALSOFT_DRIVERS", "-jack,", 0);
    static bool bAlsaQuiet = false;
    if (bAlsaQuiet) return;
    bAlsaQuiet = true;
    // Kept open: OpenAL's own dlopen of the library gets this instance and its handler.
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
        typedef void (*ErrorHandler)(const char*, int, const char*, int, const char*, ...);
        typedef int (*SetHandler)(ErrorHandler);
        if (SetHandler set = (SetHandler)dlsym(alsa, "snd_lib_error_set_handler")) set(QuietAlsa);
    }
}

}  // namespace snd

using namespace snd;

void sndInit() {
    StopMusicWorker();
    g_Music.buffers.clear();
    // Objects the lists still name belong to a context that is already gone or abandoned.
    BufferArray.clear();
    NameArray.clear();
    SourceArray.clear();

    sndContext = nullptr;
    QuietenSoundLibraries();
    sndDevice = alcOpenDevice(nullptr);
    if (sndDevice) {
        // The music plays dry: without effect sends each of the context's voices (OpenAL Soft
        // makes 256 at once) is smaller, 0.8 MB in all.
        const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
        sndContext = alcCreateContext(sndDevice, attributes);
        if (sndContext) alcMakeContextCurrent(sndContext);
    }
    if (!sndContext) {  // no device or no context: silent, and no AL call without a context
        std::fprintf(stderr, "halcyra: no sound device could be opened: playing no music\n");
        return;
    }

    alListenerf(AL_GAIN, 0.0f);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
}

int sndCreate(const char* name, int b3D) {
    if (!sndContext) return -1;
    alGetError();
    if (!name) return -1;

    const bool bOgg = IsOggName(name);

    // Sharing compares exactly: two spellings of one entry make two buffers.
    int index = -1;
    for (size_t i = 0; i < NameArray.size(); i++) {
        if (NameArray[i] == name) {
            index = (int)i;
            break;
        }
    }
    if (index < 0) {
        std::unique_ptr<IData> data = CPackReader::LoadData(name);
        if (!data) return -1;
        ALuint buffer = bOgg ? sndLoadOgg(data->GetData(), data->GetSize())
                             : sndLoadWav(data->GetData(), data->GetSize());
        if (buffer == 0) return -1;
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return -1;
        }
        index = (int)BufferArray.size();
        BufferArray.push_back(buffer);
        NameArray.push_back(name);
    }

    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return -1;  // out of sources: nothing was made
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_BUFFER, (ALint)BufferArray[index]);
    alSourcei(source, AL_SOURCE_RELATIVE, b3D == 0 ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_REFERENCE_DISTANCE, 200.0f);
    alSourcef(source, AL_MAX_DISTANCE, 10000.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.5f);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);  // not recorded, so it must not outlive this call
        alGetError();
        return -1;
    }
    SourceArray.push_back(source);
    return (int)SourceArray.size() - 1;
}

bool sndSetVolume(int handle, float fGain) {
    if (!Valid(handle)) return false;
    alSourcef(SourceArray[handle], AL_GAIN, fGain);
    return true;
}

bool sndPlay(int handle, bool bLoop) {
    if (!Valid(handle)) return false;
    if (MusicRequest(handle, true, bLoop)) return true;
    alSourcei(SourceArray[handle], AL_LOOPING, bLoop ? AL_TRUE : AL_FALSE);
    alSourcePlay(SourceArray[handle]);
    return true;
}

bool sndSetMasterVolume(float fGain) {
    if (sndContext) alListenerf(AL_GAIN, fGain);
    return true;
}

void sndDone() {
    StopMusicWorker();
    if (sndContext) {
        alListenerf(AL_GAIN, 0.0f);
        std::vector<ALuint> live;
        for (ALuint source : SourceArray) {
            if (source == 0) continue;  // deleted by sndDelete
            alSourceStop(source);
            live.push_back(source);
        }
        if (!live.empty()) alDeleteSources((ALsizei)live.size(), live.data());
        if (!BufferArray.empty()) alDeleteBuffers((ALsizei)BufferArray.size(), BufferArray.data());
        if (!g_Music.buffers.empty()) alDeleteBuffers((ALsizei)g_Music.buffers.size(), g_Music.buffers.data());
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(sndContext);
    }
    SourceArray.clear();
    NameArray.clear();
    BufferArray.clear();
    g_Music.buffers.clear();
    if (sndDevice) alcCloseDevice(sndDevice);
    // Forget the closed objects, so a stray call after this one finds no context to touch.
    sndContext = nullptr;
    sndDevice = nullptr;
}

bool sndStop(int handle) {
    if (!Valid(handle)) return false;
    if (MusicRequest(handle, false, false)) return true;
    alSourceStop(SourceArray[handle]);
    return true;
}

bool sndIsPlaying(int handle) {
    if (!Valid(handle)) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(SourceArray[handle], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool sndSetPitch(int handle, float fPitch) {
    if (!Valid(handle)) return false;
    alSourcef(SourceArray[handle], AL_PITCH, fPitch);
    return true;
}

bool sndSetPan(int handle, float fPan) {
    if (!Valid(handle) || !IsRelative(handle)) return false;
    // -1 full left, 0 straight ahead, +1 full right, on the unit circle around the listener.
    float angle = (float)((1.0 - fPan) * MATH_PI * 0.5);
    alSource3f(SourceArray[handle], AL_POSITION, cosf(angle), 0.0f, -sinf(angle));
    return true;
}

bool sndSetPos(int handle, const float* pPos) {
    if (!Valid(handle) || IsRelative(handle)) return false;
    alSourcefv(SourceArray[handle], AL_POSITION, pPos);
    return true;
}

bool sndSetMaxDistance(int handle, float fDistance) {
    if (!Valid(handle) || IsRelative(handle)) return false;
    alSourcef(SourceArray[handle], AL_MAX_DISTANCE, fDistance);
    return true;
}

void sndSetListenerPos(const float* pPos, const float* pAt, const float* pUp) {
    if (!sndContext) return;
    float orientation[6] = {pAt[0], pAt[1], pAt[2], pUp[0], pUp[1], pUp[2]};
    alListenerfv(AL_POSITION, pPos);
    alListenerfv(AL_ORIENTATION, orientation);
}

bool sndDelete(int handle) {
    if (!Valid(handle)) return false;
    alDeleteSources(1, &SourceArray[handle]);
    SourceArray[handle] = 0;  // the slot stays, so later handles keep their numbers
    return true;
}

bool sndMakeCurrentContext() {
    if (!sndContext) return false;
    return alcMakeContextCurrent(sndContext) == ALC_TRUE;
}

int sndCreateMusic(const char* name) {
    if (!sndContext || !name) return -1;
    StopMusicWorker();
    const auto start = std::chrono::steady_clock::now();  // before the entry is read
    alGetError();
    if (!CPackReader::HasEntry(name)) return -1;
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return -1;
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_REFERENCE_DISTANCE, 200.0f);
    alSourcef(source, AL_MAX_DISTANCE, 10000.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.5f);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        alGetError();
        return -1;
    }
    SourceArray.push_back(source);
    SMusic& m = g_Music;
    m.nHandle = (int)SourceArray.size() - 1;
    m.source = source;
    m.pack = CPackReader::Source();
    m.sEntry = name;
    m.start = start;
    m.bWorker = true;
    g_MusicWorker.Post(MusicWorker);
    return m.nHandle;
}

void sndReleaseMusic() {
    SMusic& m = g_Music;
    if (m.bReleased.load(std::memory_order_relaxed) || !m.bWorker) return;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        m.bReleased = true;
    }
    m.wake.notify_all();
}
