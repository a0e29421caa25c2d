// sound_music_test.cpp - the default music.ogg as the saver decodes it: format and length, peak
// headroom, loudness, a loop join that does not click, and no dip in level around the join.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound_fixtures.h"

namespace {

double Db(double fullScaleUnits) {
    return 20.0 * log10(fullScaleUnits > 0 ? fullScaleUnits : 1e-10);
}

TEST(SoundDefaultMusic, IsACalmLoopWithHeadroomAndNoSeam) {
    const std::string bytes = ReadFile(std::string(HALCYRA_BINARY_DIR) + "/media/pack/music.ogg");
    ASSERT_FALSE(bytes.empty()) << "music.ogg is built by halcyra_music_ogg";
    STrack t;
    ASSERT_TRUE(DecodeOgg(bytes, &t)) << "the whole track decodes";
    EXPECT_EQ(t.channels, 2);
    EXPECT_EQ(t.rate, 44100);
    const double seconds = (double)t.Frames() / t.rate;
    EXPECT_GE(seconds, 120.0) << "two minutes before the music repeats";
    EXPECT_LE(seconds, 150.0) << "the whole track is decoded into one buffer";

    int peak = 0;
    double sum = 0;
    for (int16_t s : t.samples) {
        peak = std::max(peak, abs((int)s));
        sum += (double)s * s;
    }
    const double rms = sqrt(sum / t.samples.size()) / 32768.0;
    EXPECT_LE(Db(peak / 32768.0), -1.0) << "peak";
    EXPECT_GT(Db(rms), -24.0) << "loud enough to be heard at a middle volume";
    EXPECT_LT(Db(rms), -12.0) << "calm, not loud";

    // The join: the step from the last frame to the first, on each channel, must stay below
    // -60 dBFS, and the level on both sides of it must match (no drop-out, no jump).
    const size_t last = t.Frames() - 1;
    for (int c = 0; c < 2; c++) {
        double step = abs(t.samples[c] - t.samples[last * 2 + c]) / 32768.0;
        EXPECT_LT(Db(step), -60.0) << "channel " << c;
        auto windowRms = [&](size_t a, size_t n) {
            double e = 0;
            for (size_t i = 0; i < n; i++) {
                double v = t.samples[((a + i) % t.Frames()) * 2 + c] / 32768.0;
                e += v * v;
            }
            return sqrt(e / n);
        };
        const size_t w = 2205;  // 50 ms
        EXPECT_NEAR(Db(windowRms(last + 1 - w, w)), Db(windowRms(0, w)), 3.0) << "channel " << c;
    }
}

// The short-term level (1 s windows) across the loop point, in quarter-second steps from four
// seconds before it to four after, stays within 3 dB of the track's median 1 s level: the music
// does not breathe out and in at the join.
TEST(SoundDefaultMusic, KeepsItsLevelAcrossTheLoopPoint) {
    const std::string bytes = ReadFile(std::string(HALCYRA_BINARY_DIR) + "/media/pack/music.ogg");
    STrack t;
    ASSERT_TRUE(DecodeOgg(bytes, &t));
    const long frames = (long)t.Frames(), second = t.rate;
    ASSERT_GT(frames, 10 * second);
    auto levelDb = [&](long first) {
        double e = 0;
        for (long i = 0; i < second; i++) {
            const long k = ((first + i) % frames + frames) % frames;
            for (int c = 0; c < 2; c++) e += (double)t.samples[k * 2 + c] * t.samples[k * 2 + c];
        }
        return Db(sqrt(e / (2.0 * second)) / 32768.0);
    };
    std::vector<double> levels;
    for (long w = 0; w + second <= frames; w += second) levels.push_back(levelDb(w));
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    const double median = levels[levels.size() / 2];
    for (long w = -5 * second; w <= 4 * second; w += second / 4)
        EXPECT_NEAR(levelDb(w), median, 3.0) << "1 s window from " << (double)w / second << " s across the join";
}

}  // namespace
