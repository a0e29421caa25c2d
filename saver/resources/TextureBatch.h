// TextureBatch.h - a display's start loads its textures as a batch: the drawing thread names each
// texture and sets its state at once while workers decode the images, and each image goes in
// when its texture is first bound through TextureBind.
#pragma once

class ISys;

// Between these two (a display's start), BindImage names the texture and sets its state at once,
// leaving the context as the loads one after another would, while worker threads decode. Each
// image goes in when the drawer that loaded it (g_pSys then), or one of its share group, first
// binds the texture, or at the latest in TextureBatchFinish. A header that passes but a body
// that then fails to decode leaves the texture without an image, which draws as texture 0 does.
// Nested pairs count as one batch. Drawing thread only.
void TextureBatchBegin();
void TextureBatchEnd();
bool TextureBatchOpen();
// A load of the open batch (see BindImage).
bool TextureBatchLoad(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap);
// Loads of a batch between TextureBatchLater(true) and (false) are of images a display draws only
// some time after its start (the captions' and photos'): workers decode them after every other
// image of the batch, so that the first frame's images have the processors first. A frame that
// binds one sooner decodes it there, as with any image a worker has not reached.
void TextureBatchLater(bool bLater);
// Before a display's start makes its context: the heap its textures will take is made ready on
// another thread meanwhile (and held until the start's batch is done).
void TextureBatchPrepareHeap();
// The images pOwner's batches left pending: uploaded into the current context (its own or one
// sharing with it; the binding of the active unit stays), or dropped before the textures go.
void TextureBatchFinish(const ISys* pOwner);
void TextureBatchDrop(const ISys* pOwner);

// glBindTexture for the core's draws: a texture of the batch whose image is still pending gets
// it first (waiting for its worker, or decoding it here), when the current drawer can reach it.
void TextureBind(unsigned int target, unsigned int texture);
