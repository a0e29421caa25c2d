// BuiltinFont.h - a monospaced font compiled into the program for the failure screen, which
// must speak when the pack cannot give it anything. The atlas holds the printable ASCII
// characters 32 to 126 in a grid, one byte of coverage per pixel; it is generated at build time
// (media/generators/BuiltinFont.cpp) from fonts-dejavu-core.
#pragma once

constexpr int BUILTIN_FONT_CELL_W = 16;
constexpr int BUILTIN_FONT_CELL_H = 32;
constexpr int BUILTIN_FONT_COLUMNS = 16;
constexpr int BUILTIN_FONT_ROWS = 6;
constexpr int BUILTIN_FONT_FIRST = 32;  // the character in cell 0
constexpr int BUILTIN_FONT_W = BUILTIN_FONT_CELL_W * BUILTIN_FONT_COLUMNS;
constexpr int BUILTIN_FONT_H = BUILTIN_FONT_CELL_H * BUILTIN_FONT_ROWS;

// BUILTIN_FONT_W x BUILTIN_FONT_H bytes, top row first.
extern const unsigned char BUILTIN_FONT_PIXELS[];
