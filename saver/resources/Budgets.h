// Budgets.h - what one pack entry, picture or mesh may ask of memory and time, checked before the
// work starts (before an allocation, an inflation or a decode), so that a crafted file of a few
// megabytes is refused in one line instead of taking gigabytes. Each limit says why it is that
// number; each refusal names the entry and the limit.
#pragma once

namespace budget {

// A pack texture: an 8192 x 4096 equirectangular map, the largest worth drawing at the saver's
// sizes (128 MiB as RGBA); larger ones are scaled down to the GL limit anyway.
const long long MAX_TEXTURE_PIXELS = 8192LL * 4096;

// A photo, from the folder or the pack: 64 megapixels, more than a full-frame camera gives
// (256 MiB as RGBA before it is scaled to the photo's texture).
const long long MAX_PHOTO_PIXELS = 64LL * 1000 * 1000;

// An entry's declared (inflated) size. The largest entry the saver can use is an uncompressed
// RGBA DDS at the texture limit with its mip chain (8192 * 4096 * 4 * 4/3 = 171 MiB); this is
// half as much again, and holds a 64 MP photo as a BMP (192 MiB) or hours of music.
const unsigned long long MAX_ENTRY_BYTES = 256ULL << 20;

// All of a pack's declared sizes together, for `halcyra-pack check`, which inflates every entry:
// four entries at the entry limit, and at some 400 MB/s of inflating a check within a few
// seconds (the default pack declares 5.7 MB).
const unsigned long long MAX_PACK_BYTES = 1ULL << 30;

// What the start's read-ahead may inflate before anything asks: ten times the default pack's
// 5.7 MB of entries, so a user's pack with more photos still starts at full speed, while a pack
// whose directory lists many entries over one stream commits no more than this unasked.
const unsigned long long MAX_READ_AHEAD_BYTES = 64ULL << 20;

// A mesh's triangles over all its groups together (at most its vertices' triangles times its
// groups): each group may list every triangle again, each listing becomes three corners of 44
// bytes at load and is drawn at every frame. 2^18 is 16 times the planet's 16,128, and keeps the
// corners near 35 MiB and a frame's drawing within a few times the planet's.
const long long MAX_MESH_GROUP_TRIANGLES = 1LL << 18;

}  // namespace budget
