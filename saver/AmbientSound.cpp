// AmbientSound.cpp - the looping background music, started and stopped by the saver shell.
#include "Sound.h"

CAmbientSound AmbientSound;

void CAmbientSound::Init() { m_bInit = true; }
void CAmbientSound::SetVolume(float) {}
void CAmbientSound::Update() {}
void CAmbientSound::Done() { m_bInit = false; }
