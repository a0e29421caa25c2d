// SheetModule.h - the contract between the GTK-free launcher and the GTK sheet module
// (libhalcyra-sheet.so), which the launcher loads with dlopen only when the sheet is asked for.
// Nothing here includes GTK; the module keeps every GTK type behind these interfaces.
#pragma once

#include <cstddef>

#include "host/ConfigSheet.h"

// Bumped whenever these interfaces change, so a stale installed module is refused, not called.
#define HALCYRA_SHEET_MODULE_ABI 3
#define HALCYRA_SHEET_MODULE_ENTRY "HalcyraSheetModule"

// What the sheet's controls call: the owning view's actions.
class ISheetActions {
public:
    virtual ~ISheetActions() {}
    // False when the settings could not be stored: the sheet then stays open.
    virtual bool closeSheet() = 0;
    virtual void resetSheet() = 0;
    virtual void soundCheck() = 0;
};

enum ESheetButton {
    SheetCloseButton,
    SheetResetButton,
    SheetMoreSaversButton,
    SheetPhotoFolderDefaultButton,
    SheetMapsDefaultButton,  // the world's own day and night maps again
    SheetButtonCount
};

// The loaded sheet: the view's IConfigSheet plus showing, running and ending the window. The
// user-side calls (Click, IsEnabled, GetText) go through GTK exactly as a click or a look would.
class IGtkSheet : public IConfigSheet {
public:
    // Puts the window on screen, modal, in front.
    virtual void Show() = 0;
    // Runs the toolkit's loop until the sheet ends (its close button or the window's close box).
    virtual void RunUntilEnded() = 0;
    // Hides the window and ends RunUntilEnded; the sheet stays loaded for the next request.
    virtual void EndSheet() = 0;
    // Handles the events that are waiting (drawing, signals) without blocking.
    virtual void RunPending() = 0;

    virtual void Click(ESheetButton button) = 0;
    virtual void ClickOutlet(ESheetOutlet outlet) = 0;  // a check box, as a click toggles it
    virtual bool IsEnabled(ESheetOutlet outlet) = 0;
    virtual const char* GetText(ESheetOutlet outlet) = 0;
    // The address moreSavers: opens.
    virtual const char* MoreSaversURI() = 0;
    // A key pressed in the window, as GDK names it (Escape, Return, ...).
    virtual void PressKey(const char* keyName) = 0;
    virtual void FocusOutlet(ESheetOutlet outlet) = 0;
    virtual void FocusButton(ESheetButton button) = 0;
};

struct SSheetModule {
    int nAbi;  // HALCYRA_SHEET_MODULE_ABI
    // Opens the display. False, with a message in error, when there is none.
    bool (*InitToolkit)(int* argc, char*** argv, char* error, size_t errorSize);
    // Loads the builder file (null: the installed ConfigureSheet) and takes ownership of the
    // actions. Null, with a message in error, when the file is missing or lacks an outlet.
    IGtkSheet* (*Load)(const char* builderFile, ISheetActions* actions, char* error,
                       size_t errorSize);
};

// The module's one exported symbol, named by HALCYRA_SHEET_MODULE_ENTRY.
extern "C" const SSheetModule* HalcyraSheetModule();
