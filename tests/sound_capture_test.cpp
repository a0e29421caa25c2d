// sound_capture_test.cpp - the ambient music as heard: OpenAL Soft's wave-file output records
// what the saver plays, started and stopped through the saver shell on offscreen displays.
// Captures run in real time, so each case listens for about a second.
#include <gtest/gtest.h>

#include "saver/core/AppConfig.h"
#include "saver/core/Drawer.h"
#include "saver/resources/PackReader.h"
#include "saver/sound/Sound.h"
#include "host/offscreen/OffscreenContext.h"
#include "scene_fixtures.h"
#include "sound_fixtures.h"

namespace {

// The track decodes on a worker once a frame is drawn, which takes long on a loaded machine:
// draws frames until the music plays, then for `seconds` more.
void DrawUntilTheMusicPlays(CScreenSaver* shell, double seconds) {
    for (int i = 0; i < 400 && !sndIsPlaying(AmbientSound.m_nSound); i++) {
        shell->Draw();
        SleepSeconds(0.025);
    }
    EXPECT_TRUE(sndIsPlaying(AmbientSound.m_nSound)) << "the music came in";
    for (double t = 0; t < seconds; t += 0.05) {
        shell->Draw();
        SleepSeconds(0.05);
    }
}

class SoundCapture : public ::testing::Test {
protected:
    void SetUp() override {
        wav = UseWaveCapture();
        const std::string tone = ToneOgg();
        ASSERT_FALSE(tone.empty()) << "tone.ogg is built by halcyra_sound_fixtures";
        // The tone stands in for the music: a quarter second, so a second of capture loops it.
        const std::string pack = FixturePath("music.dat");
        ASSERT_TRUE(WritePack(pack, {{"music.ogg", tone}}, CPackReader::GetPassword()));
        ASSERT_TRUE(CPackReader::Init(pack.c_str()));
        ASSERT_TRUE(ctx.Create(64, 48)) << ctx.Error();
        SAppConfig::GetInstance()->SetDefaults();
        SAppConfig::GetInstance()->m_bPreview = false;
        SAppConfig::GetInstance()->m_bEnableSounds = 1;
    }
    void TearDown() override {
        CPackReader::Done();
        SAppConfig::GetInstance()->SetDefaults();
    }

    // Starts the main display with the volume setting, lets it play, stops it, and reads what
    // the device wrote.
    SCapture PlayMainDisplay(int volume, double seconds) {
        SAppConfig::GetInstance()->m_nSoundVolume = volume;
        CScreenSaver shell;
        const SRenderInfo info = Display(1, true, {0, 0, 64, 48});
        EXPECT_TRUE(shell.Init(&info));
        DrawUntilTheMusicPlays(&shell, seconds);
        shell.Done();
        SCapture cap;
        EXPECT_TRUE(ReadCapture(wav, &cap));
        return cap;
    }

    std::string wav;
    COffscreenContext ctx;
};

const int kTonePeak = 16384;  // the tone's half scale, as 16-bit samples

TEST_F(SoundCapture, TheVolumeSettingScalesTheMusicAndZeroIsSilent) {
    struct Case {
        int volume;
        double gain;
    } cases[] = {{100, 1.0}, {50, 0.5}, {0, 0.0}};
    double rmsFull = 0;
    for (const Case& c : cases) {
        SCapture cap = PlayMainDisplay(c.volume, 0.6);
        ASSERT_EQ(cap.channels, 2);
        ASSERT_EQ(cap.rate, 44100);
        ASSERT_GT(cap.Frames(), 44100u * 4 / 10) << "the device ran while the saver did";
        if (c.volume == 0) {
            EXPECT_EQ(cap.Peak(), 0) << "volume 0: the voice runs, the listener gain is 0";
            continue;
        }
        // Measure a steady stretch: from just after the music starts to just before the stop.
        // OpenAL ramps the listener gain over its first mixing period: start after it.
        const size_t onset = cap.Onset(100);
        ASSERT_LT(onset + 44100 * 3 / 10, cap.Frames()) << "volume " << c.volume << ": music heard";
        const size_t a = onset + 4096, b = onset + 44100 * 3 / 10;
        double l = cap.Rms(0, a, b), r = cap.Rms(1, a, b);
        EXPECT_NEAR(l, r, 0.01 * l) << "the music plays centred, unpanned";
        if (c.volume == 100) {
            rmsFull = l;
            EXPECT_NEAR(cap.Peak(), kTonePeak, kTonePeak * 0.03) << "full volume plays the track as it is";
        } else {
            EXPECT_NEAR(l / rmsFull, c.gain, 0.005) << "volume " << c.volume;
        }
    }
}

TEST_F(SoundCapture, TheLoopGoesOnPastTheTracksEnd) {
    SCapture cap = PlayMainDisplay(100, 1.1);
    const size_t onset = cap.Onset(100);
    // The stop ramps the gain down and may mix a little silence before the device closes.
    size_t end = cap.Frames();
    while (end > onset && cap.samples[end * 2 - 1] == 0 && cap.samples[end * 2 - 2] == 0) end--;
    end = end > onset + 4096 ? end - 4096 : onset;
    ASSERT_GT(end, onset + kToneFrames * 3) << "the capture spans three ends of the track";
    // Every 10 ms after the start carries the tone at its level: no gap where the track ends.
    const double toneRms = 0.5 / sqrt(2.0);
    for (size_t at = onset + 4096; at + 441 <= end; at += 441)
        ASSERT_NEAR(cap.Rms(0, at, at + 441), toneRms, toneRms * 0.1) << "at " << (at - onset) / 44.1 << " ms";
}

TEST_F(SoundCapture, TheFirstViewToStopSilencesTheMusicWhileTheOtherDraws) {
    COffscreenContext second;
    ASSERT_TRUE(second.Create(64, 48)) << second.Error();
    SAppConfig::GetInstance()->m_nSoundVolume = 100;
    CScreenSaver mainShell, otherShell;
    const SRenderInfo mainInfo = Display(1, true, {0, 0, 64, 48});
    const SRenderInfo otherInfo = Display(2, false, {0, 64, 128, 48});
    ASSERT_TRUE(ctx.MakeCurrent());
    ASSERT_TRUE(mainShell.Init(&mainInfo));
    ASSERT_TRUE(second.MakeCurrent());
    ASSERT_TRUE(otherShell.Init(&otherInfo));
    EXPECT_EQ(snd::SourceArray.size(), 1u) << "only the main display starts the music";
    // The music comes in once the main display has drawn a frame.
    ASSERT_TRUE(ctx.MakeCurrent());
    DrawUntilTheMusicPlays(&mainShell, 0.5);
    ASSERT_TRUE(second.MakeCurrent());

    // The other display stops first: the music ends at once and the device closes.
    otherShell.Done();
    EXPECT_FALSE(AmbientSound.m_bInit);
    EXPECT_TRUE(snd::SourceArray.empty());
    SCapture atStop;
    ASSERT_TRUE(ReadCapture(wav, &atStop));
    const size_t onset = atStop.Onset(100);
    ASSERT_LT(onset + 44100 / 5, atStop.Frames()) << "the music played before the stop";

    // The main display draws on, and nothing more is played.
    ASSERT_TRUE(ctx.MakeCurrent());
    for (int i = 0; i < 5; i++) {
        mainShell.Draw();
        SleepSeconds(0.06);
    }
    SCapture later;
    ASSERT_TRUE(ReadCapture(wav, &later));
    EXPECT_EQ(later.Frames(), atStop.Frames());
    mainShell.Done();
}

// The default pack and its track, decoded, with the main display's capture.
class SoundCaptureOfTheDefaultPack : public ::testing::Test {
protected:
    void SetUp() override {
        wav = UseWaveCapture();
        const std::string pack = std::string(HALCYRA_BINARY_DIR) + "/media.dat";
        ASSERT_TRUE(CPackReader::Init(pack.c_str())) << pack << " is built with the project";
        std::unique_ptr<IData> entry = CPackReader::LoadData("music.ogg");
        ASSERT_TRUE(entry);
        ASSERT_TRUE(DecodeOgg(std::string(entry->GetData(), entry->GetSize()), &track));
        ASSERT_TRUE(ctx.Create(64, 48)) << ctx.Error();
        SAppConfig* cfg = SAppConfig::GetInstance();
        cfg->SetDefaults();
        cfg->m_bPreview = false;
        cfg->m_bEnableSounds = 1;
    }
    void TearDown() override {
        SAppConfig::GetInstance()->SetDefaults();
        CPackReader::Done();
    }

    // Starts the main display at the volume, waits `holdBack` seconds before its first frame,
    // draws until the music plays and `seconds` more, stops, and reads what the device wrote.
    SCapture Play(int volume, double holdBack, double seconds) {
        SAppConfig::GetInstance()->m_nSoundVolume = volume;
        {
            CScreenSaver shell;
            const SRenderInfo info = Display(1, true, {0, 0, 64, 48});
            EXPECT_TRUE(shell.Init(&info));
            if (holdBack > 0) SleepSeconds(holdBack);
            DrawUntilTheMusicPlays(&shell, seconds);
            shell.Done();
        }
        SCapture cap;
        EXPECT_TRUE(ReadCapture(wav, &cap));
        return cap;
    }

    // The track frame in [first, last] whose `window` frames, times `gain`, are nearest to the
    // capture's from frame `from` on (least squares); *pError is that sum of squares.
    size_t TrackFrameAt(const SCapture& cap, size_t from, size_t window, double gain, size_t first,
                        size_t last, double* pError) const {
        size_t trackAt = first;
        double bestError = 1e30;
        for (size_t t = first; t <= last; t++) {
            double e = 0;
            for (size_t j = 0; j < window && e < bestError; j++)
                for (int c = 0; c < 2; c++) {
                    double d = cap.samples[(from + j) * 2 + c] - gain * track.samples[(t + j) * 2 + c];
                    e += d * d;
                }
            if (e < bestError) {
                bestError = e;
                trackAt = t;
            }
        }
        *pError = bestError;
        return trackAt;
    }

    std::string wav;
    STrack track;
    COffscreenContext ctx;
};

// As a person hears the saver: at volume 50 every captured sample is half the decoded track's,
// from its first frame on.
TEST_F(SoundCaptureOfTheDefaultPack, TheMusicPlaysAtTheSetVolume) {
    const SCapture cap = Play(50, 0, 0.75);
    const size_t onset = cap.Onset(0);
    ASSERT_LT(onset + 44100 / 2, cap.Frames()) << "half a second of music at least";
    // The listener gain steps from 0 to the volume right after the music starts, and OpenAL
    // ramps it over its first mixing period: compare from a little later on, after finding
    // which track frame the capture is at there.
    const size_t from = onset + 8192, window = 2048;
    ASSERT_LT(from + window, cap.Frames());
    // The music keeps step with the clock: it may come in past its first frame, and a capture
    // that lags behind the clock finds it further on still.
    double error = 0;
    const size_t last = std::min(from + 44100, track.samples.size() / 2 - 44100);
    const size_t trackAt = TrackFrameAt(cap, from, window, 0.5, 0, last, &error);
    EXPECT_GE(trackAt + onset, from) << "the track plays from its first frame on";
    // The stop ramps the gain down and then silences the voice: leave out the capture's tail.
    size_t until = cap.Frames();
    while (until > from && cap.samples[until * 2 - 1] == 0 && cap.samples[until * 2 - 2] == 0) until--;
    until = until > from + 4096 ? until - 4096 : from;
    ASSERT_GT(until, from + 44100 / 4) << "a quarter second to compare";
    int best = 0;
    for (size_t i = from; i < until; i++)
        for (int c = 0; c < 2; c++) {
            double want = track.samples[(trackAt + i - from) * 2 + c] * 0.5;
            best = std::max(best, (int)ceil(fabs(cap.samples[i * 2 + c] - want)));
        }
    EXPECT_LE(best, 1) << "samples off by more than rounding";
}

// Held back while the saver starts, the music comes in where it would be had it played from the
// start: in step with the scene's clock, whatever the first frame and the decode took.
TEST_F(SoundCaptureOfTheDefaultPack, MusicHeldBackByASlowStartComesInInStep) {
    const SCapture cap = Play(100, 0.4, 0.5);  // no frame for 0.4 s
    const size_t onset = cap.Onset(0);
    EXPECT_GT(onset, 44100u * 3 / 10) << "nothing plays before the first frame";
    // The capture starts with the device, at the shell's start: its frame f is f frames after it.
    const size_t from = onset + 8192, window = 2048, slack = 44100 / 2;
    ASSERT_LT(from + window, cap.Frames());
    ASSERT_LT(from + slack + window, track.samples.size() / 2);
    double error = 0;
    const size_t trackAt = TrackFrameAt(cap, from, window, 1.0, from - std::min(from, slack), from + slack, &error);
    EXPECT_LT(error / (2.0 * window), 4.0) << "the captured stretch is the track's";
    // Started from its beginning instead, it would be 0.4 s and the decode's time behind; a
    // loaded machine's capture may lag the clock a little.
    EXPECT_NEAR((double)trackAt, (double)from, 44100 * 0.2) << "the music is where the clock says";
}

}  // namespace
