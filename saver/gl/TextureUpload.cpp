// TextureUpload.cpp - a mip chain into a texture of the current context, and the texture state
// the pack's textures are drawn with. Binds with the driver's own call: the images here are
// going in, so nothing is pending on them.
#include "gl/TextureUpload.h"

#include "core/GL.h"

#include <utility>

void TextureUploadChain(unsigned int texture, const SMipChain& chain, bool bOpaqueFour) {
    const std::vector<SDecodedImage>& levels = chain.levels;
    static const GLenum FORMATS[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of 1-, 2- and 3-channel levels are not 4-byte aligned.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Mesa sizes a texture's storage at its first level from the minifying filter: with a filter
    // that takes no mipmaps it stores level 0 alone and keeps that copy beside the whole chain
    // made later, about 1.75 times the memory. A mipmap filter during the upload avoids it.
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    if (levels.size() > 1)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    for (size_t level = 0; level < levels.size(); ++level) {
        const SDecodedImage& image = levels[level];
        const GLenum format = FORMATS[image.channels - 1];
        const GLint internal = bOpaqueFour && image.channels == 4 ? GL_RGB : (GLint)format;
        glTexImage2D(GL_TEXTURE_2D, (GLint)level, internal, image.width, image.height, 0, format,
                     GL_UNSIGNED_BYTE, chain.Texels(level));
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

int TextureMaxSize() {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return maxSize;
}

unsigned int TextureUpload(SDecodedImage image, bool bOpaqueFour, SDecoderPixels decoded) {
    const SMipChain chain = MipChain(std::move(image), TextureMaxSize(), bOpaqueFour, std::move(decoded));
    if (chain.empty())
        return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture)
        return 0;
    TextureUploadChain(texture, chain, bOpaqueFour);
    return texture;
}

void TextureSetState(unsigned int texture, bool bMipmap, int nWrap) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, nWrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, nWrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    bMipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

unsigned int TextureUploadImage(SDecodedImage image, bool bRepeat) {
    const unsigned int texture = TextureUpload(std::move(image));
    if (!texture)
        return 0;
    const GLint wrap = bRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}
