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
    // Which planet the scene shows: "earth" or "halcyra" (the store and the command line accept
    // no other name, so a reader compares with one of the two).
    std::string m_sWorld;
    // The user's own day and night maps of the world; empty: the world's own. The file may be
    // missing or not a picture: the reader says so in one line and uses the world's own.
    std::string m_sDayMap;
    std::string m_sNightMap;
    // The planet turned and the Moon placed as the Earth and the Moon are at this moment (the
    // Earth world or a user's map), instead of the scene's own turn and orbit.
    bool m_bTrueSky;
    // Minutes without input before the idle watcher starts the saver, 1 to 120.
    int m_nIdleMinutes;

    SAppConfig() { SetDefaults(); }
    void SetDefaults();
    static SAppConfig* GetInstance();
    // The two sliders' values as their readers use them: a stored value beyond 0 to 100 (a hand-
    // edited file) is held at the nearer end, as the sheet and the command line hold it.
    static int Percent(int value) { return value < 0 ? 0 : value > 100 ? 100 : value; }
};
