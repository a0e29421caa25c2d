// SoundReaders.cpp - turns pack entries into OpenAL buffers: canonical 44-byte PCM WAV, and Ogg
// Vorbis decoded from memory through the SMemFile callbacks, whole into one buffer or a stretch
// at a time for the music. The decoder is Tremor or libvorbisfile (same interface), chosen
// at build time by HALCYRA_SOUND_TREMOR.
#include "sound/Sound.h"

#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if HALCYRA_SOUND_TREMOR
#include <tremor/ivorbisfile.h>
#else
#include <vorbis/vorbisfile.h>
#endif

namespace {

uint32_t Le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

unsigned Le16(const unsigned char* p) {
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

// The decoder's seek callback type uses its own 64-bit typedef; forward to the stream's rule.
int SeekCallback(void* stream, ogg_int64_t offset, int whence) {
    return mem_seek_func(stream, (int64_t)offset, whence);
}

long ReadPcm(OggVorbis_File* vf, char* out, int length) {
    int bitstream = 0;
#if HALCYRA_SOUND_TREMOR
    return ov_read(vf, out, length, &bitstream);  // 16-bit signed, host order
#else
    const int bigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    return ov_read(vf, out, length, bigEndian, 2, 1, &bitstream);
#endif
}

}  // namespace

unsigned int sndLoadWav(const char* pData, int nSize) {
    if (!pData || nSize < 44) return 0;
    const unsigned char* p = (const unsigned char*)pData;
    if (memcmp(p, "RIFF", 4) != 0) return 0;
    if (memcmp(p + 8, "WAVEfmt ", 8) != 0) return 0;  // the format chunk must come first
    if (Le16(p + 20) != 1) return 0;                   // PCM only
    unsigned channels = Le16(p + 22);
    if (channels != 1 && channels != 2) return 0;
    uint32_t rate = Le32(p + 24);
    unsigned bits = Le16(p + 34);
    if (memcmp(p + 36, "data", 4) != 0) return 0;  // so the format chunk is exactly 16 bytes
    uint32_t length = Le32(p + 40);
    if ((uint64_t)44 + length > (uint64_t)nSize) return 0;

    // Every depth but 8 bits is handed over as 16-bit data, as the layer always did.
    ALenum format = bits / 8 == 1 ? (channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                                  : (channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, p + 44, (ALsizei)length, (ALsizei)rate);
    if (alGetError() != AL_NO_ERROR) {
        if (buffer) alDeleteBuffers(1, &buffer);
        alGetError();
        return 0;
    }
    return buffer;
}

// Every decoder reads the track from memory through the same callbacks.
static bool OpenMemoryOgg(SMemFile* file, OggVorbis_File* vf) {
    ov_callbacks callbacks;
    callbacks.read_func = mem_read_func;
    callbacks.seek_func = SeekCallback;
    callbacks.close_func = mem_close_func;
    callbacks.tell_func = mem_tell_func;
    return ov_open_callbacks(file, vf, nullptr, 0, callbacks) >= 0;
}

unsigned int sndLoadOgg(const char* pData, int nSize) {
    SMemFile memFile = {pData, nSize, 0};

    OggVorbis_File vf;
    if (!OpenMemoryOgg(&memFile, &vf)) return 0;

    // From here every return goes through ov_clear, failures included.
    ALuint buffer = 0;
    ov_seekable(&vf);
    vorbis_info* info = ov_info(&vf, -1);
    ogg_int64_t frames = ov_pcm_total(&vf, -1);
    if (info && info->channels > 0 && frames >= 0) {
        int channels = info->channels;
        long rate = info->rate;
        // The byte count must fit the 32-bit size OpenAL takes; a longer track is refused.
        const bool fits = frames <= (ogg_int64_t)(INT32_MAX / (2 * channels));
        int64_t size = fits ? (int64_t)channels * 2 * (int64_t)frames : 0;
        char* block = fits ? (char*)malloc(size > 0 ? (size_t)size : 1) : nullptr;
        if (block) {
            int64_t filled = 0;
            bool ok = true;
            while (filled < size) {
                long n = ReadPcm(&vf, block + filled, (int)(size - filled));
                if (n <= 0) {  // early end, a hole or a decode error
                    ok = false;
                    break;
                }
                filled += n;
            }
            if (ok) {
                alGenBuffers(1, &buffer);
                alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block,
                             (ALsizei)size, (ALsizei)rate);
                if (alGetError() != AL_NO_ERROR) {
                    if (buffer) alDeleteBuffers(1, &buffer);
                    alGetError();
                    buffer = 0;
                }
            }
            free(block);
        }
    }
    ov_clear(&vf);
    return buffer;
}

bool sndDecodeOgg(const char* pData, int nSize, std::vector<int16_t>* pSamples, int* pChannels, int* pRate) {
    SMemFile memFile = {pData, nSize, 0};
    OggVorbis_File vf;
    if (!pData || !OpenMemoryOgg(&memFile, &vf)) return false;
    ov_seekable(&vf);
    vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t frames = ov_pcm_total(&vf, -1);
    bool ok = info && info->channels > 0 && info->channels <= 8 && frames > 0 &&
              frames <= (ogg_int64_t)(INT32_MAX / (2 * info->channels));
    if (ok) {
        *pChannels = info->channels;
        *pRate = (int)info->rate;
        pSamples->assign((size_t)frames * (size_t)info->channels, 0);
        const int64_t size = (int64_t)pSamples->size() * 2;
        int64_t filled = 0;
        while (ok && filled < size) {
            const long n = ReadPcm(&vf, (char*)pSamples->data() + filled, (int)std::min<int64_t>(size - filled, 1 << 20));
            ok = n > 0;
            filled += n > 0 ? n : 0;
        }
    }
    ov_clear(&vf);
    return ok;
}

size_t mem_read_func(void* ptr, size_t size, size_t nmemb, void* stream) {
    SMemFile* f = (SMemFile*)stream;
    if (!f || !ptr || size == 0) return 0;  // size 0 would divide by zero below
    if (f->nPos < 0 || f->nPos >= f->nSize) return 0;
    size_t left = (size_t)(f->nSize - f->nPos);
    if (nmemb > left / size) nmemb = left / size;  // only whole elements at the end
    size_t bytes = nmemb * size;
    memcpy(ptr, f->pData + f->nPos, bytes);
    f->nPos += (int)bytes;
    return nmemb;
}

int mem_seek_func(void* stream, int64_t offset, int whence) {
    SMemFile* f = (SMemFile*)stream;
    if (!f) return -1;
    if (offset > INT32_MAX * 4LL || offset < -INT32_MAX * 4LL) return -1;  // no overflow below
    int64_t target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = (int64_t)f->nPos + offset; break;
    case SEEK_END: target = (int64_t)(f->nSize - 1) + offset; break;  // the base is the last byte
    default: return -1;
    }
    if (target < 0 || target >= f->nSize) return -1;
    f->nPos = (int)target;
    return 0;
}

int mem_close_func(void* stream) {
    // The bytes belong to sndCreate, which drops them once the buffer is made.
    return stream ? 0 : -1;
}

long mem_tell_func(void* stream) {
    SMemFile* f = (SMemFile*)stream;
    if (!f) return -1;
    return f->nPos;
}

struct CMusicStream::SDecoder {
    SMemFile file;
    OggVorbis_File vf;
};

CMusicStream::CMusicStream() = default;

CMusicStream::~CMusicStream() {
    if (m_pDecoder) ov_clear(&m_pDecoder->vf);
}

bool CMusicStream::Open(const char* pData, int nSize) {
    std::unique_ptr<SDecoder> d(new SDecoder);
    d->file = {pData, nSize, 0};
    if (!pData || !OpenMemoryOgg(&d->file, &d->vf)) return false;
    vorbis_info* info = ov_info(&d->vf, -1);
    const ogg_int64_t frames = ov_pcm_total(&d->vf, -1);
    // OpenAL takes 16-bit mono or stereo; anything else would play as noise.
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0 || frames <= 0) {
        ov_clear(&d->vf);
        return false;
    }
    if (m_pDecoder) ov_clear(&m_pDecoder->vf);
    m_pDecoder = std::move(d);
    m_nChannels = info->channels;
    m_nRate = (int)info->rate;
    m_nFrames = (long long)frames;
    m_nAt = 0;
    return true;
}

bool CMusicStream::Seek(long long nFrame) {
    if (!m_pDecoder || nFrame < 0 || nFrame >= m_nFrames) return false;
    // Sample-exact: what follows is what a decode from the start gives there.
    if (ov_pcm_seek(&m_pDecoder->vf, (ogg_int64_t)nFrame) != 0) return false;
    m_nAt = nFrame;
    return true;
}

int CMusicStream::Read(char* pOut, int nFrames, bool bLoop) {
    if (!m_pDecoder || nFrames < 0) return -1;
    const int frameBytes = m_nChannels * 2;
    int filled = 0;
    while (filled < nFrames) {
        if (m_nAt >= m_nFrames) {
            if (!bLoop) break;
            if (!Seek(0)) return -1;
        }
        const long long want = std::min<long long>(nFrames - filled, m_nFrames - m_nAt);
        const long n = ReadPcm(&m_pDecoder->vf, pOut + (size_t)filled * frameBytes, (int)(want * frameBytes));
        if (n <= 0 || n % frameBytes != 0) return -1;  // early end, a hole or a decode error
        filled += (int)(n / frameBytes);
        m_nAt += n / frameBytes;
    }
    return filled;
}
