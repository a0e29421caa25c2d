// SatelliteMotion.cpp - the satellite tables and the per-frame orbit of each satellite.
#include "Screensaver.h"

const char* const SATELLITES_NAME[NUM_SATELLITES] = {"Moon"};
const float SATELLITES_LABEL_OFFSET[NUM_SATELLITES] = {45.0f};
const float SATELLITES_SPEED[NUM_SATELLITES] = {0.03555f};
const float SATELLITES_ROT[NUM_SATELLITES] = {0.0f};
const float SATELLITES_SIZE[NUM_SATELLITES] = {0.27f};
const D3DXVECTOR3 SATELLITES_POS[NUM_SATELLITES] = {D3DXVECTOR3(400.0f, 10.0f, 400.0f)};

void CScreensaver::UpdateSatellites(float) {}
