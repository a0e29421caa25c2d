// Textures.cpp - pack entries into OpenGL textures: decoded (ImageDecode), made into a mip chain
// (MipChain) and uploaded (TextureUpload) at once, or as a job of the start's texture batch; and
// the scene's lookup with its ".dds" fallback.
#include "resources/Textures.h"

#include "core/Assert.h"
#include "core/Drawer.h"
#include "core/SayOnce.h"
#include "gl/TextureUpload.h"
#include "resources/ImageDecode.h"
#include "resources/PackReader.h"
#include "resources/TextureBatch.h"

#include <memory>
#include <string>
#include <utility>

bool BindImage(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap) {
    if (TextureBatchOpen())
        return TextureBatchLoad(name, pTexture, bMipmap, nWrap);
    *pTexture = 0;
    std::unique_ptr<IData> data = CPackReader::LoadData(name);
    if (!data) {
        TextureSayUnreadable(name);
        return false;
    }

    SDecodedImage image;
    bool bOpaqueFour = false;
    SDecoderPixels decoded = NoDecoderPixels();
    if (ImageDecodeForTexture((const unsigned char*)data->GetData(), data->GetSize(), &image, &bOpaqueFour,
                              &decoded))
        *pTexture = TextureUpload(std::move(image), bOpaqueFour, std::move(decoded));
    else
        TextureSayCannotShow(name, (const unsigned char*)data->GetData(), data->GetSize());
    TextureSetState(*pTexture, bMipmap, nWrap);
    return true;
}

void TextureSayCannotShow(const std::string& name, const unsigned char* bytes, int size) {
    const std::string tooLarge = ImageBudgetProblem(bytes, size, budget::MAX_TEXTURE_PIXELS);
    SayOnce(name + ": " + (tooLarge.empty() ? "not a picture Halcyra can show (damaged)" : tooLarge) +
            "; it is drawn without it");
}

void TextureSayUnreadable(const std::string& name) {
    // A missing entry is the lookup's business (it tries the ".dds" name next); a wrong password
    // is the whole pack's, which the start's check has said already.
    const std::string& why = CPackReader::LastError();
    if (CPackReader::IsOpen() && why != "missing" && why != "no media pack open" && why != "wrong password")
        SayOnce(name + ": " + why + "; it is drawn without it");
}

int TextureLookup(const char* name, unsigned int* pTexture) {
    HALCYRA_ASSERT(pTexture);
    HALCYRA_ASSERT(g_pSys);
    *pTexture = g_pSys->GetTexture(name, true);
    if (*pTexture)
        return 1;
    // The last three characters become "dds", dot or no dot.
    std::string fallback = name;
    if (fallback.size() < 3)
        return 1;
    fallback.replace(fallback.size() - 3, 3, "dds");
    *pTexture = g_pSys->GetTexture(fallback.c_str(), true);
    return 1;
}
