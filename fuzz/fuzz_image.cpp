// fuzz_image.cpp - the texture decoder (stb_image and the DDS reader) over arbitrary bytes, then
// the power-of-two scaling and the mipmap chain, all on the CPU: no OpenGL call is made.
// The decoder's file-private helpers are reached by compiling Textures.cpp into this target.
#include "../saver/Textures.cpp"

#include <cstddef>
#include <cstdint>

ISys* g_pSys = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // Pictures that claim millions of pixels only make the run slow, not the search better.
    int w = 0, h = 0, n = 0;
    if (jpeg::Acceptable(data, size) && stbi_info_from_memory(data, (int)size, &w, &h, &n) &&
        (int64_t)w * h > (1 << 16))
        return 0;
    SImage image;
    if (!Decode(data, (int)size, &image))
        return 0;
    if (image.width < 1 || image.height < 1 || image.channels < 1 || image.channels > 4 ||
        image.pixels.size() != (size_t)image.width * image.height * image.channels)
        abort();
    if (!ScaleForUpload(&image, 256))
        return 0;
    while (image.width > 1 || image.height > 1)
        image = HalfSize(image);
    return 0;
}
