// PngWriter.h - writes RGBA pixels (top row first) to a PNG file.
#pragma once

bool WritePngRGBA(const char* path, int width, int height, const unsigned char* rgba);
