// d3dsaver.cpp - the render-unit table of the scene: one unit per display that shows it, at most
// ten per scene lifetime, their union rectangle, and each unit's projection (its own frustum, or
// its slice of one frustum spanning the union of all displays).
#include "core/d3dsaver.h"

#include <algorithm>
#include <cstring>

#include "core/AppConfig.h"
#include "core/Assert.h"
#include "core/GL.h"
#include "core/SharedScene.h"

namespace {
void GrowRect(SRect* pTotal, const SRect& rc)
{
    pTotal->left = std::min(pTotal->left, rc.left);
    pTotal->top = std::min(pTotal->top, rc.top);
    pTotal->right = std::max(pTotal->right, rc.right);
    pTotal->bottom = std::max(pTotal->bottom, rc.bottom);
}

// The union starts at the origin; a scene shared with other processes also holds their displays,
// as one process showing every display would have grown it.
SRect StartingUnion()
{
    SRect rc{0, 0, 0, 0};
    if (const SSharedScene* pShared = GetSharedScene())
        GrowRect(&rc, pShared->rcUnion);
    return rc;
}
}  // namespace

CD3DScreensaver::CD3DScreensaver()
    : m_nNumRenders(0),
      m_nNumDeletedRenders(0),
      m_bAllScreensSame(true),
      m_rcTotal{0, 0, 0, 0},
      m_rcRender{0, 0, 0, 0},
      m_fTime(0.0f),
      m_fElapsedTime(0.0f)
{
    for (SRenderInfo& unit : m_RenderUnits)
        unit = SRenderInfo{};
}

bool CD3DScreensaver::Init()
{
    m_bAllScreensSame = SAppConfig::GetInstance()->m_bAllScreensSame;
    // Only ever called with no unit created, so the deleted count is already 0.
    m_nNumRenders = 0;
    m_rcTotal = StartingUnion();
    if (PreInit() != 1)
        return false;
    return OneTimeSceneInit() == 1;
}

void CD3DScreensaver::Done()
{
    FinalCleanup();
}

unsigned int CD3DScreensaver::FindRender(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    for (int i = 0; i < m_nNumRenders; i++)
        if (m_RenderUnits[i].nRenderID == pRenderInfo->nRenderID)
            return (unsigned int)i;
    return (unsigned int)-1;
}

bool CD3DScreensaver::CreateRender(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    if (FindRender(pRenderInfo) != (unsigned int)-1)
        return true;
    // Slots are never reused: deleted units still count against the ten.
    if (m_nNumRenders > MAX_RENDER_UNITS - 1)
        return false;
    m_RenderUnits[m_nNumRenders++] = *pRenderInfo;

    const SRect& rc = pRenderInfo->rcScreen;
    m_rcRender = rc;
    GrowRect(&m_rcTotal, rc);

    SwitchToRenderUnit(FindRender(pRenderInfo));
    return InitDeviceObjects() == 1;
}

void CD3DScreensaver::MoveRender(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    const unsigned int index = FindRender(pRenderInfo);
    if (index == (unsigned int)-1)
        return;
    m_RenderUnits[index].rcScreen = pRenderInfo->rcScreen;
    m_RenderUnits[index].bMainScreen = pRenderInfo->bMainScreen;
    // Deleted units keep their rectangles, so the union still never shrinks when a display stops.
    m_rcTotal = StartingUnion();
    for (int i = 0; i < m_nNumRenders; i++)
        GrowRect(&m_rcTotal, m_RenderUnits[i].rcScreen);
}

bool CD3DScreensaver::DrivesScene(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    if (pRenderInfo->bMainScreen)
        return true;
    int first = -1;
    for (int i = 0; i < m_nNumRenders; i++) {
        if (m_RenderUnits[i].nRenderID == -1)
            continue;
        if (m_RenderUnits[i].bMainScreen)
            return false;
        if (first < 0)
            first = i;
    }
    return first >= 0 && m_RenderUnits[first].nRenderID == pRenderInfo->nRenderID;
}

void CD3DScreensaver::DrawRender(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    const unsigned int index = FindRender(pRenderInfo);
    if (index == (unsigned int)-1)
        return;
    SwitchToRenderUnit(index);
    Render();
}

void CD3DScreensaver::DeleteRender(const SRenderInfo* pRenderInfo)
{
    HALCYRA_ASSERT(pRenderInfo);
    const unsigned int index = FindRender(pRenderInfo);
    if (index == (unsigned int)-1)
        return;
    SetDevice(index);
    DeleteDeviceObjects();
    m_RenderUnits[index].nRenderID = -1;
    m_nNumDeletedRenders++;
    HALCYRA_ASSERT(m_nNumDeletedRenders <= m_nNumRenders);
}

void CD3DScreensaver::SwitchToRenderUnit(unsigned int iRenderUnit)
{
    HALCYRA_ASSERT(iRenderUnit < (unsigned int)m_nNumRenders);
    m_rcRender = m_RenderUnits[iRenderUnit].rcScreen;
    SetDevice(iRenderUnit);
}

void CD3DScreensaver::Update()
{
    HALCYRA_ASSERT(g_pSys);
    m_fTime = (float)g_Timer.m_dTime;
    m_fElapsedTime = (float)g_Timer.m_dElapsed;
    FrameMove();
}

void CD3DScreensaver::BuildProjectionMatrix(float fNear, float fFar, D3DXMATRIX* pOut)
{
    // Integer arithmetic throughout, as the rectangles are: the halvings truncate towards zero.
    const SRect& ref = m_bAllScreensSame ? m_rcRender : m_rcTotal;
    const int cx = (ref.left + ref.right) / 2;
    const int cy = (ref.top + ref.bottom) / 2;
    const int size = std::min(ref.right - ref.left, ref.bottom - ref.top);

    const float l = (float)(m_rcRender.left - cx) / (float)size;
    const float r = (float)(m_rcRender.right - cx) / (float)size;
    // Host y grows upwards, so the rectangle's top is the frustum's bottom.
    const float b = (float)(m_rcRender.top - cy) / (float)size;
    const float t = (float)(m_rcRender.bottom - cy) / (float)size;
    D3DXMatrixPerspectiveOffCenterLH(pOut, l * fNear, r * fNear, b * fNear, t * fNear, fNear, fFar);
}

D3DXMATRIX CD3DScreensaver::SetProjectionMatrix(float fNear, float fFar)
{
    D3DXMATRIX mat;
    BuildProjectionMatrix(fNear, fFar, &mat);
    glMatrixMode(GL_PROJECTION);
    // Row-vector row-major memory is exactly OpenGL's column-vector column-major order.
    glLoadMatrixf(mat);
    return mat;
}
