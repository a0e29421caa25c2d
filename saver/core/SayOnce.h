// SayOnce.h - one line on stderr for a fault a user can act on (a damaged optional entry, a
// picture too large to show), said once a process however many displays or loads meet it.
#pragma once

#include <string>

// Writes "halcyra: LINE" the first time this line is given; any thread.
void SayOnce(const std::string& sLine);
