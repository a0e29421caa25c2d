// PngWriter.h - writes RGBA pixels (top row first) to a PNG file. Every write and the close are
// checked: on a full disk or a failing device the result is false, *pError (when given) says why,
// and no partly written file is left behind.
#pragma once

#include <string>

bool WritePngRGBA(const char* path, int width, int height, const unsigned char* rgba, std::string* pError = nullptr);
