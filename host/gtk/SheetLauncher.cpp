// SheetLauncher.cpp - `halcyra --configure`: loads the GTK sheet module and runs the sheet.
// Stand-in until the module lands: reports that no sheet can be shown.
#include "SheetLauncher.h"

#include <cstdio>

int RunConfigureSheet(int, char**)
{
    std::fprintf(stderr, "halcyra: the settings sheet is not available in this build\n");
    return 1;
}
