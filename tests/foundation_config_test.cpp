// The configuration record: its defaults on load, and a reset that also clears the run facts.
#include <gtest/gtest.h>

#include "saver/core/AppConfig.h"

namespace {

// One list of expected values serves both the fresh record and the reset one; EXPECT lets the
// remaining fields be compared after a mismatch.
void ExpectDefaults(const SAppConfig& c)
{
    EXPECT_EQ(c.m_bShowSun, 1);
    EXPECT_EQ(c.m_bShowTexts, 1);
    EXPECT_EQ(c.m_bShowPhotos, 1);
    EXPECT_EQ(c.m_bObserveSatellites, 1);
    EXPECT_EQ(c.m_bMoveCamera, 1);
    EXPECT_EQ(c.m_nCameraSpeed, 50);
    EXPECT_EQ(c.m_bEnableSounds, 1);
    EXPECT_EQ(c.m_nSoundVolume, 50);
    EXPECT_FALSE(c.m_bAllScreensSame);
    EXPECT_FALSE(c.m_bPreview);
}

TEST(AppConfig, LoadsWithItsDefaultsAndResetsToThem)
{
    SAppConfig* pConfig = SAppConfig::GetInstance();
    ASSERT_NE(pConfig, nullptr);
    EXPECT_EQ(SAppConfig::GetInstance(), pConfig);
    // Reads the shared record as it stands, so a change left by an earlier test in the same
    // process would fail here.
    ExpectDefaults(*pConfig);

    // Each value differs from its default (volume 3 against 50, sun 0 against 1), so the second
    // check passes only if SetDefaults rewrites these four fields.
    pConfig->m_bPreview = true;
    pConfig->m_bAllScreensSame = true;
    pConfig->m_nSoundVolume = 3;
    pConfig->m_bShowSun = 0;
    pConfig->SetDefaults();
    ExpectDefaults(*pConfig);
}

}  // namespace
