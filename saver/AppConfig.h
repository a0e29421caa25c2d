// AppConfig.h - the configuration record shared by every view of the process.
#pragma once

struct SAppConfig {
    int m_bShowSun;
    int m_bShowTexts;
    int m_bShowPhotos;
    int m_bObserveSatellites;
    int m_bMoveCamera;
    int m_nCameraSpeed;
    int m_bEnableSounds;
    int m_nSoundVolume;
    bool m_bAllScreensSame;
    bool m_bPreview;

    SAppConfig() { SetDefaults(); }
    void SetDefaults();
    static SAppConfig* GetInstance();
};
