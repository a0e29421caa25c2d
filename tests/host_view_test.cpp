// host_view_test.cpp - the screen-saver view without a window: the display description from a
// frame, the mouse filter on a fake clock, the life-cycle order against a recording platform,
// and the stored settings as the sheet reads and writes them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixtures.h"
#include "host/ScreenSaverView.h"
#include "host/SettingsStore.h"
#include "host/linux/Options.h"
#include "saver/core/AppConfig.h"
#include "saver/core/Drawer.h"

namespace {

class CRecordingPlatform : public IViewPlatform {
public:
    explicit CRecordingPlatform(std::vector<std::string>* log, bool canCreate = true)
        : m_pLog(log), m_bCanCreate(canCreate) {}
    bool CreateGLView() override { m_pLog->push_back("create"); return m_bCanCreate; }
    void MakeCurrent() override { m_pLog->push_back("current"); }
    void ClearCurrent() override { m_pLog->push_back("clear"); }
    bool SetSwapInterval(int n) override { m_pLog->push_back("swap-interval " + std::to_string(n)); return false; }
    void FlushBuffer() override { m_pLog->push_back("flush"); }
    void EndScreenSaver() override { m_pLog->push_back("end"); }

private:
    std::vector<std::string>* m_pLog;
    bool m_bCanCreate;
};

std::unique_ptr<HalcyraScreenSaverView> MakeView(double x, double y, double w, double h, bool preview,
                                                 std::vector<std::string>* log) {
    return HalcyraScreenSaverView::initWithFrame(x, y, w, h, preview,
                                                 std::make_unique<CRecordingPlatform>(log));
}

double g_dFakeNow = 0.0;
double FakeNow() { return g_dFakeNow; }

std::vector<std::string> g_Logged;
void RecordLog(const char* line) { g_Logged.push_back(line); }

}  // namespace

TEST(HostView, RenderInfoFromFrame) {
    struct Case {
        double x, y, w, h;
        bool preview;
        bool main;
        int top, left, right, bottom;
    };
    const Case cases[] = {
        {0, 0, 1920, 1080, false, true, 0, 0, 1920, 1080},
        {1920, 0, 1280, 1024, false, false, 0, 1920, 3200, 1024},
        {-1280.5, 0, 1280, 1024, false, false, 0, -1280, 0, 1024},
        {0, -1080, 1920, 1080, false, false, -1080, 0, 1920, 0},
        {0, 0, 296, 184, true, true, 0, 0, 296, 184},
        {0.5, 0, 100, 100, false, false, 0, 0, 100, 100},
    };
    std::vector<std::string> log;
    int lastID = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        auto view = MakeView(c.x, c.y, c.w, c.h, c.preview, &log);
        ASSERT_TRUE(view);
        const SRenderInfo& ri = view->renderInfo();
        EXPECT_EQ(ri.bMainScreen, c.main);
        EXPECT_EQ(ri.bPreview, c.preview);
        EXPECT_EQ(ri.rcScreen.top, c.top);
        EXPECT_EQ(ri.rcScreen.left, c.left);
        EXPECT_EQ(ri.rcScreen.right, c.right);
        EXPECT_EQ(ri.rcScreen.bottom, c.bottom);
        EXPECT_EQ(ri.pScreenBuf, nullptr);
        EXPECT_GT(ri.nRenderID, lastID);  // unique and increasing in creation order
        lastID = ri.nRenderID;
    }
}

// Desktop frames are y-down with the primary anywhere; host frames are y-up with it at (0, 0).
TEST(HostView, HostFrameFromDesktop) {
    struct Case {
        int x, y, w, h;
        SHostFrame want;
    };
    const int px = 0, py = 0, ph = 1080;  // a 1920x1080 primary at the desktop's origin
    const Case cases[] = {
        {0, 0, 1920, 1080, {0, 0, 1920, 1080}},
        {1920, 0, 1280, 1024, {1920, 56, 1280, 1024}},    // right of it, tops aligned
        {-1280, 0, 1280, 1024, {-1280, 56, 1280, 1024}},  // left of it
        {0, 1080, 1920, 1080, {0, -1080, 1920, 1080}},    // below it
        {0, -768, 1024, 768, {0, 1080, 1024, 768}},       // above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const SHostFrame f = HostFrameFromDesktop(c.x, c.y, c.w, c.h, px, py, ph);
        EXPECT_EQ(f.x, c.want.x);
        EXPECT_EQ(f.y, c.want.y);
        EXPECT_EQ(f.width, c.want.width);
        EXPECT_EQ(f.height, c.want.height);
    }
    // A primary that is not at the desktop's origin still lands at (0, 0).
    const SHostFrame p = HostFrameFromDesktop(1280, 200, 1920, 1080, 1280, 200, 1080);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

TEST(HostView, CreationOrderAndFailure) {
    std::vector<std::string> log;
    auto view = MakeView(0, 0, 640, 480, false, &log);
    ASSERT_TRUE(view);
    EXPECT_EQ(log, (std::vector<std::string>{"create", "current", "swap-interval 1", "clear"}));

    // Start draws two frames at once; the first frame time is taken after the first swap.
    // There is no real context here, so the shell draws its error screen into nothing.
    setenv("XDG_CONFIG_HOME", "/nonexistent-halcyra-test", 1);
    SRunOverrides silent;
    silent.Set(&SAppConfig::m_bEnableSounds, 0);
    HalcyraScreenSaverView::SetRunOverrides(silent);
    SetTimeSource(FakeNow);
    g_dFakeNow = 7.0;
    log.clear();
    view->startAnimation();
    EXPECT_EQ(log, (std::vector<std::string>{"current", "current", "flush", "current", "flush"}));
    EXPECT_EQ(HalcyraScreenSaverView::FirstFrameTime(), 7.0);
    g_dFakeNow = 8.0;
    view->animateOneFrame();
    EXPECT_EQ(HalcyraScreenSaverView::FirstFrameTime(), 7.0);
    log.clear();
    view->stopAnimation();
    EXPECT_EQ(log, (std::vector<std::string>{"current"}));
    view->startAnimation();  // a new start waits for its own first frame
    EXPECT_EQ(HalcyraScreenSaverView::FirstFrameTime(), 8.0);
    view->stopAnimation();
    SetTimeSource(nullptr);
    HalcyraScreenSaverView::SetRunOverrides(SRunOverrides());
    unsetenv("XDG_CONFIG_HOME");

    g_Logged.clear();
    HalcyraScreenSaverView::SetLogger(RecordLog);
    log.clear();
    auto none = HalcyraScreenSaverView::initWithFrame(
        0, 0, 640, 480, false, std::make_unique<CRecordingPlatform>(&log, false));
    HalcyraScreenSaverView::SetLogger(nullptr);
    EXPECT_FALSE(none);
    EXPECT_EQ(g_Logged, (std::vector<std::string>{"Couldn't initialize OpenGL view."}));
}

// Each step is one mouse event at a fake time; the count and whether the saver was ended after it.
TEST(HostView, MouseFilterSequences) {
    struct Step {
        double t, x, y;
        int count;
        bool ended;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    // The first frame is drawn at t = 100.
    const Sequence sequences[] = {
        {"large moves inside the grace period never count",
         {{100.0, 0, 0, 0, false}, {100.5, 500, 500, 0, false}, {101.0, 0, 0, 0, false},
          {101.5, 900, 0, 0, false}, {101.99, 0, 900, 0, false}, {101.999, 700, 700, 0, false}}},
        {"five moves of 11 pixels keep it running, the sixth ends it",
         {{102.0, 100, 100, 0, false}, {102.1, 111, 100, 1, false}, {102.2, 122, 100, 2, false},
          {102.3, 122, 111, 3, false}, {102.4, 111, 111, 4, false}, {102.5, 111, 100, 5, false},
          {102.6, 100, 100, 6, true}}},
        {"10 pixels do not count and leave the start point in place",
         {{103, 100, 100, 0, false}, {103, 110, 100, 0, false}, {103, 100, 90, 0, false},
          {103, 111, 100, 1, false}, {103, 111, 100.5, 1, false}}},
        {"fractions are truncated after the difference",
         {{103, 100, 100, 0, false}, {103, 110.9, 100, 0, false}, {103, 89.1, 100, 0, false},
          {103, 88.9, 100, 1, false}}},
        {"slow drift counts once it passes 10 pixels",
         {{103, 0, 0, 0, false}, {103, 3, 0, 0, false}, {103, 6, 0, 0, false}, {103, 9, 0, 0, false},
          {103, 12, 0, 1, false}, {103, 15, 0, 1, false}}},
        {"a move in the grace period resets the count and the start point",
         {{102, 0, 0, 0, false}, {102, 20, 0, 1, false}, {102, 40, 0, 2, false},
          {101.5, 60, 0, 0, false}, {102, 80, 0, 0, false}, {102, 100, 0, 1, false}}},
    };

    SetTimeSource(FakeNow);
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        std::vector<std::string> log;
        auto view = MakeView(0, 0, 800, 600, false, &log);
        ASSERT_TRUE(view);
        HalcyraScreenSaverView::ResetMouseState();
        // Before any frame the filter ignores everything.
        g_dFakeNow = 50.0;
        view->mouseMoved(0, 0);
        view->mouseMoved(400, 400);
        EXPECT_EQ(HalcyraScreenSaverView::MouseMoveCount(), 0);
        g_dFakeNow = 100.0;
        view->animateOneFrame();
        EXPECT_EQ(HalcyraScreenSaverView::FirstFrameTime(), 100.0);
        log.clear();
        for (size_t i = 0; i < seq.steps.size(); ++i) {
            const Step& s = seq.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            g_dFakeNow = s.t;
            view->mouseMoved(s.x, s.y);
            EXPECT_EQ(HalcyraScreenSaverView::MouseMoveCount(), s.count);
            const bool ended = !log.empty() && log.back() == "end";
            EXPECT_EQ(ended, s.ended);
        }
    }
    SetTimeSource(nullptr);
    HalcyraScreenSaverView::ResetMouseState();
}

// ---- stored settings through the view, with a sheet that only holds values ----

namespace {

class CFakeSheet : public IConfigSheet {
public:
    bool IsLoaded() override { return true; }
    bool IsVisible() override { return m_bVisible; }
    int GetState(ESheetOutlet o) override { return m_Values[o]; }
    void SetState(ESheetOutlet o, int s) override { m_Values[o] = s; }
    int GetIntValue(ESheetOutlet o) override { return m_Values[o]; }
    void SetIntValue(ESheetOutlet o, int v) override { m_Values[o] = v; }
    void SetText(ESheetOutlet o, const char* t) override { m_Texts[o] = t; }
    void SetEnabled(ESheetOutlet o, bool e) override { m_Enabled[o] = e; }
    std::string GetString(ESheetOutlet o) override { return m_Texts[o]; }
    void SetString(ESheetOutlet o, const char* t) override { m_Texts[o] = t; }

    bool m_bVisible = true;
    std::map<ESheetOutlet, int> m_Values;
    std::map<ESheetOutlet, std::string> m_Texts;
    std::map<ESheetOutlet, bool> m_Enabled;
};

class HostSettings : public testing::Test {
protected:
    void SetUp() override {
        m_sDir = UseConfigHome("view");
        ASSERT_FALSE(m_sDir.empty());
        HalcyraScreenSaverView::SetSheetLoader([this](HalcyraScreenSaverView*) {
            auto sheet = std::make_unique<CFakeSheet>();
            m_pSheet = sheet.get();
            return sheet;
        });
        m_pView = MakeView(0, 0, 640, 480, true, &m_Log);
        ASSERT_TRUE(m_pView);
    }
    void TearDown() override {
        HalcyraScreenSaverView::SetSheetLoader(nullptr);
        LeaveConfigHome(m_sDir);
    }
    std::string StorePath() const { return m_sDir + "/halcyra/halcyra.conf"; }
    void WriteStore(const std::string& text) {
        mkdir((m_sDir + "/halcyra").c_str(), 0700);
        std::ofstream(StorePath(), std::ios::binary) << text;
    }
    std::string ReadStore() const {
        std::ifstream in(StorePath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool StoreExists() const {
        struct stat st;
        return stat(StorePath().c_str(), &st) == 0;
    }

    std::string m_sDir;
    std::vector<std::string> m_Log;
    std::unique_ptr<HalcyraScreenSaverView> m_pView;
    CFakeSheet* m_pSheet = nullptr;
};

struct SConfigValues {
    int volume, sounds, texts, photos, visits;
    bool same;
    int speed;
};

SConfigValues Current() {
    const SAppConfig* c = SAppConfig::GetInstance();
    return {c->m_nSoundVolume, c->m_bEnableSounds, c->m_bShowTexts, c->m_bShowPhotos,
            c->m_bObserveSatellites, c->m_bAllScreensSame, c->m_nCameraSpeed};
}

void ExpectConfig(const SConfigValues& want) {
    SConfigValues got = Current();
    EXPECT_EQ(got.volume, want.volume);
    EXPECT_EQ(got.sounds, want.sounds);
    EXPECT_EQ(got.texts, want.texts);
    EXPECT_EQ(got.photos, want.photos);
    EXPECT_EQ(got.visits, want.visits);
    EXPECT_EQ(got.same, want.same);
    EXPECT_EQ(got.speed, want.speed);
}

const SConfigValues DEFAULTS = {50, 1, 1, 1, 1, false, 50};

}  // namespace

TEST_F(HostSettings, ReadDefaultsFromStoreContents) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
        SConfigValues want;
    };
    const Case cases[] = {
        {"fresh store", nullptr, DEFAULTS},
        {"only SoundVolume = 70", "[Settings]\nSoundVolume=70\n", {70, 0, 0, 0, 0, false, 0}},
        {"keys without SoundVolume are ignored", "[Settings]\nEnableSounds=0\nCameraSpeed=9\n", DEFAULTS},
        {"all seven, unclamped",
         "[Settings]\nSoundVolume=250\nEnableSounds=7\nShowTexts=0\nShowPhotos=1\n"
         "ObserveSatellites=0\nAllScreensSame=2\nCameraSpeed=-3\n",
         {250, 7, 0, 1, 0, true, -3}},
        {"corrupted file", "\x01\x02garbage without groups\n=\n[", DEFAULTS},
        {"truncated mid-file", "[Settings]\nSoundVolume=70\nEnableSo", {70, 0, 0, 0, 0, false, 0}},
        {"a volume that is not a number: its default, the rest as stored",
         "[Settings]\nSoundVolume=loud\nShowTexts=1\n", {50, 0, 1, 0, 0, false, 0}},
        {"one value that cannot be read costs only itself",
         "\xEF\xBB\xBFSoundVolume=70\nEnableSounds=1\nShowTexts=nan\nShowPhotos=1\n[Settings]\n"
         "ObserveSatellites=1\nAllScreensSame=1\nCameraSpeed=12345678901234567890\n",
         {70, 1, 1, 1, 1, true, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(StorePath().c_str());
        if (c.text) WriteStore(c.text);
        SAppConfig::GetInstance()->m_nSoundVolume = 12345;
        SAppConfig::GetInstance()->m_bPreview = true;
        m_pView->readDefaults();
        ExpectConfig(c.want);
        EXPECT_FALSE(SAppConfig::GetInstance()->m_bPreview);  // SetDefaults ran first
    }
}

TEST_F(HostSettings, NothingIsWrittenWhileTheSheetIsClosed) {
    // A fresh store stays absent, and a damaged one stays byte for byte, over a whole run.
    m_pView->readDefaults();
    m_pView->writeDefaults();
    EXPECT_FALSE(StoreExists());

    const std::string damaged = "[Settings\nSoundVolume=70\n\xff";
    WriteStore(damaged);
    m_pView->readDefaults();
    ExpectConfig({70, 0, 0, 0, 0, false, 0});
    m_pView->writeDefaults();
    EXPECT_EQ(ReadStore(), damaged);

    // A loaded but hidden sheet stores nothing either.
    ASSERT_TRUE(m_pView->configureSheet());
    m_pSheet->m_bVisible = false;
    m_pSheet->SetIntValue(IBSoundVolume, 5);
    m_pView->writeDefaults();
    EXPECT_EQ(ReadStore(), damaged);

    // The sheet says what it could not read and where a save keeps the old file.
    EXPECT_NE(m_pSheet->m_Texts[IBMessageLabel].find("saving keeps the old file as " + StorePath() + ".bak"),
              std::string::npos)
        << m_pSheet->m_Texts[IBMessageLabel];

    // Closing the visible sheet writes its values, keeping the damaged file whole beside it.
    m_pSheet->m_bVisible = true;
    m_pView->closeSheet();
    m_pView->readDefaults();
    EXPECT_EQ(Current().volume, 5);
    std::ifstream in(StorePath() + ".bak", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

TEST_F(HostSettings, SheetFillResetAndClose) {
    WriteStore("[Settings]\nSoundVolume=70\nEnableSounds=0\nShowTexts=1\nShowPhotos=0\n"
               "ObserveSatellites=1\nAllScreensSame=1\nCameraSpeed=20\n");
    IConfigSheet* sheet = m_pView->configureSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(m_pSheet->m_Texts[IBNameTextField], "Halcyra");
    EXPECT_FALSE(m_pSheet->m_Texts[IBVersionTextField].empty());
    EXPECT_EQ(sheet->GetIntValue(IBSoundVolume), 70);
    EXPECT_EQ(sheet->GetState(IBEnableSounds), 0);
    EXPECT_EQ(sheet->GetState(IBShowPhotos), 0);
    EXPECT_EQ(sheet->GetState(IBAllScreensSame), 1);
    EXPECT_EQ(sheet->GetIntValue(IBCameraSpeed), 20);
    EXPECT_FALSE(m_pSheet->m_Enabled[IBSoundVolume]);
    EXPECT_FALSE(m_pSheet->m_Enabled[IBSoundVolumeLabel]);

    // The sound box switches the volume control and its label at once.
    sheet->SetState(IBEnableSounds, 1);
    m_pView->soundCheck();
    EXPECT_TRUE(m_pSheet->m_Enabled[IBSoundVolume]);
    EXPECT_TRUE(m_pSheet->m_Enabled[IBSoundVolumeLabel]);

    // A second request returns the same sheet as the user left it.
    sheet->SetIntValue(IBCameraSpeed, 33);
    EXPECT_EQ(m_pView->configureSheet(), sheet);
    EXPECT_EQ(sheet->GetIntValue(IBCameraSpeed), 33);

    // Reset stores nothing by itself; close stores the seven defaults.
    const std::string before = ReadStore();
    m_pView->resetSheet();
    EXPECT_EQ(ReadStore(), before);
    m_pView->closeSheet();
    CSettingsStore stored;
    const std::pair<const char*, int> want[] = {
        {"SoundVolume", 50}, {"EnableSounds", 1}, {"ShowTexts", 1}, {"ShowPhotos", 1},
        {"ObserveSatellites", 1}, {"AllScreensSame", 0}, {"CameraSpeed", 50}};
    for (const auto& kv : want) {
        EXPECT_TRUE(stored.HasKey(kv.first)) << kv.first;
        EXPECT_EQ(stored.IntegerForKey(kv.first), kv.second) << kv.first;
    }
}

TEST_F(HostSettings, RunOverridesWinOverTheStoreButAreNotStored) {
    WriteStore("[Settings]\nSoundVolume=70\nEnableSounds=1\nShowTexts=1\nShowPhotos=1\n"
               "ObserveSatellites=1\nAllScreensSame=0\nCameraSpeed=20\n");
    SRunOverrides o;
    o.Set(&SAppConfig::m_nSoundVolume, 10);
    o.Set(&SAppConfig::m_bEnableSounds, 0);
    o.Set(&SAppConfig::m_bAllScreensSame, 1);
    o.Set(&SAppConfig::m_nCameraSpeed, 90);
    HalcyraScreenSaverView::SetRunOverrides(o);
    // startAnimation applies them right after reading the store; the recording platform has no
    // context, so the shell shows its error screen, which is all this needs.
    m_pView->startAnimation();
    ExpectConfig({10, 0, 1, 1, 1, true, 90});
    EXPECT_TRUE(SAppConfig::GetInstance()->m_bPreview);
    m_pView->stopAnimation();
    HalcyraScreenSaverView::SetRunOverrides(SRunOverrides());
    m_pView->readDefaults();
    ExpectConfig({70, 1, 1, 1, 1, false, 20});
}

// Two sheets open at once: each close writes only what its own sheet changed, over the file as
// it is then, so neither undoes the other; a folder chosen in one survives the other's close.
TEST_F(HostSettings, TwoSheetsOpenAtOnceKeepEachOthersChanges) {
    WriteStore("[Settings]\nSoundVolume=70\nEnableSounds=1\nShowTexts=1\nShowPhotos=1\n"
               "ObserveSatellites=1\nAllScreensSame=0\nCameraSpeed=20\n");
    ASSERT_TRUE(m_pView->configureSheet());
    CFakeSheet* first = m_pSheet;
    auto other = MakeView(0, 0, 640, 480, true, &m_Log);
    ASSERT_TRUE(other->configureSheet());
    CFakeSheet* second = m_pSheet;
    ASSERT_NE(first, second);

    first->SetIntValue(IBSoundVolume, 10);
    first->SetString(IBPhotoFolder, "/home/someone/Pictures");
    second->SetIntValue(IBCameraSpeed, 90);
    second->SetState(IBShowTexts, 0);
    EXPECT_TRUE(m_pView->closeSheet());
    EXPECT_TRUE(other->closeSheet());

    CSettingsStore stored;
    EXPECT_EQ(stored.IntegerForKey("SoundVolume"), 10);
    EXPECT_EQ(stored.IntegerForKey("CameraSpeed"), 90);
    EXPECT_EQ(stored.IntegerForKey("ShowTexts"), 0);
    EXPECT_EQ(stored.IntegerForKey("EnableSounds"), 1);
    EXPECT_EQ(stored.StringForKey("PhotoFolder"), "/home/someone/Pictures");
    m_pView->readDefaults();
    EXPECT_EQ(SAppConfig::GetInstance()->m_sPhotoFolder, "/home/someone/Pictures");
}

// A store that cannot be read shows the defaults and says so; closing does not replace it, and
// the failed save is in the sheet and on stderr.
TEST_F(HostSettings, AStoreThatCannotBeReadIsShownAsDefaultsAndKept) {
    mkdir((m_sDir + "/halcyra").c_str(), 0700);
    ASSERT_EQ(symlink("/dev/zero", StorePath().c_str()), 0);
    HalcyraScreenSaverView::SetLogger(RecordLog);
    g_Logged.clear();
    ASSERT_TRUE(m_pView->configureSheet());
    ExpectConfig(DEFAULTS);
    EXPECT_NE(m_pSheet->m_Texts[IBMessageLabel].find("could not be read"), std::string::npos)
        << m_pSheet->m_Texts[IBMessageLabel];
    m_pSheet->SetIntValue(IBSoundVolume, 5);
    EXPECT_FALSE(m_pView->closeSheet());
    EXPECT_NE(m_pSheet->m_Texts[IBMessageLabel].find("not saved"), std::string::npos);
    ASSERT_EQ(g_Logged.size(), 1u);
    EXPECT_NE(g_Logged[0].find("not saved"), std::string::npos);
    HalcyraScreenSaverView::SetLogger(nullptr);
    struct stat st;
    ASSERT_EQ(lstat(StorePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A run between opening and closing the sheet (its settings overridden for that run, the sheet
// hidden) does not change what the sheet compares against: a value changed to the run's
// override is still stored.
TEST_F(HostSettings, ARunWhileTheSheetIsHiddenDoesNotHideItsChanges) {
    WriteStore("[Settings]\nSoundVolume=70\nEnableSounds=1\nShowTexts=1\nShowPhotos=1\n"
               "ObserveSatellites=1\nAllScreensSame=0\nCameraSpeed=20\n");
    ASSERT_TRUE(m_pView->configureSheet());
    m_pSheet->m_bVisible = false;
    SRunOverrides o;
    o.Set(&SAppConfig::m_nSoundVolume, 10);
    HalcyraScreenSaverView::SetRunOverrides(o);
    m_pView->startAnimation();
    m_pView->stopAnimation();
    HalcyraScreenSaverView::SetRunOverrides(SRunOverrides());
    m_pSheet->m_bVisible = true;
    m_pSheet->SetIntValue(IBSoundVolume, 10);
    EXPECT_TRUE(m_pView->closeSheet());
    EXPECT_EQ(CSettingsStore().IntegerForKey("SoundVolume"), 10);
}

// Every row of the settings table from its flag through the run's overrides to the store, then
// through the sheet back to the store: a setting wired in one place and not in another fails.
TEST_F(HostSettings, EveryRowRoundTripsFromItsFlagThroughTheStoreAndTheSheet) {
    const SAppConfig defaults;
    auto expectSettings = [](const SAppConfig& got, const SAppConfig& want, const char* stage) {
        for (const SSettingRow& r : SettingsTable())
            EXPECT_EQ(SettingText(r, got), SettingText(r, want)) << stage << ": " << r.sKey;
    };
    for (const SSettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.sKey);
        std::remove(StorePath().c_str());
        const SAppConfig want = NonDefaultFor(row, m_sDir);

        std::vector<std::string> args = {"halcyra"};
        for (const std::string& a : ArgsFor(row, want)) args.push_back(a);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        SHostCommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine((int)argv.size(), argv.data(), &line, &error)) << error;
        for (const SSettingRow& other : SettingsTable())
            EXPECT_EQ(line.overrides.Has(other), &other == &row) << "given: " << other.sKey;

        HalcyraScreenSaverView::SetRunOverrides(line.overrides);
        const SAppConfig run = HalcyraScreenSaverView::RunSettings();
        expectSettings(run, want, "the run");
        HalcyraScreenSaverView::SetRunOverrides(SRunOverrides());
        expectSettings(HalcyraScreenSaverView::RunSettings(), defaults, "not stored by the run");

        {
            CSettingsStore store;
            WriteChangedSettings(run, defaults, &store);
            ASSERT_TRUE(store.Synchronize());
        }
        expectSettings(HalcyraScreenSaverView::RunSettings(), want, "the store");

        auto view = MakeView(0, 0, 640, 480, true, &m_Log);
        ASSERT_TRUE(view->configureSheet());
        EXPECT_EQ(SheetText(m_pSheet, row), SettingText(row, want));
        SetSheetFrom(m_pSheet, row, defaults);
        EXPECT_TRUE(view->closeSheet());
        expectSettings(HalcyraScreenSaverView::RunSettings(), defaults, "the sheet's close");
        EXPECT_NE(ReadStore().find(std::string("\n") + row.sKey + "="), std::string::npos);
    }
}
