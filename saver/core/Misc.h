// Misc.h - the scene's small shared routines: texture lookup, screen space, colours, seeds.
#pragma once

#include <vector>

#include "math/d3dx.h"

// A decoded picture, top row first, 8 bits per channel.
struct SMiscImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;
};
// The pack's image formats, recognised by their bytes; safe on any thread. A picture of more
// than maxPixels (when not 0) is refused before it is decoded.
bool MiscDecodeImage(const unsigned char* bytes, int size, SMiscImage* image, long long maxPixels = 0);
// The w x h rectangle at (x, y) of src, filtered to width x height; safe on any thread.
bool MiscResizeImage(const SMiscImage& src, int x, int y, int w, int h, int width, int height,
                     SMiscImage* dst);
// True when the bytes are an image BindImage would make a texture of, judged as a display's
// start does: a DDS by its decode, the rest by their header. Safe on any thread.
bool MiscLooksDecodable(const unsigned char* bytes, int size);
// A mipmapped texture of the current context, edge-clamped or (bRepeat) repeating as the pack's
// textures do; 0 when none could be made. The binding of the active unit is the texture after.
unsigned int MiscUploadImage(SMiscImage image, bool bRepeat = false);

// Decodes pack entry `name` into a texture of the current context. False only when the entry
// cannot be read; true otherwise, with *pTexture 0 when the bytes are not a decodable image.
bool BindImage(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap);
// Between these two (a display's start), BindImage names the texture and sets its state at once,
// leaving the context as the loads one after another would, while worker threads decode. Each
// image goes in when the drawer that loaded it (g_pSys then), or one of its share group, first
// binds the texture, or at the latest in MiscFinishTextures. A header that passes but a body
// that then fails to decode leaves the texture without an image, which draws as texture 0 does.
void MiscBeginTextureBatch();
void MiscEndTextureBatch();
// Loads of a batch between MiscLaterTextures(true) and (false) are of images a display draws only
// some time after its start (the captions' and photos'): workers decode them after every other
// image of the batch, so that the first frame's images have the processors first. A frame that
// binds one sooner decodes it there, as with any image a worker has not reached.
void MiscLaterTextures(bool bLater);
// Before a display's start makes its context: the heap its textures will take is made ready on
// another thread meanwhile (and held until the start's batch is done).
void MiscPrepareHeapForStart();
class ISys;
// The images pOwner's batches left pending: uploaded into the current context (its own or one
// sharing with it; the binding of the active unit stays), or dropped before the textures go.
void MiscFinishTextures(const ISys* pOwner);
void MiscDropTextures(const ISys* pOwner);
// Always 1; *pTexture receives the texture or 0. Falls back to the name ending in "dds".
int MiscGetTexture(const char* name, unsigned int* pTexture);
void MiscReleaseTextureCache();

// The unit square over the viewport, x right and y up; pushes both matrix stacks.
void MiscSet2D();
void MiscRestore3D();

unsigned int MiscGetColorFromString(const char* s);

// srand(natural), unless a fixed seed was set for reproducible runs (capture, tests) or the
// scene is shared (SharedScene.h), whose seed then wins over the natural one.
void MiscSeedRandom(unsigned int natural);
void MiscSetSeedOverride(bool enabled, unsigned int seed);
