// fuzz_photo.cpp - a picture from the user's photo folder over arbitrary bytes: the Exif
// orientation reader, then decoding, turning upright and framing, all on the CPU.
#include "saver/resources/ImageDecode.h"
#include "saver/resources/PhotoFolder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const int orientation = CPhotoFolder::JpegOrientation(data, size);
    if (orientation < 1 || orientation > 8)
        abort();
    // The decoder's own budget check decides which pictures are decoded, so it is searched too;
    // four megapixels here (64 times the old filter's), as the photo budget would spend seconds
    // on each big picture.
    const long long BUDGET = 4 << 20;
    SDecodedImage picture;
    if (!ImageDecode(data, (int)size, &picture, BUDGET))
        return 0;
    if ((long long)picture.width * picture.height > BUDGET)
        abort();
    picture = CPhotoFolder::Oriented(picture, orientation);
    SDecodedImage framed;
    if (!CPhotoFolder::Frame(picture, &framed))
        abort();
    if (framed.width != CPhotoFolder::SIDE || framed.height != CPhotoFolder::SIDE ||
        framed.pixels.size() != (size_t)CPhotoFolder::SIDE * CPhotoFolder::SIDE * 3)
        abort();
    return 0;
}
