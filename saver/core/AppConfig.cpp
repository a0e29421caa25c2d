// AppConfig.cpp - the one configuration record of the process and its defaults.
// The stored settings and the sheet overwrite the user-facing members at every start.
#include "core/AppConfig.h"

SAppConfig SAppConfigInstance;

void SAppConfig::SetDefaults()
{
    m_bShowSun = 1;
    m_bShowTexts = 1;
    m_bShowPhotos = 1;
    m_bObserveSatellites = 1;
    m_bMoveCamera = 1;
    m_nCameraSpeed = 50;
    m_bEnableSounds = 1;
    m_nSoundVolume = 50;
    m_bAllScreensSame = false;
    m_bPreview = false;
    m_sPhotoFolder.clear();
    m_sWorld = "earth";
    m_sDayMap.clear();
    m_sNightMap.clear();
    m_bTrueSky = false;
    m_nIdleMinutes = 10;
}

SAppConfig* SAppConfig::GetInstance()
{
    return &SAppConfigInstance;
}
