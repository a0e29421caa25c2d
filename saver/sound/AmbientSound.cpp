// AmbientSound.cpp - the looping background music, started and stopped by the saver shell.
// The music is a listener-relative voice, so it sounds the same wherever the listener stands;
// its audible level is the listener gain, which starts at 0 until the shell sets the volume.
#include "sound/Sound.h"

CAmbientSound AmbientSound;

void CAmbientSound::Init() {
    sndInit();
    // The track decodes on a worker once the first frame is drawn (Update) and then starts
    // where it would be by then.
    m_nSound = sndCreateMusic(TRACK);
    sndSetVolume(m_nSound, 1.0f);
    sndPlay(m_nSound, true);
    // Set even when the track could not be made: the calls above then did nothing.
    m_bInit = true;
}

void CAmbientSound::SetVolume(float fVolume) {
    if (m_bInit) sndSetMasterVolume(fVolume);
}

void CAmbientSound::Update() {
    if (m_bInit) sndReleaseMusic();
}

void CAmbientSound::Done() {
    if (!m_bInit) return;
    sndDone();
    m_bInit = false;
}
