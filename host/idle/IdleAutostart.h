// IdleAutostart.h - the user's own XDG autostart entry for the idle watch, which the settings
// sheet's check box writes and removes: ~/.config/autostart/halcyra-idle.desktop.
#pragma once

#include <string>

std::string IdleAutostartPath();
// The entry is there and not switched off (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false).
bool IdleAutostartOn();
// Writes the entry (running this program with --idle-watch) or removes it. False with a reason.
bool SetIdleAutostart(bool bOn, std::string* pError);
