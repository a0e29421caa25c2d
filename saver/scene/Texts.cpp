// Texts.cpp - the overlay schedule: caption blocks typed out in the lower left corner alternate
// with groups of up to three framed photos that switch on like a television picture. Also the
// two writers that draw cells of the 8 x 8 caption font, used by the satellite label too.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/AppConfig.h"
#include "gl/TextureUpload.h"
#include "resources/ImageDecode.h"
#include "resources/TextureBatch.h"
#include "scene/DeviceObjects.h"
#include "core/Misc.h"
#include "resources/PackReader.h"
#include "scene/Passes.h"
#include "core/Screensaver.h"
#include "gl/VertexBatch.h"

namespace {

constexpr float GLYPH_SPACING = 0.6f;  // neighbouring cells overlap: the letter spacing
constexpr float PHOTO_GROUP_SECONDS = 10.0f;

}  // namespace

unsigned int GreyARGB(float a) {
    const unsigned int byte = a <= 0.0f ? 0u : a >= 1.0f ? 255u : (unsigned int)(255.0f * a);
    return byte * 0x01010101u;
}

void GLColorARGB(unsigned int dwColor) {
    glColor4f((float)((dwColor >> 16) & 0xFF) * 0.003921569f, (float)((dwColor >> 8) & 0xFF) * 0.003921569f,
              (float)(dwColor & 0xFF) * 0.003921569f, (float)(dwColor >> 24) * 0.003921569f);
}

std::vector<std::vector<std::string>> ParseTexts(const char* pData, int nSize) {
    std::vector<std::vector<std::string>> blocks(1);
    std::string line;
    bool bLineFull = false;
    auto finishLine = [&]() {
        if (!line.empty() && line[0] == '#') blocks.emplace_back();
        blocks.back().push_back(line);
        line.clear();
        bLineFull = false;
    };
    for (int i = 0; i < nSize; ++i) {
        const char c = pData[i];
        if (c == '\n') {
            finishLine();
        } else if (!bLineFull) {
            line.push_back(c);
            // A longer line loses its tail: it must not spill into rows (or blocks) of its own.
            bLineFull = line.size() >= (size_t)TEXT_MAX_LINE;
        }
    }
    finishLine();  // the text after the last line feed, empty when the file ends with one
    return blocks;
}

int GlyphCell(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    static const char SYMBOLS[] = ".,:/()[]<>*+-^$";
    if (c != 0) {
        if (const char* p = std::strchr(SYMBOLS, c)) return 36 + (int)(p - SYMBOLS);
    }
    if (c == '%') return 55;
    return 63;
}

void GlyphTexCoords(int nCell, float* pS0, float* pT0, float* pS1, float* pT1) {
    // Inset by 0.01 so that filtering does not bleed in the neighbouring cells.
    *pS0 = (float)(nCell % 8) * 0.125f + 0.01f;
    *pT0 = (float)(nCell / 8) * 0.125f + 0.01f;
    *pS1 = *pS0 + 0.125f - 0.01f;
    *pT1 = *pT0 + 0.125f - 0.01f;
}

float CaptionLineY(int n, int i) { return 0.97f - (float)n * 0.03f + (float)i * 0.03f; }

int PhotoGroupLayout(float T, SPhotoSlot aSlots[3]) {
    static const float CENTRES[3][2] = {{0.12f, 0.1f}, {0.18f, 0.2f}, {0.24f, 0.15f}};
    int nCount = (int)(T * 100.0f) / 300 + 1;
    if (nCount > 3) nCount = 3;
    const int nNewest = nCount - 1;
    const float t = T - 3.0f * (float)nNewest;  // the newest photo's age
    for (int i = 0; i < nCount; ++i) {
        SPhotoSlot& s = aSlots[i];
        s.w = s.h = 0.2f;
        s.b = 1.0f;
        if (i == nNewest) {
            // Switching on like a television: a thin line grows sideways, then opens up.
            if (t < 0.25f) {
                s.w = 0.8f * t;
                s.h = 0.06f;
                s.b = 0.5f + t;
            } else if (t < 0.5f) {
                s.h = 0.2f * (0.3f + 0.7f * (2.0f * t - 0.5f) * 2.0f);
                s.b = 0.5f + t;
            }
        }
        if (nCount == 3 && t > 3.5f) s.b *= (4.0f - t) * 2.0f;
        s.x = CENTRES[i][0] - 0.5f * s.w;
        s.y = CENTRES[i][1] - 0.5f * s.h;
        if (i == nNewest) {
            s.fNoise = s.b;
        } else if (i == nCount - 2) {
            // Dims to half and loses its noise within a second of the next photo's arrival.
            const float q = t < 1.0f ? 1.0f - t : 0.0f;
            s.b *= 0.5f * q + 0.5f;
            s.fNoise = q;
        } else {
            s.b *= 0.5f;
            s.fNoise = 0.0f;
        }
    }
    return nCount;
}

float ScanBarPhase(float fTime, int i) {
    const float s = 0.3f * fTime * (1.0f + 0.7f * (float)(i % 2)) + (float)i * 14.51f + 1.23f;
    return -((s - std::trunc(s)) * 2.0f - 1.0f);
}

float ScanBarAlpha(float N, float p) {
    if (p < -0.9f) return N * (1.0f + p) * 10.0f;
    if (p > 0.9f) return N * (1.0f - p) * 10.0f;
    return N;
}

int CDeviceObjects::LoadTexts() {
    char szName[1024];
    MiscGenericToMulti("Texts.txt", szName);
    std::unique_ptr<IData> pData = CPackReader::LoadData(szName);
    if (!pData) return 0;
    std::vector<std::vector<std::string>> blocks = ParseTexts(pData->GetData(), pData->GetSize());
    for (auto& block : blocks) m_vTexts.push_back(std::move(block));
    return 1;
}

namespace {

// What both text writers draw with: the screen space, the font bound and blended additively,
// so the font's black background adds nothing.
void BeginGlyphs(GLuint nFont, unsigned int dwColor) {
    glPushAttrib(GL_ENABLE_BIT);
    MiscSet2D();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    TextureBind(GL_TEXTURE_2D, nFont);
    GLColorARGB(dwColor);
    CVertexBatch::Scratch().Clear();
}

void EndGlyphs() {
    CVertexBatch::Scratch().Draw(GL_QUADS, CVertexBatch::TEX0);
    MiscRestore3D();
    glPopAttrib();
}

// One glyph cell with its top-left corner at (x, fTop), added to the batch of GL_QUADS.
void GlyphQuad(int nCell, float x, float fTop, float w, float h) {
    float s0, t0, s1, t1;
    GlyphTexCoords(nCell, &s0, &t0, &s1, &t1);
    CVertexBatch& batch = CVertexBatch::Scratch();
    batch.Add(x, fTop, 0.001f, s0, t0);
    batch.Add(x, fTop - h, 0.001f, s0, t1);
    batch.Add(x + w, fTop - h, 0.001f, s1, t1);
    batch.Add(x + w, fTop, 0.001f, s1, t0);
}

}  // namespace

void CDeviceObjects::OutText2(float x, float y, float w, float h, unsigned int dwColor, const char* szText,
                              int nMax) {
    int n = szText ? (int)std::strlen(szText) : 0;
    if (nMax < n) n = nMax;
    BeginGlyphs(m_nFontTextTexture, dwColor);
    float fPen = 0.0f;
    for (int i = 0; i < n; ++i) {
        GlyphQuad(GlyphCell((unsigned char)szText[i]), x + fPen, 1.0f - y, w, h);
        fPen += w * GLYPH_SPACING;
    }
    EndGlyphs();
}

void CDeviceObjects::OutChar(float x, float y, float w, float h, unsigned int dwColor, int nGlyph) {
    BeginGlyphs(m_nFontTextTexture, dwColor);
    GlyphQuad(nGlyph, x, 1.0f - y, w, h);
    EndGlyphs();
}

int CDeviceObjects::RenderTexts() { return RunTexts(true); }

// The schedule moves on the same with bDraw false; only the drawing (and the pictures a drawn
// group needs) is left out.
int CDeviceObjects::RunTexts(bool bDraw) {
    const SAppConfig* pConfig = SAppConfig::GetInstance();
    const CScreensaver* pScene = CScreensaver::Instance();
    const bool bShowTexts = pConfig->m_bShowTexts != 0;
    const bool bShowPhotos = pConfig->m_bShowPhotos != 0;
    // Without a captions file there are no blocks: each caption step then passes at once.
    const int nSteps = 2 * (m_vTexts.empty() ? 1 : (int)m_vTexts.size());

    GLint vp[4] = {0, 0, 0, 0};
    if (bDraw) {
        glPushAttrib(GL_ENABLE_BIT);
        glGetIntegerv(GL_VIEWPORT, vp);
    }
    const float a = vp[3] == 0 ? 1.0f : (float)vp[2] / (float)vp[3];

    bool bAdvance = false;
    if (m_nTextStage % 2 == 0) {
        const size_t k = (size_t)(m_nTextStage / 2);
        if (k >= m_vTexts.size()) {
            bAdvance = true;
            m_fTextChars = 0.0f;
            m_fTextAlpha = 1.0f;
        } else {
            const std::vector<std::string>& block = m_vTexts[k];
            const int n = (int)block.size();
            const unsigned int dwColor = GreyARGB(m_fTextAlpha);
            bAdvance = CaptionStep(block, pScene->m_fElapsedTime, bShowTexts, &m_fTextChars, &m_fTextAlpha,
                                   [&](size_t i, int c) {
                                       if (bShowTexts && bDraw)
                                           OutText2(0.02f, CaptionLineY(n, (int)i), 0.025f, 0.025f, dwColor,
                                                    block[i].c_str(), c);
                                   });
        }
    } else {
        if (bDraw) UpdateFolderPhotos();
        const int P = (int)m_vPhotoOrder.size();
        SPhotoSlot aSlots[3];
        const int nCount = PhotoGroupLayout(m_fPhotoTime, aSlots);
        for (int i = 0; i < nCount && bShowPhotos && P > 0 && bDraw; ++i) {
            const SPhotoSlot& s = aSlots[i];
            const int nOrder = m_vPhotoOrder[(size_t)((i + m_nPhotoIndex) % P)];
            const GLuint nPhoto = m_pPhotoFolder ? FolderPhoto(nOrder)
                                  : nOrder >= 0 && (size_t)nOrder < m_vPhotos.size() ? m_vPhotos[(size_t)nOrder] : 0;
            // The photo sits inside the frame with 11% cut from its top and bottom.
            // A picture of the user's folder that cannot be read leaves its frame empty; a pack's
            // photo that does not decode draws as texture 0, as its texture without an image did.
            if (nPhoto || !m_pPhotoFolder || m_pPhotoFolder->Encoded())
                RenderTextureWithAlpha(nPhoto, 0.912f * s.w, 0.78f * 0.912f * s.h, s.x + 0.088f * s.w * 0.5f,
                                   s.y + 0.14432001f * s.h * a, s.b, 0.0f, 0.11f, 1.0f, 0.89f, false);
            RenderTextureWithAlpha(m_nBorderTexture, s.w, s.h, s.x, s.y, s.b, 0.0f, 0.0f, 1.0f, 1.0f, false);
            RenderTextureWithAlpha(m_nNoiseTexture, 0.91f * s.w, 0.71f * s.h, s.x + (s.w - 0.91f * s.w) * 0.5f,
                                   s.y + (s.h - 0.71f * s.h) * 0.5f * a, 0.5f * s.fNoise, m_fNoiseU, m_fNoiseV,
                                   m_fNoiseU + 3.78f, m_fNoiseV + 3.0f, true);
            const float lw = (float)((double)(0.91f * s.w) * 1.05);
            const float lh = 0.71f * s.h * 0.25f;
            const float p = ScanBarPhase(pScene->m_fTime, i);
            RenderTextureWithAlpha(m_nLinesTexture, lw, lh, s.x + 0.5f * (s.w - lw),
                                   s.y + ((s.h - lh) * 0.5f + s.h * 0.07f / 0.2f * p) * a, ScanBarAlpha(s.fNoise, p),
                                   0.0f, 0.0f, 1.0f, 1.0f, false);
        }
        m_fPhotoTime += pScene->m_fElapsedTime;
        // With no photo at all a group has nothing to show and passes like one switched off.
        if (m_fPhotoTime >= PHOTO_GROUP_SECONDS || !bShowPhotos || P == 0) {
            m_fPhotoTime = 0.0f;
            m_nPhotoIndex += 3;
            bAdvance = true;
        }
    }
    if (bAdvance) {
        m_nTextStage += 1;
        if (m_nTextStage >= nSteps) m_nTextStage = 0;
    }
    // The next group's pictures are made while a caption is typed.
    if (bDraw) {
        if (m_nTextStage % 2 == 0) UpdateFolderPhotos();
        glPopAttrib();
    }
    return 1;
}

void CDeviceObjects::UpdateFolderPhotos() {
    if (!m_pPhotoFolder || m_vPhotoOrder.empty()) return;
    const int P = (int)m_vPhotoOrder.size();
    // A caption step comes before the group m_nPhotoIndex; a photo step shows it and the
    // caption after it leads to the next one. The pack's photos decode in milliseconds, during
    // the caption before their group; a folder's pictures may take long, so the next group's
    // come while a group shows.
    // Member vectors keep their capacity: a steady frame allocates nothing.
    std::vector<int>& vWanted = m_vWantedPhotos;
    vWanted.clear();
    const int nAhead = m_pPhotoFolder->Encoded() ? 3 : 6;
    for (int i = 0; i < nAhead; i++) {
        const int nOrder = m_vPhotoOrder[(size_t)((m_nPhotoIndex + i) % P)];
        if (std::find(vWanted.begin(), vWanted.end(), nOrder) == vWanted.end()) vWanted.push_back(nOrder);
    }
    for (int nOrder = 0; nOrder < P; nOrder++) {
        GLuint& nPhoto = m_vPhotos[(size_t)nOrder];
        const bool bWanted = std::find(vWanted.begin(), vWanted.end(), nOrder) != vWanted.end();
        if (!bWanted && nPhoto) {
            CSharedPhotos::Drop(PhotoKey(nOrder), nPhoto);
            nPhoto = 0;
        }
    }
    // What another display of the share group has uploaded is taken, not decoded again.
    std::vector<int>& vToMake = m_vPhotosToMake;
    vToMake.clear();
    for (int nOrder : vWanted) {
        GLuint& nPhoto = m_vPhotos[(size_t)nOrder];
        if (!nPhoto) nPhoto = CSharedPhotos::Take(PhotoKey(nOrder));
        if (!nPhoto) vToMake.push_back(nOrder);
    }
    m_pPhotoFolder->Want(vToMake);
    for (int nOrder : vToMake) {
        SDecodedImage framed;
        if (m_pPhotoFolder->Take(nOrder, &framed) == CPhotoFolder::READY) {
            m_vPhotos[(size_t)nOrder] = TextureUploadImage(std::move(framed), m_pPhotoFolder->Encoded());
            CSharedPhotos::Add(PhotoKey(nOrder), m_vPhotos[(size_t)nOrder]);
        }
    }
}

GLuint CDeviceObjects::FolderPhoto(int nOrder) {
    if (nOrder < 0 || (size_t)nOrder >= m_vPhotos.size()) return 0;
    GLuint& nPhoto = m_vPhotos[(size_t)nOrder];
    if (!nPhoto) nPhoto = CSharedPhotos::Take(PhotoKey(nOrder));
    SDecodedImage framed;
    // Made ahead during the caption before; waited for only when that was too short.
    if (!nPhoto && m_pPhotoFolder->Wait(nOrder, &framed) == CPhotoFolder::READY) {
        nPhoto = TextureUploadImage(std::move(framed), m_pPhotoFolder->Encoded());
        CSharedPhotos::Add(PhotoKey(nOrder), nPhoto);
    }
    return nPhoto;
}

CSharedPhotos::SKey CDeviceObjects::PhotoKey(int nOrder) const {
    return {m_nPhotoGroup, m_pPhotoFolder->Encoded(), m_pPhotoFolder->Count(), nOrder};
}
