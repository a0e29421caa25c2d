// sound_decode_bench.cpp - what the music costs at start-up: the pack read and the whole-track
// decode of the default music.ogg, the memory the decoded track takes, and the decode's share of
// the main display's time to its first frame (saver started with and without sounds).
// Usage: sound_decode_bench [media.dat] [runs] [WxH]  (OpenAL's null output; nothing is heard)
#include <AL/al.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "saver/core/AppConfig.h"
#include "saver/core/Drawer.h"
#include "saver/core/GL.h"
#include "saver/resources/PackReader.h"
#include "saver/sound/Sound.h"
#include "host/offscreen/OffscreenContext.h"

#if HALCYRA_SOUND_TREMOR
#include <tremor/ivorbisfile.h>
#else
#include <vorbis/vorbisfile.h>
#endif

namespace {

// Sorts its own copy, so the caller's run order is kept. An even count yields the upper middle
// value: 4, 1, 3, 2 gives index 2 of the sorted list, 3. It needs at least one value, which main
// ensures by raising runs to 1.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Kilobytes on Linux, and a high-water mark: it never falls when memory is freed.
long MaxRssKb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// ov_callbacks wants a seek function taking exactly ogg_int64_t, which need not be the same type
// as int64_t, so the layer's own function goes through this adapter.
int SeekCallback(void* stream, ogg_int64_t offset, int whence) {
    return mem_seek_func(stream, (int64_t)offset, whence);
}

// The decoder alone, through the layer's memory callbacks, into a reused block: ms.
double DecodeOnly(const char* pData, int nSize, std::vector<char>* pBlock) {
    // The clock starts before the open, so header parsing counts as decoding.
    double t0 = GetTime();
    SMemFile mem = {pData, nSize, 0};
    ov_callbacks cb = {mem_read_func, SeekCallback, mem_close_func, mem_tell_func};
    OggVorbis_File vf;
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) < 0) return -1;
    vorbis_info* vi = ov_info(&vf, -1);
    // Two bytes per 16-bit sample, and -1 asks for the length of the whole stream: one second of
    // stereo at 44100 Hz is 2 * 2 * 44100 = 176400 bytes.
    size_t size = (size_t)vi->channels * 2 * (size_t)ov_pcm_total(&vf, -1);
    // From the second run of the same track the size already matches, so no allocation or zero
    // fill is timed.
    pBlock->resize(size);
    size_t filled = 0;
    int bitstream = 0;
    while (filled < size) {
#if HALCYRA_SOUND_TREMOR
        // Tremor's ov_read takes no sample format arguments; its output is 16-bit.
        long n = ov_read(&vf, pBlock->data() + filled, (int)(size - filled), &bitstream);
#else
        // Little-endian, 2 bytes a sample, signed. A call returns only part of the track, hence
        // the loop.
        long n = ov_read(&vf, pBlock->data() + filled, (int)(size - filled), 0, 2, 1, &bitstream);
#endif
        // Zero is the end of the stream and a negative value an error; both end the loop.
        if (n <= 0) break;
        filled += (size_t)n;
    }
    ov_clear(&vf);
    return (GetTime() - t0) * 1000.0;
}

// One start of the main display: the shell's Init and its first frame, in ms.
int g_nWidth = 640, g_nHeight = 360;

double TimeToFirstFrame(bool bSounds) {
    COffscreenContext ctx;
    if (!ctx.Create(g_nWidth, g_nHeight)) return -1;
    SAppConfig* cfg = SAppConfig::GetInstance();
    // The configuration is shared by all the starts, so it is reset first and this run's choices
    // are set on top.
    cfg->SetDefaults();
    cfg->m_bPreview = false;
    cfg->m_bEnableSounds = bSounds ? 1 : 0;
    SRenderInfo info = {};
    info.bMainScreen = true;
    info.rcScreen = {0, 0, g_nWidth, g_nHeight};
    info.nRenderID = 1;
    CScreenSaver shell;
    // Creating the context is left out of the time.
    double t0 = GetTime();
    shell.Init(&info);
    shell.Draw();
    // Waits until the drawing has really finished; without it the clock could stop with commands
    // still queued.
    glFinish();
    double t = (GetTime() - t0) * 1000.0;
    // Clean-up comes after the clock is read, but while the context still exists.
    shell.Done();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    // A real context without a sound card: OpenAL Soft's null output.
    char conf[] = "/tmp/halcyra-bench-alsoft-XXXXXX";
    // mkstemp writes the chosen name into conf, which is why it is an array and not a literal
    // pointer.
    int fd = mkstemp(conf);
    if (fd >= 0) {
        const char text[] = "[general]\ndrivers = null\n";
        if (write(fd, text, sizeof text - 1) < 0) perror("write");
        close(fd);
        setenv("ALSOFT_CONF", conf, 1);
    }
    // By default the pack of this build tree: bench/.. is the build directory.
    std::string pack = argc > 1 ? argv[1] : "";
    if (pack.empty()) {
        char exe[4096];
        // readlink adds no terminating zero, so one byte is kept free for the next line to set.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = 0;
        std::string dir(exe);
        dir = dir.substr(0, dir.find_last_of('/'));
        pack = dir + "/../media.dat";
    }
    // atoi gives 0 for text that is no number, which then becomes one run.
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    if (runs < 1) runs = 1;
    if (argc > 3 && sscanf(argv[3], "%dx%d", &g_nWidth, &g_nHeight) != 2) {
        fprintf(stderr, "sound_decode_bench: bad size %s, expected WxH\n", argv[3]);
        return 2;
    }
    if (!CPackReader::Init(pack.c_str())) {
        fprintf(stderr, "sound_decode_bench: cannot open %s\n", pack.c_str());
        unlink(conf);
        return 1;
    }

    std::vector<double> readMs, decodeMs, decodeOnlyMs;
    std::vector<char> block;
    ALint bytes = 0, channels = 0, rate = 0;
    long rssBefore = MaxRssKb(), rssAfter = 0;
    sndInit();
    for (int r = 0; r < runs; r++) {
        double t0 = GetTime();
        std::unique_ptr<IData> data = CPackReader::LoadData("music.ogg");
        double t1 = GetTime();
        if (!data) {
            fprintf(stderr, "sound_decode_bench: no music.ogg in %s\n", pack.c_str());
            return 1;
        }
        // The data object must outlive both decodes, since each reads its bytes in place.
        unsigned buffer = sndLoadOgg(data->GetData(), data->GetSize());
        double t2 = GetTime();
        decodeOnlyMs.push_back(DecodeOnly(data->GetData(), data->GetSize(), &block));
        if (!buffer) {
            fprintf(stderr, "sound_decode_bench: music.ogg does not decode\n");
            return 1;
        }
        readMs.push_back((t1 - t0) * 1000.0);
        decodeMs.push_back((t2 - t1) * 1000.0);
        alGetBufferi(buffer, AL_SIZE, &bytes);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &rate);
        // Only the first round is sampled: the peak cannot fall, so later loads would show little
        // growth.
        if (r == 0) rssAfter = MaxRssKb();
        alDeleteBuffers(1, &buffer);
    }
    sndDone();

    std::vector<double> withMusic, without;
    // The two kinds of start alternate, so a slow drift in the machine's load touches both alike.
    for (int r = 0; r < runs; r++) {
        without.push_back(TimeToFirstFrame(false));
        withMusic.push_back(TimeToFirstFrame(true));
    }
    unlink(conf);

    // Bytes over bytes per second: 10584000 / (2 * 2 * 44100) is 60 s.
    const double seconds = channels && rate ? (double)bytes / (2.0 * channels * rate) : 0;
    printf("decoder: %s\n", HALCYRA_SOUND_TREMOR ? "Tremor (libvorbisidec)" : "libvorbisfile");
    printf("music.ogg: %.1f s, %d channels, %d Hz; decoded %.1f MB (%d bytes)\n", seconds, channels, rate,
           bytes / 1048576.0, bytes);
    printf("pack read (decrypt, inflate): median %.1f ms\n", Median(readMs));
    printf("decode + buffer upload:       median %.1f ms (min %.1f, max %.1f) over %d runs\n", Median(decodeMs),
           *std::min_element(decodeMs.begin(), decodeMs.end()), *std::max_element(decodeMs.begin(), decodeMs.end()),
           runs);
    printf("decode alone:                 median %.1f ms (min %.1f)\n", Median(decodeOnlyMs),
           *std::min_element(decodeOnlyMs.begin(), decodeOnlyMs.end()));
    printf("peak RSS growth on the first load: %.1f MB\n", (rssAfter - rssBefore) / 1024.0);
    // Medians, and minima: on a shared machine the least disturbed run is the fairest figure.
    double a = Median(without), b = Median(withMusic);
    double amin = *std::min_element(without.begin(), without.end());
    double bmin = *std::min_element(withMusic.begin(), withMusic.end());
    printf("first frame at %dx%d, sounds off: median %.1f ms (min %.1f); sounds on: median %.1f ms (min %.1f)\n",
           g_nWidth, g_nHeight, a, amin, b, bmin);
    // The share is taken of the start with sounds: 300 ms off and 400 ms on give 25%. Noise can
    // make it negative.
    printf("music share of the first frame: %.0f%% of the medians, %.0f%% of the minima\n",
           b > 0 ? 100.0 * (b - a) / b : 0.0, bmin > 0 ? 100.0 * (bmin - amin) / bmin : 0.0);
    return 0;
}
