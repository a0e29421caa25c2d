// Drawer.cpp - the shell each view owns, its drawer and the frame clock. The drawer decides per
// frame what its display shows: the preview's splash, the error screen of a failed start, or its
// render unit of the scene; the main display's drawer also advances the clock and the scene.
#include "core/Drawer.h"

#include <strings.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/AppConfig.h"
#include "core/Assert.h"
#include "resources/TextureBatch.h"
#include "resources/Textures.h"
#include "scene/Camera.h"
#include "core/GL.h"
#include "core/HeapPolicy.h"
#include "core/Misc.h"
#include "resources/PackCheck.h"
#include "resources/PackReader.h"
#include "core/Screensaver.h"
#include "core/SharedScene.h"
#include "sound/Sound.h"

ISys* g_pSys = nullptr;

namespace {
double (*g_pTimeSource)() = nullptr;

// The pack itself missing (no entry named, or a pack that is not there), else unreadable.
CErrorScreen::ECause PackFailure(const SPackProblem& problem)
{
    return problem.sEntry.empty() && problem.sCause == "missing" ? CErrorScreen::PACK_MISSING
                                                                 : CErrorScreen::PACK_UNREADABLE;
}

double WallClock()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + (double)tv.tv_usec / 1000000.0;
}

// Case-insensitive substring test; the extension string's letter case is not to be trusted.
bool ContainsNoCase(const char* haystack, const char* needle)
{
    const char* end = haystack + strlen(haystack);
    return std::search(haystack, end, needle, needle + strlen(needle), [](char a, char b) {
               return tolower((unsigned char)a) == tolower((unsigned char)b);
           }) != end;
}

// One textured quad over the unit square with the 2-D projection; shared by splash and error.
// The texture is asked for at the bind, inside the enable-bit bracket: a first load turns
// texturing on, and the bracket must take that back too.
template <typename TextureFn>
void DrawScreenQuad(TextureFn texture, const float (*vertices)[4])
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    MiscSet2D();
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    TextureBind(GL_TEXTURE_2D, texture());
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2f(vertices[i][2], vertices[i][3]);
        glVertex2f(vertices[i][0], vertices[i][1]);
    }
    glEnd();
    glPopAttrib();
    MiscRestore3D();
}
}  // namespace

double GetTime()
{
    return g_pTimeSource ? g_pTimeSource() : WallClock();
}

void SetTimeSource(double (*source)())
{
    g_pTimeSource = source;
}

CTimer g_Timer;

CTimer::CTimer()
{
    Reset();
}

void CTimer::Reset()
{
    m_dElapsed = 0.0;
    m_dLastTime = GetTime();
    // A process joining a shared scene late starts at the moment the others have reached.
    const SSharedScene* pShared = GetSharedScene();
    m_dTime = pShared ? std::max(0.0, m_dLastTime - pShared->dStartTime) : 0.0;
}

void CTimer::Update()
{
    const double now = GetTime();
    const double raw = now - m_dLastTime;
    m_dLastTime = now;
    // One-step smoothing; only the upper bound is capped, so a stall never jumps the scene while
    // a clock set back is smoothed like any other step.
    m_dElapsed = 0.5 * m_dElapsed + 0.5 * raw;
    if (m_dElapsed > 0.1)
        m_dElapsed = 0.1;
    // A shared scene reads the common start instead of summing its own steps: processes that
    // stall differently (a busy core, a slower monitor) must not drift apart. A stall then skips
    // ahead, on every monitor alike.
    const SSharedScene* pShared = GetSharedScene();
    if (pShared)
        m_dTime = std::max(0.0, now - pShared->dStartTime);
    else
        m_dTime += m_dElapsed;
}

CDrawer::CDrawer() : m_nSplashTexture(0), m_bInitialized(false), m_RenderInfo()
{
    MiscSeedRandom((unsigned int)(long long)GetTime());
}

CDrawer::~CDrawer()
{
    Done();
    m_TextureNames.clear();
    m_TextureIDs.clear();
    m_TextureFlags.clear();
    // Nothing may reach a deleted drawer through the global.
    if (g_pSys == this)
        g_pSys = nullptr;
}

bool CDrawer::Init(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    g_pSys = this;
    if (m_bInitialized) {
        Done();
        m_bInitialized = false;
    }
    m_RenderInfo = *pRenderInfo;
    m_sError.clear();
    m_eFailure = CErrorScreen::OTHER;
    m_bDrawn = false;
    // The textures of the start decode side by side; all are uploaded when this returns.
    struct SBatch {
        SBatch() { TextureBatchBegin(); }
        ~SBatch() { TextureBatchEnd(); }
    } batch;

    if (m_RenderInfo.bPreview) {
        // A splash from no pack would be a white box: say instead why there is none.
        if (!CPackReader::IsOpen()) {
            m_sError = PackProblemLine(CPackReader::Path(), {"", CPackReader::LastError()});
            m_eFailure = PackFailure({"", CPackReader::LastError()});
            return false;
        }
        m_nSplashTexture = LoadTexture("splash.jpg", true);
    } else {
        CScreensaver* pSaver = CScreensaver::Instance();
        // The first display of a scene sets it up. That is the main display when the host starts
        // it first; should another display come first, it sets the scene up instead of
        // registering with one that was never initialised.
        if (pSaver->m_nNumRenders == pSaver->m_nNumDeletedRenders) {
            if (!CheckCaps()) {
                const char* version = (const char*)glGetString(GL_VERSION);
                m_sError = std::string("OpenGL ") + (version ? version : "(no version)") +
                           " lacks multitexturing or texture combiners";
                m_eFailure = CErrorScreen::GRAPHICS;
                return false;
            }
            // A scene with parts missing (no planet, no layers) is no use to anyone: a pack
            // without what the scene needs shows the failure screen naming the entry.
            SPackProblem problem;
            CPackReader::KeepLoaded(true);  // the scene's loads below reuse what the check read
            if (!PackCheckRequired(&problem)) {
                CPackReader::KeepLoaded(false);
                m_sError = PackProblemLine(CPackReader::Path(), problem);
                m_eFailure = PackFailure(problem);
                CScreensaver::ReleaseSaver();
                return false;
            }
            g_Timer.Reset();
            if (!pSaver->Init()) {
                CPackReader::KeepLoaded(false);
                m_sError = "the scene could not be set up";
                return false;
            }
        }
        const bool bCreated = pSaver->CreateRender(&m_RenderInfo);
        CPackReader::KeepLoaded(false);
        if (!bCreated) {
            m_sError = "this display's scene could not be loaded (more than " +
                       std::to_string((int)CD3DScreensaver::MAX_RENDER_UNITS) + " displays?)";
            // A unit that registered but failed to load would never be deleted (Done passes over
            // a drawer that did not start), keeping the scene alive with a dead unit: undo it.
            pSaver->DeleteRender(&m_RenderInfo);
            if (pSaver->m_nNumRenders == pSaver->m_nNumDeletedRenders) {
                pSaver->Done();
                CCameraWrapper::ReleaseCamera();
                CScreensaver::ReleaseSaver();
            }
            return false;
        }
    }
    m_bInitialized = true;
    return true;
}

void CDrawer::Draw()
{
    g_pSys = this;
    // The images the first frame did not bind go in before the second.
    if (m_bDrawn)
        TextureBatchFinish(this);
    m_bDrawn = true;
    if (!m_bInitialized) {
        RenderError();
        return;
    }
    if (m_RenderInfo.bPreview) {
        g_Timer.Update();
        RenderSplash();
        return;
    }
    CScreensaver* pSaver = CScreensaver::Instance();
    if (pSaver->DrivesScene(&m_RenderInfo)) {
        g_Timer.Update();
        pSaver->Update();
    }
    pSaver->DrawRender(&m_RenderInfo);
}

void CDrawer::Advance()
{
    g_pSys = this;
    if (!m_bInitialized)
        return;
    if (m_RenderInfo.bPreview) {
        g_Timer.Update();
        return;
    }
    CScreensaver* pSaver = CScreensaver::Instance();
    if (m_RenderInfo.bMainScreen) {
        g_Timer.Update();
        pSaver->Update();
    }
    pSaver->AdvanceRender(&m_RenderInfo);
}

void CDrawer::Move(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    m_RenderInfo.rcScreen = pRenderInfo->rcScreen;
    m_RenderInfo.bMainScreen = pRenderInfo->bMainScreen;
    if (m_bInitialized && !m_RenderInfo.bPreview)
        CScreensaver::Instance()->MoveRender(&m_RenderInfo);
}

void CDrawer::Done()
{
    g_pSys = this;
    if (m_bInitialized && !m_RenderInfo.bPreview) {
        CScreensaver* pSaver = CScreensaver::Instance();
        pSaver->DeleteRender(&m_RenderInfo);
        if (pSaver->m_nNumRenders == pSaver->m_nNumDeletedRenders) {
            pSaver->Done();
            CCameraWrapper::ReleaseCamera();
            CScreensaver::ReleaseSaver();
        }
    }
    m_bInitialized = false;
    // A view started again loads its textures again: the old ones must not stay behind.
    ReleaseTextures();
}

namespace {

// The textures of drawers whose contexts share their objects, loaded once for all of them.
struct STextureGroup {
    int nGroup;
    int nUsers;
    std::vector<std::string> names;
    std::vector<unsigned int> ids;
};
std::vector<STextureGroup> g_TextureGroups;

STextureGroup* FindTextureGroup(int group)
{
    for (STextureGroup& g : g_TextureGroups)
        if (g.nGroup == group)
            return &g;
    return nullptr;
}

void DeleteTextures(const std::vector<unsigned int>& ids)
{
    std::vector<GLuint> live;
    for (unsigned int id : ids)
        if (id)
            live.push_back(id);
    if (!live.empty())
        glDeleteTextures((GLsizei)live.size(), live.data());
}

}  // namespace

void CDrawer::ReleaseTextures()
{
    if (!m_nJoinedGroup && m_TextureIDs.empty())
        return;
    // Images still pending: the group's other drawers go on drawing with them; else they go.
    const STextureGroup* pShared = m_nJoinedGroup ? FindTextureGroup(m_nJoinedGroup) : nullptr;
    if (pShared && pShared->nUsers > 1)
        TextureBatchFinish(this);
    else
        TextureBatchDrop(this);
    if (m_nJoinedGroup) {
        STextureGroup* g = FindTextureGroup(m_nJoinedGroup);
        if (g && --g->nUsers == 0) {
            DeleteTextures(g->ids);
            g_TextureGroups.erase(g_TextureGroups.begin() + (g - g_TextureGroups.data()));
        }
        m_nJoinedGroup = 0;
    } else {
        DeleteTextures(m_TextureIDs);
    }
    m_TextureNames.clear();
    m_TextureIDs.clear();
    m_TextureFlags.clear();
    m_nSplashTexture = 0;
    // Hand the freed pages back, so that a stopped view leaves the process as small as it found
    // it. No glFinish: a locker may have destroyed the window already, and GLX would flush into it.
    HeapRelease();
}

unsigned int CDrawer::LoadTexture(const char* name, bool bMipmap)
{
    HALCYRA_ASSERT(name);
    for (size_t i = 0; i < m_TextureNames.size(); i++)
        if (strcasecmp(m_TextureNames[i].c_str(), name) == 0)
            return m_TextureIDs[i];
    // A drawer sharing its context's objects takes what another drawer of its group loaded.
    const int group = m_RenderInfo.nShareGroup;
    STextureGroup* shared = nullptr;
    if (!group && m_nJoinedGroup)
        ReleaseTextures();
    if (group) {
        if (m_nJoinedGroup != group) {
            ReleaseTextures();
            shared = FindTextureGroup(group);
            if (!shared) {
                g_TextureGroups.push_back(STextureGroup{group, 0, {}, {}});
                shared = &g_TextureGroups.back();
            }
            shared->nUsers++;
            m_nJoinedGroup = group;
        }
        shared = FindTextureGroup(group);
        for (size_t i = 0; i < shared->names.size(); i++)
            if (strcasecmp(shared->names[i].c_str(), name) == 0) {
                m_TextureNames.push_back(name);
                m_TextureIDs.push_back(shared->ids[i]);
                m_TextureFlags.push_back(1);
                return shared->ids[i];
            }
    }
    unsigned int texture = 0;
    // An unreadable entry is not registered, so a later request looks for it again; an entry
    // that is there but does not decode is registered as 0 and never read again.
    if (!BindImage(name, &texture, bMipmap, GL_REPEAT))
        return 0;
    m_TextureNames.push_back(name);
    m_TextureIDs.push_back(texture);
    m_TextureFlags.push_back(1);
    if (shared) {
        shared->names.push_back(name);
        shared->ids.push_back(texture);
    }
    return texture;
}

bool CDrawer::RegisterTexture(const char* name, unsigned int texture, signed char flag)
{
    HALCYRA_ASSERT(name);
    for (const std::string& s : m_TextureNames)
        if (strcasecmp(s.c_str(), name) == 0)
            return true;
    m_TextureNames.push_back(name);
    m_TextureIDs.push_back(texture);
    m_TextureFlags.push_back(flag);
    return true;
}

unsigned int CDrawer::GetTexture(const char* name, bool bMipmap)
{
    return LoadTexture(name, bMipmap);
}

bool CDrawer::IsMainScreen()
{
    return m_RenderInfo.bMainScreen;
}

bool CDrawer::CheckCaps()
{
    return CheckCapsStrings((const char*)glGetString(GL_VERSION),
                            (const char*)glGetString(GL_EXTENSIONS));
}

bool CDrawer::CheckCapsStrings(const char* version, const char* extensions)
{
    int major = 0, minor = 0;
    if (!version || sscanf(version, "%d.%d", &major, &minor) != 2)
        major = minor = 0;
    if (!extensions || !ContainsNoCase(extensions, "ARB_multitexture"))
        return false;
    // A version that does not parse counts as "not 1.x" and passes.
    return ContainsNoCase(extensions, "ARB_texture_env_combine") ||
           ContainsNoCase(extensions, "EXT_texture_env_combine") || major != 1 || minor > 2;
}

void CDrawer::RenderSplash()
{
    // The middle 70% of the image's width, stretched over the whole view.
    static const float QUAD[4][4] = {
        {0.0f, 0.0f, 0.15f, 1.0f}, {0.0f, 1.0f, 0.15f, 0.0f}, {1.0f, 1.0f, 0.85f, 0.0f}, {1.0f, 0.0f, 0.85f, 1.0f}};
    DrawScreenQuad([this] { return m_nSplashTexture; }, QUAD);
}

void CDrawer::RenderError()
{
    // The pack's picture when it can give one; the screen draws its own otherwise. The texture
    // is asked for inside an enable-bit bracket: a first load turns texturing on.
    glPushAttrib(GL_ENABLE_BIT);
    const unsigned int nPicture = CPackReader::IsOpen() ? LoadTexture("err.png", true) : 0;
    m_ErrorScreen.Draw(nPicture, m_sError.empty() ? "Halcyra could not start" : m_sError, m_eFailure);
    glPopAttrib();
}

bool CScreenSaver::Init(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    // An Init without a Done would leak the old drawer and leave its unit registered.
    delete m_pDrawer;
    m_pDrawer = new CDrawer();
    const SAppConfig* pConfig = SAppConfig::GetInstance();
    if (!pConfig->m_bPreview && pRenderInfo->bMainScreen && pConfig->m_bEnableSounds) {
        AmbientSound.Init();
        AmbientSound.SetVolume(SAppConfig::Percent(pConfig->m_nSoundVolume) / 100.0f);
    }
    // A drawer that fails shows the error screen; the shell itself has started.
    m_pDrawer->Init(pRenderInfo);
    return true;
}

void CScreenSaver::Draw()
{
    if (m_pDrawer)
        m_pDrawer->Draw();
    AmbientSound.Update();
}

void CScreenSaver::Advance()
{
    if (m_pDrawer)
        m_pDrawer->Advance();
}

void CScreenSaver::Move(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    // The music and the scene go on: only the display's place changes.
    if (m_pDrawer)
        m_pDrawer->Move(pRenderInfo);
}

void CScreenSaver::Done()
{
    // The music stops with the first view that stops.
    AmbientSound.Done();
    if (m_pDrawer) {
        m_pDrawer->Done();
        delete m_pDrawer;
    }
    m_pDrawer = nullptr;
}
