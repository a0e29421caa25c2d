// sound_nodevice_test.cpp - a machine without any sound output: the saver starts, draws and
// stops with music enabled, and the sound layer stays silent without touching OpenAL.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include "saver/core/AppConfig.h"
#include "saver/core/Drawer.h"
#include "saver/resources/PackReader.h"
#include "saver/sound/Sound.h"
#include "host/offscreen/OffscreenContext.h"
#include "sound_fixtures.h"

namespace {

TEST(SoundWithoutDevice, TheSaverStartsAndRunsSilent) {
    UseNoOutput();
    const std::string pack = FixturePath("music.dat");
    ASSERT_TRUE(WritePack(pack, {{"music.ogg", ToneOgg()}, {"beep.wav", MakeWav(1, 16, 40)}},
                          CPackReader::GetPassword()));
    ASSERT_TRUE(CPackReader::Init(pack.c_str()));
    COffscreenContext ctx;
    ASSERT_TRUE(ctx.Create(64, 48)) << ctx.Error();
    SAppConfig* cfg = SAppConfig::GetInstance();
    cfg->m_bPreview = false;
    cfg->m_bEnableSounds = 1;
    cfg->m_nSoundVolume = 80;

    for (int start = 0; start < 2; start++) {  // a second start after a stop as well
        CScreenSaver shell;
        SRenderInfo info = {};
        info.bMainScreen = true;
        info.rcScreen = {0, 0, 64, 48};
        info.nRenderID = 1 + start;
        ASSERT_TRUE(shell.Init(&info));
        EXPECT_TRUE(AmbientSound.m_bInit);
        EXPECT_EQ(AmbientSound.m_nSound, -1) << "no device, no voice";
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        for (int i = 0; i < 3; i++) shell.Draw();
        shell.Done();
        EXPECT_FALSE(AmbientSound.m_bInit);
    }

    // The layer itself: every operation answers without a context.
    sndInit();
    EXPECT_FALSE(sndMakeCurrentContext());
    EXPECT_EQ(sndCreate("beep.wav", 0), -1);
    EXPECT_FALSE(sndPlay(0, true));
    EXPECT_TRUE(sndSetMasterVolume(0.5f));
    const float p[3] = {0, 0, 0};
    sndSetListenerPos(p, p, p);
    sndDone();
    sndDone();
    CPackReader::Done();
    cfg->SetDefaults();
}

}  // namespace
