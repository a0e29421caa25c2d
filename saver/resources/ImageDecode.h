// ImageDecode.h - the pack's picture formats into texels (stb_image behind guards for the faults
// damaged files reach in it, and a reader for DDS); safe on any thread, no OpenGL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "resources/Budgets.h"

// A decoded picture, top row first, 8 bits per channel.
struct SDecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;
};

// JPEG, PNG, BMP, PSD, DDS, Radiance HDR (to 8 bits) and TGA, recognised by their bytes. A
// picture of more than maxPixels is refused from its header's sides, before it is decoded.
bool ImageDecode(const unsigned char* bytes, int size, SDecodedImage* image,
                 long long maxPixels = budget::MAX_TEXTURE_PIXELS);
// Why a picture's header is refused by the budget, naming its sides and the limit; empty when it
// is within maxPixels (or has no sides to tell).
std::string ImageBudgetProblem(const unsigned char* bytes, int size, long long maxPixels);
// The w x h rectangle at (x, y) of src, filtered to width x height (stb's default filter, or
// bTriangle's bilinear one).
bool ImageResize(const SDecodedImage& src, int x, int y, int w, int h, int width, int height, SDecodedImage* dst,
                 bool bTriangle = false);
// True when the bytes are an image a texture would be made of, judged as a display's start does:
// a DDS by its decode, the rest by their header.
bool ImageLooksDecodable(const unsigned char* bytes, int size);
// The sides and channels a non-DDS picture's header claims, once the guards have passed it.
bool ImageInfo(const unsigned char* bytes, int size, int* pWidth, int* pHeight, int* pChannels);

bool ImageIsDds(const unsigned char* bytes, int size);
bool ImageDecodeDds(const unsigned char* bytes, int size, SDecodedImage* image);

// For the texture path: the decoder's own buffer of texels, freed as the decoder frees it.
void ImageFreeDecoded(void* p);
typedef std::unique_ptr<unsigned char, void (*)(void*)> SDecoderPixels;
inline SDecoderPixels NoDecoderPixels() { return SDecoderPixels(nullptr, ImageFreeDecoded); }
// ImageDecode for a texture. With pOpaqueFour, a colour JPEG whose sides are powers of two comes
// as four channels, alpha 255, and *pOpaqueFour says so: stb_image's colour conversion has its
// SIMD path only for four channels, with the same values as its three-channel one, and llvmpipe,
// which keeps RGB as four bytes a texel, takes four with less work (the texture stays RGB). With
// pKept, the decoder's buffer itself comes out there and image->pixels stays empty (a DDS still
// fills it): a copy would cost as many fresh pages again as the decode itself.
bool ImageDecodeForTexture(const unsigned char* bytes, int size, SDecodedImage* image, bool* pOpaqueFour,
                           SDecoderPixels* pKept, long long maxPixels = budget::MAX_TEXTURE_PIXELS);
