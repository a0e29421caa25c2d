// SheetLauncher.h - the entry point of `halcyra --configure`: shows the settings sheet over the
// stored settings. GTK lives in a module loaded only by this call, so the saver's own start-up
// never maps it. The definition is compiled into halcyra_host (host/gtk adds it to that target).
#pragma once

// Shows the sheet modally with the controls filled from the store. Returns 0 once the sheet was
// closed (its close button stores the controls), 1 when no sheet could be shown (a plain message
// is on stderr: no display, or the sheet's module or builder file is missing).
int RunConfigureSheet(int argc, char** argv);
