// SheetLauncher.h - the entry point of `halcyra --configure`: shows the settings sheet over the
// stored settings. GTK lives in a module loaded only by this call, so the saver's own start-up
// never maps it. The definitions are compiled into halcyra_host (host/gtk adds them to it).
#pragma once

#include <memory>
#include <string>

class HalcyraScreenSaverView;

// Shows the sheet modally with the controls filled from the store. Returns 0 once the sheet was
// closed (its close button stores the controls), 1 when no sheet could be shown (a plain message
// is on stderr: no display, or the sheet's module or builder file is missing).
int RunConfigureSheet(int argc, char** argv);

// The steps RunConfigureSheet is made of, for tests that drive the sheet themselves.
// Loads the GTK module, opens the display and makes it the views' sheet loader; the sheets it
// loads are IGtkSheet (host/gtk/SheetModule.h). builderFile null: the installed ConfigureSheet.
bool InstallGtkSheetLoader(int* argc, char*** argv, std::string* error,
                           const char* builderFile = nullptr);
// Why the last load of the sheet failed, when configureSheet gave none.
const std::string& LastSheetLoadError();
// A view that only owns the sheet: no OpenGL, nothing drawn.
std::unique_ptr<HalcyraScreenSaverView> CreateSheetOwnerView();
