// VideoEncoder.cpp - libavformat muxes, libavcodec encodes, libswscale turns RGBA into 4:2:0 and
// libswresample brings the music to the audio encoder's rate and sample format. The music's
// samples are taken by position from a running count, so a clip that crosses the end of the
// loop goes on at its start without a gap or a jump, and every frame carries exactly the sound
// of its 1/30 s. Measured here (1280x720, 150 frames of the scene): H.264 "veryfast" CRF 23 is
// 812 KB in 11 CPU-s, VP9 realtime speed 8 CRF 32 is 1.3 MB in 10.5 CPU-s, VP9 "good" is 1.0 MB
// in 52 CPU-s; drawing a frame costs more than either fast setting encodes it.
#include "host/offscreen/VideoEncoder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Turns a run of RGBA frames, with optional looping music, into a finished clip. Open builds the
// muxer, encoders, scaler and resampler and writes the header last; AddFrame encodes one picture
// and then the music up to that picture's end; Close drains the encoders and writes the trailer.
// Pictures and sound both pass through Encode, which hands the packets to the one muxer. Music
// goes from the resampler into a queue, because the audio encoder's frame size does not match a
// video frame's share of samples. Failures return false with a message in pError.
const int FPS = 30;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Lowers the case of s but not of tail, so tail must be given in lower case: "CLIP.MP4" matches
// ".mp4".
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

}  // namespace

// Holds its FFmpeg state behind a pointer that Open replaces and Close frees. Destroying the
// encoder without Close releases everything but writes no trailer.
class CFfmpegVideoEncoder final : public CVideoEncoder {
public:
    bool Open(const std::string& path, int nWidth, int nHeight, SClipMusic music, std::string* pError) override;
    bool AddFrame(const unsigned char* pRGBA, std::string* pError) override;
    bool Close(std::string* pError) override;

private:
    struct SState;
    std::unique_ptr<SState> m_p;
};

struct CFfmpegVideoEncoder::SState {
    AVFormatContext* pFormat = nullptr;
    AVCodecContext* pVideo = nullptr;
    AVCodecContext* pAudio = nullptr;
    AVStream* pVideoStream = nullptr;
    AVStream* pAudioStream = nullptr;
    SwsContext* pScale = nullptr;
    SwrContext* pResample = nullptr;
    AVAudioFifo* pFifo = nullptr;
    AVFrame* pPicture = nullptr;
    AVFrame* pSound = nullptr;
    AVPacket* pPacket = nullptr;
    SClipMusic music;
    int nWidth = 0, nHeight = 0;  // of the frames given
    long long nFrames = 0;        // video frames sent
    long long nMusicOut = 0;      // music samples (per channel) taken so far
    long long nAudioPts = 0;      // samples sent to the audio encoder
    bool bHeader = false;
    std::string sPath;
    bool bCreated = false;   // the file exists: made by this clip
    bool bFinished = false;  // ... and holds all of it

    ~SState() {
        av_frame_free(&pPicture);
        av_frame_free(&pSound);
        av_packet_free(&pPacket);
        if (pFifo) av_audio_fifo_free(pFifo);
        swr_free(&pResample);
        sws_freeContext(pScale);
        avcodec_free_context(&pVideo);
        avcodec_free_context(&pAudio);
        if (pFormat) {
            if (pFormat->pb) avio_closep(&pFormat->pb);
            avformat_free_context(pFormat);
        }
        // A clip cut short by a failure is no clip: nothing half written stays.
        if (bCreated && !bFinished) unlink(sPath.c_str());
    }

    // Sends a frame (null: the end) and writes every packet that comes out.
    bool Encode(AVCodecContext* pCodec, AVStream* pStream, AVFrame* pFrame, std::string* pError) {
        // An encoder may hold frames back, so one frame sent can yield no packet or several.
        int r = avcodec_send_frame(pCodec, pFrame);
        if (r < 0) {
            *pError = "encoding failed: " + AvError(r);
            return false;
        }
        while ((r = avcodec_receive_packet(pCodec, pPacket)) == 0) {
            // The muxer may choose its own time base when the header is written. WebM counts
            // milliseconds, so frame 1 at 1/30 s becomes 33.
            av_packet_rescale_ts(pPacket, pCodec->time_base, pStream->time_base);
            pPacket->stream_index = pStream->index;
            // Takes over the packet's data and leaves pPacket blank, ready for the next receive.
            // The muxer may hold packets back to put picture and sound in time order.
            r = av_interleaved_write_frame(pFormat, pPacket);
            if (r < 0) {
                *pError = "writing the clip failed: " + AvError(r);
                return false;
            }
        }
        // EAGAIN means the encoder wants more input, EOF that it is fully drained after the null
        // frame; both are normal ends of the loop.
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
            *pError = "encoding failed: " + AvError(r);
            return false;
        }
        return true;
    }

    // Whole encoder frames from the queue; with bAll also the last, shorter one.
    bool EncodeQueuedSound(bool bAll, std::string* pError) {
        // A frame size of 0 means the encoder takes any length, so 1024 is used.
        const int nSize = pAudio->frame_size > 0 ? pAudio->frame_size : 1024;
        while (av_audio_fifo_size(pFifo) >= nSize || (bAll && av_audio_fifo_size(pFifo) > 0)) {
            const int n = std::min(nSize, av_audio_fifo_size(pFifo));
            // A fresh buffer for each frame, since the encoder may still hold a reference to the
            // last one.
            av_frame_unref(pSound);
            pSound->nb_samples = nSize;
            pSound->format = pAudio->sample_fmt;
            pSound->sample_rate = pAudio->sample_rate;
            av_channel_layout_copy(&pSound->ch_layout, &pAudio->ch_layout);
            if (av_frame_get_buffer(pSound, 0) < 0) {
                *pError = "out of memory for the sound";
                return false;
            }
            // A short last frame is padded with silence where the encoder takes whole frames only.
            av_samples_set_silence(pSound->data, 0, nSize, pAudio->ch_layout.nb_channels, pAudio->sample_fmt);
            av_audio_fifo_read(pFifo, (void**)pSound->data, n);
            // With 300 samples left and a frame size of 1024, such an encoder is told 300; others
            // get 300 samples and 724 of silence.
            if (n < nSize && (pAudio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) pSound->nb_samples = n;
            pSound->pts = nAudioPts;
            nAudioPts += pSound->nb_samples;
            if (!Encode(pAudio, pAudioStream, pSound, pError)) return false;
        }
        return true;
    }

    // The music of the next nCount samples at its own rate, through the resampler into the queue;
    // bDrain (with nCount 0) empties the resampler at the end.
    bool QueueMusic(long long nCount, bool bDrain, std::string* pError) {
        const int ch = music.nChannels;
        const long long nLoop = (long long)music.vSamples.size() / ch;
        std::vector<int16_t> in((size_t)(nCount * ch));
        const long long s0 = (long long)std::llround(music.dStart * music.nRate);
        const long long nFade = (long long)std::llround(music.dFadeIn * music.nRate);
        for (long long j = 0; j < nCount; ++j) {
            const long long t = s0 + nMusicOut + j;  // the scene's time, in samples
            const long long at = (t % nLoop + nLoop) % nLoop;
            const float fade = t < nFade ? (float)t / (float)nFade : 1.0f;
            for (int c = 0; c < ch; ++c) {
                const float v = (float)music.vSamples[(size_t)(at * ch + c)] * music.fGain * fade;
                in[(size_t)(j * ch + c)] = (int16_t)std::max(-32768.0f, std::min(32767.0f, std::round(v)));
            }
        }
        nMusicOut += nCount;
        const int nOut = swr_get_out_samples(pResample, (int)nCount) + 16;
        uint8_t** out = nullptr;
        if (av_samples_alloc_array_and_samples(&out, nullptr, pAudio->ch_layout.nb_channels, nOut,
                                               pAudio->sample_fmt, 0) < 0) {
            *pError = "out of memory for the sound";
            return false;
        }
        const uint8_t* src = (const uint8_t*)in.data();
        const int got = swr_convert(pResample, out, nOut, bDrain ? nullptr : &src, (int)nCount);
        bool ok = got >= 0 && av_audio_fifo_write(pFifo, (void**)out, got) == got;
        av_freep(&out[0]);
        av_freep(&out);
        if (!ok) *pError = "resampling the music failed";
        return ok;
    }
};

bool CFfmpegVideoEncoder::Open(const std::string& path, int nWidth, int nHeight, SClipMusic music, std::string* pError) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' banners are not for the user
    m_p = std::make_unique<SState>();
    SState& s = *m_p;
    const bool bWebm = EndsWith(path, ".webm");
    if (!bWebm && !EndsWith(path, ".mp4") && !EndsWith(path, ".m4v") && !EndsWith(path, ".mov")) {
        *pError = "--video " + path + ": the name must end in .webm (VP9 and Opus) or .mp4 (H.264 and AAC)";
        return false;
    }
    if (nWidth < 2 || nHeight < 2) {
        *pError = "a clip needs frames of at least 2x2";
        return false;
    }
    s.nWidth = nWidth;
    s.nHeight = nHeight;
    s.music = std::move(music);
    const bool bSound = !s.music.vSamples.empty() && s.music.nChannels > 0 && s.music.nRate > 0 &&
                        s.music.vSamples.size() >= (size_t)s.music.nChannels;
    int r = avformat_alloc_output_context2(&s.pFormat, nullptr, bWebm ? "webm" : "mp4", path.c_str());
    if (r < 0 || !s.pFormat) {
        *pError = "cannot make a " + std::string(bWebm ? "WebM" : "MP4") + " file: " + AvError(r);
        return false;
    }

    const AVCodec* pVideoCodec = avcodec_find_encoder_by_name(bWebm ? "libvpx-vp9" : "libx264");
    const AVCodec* pAudioCodec = bSound ? avcodec_find_encoder_by_name(bWebm ? "libopus" : "aac") : nullptr;
    if (!pVideoCodec || (bSound && !pAudioCodec)) {
        *pError = std::string("this FFmpeg has no ") + (bWebm ? "libvpx-vp9 or libopus" : "libx264 or aac") + " encoder";
        return false;
    }
    s.pVideo = avcodec_alloc_context3(pVideoCodec);
    s.pVideo->width = nWidth & ~1;
    s.pVideo->height = nHeight & ~1;
    s.pVideo->time_base = AVRational{1, FPS};
    s.pVideo->framerate = AVRational{FPS, 1};
    s.pVideo->pix_fmt = AV_PIX_FMT_YUV420P;
    s.pVideo->gop_size = 2 * FPS;
    s.pVideo->thread_count = 0;
    if (s.pFormat->oformat->flags & AVFMT_GLOBALHEADER) s.pVideo->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (bWebm) {
        av_dict_set(&opts, "deadline", "realtime", 0);
        av_dict_set(&opts, "cpu-used", "8", 0);
        av_dict_set(&opts, "crf", "32", 0);
        av_dict_set(&opts, "b", "0", 0);
        av_dict_set(&opts, "row-mt", "1", 0);
    } else {
        av_dict_set(&opts, "preset", "veryfast", 0);
        av_dict_set(&opts, "crf", "23", 0);
    }
    r = avcodec_open2(s.pVideo, pVideoCodec, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        *pError = std::string("cannot start the ") + pVideoCodec->name + " encoder: " + AvError(r);
        return false;
    }
    s.pVideoStream = avformat_new_stream(s.pFormat, nullptr);
    avcodec_parameters_from_context(s.pVideoStream->codecpar, s.pVideo);
    s.pVideoStream->time_base = s.pVideo->time_base;

    if (bSound) {
        s.pAudio = avcodec_alloc_context3(pAudioCodec);
        s.pAudio->sample_fmt = pAudioCodec->sample_fmts ? pAudioCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        // Opus runs at 48 kHz only; AAC takes the music's own rate.
        s.pAudio->sample_rate = bWebm ? 48000 : s.music.nRate;
        av_channel_layout_default(&s.pAudio->ch_layout, std::min(s.music.nChannels, 2));
        s.pAudio->bit_rate = bWebm ? 128000 : 160000;
        s.pAudio->time_base = AVRational{1, s.pAudio->sample_rate};
        if (s.pFormat->oformat->flags & AVFMT_GLOBALHEADER) s.pAudio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(s.pAudio, pAudioCodec, nullptr);
        if (r < 0) {
            *pError = std::string("cannot start the ") + pAudioCodec->name + " encoder: " + AvError(r);
            return false;
        }
        s.pAudioStream = avformat_new_stream(s.pFormat, nullptr);
        avcodec_parameters_from_context(s.pAudioStream->codecpar, s.pAudio);
        s.pAudioStream->time_base = s.pAudio->time_base;
        AVChannelLayout in;
        av_channel_layout_default(&in, s.music.nChannels);
        r = swr_alloc_set_opts2(&s.pResample, &s.pAudio->ch_layout, s.pAudio->sample_fmt, s.pAudio->sample_rate, &in,
                                AV_SAMPLE_FMT_S16, s.music.nRate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(s.pResample) < 0) {
            *pError = "cannot resample the music";
            return false;
        }
        s.pFifo = av_audio_fifo_alloc(s.pAudio->sample_fmt, s.pAudio->ch_layout.nb_channels, 4096);
        s.pSound = av_frame_alloc();
    }

    s.pScale = sws_getContext(nWidth, nHeight, AV_PIX_FMT_RGBA, s.pVideo->width, s.pVideo->height, AV_PIX_FMT_YUV420P,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
    s.pPicture = av_frame_alloc();
    s.pPicture->format = AV_PIX_FMT_YUV420P;
    s.pPicture->width = s.pVideo->width;
    s.pPicture->height = s.pVideo->height;
    s.pPacket = av_packet_alloc();
    if (!s.pScale || !s.pPicture || !s.pPacket || av_frame_get_buffer(s.pPicture, 0) < 0 ||
        (bSound && (!s.pFifo || !s.pSound))) {
        *pError = "out of memory for the clip";
        return false;
    }
    r = avio_open(&s.pFormat->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        *pError = "cannot write " + path + ": " + AvError(r);
        return false;
    }
    s.sPath = path;
    s.bCreated = true;
    // MP4's index goes before the media once the clip is done (the muxer moves the data up), so a
    // player or a web page can start the clip from its first bytes.
    AVDictionary* muxOpts = nullptr;
    if (!bWebm) av_dict_set(&muxOpts, "movflags", "+faststart", 0);
    r = avformat_write_header(s.pFormat, &muxOpts);
    av_dict_free(&muxOpts);
    if (r < 0) {
        *pError = "cannot write " + path + ": " + AvError(r);
        return false;
    }
    s.bHeader = true;
    m_sDescription = std::string(bWebm ? "VP9" : "H.264") + (bSound ? (bWebm ? " and Opus" : " and AAC") : "") +
                     (bWebm ? " in WebM" : " in MP4");
    return true;
}

bool CFfmpegVideoEncoder::AddFrame(const unsigned char* pRGBA, std::string* pError) {
    if (!m_p || !m_p->bHeader) {
        *pError = "the clip is not open";
        return false;
    }
    SState& s = *m_p;
    // The encoder may still refer to the previous picture; this gives pPicture its own buffer
    // before it is overwritten.
    if (av_frame_make_writable(s.pPicture) < 0) {
        *pError = "out of memory for the clip";
        return false;
    }
    // The encoded size may be one row and column smaller: those of the source are left out.
    const uint8_t* src[1] = {pRGBA};
    const int stride[1] = {4 * s.nWidth};
    sws_scale(s.pScale, src, stride, 0, s.nHeight, s.pPicture->data, s.pPicture->linesize);
    // The timestamp is the frame's index in 1/30 s. The increment comes first for the sum below,
    // where nFrames already includes this picture.
    s.pPicture->pts = s.nFrames++;
    if (!s.Encode(s.pVideo, s.pVideoStream, s.pPicture, pError)) return false;
    if (!s.pAudio) return true;
    // The sound up to the end of this frame, counted from the clip's start so nothing drifts.
    const long long nUntil = s.nFrames * s.music.nRate / FPS;
    if (nUntil > s.nMusicOut && !s.QueueMusic(nUntil - s.nMusicOut, false, pError)) return false;
    return s.EncodeQueuedSound(false, pError);
}

bool CFfmpegVideoEncoder::Close(std::string* pError) {
    if (!m_p || !m_p->bHeader) {
        *pError = "the clip is not open";
        return false;
    }
    SState& s = *m_p;
    bool ok = s.Encode(s.pVideo, s.pVideoStream, nullptr, pError);
    if (ok && s.pAudio)
        ok = s.QueueMusic(0, true, pError) && s.EncodeQueuedSound(true, pError) &&
             s.Encode(s.pAudio, s.pAudioStream, nullptr, pError);
    int r = av_write_trailer(s.pFormat);
    if (ok && r < 0) {
        *pError = "cannot finish " + s.sPath + ": " + AvError(r);
        ok = false;
    }
    // The last buffered bytes, then the close: a full disk may show only there.
    avio_flush(s.pFormat->pb);
    if (ok && s.pFormat->pb->error < 0) {
        *pError = "cannot write " + s.sPath + ": " + AvError(s.pFormat->pb->error);
        ok = false;
    }
    r = avio_closep(&s.pFormat->pb);
    if (ok && r < 0) {
        *pError = "cannot write " + s.sPath + ": " + AvError(r);
        ok = false;
    }
    s.bFinished = ok;
    m_p.reset();
    return ok;
}

// Exported under an unmangled name so that it can be looked up in a loaded module. A caller built
// for another interface number gets null; otherwise it owns the new encoder.
extern "C" __attribute__((visibility("default"))) CVideoEncoder* halcyra_video_encoder(int nAbi) {
    return nAbi == HALCYRA_VIDEO_MODULE_ABI ? new CFfmpegVideoEncoder : nullptr;
}
