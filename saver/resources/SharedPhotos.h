// SharedPhotos.h - the photo textures of the group on show, one for all the displays whose
// contexts share objects: each display's photo steps come at the same scene time, so the first
// display to want a picture uploads it and the others take that texture instead of decoding and
// uploading their own. Displays of share group 0 hold their own textures as before.
#pragma once

#include <vector>

class CSharedPhotos {
public:
    // Which photo source a picture comes from (the user's folder or the pack) and its index there.
    struct SKey {
        int nGroup;
        bool bPack;
        int nCount;
        int nIndex;
    };
    // The texture another display of the group uploaded for the picture, now held for one more
    // display; 0 when there is none (always for group 0).
    static unsigned int Take(const SKey& key);
    // A texture just uploaded for the picture, held by the display that made it.
    static void Add(const SKey& key, unsigned int texture);
    // One display lets the texture go; it is deleted when no display holds it.
    static void Drop(const SKey& key, unsigned int texture);

private:
    struct SEntry {
        SKey key;
        unsigned int nTexture;
        int nUsers;
    };
    static std::vector<SEntry>& Entries();
};
