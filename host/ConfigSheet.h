// ConfigSheet.h - what the view needs of its settings sheet, whatever toolkit draws it.
// The view's readDefaults/writeDefaults/setDialogValues work through this; host/gtk implements it.
#pragma once

#include <string>

enum ESheetOutlet {
    IBConfigSheet,
    IBNameTextField,
    IBVersionTextField,
    IBEnableSounds,
    IBSoundVolume,
    IBSoundVolumeLabel,
    IBAllScreensSame,
    IBCameraSpeed,
    IBObserveSatellites,
    IBShowTexts,
    IBShowPhotos,
    IBPhotoFolder,   // a folder chooser: the user's own pictures, none for the pack's photos
    IBWorld,         // a drop-down whose ids are the worlds' names
    IBDayMap,        // file choosers: the user's own maps, none for the world's
    IBNightMap,
    IBTrueSky,
    IBIdleMinutes,   // a spin button
    IBIdleAutostart, // a check box: the user's autostart entry of the idle watch, not a setting
    IBMessageLabel,  // a line that says what went wrong with the store
    IBOutletCount
};

class IConfigSheet {
public:
    virtual ~IConfigSheet() {}
    virtual bool IsLoaded() = 0;
    virtual bool IsVisible() = 0;
    virtual int GetState(ESheetOutlet outlet) = 0;          // check box state, 0 or 1
    virtual void SetState(ESheetOutlet outlet, int state) = 0;
    virtual int GetIntValue(ESheetOutlet outlet) = 0;       // slider or spin button value
    virtual void SetIntValue(ESheetOutlet outlet, int value) = 0;
    virtual void SetText(ESheetOutlet outlet, const char* text) = 0;
    virtual void SetEnabled(ESheetOutlet outlet, bool enabled) = 0;
    // A text-valued control: a file or folder chooser's path (empty for none), a drop-down's id.
    virtual std::string GetString(ESheetOutlet) { return std::string(); }
    virtual void SetString(ESheetOutlet, const char*) {}
};
