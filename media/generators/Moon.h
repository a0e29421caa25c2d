// Moon.h - the moon's surface: a cratered height field and its albedo, shared by the moon's
// texture and the rendered photos.
#pragma once

#include "Image.h"

namespace mediagen {

struct SMoonMaps {
    Image colour;  // RGB, 1024x512, relief shading baked in
    Image albedo;  // RGB without the baked shading, for the ray-traced views
    Image height;  // 1 channel
};

const SMoonMaps& GetMoonMaps();

}  // namespace mediagen
