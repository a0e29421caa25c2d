// PngWriter.cpp - RGBA pixels to a PNG file, through Debian's stb_image_write (libstb).
#include "host/offscreen/PngWriter.h"

#include <stb_image_write.h>

bool WritePngRGBA(const char* path, int width, int height, const unsigned char* rgba)
{
    if (!path || !rgba || width <= 0 || height <= 0)
        return false;
    return stbi_write_png(path, width, height, 4, rgba, width * 4) != 0;
}
