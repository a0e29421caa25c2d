// OffscreenRun.h - `halcyra --offscreen`: one view per display of the layout, each on its own
// offscreen context, on the capture's simulated clock and fixed seeds; one PNG per display and frame.
#pragma once

#include <string>
#include <vector>

#include "host/linux/Options.h"

// DIR/frame_0000.png for one display; DIR/frame_0000_display1.png, ..._display2.png for several.
std::string OffscreenFramePath(const SCaptureOptions& options, int frame, int display, int displays);

// 0 when every frame was written; 2 when they were but show the failure screen (its line is
// already on stderr); otherwise 1 with a plain message in *pError.
int RunOffscreen(const SCaptureOptions& options, const std::vector<SDesktopDisplay>& layout,
                 std::string* pError);
