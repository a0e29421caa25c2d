// AppConfig.h - the configuration record shared by every view of the process.
#pragma once

#include <string>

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
    // A folder of the user's own pictures shown instead of the pack's photos; empty: the pack's.
    std::string m_sPhotoFolder;
    // The planet and the Moon as they stand at the true-sky clock (the Earth or a user's map).
    bool m_bTrueSky;
    // Equirectangular maps of the user's replacing the world's planet maps; empty: the world's.
    std::string m_sDayMap;
    std::string m_sNightMap;
    // "earth" or "halcyra".
    std::string m_sWorld;

    SAppConfig() { SetDefaults(); }
    void SetDefaults();
    static SAppConfig* GetInstance();
    // The two sliders' values as their readers use them: a stored value beyond 0 to 100 (a hand-
    // edited file) is held at the nearer end, as the sheet and the command line hold it.
    static int Percent(int value) { return value < 0 ? 0 : value > 100 ? 100 : value; }
};
