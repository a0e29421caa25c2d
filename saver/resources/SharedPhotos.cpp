// SharedPhotos.cpp - a short list (a group holds three pictures per display) searched in order.
#include "resources/SharedPhotos.h"

#include <algorithm>

#include "core/GL.h"

namespace {

bool Same(const CSharedPhotos::SKey& a, const CSharedPhotos::SKey& b) {
    return a.nGroup == b.nGroup && a.bPack == b.bPack && a.nCount == b.nCount && a.nIndex == b.nIndex;
}

}  // namespace

std::vector<CSharedPhotos::SEntry>& CSharedPhotos::Entries() {
    static std::vector<SEntry> entries;
    return entries;
}

// A hit counts the caller as one more holder, to be matched by one Drop with the same key and
// texture.
unsigned int CSharedPhotos::Take(const SKey& key) {
    if (!key.nGroup) return 0;
    for (SEntry& e : Entries())
        if (Same(e.key, key)) {
            e.nUsers++;
            return e.nTexture;
        }
    return 0;
}

void CSharedPhotos::Add(const SKey& key, unsigned int texture) {
    if (key.nGroup && texture) Entries().push_back({key, texture, 1});
}

void CSharedPhotos::Drop(const SKey& key, unsigned int texture) {
    if (!texture) return;
    std::vector<SEntry>& entries = Entries();
    // Add doesn't look for an equal key, so the texture must match too, or the wrong entry could
    // lose a holder.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const SEntry& e) { return e.nTexture == texture && Same(e.key, key); });
    // One Add and two Takes make 3 users: two Drops return here, the third deletes. A texture
    // without an entry, as in group 0, is deleted at once.
    if (it != entries.end() && --it->nUsers > 0) return;
    if (it != entries.end()) entries.erase(it);
    GLuint name = texture;
    glDeleteTextures(1, &name);
}
