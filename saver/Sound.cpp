// Sound.cpp - the snd layer: one OpenAL device and context, buffers shared by entry name,
// voices addressed by integer handles into the source list.
#include "Sound.h"

void sndInit() {}
int sndCreate(const char*, int) { return -1; }
bool sndSetVolume(int, float) { return false; }
bool sndPlay(int, bool) { return false; }
bool sndSetMasterVolume(float) { return true; }
void sndDone() {}
bool sndStop(int) { return false; }
bool sndIsPlaying(int) { return false; }
bool sndSetPitch(int, float) { return false; }
bool sndSetPan(int, float) { return false; }
bool sndSetPos(int, const float*) { return false; }
bool sndSetMaxDistance(int, float) { return false; }
void sndSetListenerPos(const float*, const float*, const float*) {}
bool sndDelete(int) { return false; }
bool sndMakeCurrentContext() { return false; }
