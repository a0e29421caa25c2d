// sheet_gtk_test.cpp - the GTK settings sheet on a private Xvfb, driven the way a user drives it:
// clicks go through GTK's own signal paths, and the store is read back from its file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host_fixtures.h"
#include "resources_fixtures.h"
#include "host/ScreenSaverView.h"
#include "host/SettingsStore.h"
#include "host/gtk/SheetLauncher.h"
#include "host/gtk/SheetModule.h"

// GTK, GLib and fontconfig keep caches for the life of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer hides a leak when one of these patterns occurs in a module, function or source
    // name on its allocation stack. Entries without ".so", such as libpango, therefore also cover
    // sibling libraries such as libpangocairo.
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\nleak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\n"
           "leak:libX11.so\nleak:libatk\nleak:libharfbuzz.so\n";
}

namespace fs = std::filesystem;

namespace {

// Runs parallel to the members of SSettings: Store and ExpectStored pair KEYS[i] with values[i]. A
// key added or moved here needs the same change there, and in the loops that count to 7.
const char* const KEYS[] = {"SoundVolume", "EnableSounds", "ShowTexts", "ShowPhotos",
                            "ObserveSatellites", "AllScreensSame", "CameraSpeed"};

// The seven stored values in the store's key order.
struct SSettings {
    // The declaration order is the index order: [0] is volume, [3] is photos, [6] is speed.
    // Reordering these members would silently store values under the wrong keys.
    int volume, sounds, texts, photos, visits, same, speed;
    int operator[](int i) const { return (&volume)[i]; }
};
// Expected both when no store file exists and after a Reset. Every switch is on except "same", and
// both sliders stand at 50.
const SSettings DEFAULTS = {50, 1, 1, 1, 1, 0, 50};

// Empty until the environment's SetUp has run, so nothing may build a path from it during static
// initialisation.
fs::path g_Root;

// A private X server and home for the whole process: GLib reads the XDG folders only once.
class CSheetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_Root = MakeTempDir("sheet");
        ASSERT_FALSE(g_Root.empty());
        for (const char* dir : {"home", "config", "data/applications", "cache"})
            fs::create_directories(g_Root / dir);
        setenv("HOME", (g_Root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (g_Root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_Root / "cache").c_str(), 1);
        setenv("GTK_A11Y", "none", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        // No session bus: GIO would launch one on the private X server, whose end then ends us.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        InstallFakeBrowser();
        StartXvfb();

        int argc = 1;
        char name[] = "sheet_gtk_test";
        char* args[] = {name, nullptr};
        char** argv = args;
        std::string error;
        ASSERT_TRUE(InstallGtkSheetLoader(&argc, &argv, &error)) << error;
    }

    void TearDown() override {
        // The pid is still -1 if SetUp stopped before the fork or the fork failed, and kill(-1)
        // would signal every process this user may signal. Waiting afterwards reaps the child.
        if (m_Xvfb > 0) {
            kill(m_Xvfb, SIGTERM);
            waitpid(m_Xvfb, nullptr, 0);
        }
        // The error_code form does not throw, so a file that cannot be deleted leaves the folder
        // behind without failing the run.
        std::error_code ignored;
        fs::remove_all(g_Root, ignored);
    }

private:
    // The desktop's default browser, as GIO finds it: records the address it was asked to open.
    static void InstallFakeBrowser() {
        const fs::path script = g_Root / "fake-browser";
        // The address goes to a .tmp file that is then renamed. A rename within one folder is
        // atomic, so a test that polls for "opened" never reads half an address. printf '%s' adds
        // no newline, which lets the test compare the content exactly.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (g_Root / "opened").string()
                              << ".tmp' && mv '" << (g_Root / "opened").string() << ".tmp' '"
                              << (g_Root / "opened").string() << "'\n";
        // A new file has no execute permission, and without it the desktop entry's Exec line could
        // not start the script.
        fs::permissions(script, fs::perms::owner_all);
        // %u hands the script a single address, which it reads as $1.
        std::ofstream(g_Root / "data/applications/halcyra-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        // This list makes the entry the default for both schemes. GIO looks for it in
        // XDG_CONFIG_HOME, and for the entry itself under applications in XDG_DATA_HOME.
        std::ofstream(g_Root / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=halcyra-test-browser.desktop\n"
               "x-scheme-handler/https=halcyra-test-browser.desktop\n";
    }

    // With -displayfd the server picks a free display itself and writes its number to the given
    // descriptor once it accepts connections. The pipe thus serves as both answer and ready
    // signal, and parallel runs do not fight over a fixed number.
    void StartXvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_Xvfb = fork();
        ASSERT_GE(m_Xvfb, 0);
        if (m_Xvfb == 0) {
            // Has the kernel end the server if the test process dies before TearDown. The setting
            // survives the exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            // The write end stays open across the exec, and the server learns its descriptor
            // number as text.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", (char*)nullptr);
            // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers
            // inherited from the test process, which would otherwise run or be flushed twice.
            _exit(127);
        }
        // The parent has to drop its own copy of the write end. Otherwise a server that dies early
        // would never give end of file, and the loop below would sit out its whole timeout.
        close(fds[1]);
        std::string number;
        pollfd pfd = {fds[0], POLLIN, 0};
        // The loop takes one byte at a time and stops at the newline, at end of file, or after 20
        // seconds without data. "99" and a newline give DISPLAY ":99"; a failed start leaves the
        // number empty.
        char c;
        while (poll(&pfd, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start (scripts/setup.sh installs xvfb)";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    pid_t m_Xvfb = -1;
};

// Registers the environment during static initialisation, before the tests run. GoogleTest takes
// ownership and deletes it, so the pointer must not be deleted here.
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CSheetEnvironment);

class SheetTest : public ::testing::Test {
protected:
    // Leaves each test without a stored file or a recorded address. A missing file is no error
    // here. The table test also calls this by hand between its cases.
    void SetUp() override {
        std::error_code ignored;
        fs::remove(CSettingsStore::DefaultPath(), ignored);
        fs::remove(g_Root / "opened", ignored);
    }

    // One view with its sheet loaded, shown as `halcyra --configure` shows it.
    IGtkSheet* Open(std::unique_ptr<HalcyraScreenSaverView>& view) {
        // Creates a view only for an empty pointer, so passing the same view again reopens its
        // existing sheet. Failures are reported with EXPECT and a null return, because ASSERT
        // cannot be used in a function that returns a value; callers assert on the result.
        if (!view) view = CreateSheetOwnerView();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        IConfigSheet* sheet = view->configureSheet();
        EXPECT_NE(sheet, nullptr) << LastSheetLoadError();
        if (!sheet) return nullptr;
        // The cast relies on the loader installed in the environment, which makes the view's sheet
        // a GTK one.
        IGtkSheet* gtkSheet = static_cast<IGtkSheet*>(sheet);
        gtkSheet->Show();
        gtkSheet->RunPending();
        return gtkSheet;
    }

    static void Store(const SSettings& values) {
        CSettingsStore store;
        for (int i = 0; i < 7; ++i) store.SetInteger(values[i], KEYS[i]);
        // Written out before the sheet opens, since the view reads through a store object of its
        // own.
        ASSERT_TRUE(store.Synchronize());
    }

    static void ExpectStored(const SSettings& expected) {
        // A new store object reads what was really saved, not values held by the sheet or by an
        // earlier store.
        CSettingsStore store;
        for (int i = 0; i < 7; ++i) {
            // Tells a stored 0 from a key that was never written.
            EXPECT_TRUE(store.HasKey(KEYS[i])) << KEYS[i];
            EXPECT_EQ(store.IntegerForKey(KEYS[i]), expected[i]) << KEYS[i];
        }
    }

    static void ExpectControls(IGtkSheet* sheet, const SSettings& expected) {
        EXPECT_EQ(sheet->GetIntValue(IBSoundVolume), expected.volume);
        EXPECT_EQ(sheet->GetState(IBEnableSounds), expected.sounds);
        EXPECT_EQ(sheet->GetState(IBShowTexts), expected.texts);
        EXPECT_EQ(sheet->GetState(IBShowPhotos), expected.photos);
        EXPECT_EQ(sheet->GetState(IBObserveSatellites), expected.visits);
        EXPECT_EQ(sheet->GetState(IBAllScreensSame), expected.same);
        EXPECT_EQ(sheet->GetIntValue(IBCameraSpeed), expected.speed);
        // The volume and its label follow the sounds box.
        EXPECT_EQ(sheet->IsEnabled(IBSoundVolume), expected.sounds != 0);
        EXPECT_EQ(sheet->IsEnabled(IBSoundVolumeLabel), expected.sounds != 0);
    }
};

TEST_F(SheetTest, OpeningFillsTheControlsFromTheStore) {
    struct SCase {
        const char* name;
        bool stored;
        SSettings store;
        SSettings shown;
    };
    // In the last case 150 shows as 100 and -5 as 0, while the 7 under AllScreensSame shows as a
    // ticked box, state 1. The first case never uses its store column.
    const SCase cases[] = {
        {"fresh store", false, {}, DEFAULTS},
        {"all stored", true, {70, 0, 1, 0, 1, 1, 20}, {70, 0, 1, 0, 1, 1, 20}},
        {"inverse of the defaults", true, {0, 0, 0, 0, 0, 1, 100}, {0, 0, 0, 0, 0, 1, 100}},
        // Out-of-range stored values: the sliders hold them at their ends.
        {"beyond the ranges", true, {150, 1, 1, 1, 1, 7, -5}, {100, 1, 1, 1, 1, 1, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, not per case. Without this call the file of one
        // case would still be there for the next.
        SetUp();
        if (c.stored) Store(c.store);
        std::unique_ptr<HalcyraScreenSaverView> view;
        IGtkSheet* sheet = Open(view);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->IsLoaded());
        EXPECT_TRUE(sheet->IsVisible());
        ExpectControls(sheet, c.shown);
        EXPECT_STREQ(sheet->GetText(IBNameTextField), "Halcyra");
        EXPECT_STREQ(sheet->GetText(IBVersionTextField), HalcyraScreenSaverView::BundleVersion());
        // Opening stores nothing.
        EXPECT_EQ(fs::exists(CSettingsStore::DefaultPath()), c.stored);
    }
}

TEST_F(SheetTest, ResetThenCloseStoresTheSevenDefaults) {
    // Differs from DEFAULTS in all seven values, so a control that Reset misses cannot pass
    // unnoticed.
    const SSettings changed = {10, 0, 0, 0, 0, 1, 90};
    Store(changed);
    std::unique_ptr<HalcyraScreenSaverView> view;
    IGtkSheet* sheet = Open(view);
    ASSERT_NE(sheet, nullptr);
    ExpectControls(sheet, changed);

    sheet->Click(SheetResetButton);
    ExpectControls(sheet, DEFAULTS);
    ExpectStored(changed);  // nothing stored before the close

    sheet->Click(SheetCloseButton);
    EXPECT_FALSE(sheet->IsVisible());
    ExpectStored(DEFAULTS);
}

TEST_F(SheetTest, TurningSoundsOffDisablesTheVolumeAtOnce) {
    std::unique_ptr<HalcyraScreenSaverView> view;
    IGtkSheet* sheet = Open(view);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->IsEnabled(IBSoundVolume));

    // No event loop in between: the click alone must do it.
    sheet->ClickOutlet(IBEnableSounds);
    EXPECT_EQ(sheet->GetState(IBEnableSounds), 0);
    EXPECT_FALSE(sheet->IsEnabled(IBSoundVolume));
    EXPECT_FALSE(sheet->IsEnabled(IBSoundVolumeLabel));
    // Only the volume and its label depend on the sounds box; the other slider stays usable.
    EXPECT_TRUE(sheet->IsEnabled(IBCameraSpeed));

    sheet->ClickOutlet(IBEnableSounds);
    EXPECT_TRUE(sheet->IsEnabled(IBSoundVolume));
    EXPECT_TRUE(sheet->IsEnabled(IBSoundVolumeLabel));

    // Reset turns the sounds back on, and the volume with them.
    sheet->ClickOutlet(IBEnableSounds);
    sheet->Click(SheetResetButton);
    EXPECT_TRUE(sheet->IsEnabled(IBSoundVolume));
    EXPECT_TRUE(sheet->IsEnabled(IBSoundVolumeLabel));
}

TEST_F(SheetTest, ReopeningShowsTheControlsAsTheyWereLeft) {
    // What the steps below make of the defaults: both sliders are set, sounds, photos and visits
    // each go from 1 to 0 with one click, and "same" goes from 0 to 1. Texts is not touched and
    // stays 1.
    const SSettings left = {33, 0, 1, 0, 0, 1, 75};
    std::unique_ptr<HalcyraScreenSaverView> view;
    IGtkSheet* sheet = Open(view);
    ASSERT_NE(sheet, nullptr);
    sheet->SetIntValue(IBSoundVolume, 33);  // as a drag of the slider leaves it
    sheet->SetIntValue(IBCameraSpeed, 75);
    sheet->ClickOutlet(IBEnableSounds);
    sheet->ClickOutlet(IBShowPhotos);
    sheet->ClickOutlet(IBObserveSatellites);
    sheet->ClickOutlet(IBAllScreensSame);

    // Asked again before closing: the same sheet, untouched by the store.
    EXPECT_EQ(view->configureSheet(), sheet);
    ExpectControls(sheet, left);

    sheet->Click(SheetCloseButton);
    ExpectStored(left);
    IGtkSheet* again = Open(view);
    EXPECT_EQ(again, sheet);
    ExpectControls(again, left);

    // The next run's view reads them from the store.
    std::unique_ptr<HalcyraScreenSaverView> next;
    IGtkSheet* fresh = Open(next);
    ASSERT_NE(fresh, nullptr);
    // The first view is still alive here, so differing pointers really mean two sheets and not a
    // reused address.
    EXPECT_NE(fresh, sheet);
    ExpectControls(fresh, left);
}

TEST_F(SheetTest, TheIdleBoxWritesAndRemovesTheUsersAutostartEntry) {
    const fs::path dir = g_Root / "config" / "autostart";
    const fs::path entry = dir / "halcyra-idle.desktop";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    auto read = [&entry]() {
        std::ifstream in(entry);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::unique_ptr<HalcyraScreenSaverView> view;
    IGtkSheet* sheet = Open(view);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetState(IBIdleAutostart), 0);

    // On at once, the folder made; the entry runs the watcher of the sheet's own program (here
    // the test's, in `halcyra --configure` halcyra).
    sheet->ClickOutlet(IBIdleAutostart);
    const std::string text = read();
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=" + fs::read_symlink("/proc/self/exe").string() + " --idle-watch\n"),
              std::string::npos) << text;
    // Not a stored setting: Reset leaves it, the store does not hold it, a new sheet shows it.
    sheet->Click(SheetResetButton);
    EXPECT_EQ(sheet->GetState(IBIdleAutostart), 1);
    sheet->Click(SheetCloseButton);
    EXPECT_TRUE(fs::exists(entry));
    std::unique_ptr<HalcyraScreenSaverView> next;
    IGtkSheet* fresh = Open(next);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetState(IBIdleAutostart), 1);

    // An entry the desktop's own tools switched off shows as off; ticking the box writes ours.
    fresh->Click(SheetCloseButton);
    std::ofstream(entry) << text << "X-GNOME-Autostart-enabled=false\n";
    fresh = Open(next);
    EXPECT_EQ(fresh->GetState(IBIdleAutostart), 0);
    fresh->ClickOutlet(IBIdleAutostart);
    EXPECT_EQ(read(), text);
    // Off removes it.
    fresh->ClickOutlet(IBIdleAutostart);
    EXPECT_FALSE(fs::exists(entry));

    // A folder that cannot be: the box goes back and the message line says why.
    fs::remove_all(dir, ignored);
    std::ofstream(dir.string()) << "not a folder\n";
    fresh->ClickOutlet(IBIdleAutostart);
    EXPECT_EQ(fresh->GetState(IBIdleAutostart), 0);
    EXPECT_NE(std::string(fresh->GetText(IBMessageLabel)).find("halcyra-idle.desktop"), std::string::npos)
        << fresh->GetText(IBMessageLabel);
    fresh->Click(SheetCloseButton);
    fs::remove(dir, ignored);
}

TEST_F(SheetTest, MoreSaversOpensTheWebPageWithTheDefaultBrowser) {
    std::unique_ptr<HalcyraScreenSaverView> view;
    IGtkSheet* sheet = Open(view);
    ASSERT_NE(sheet, nullptr);
    const std::string uri = sheet->MoreSaversURI();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(uri.rfind("https://", 0), 0u) << uri;

    sheet->Click(SheetMoreSaversButton);
    const fs::path opened = g_Root / "opened";
    // Waits at most 200 x 50 ms, about 10 seconds, and ends as soon as the file appears. Pending
    // GTK events are run on each turn, because no main loop is running here.
    for (int i = 0; i < 200 && !fs::exists(opened); ++i) {
        sheet->RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // If the browser was never started the stream fails to open, the text stays empty, and the
    // comparison reports the missing address.
    std::ifstream in(opened);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, uri);
    EXPECT_TRUE(sheet->IsVisible());  // the sheet stays open
    EXPECT_FALSE(fs::exists(CSettingsStore::DefaultPath()));
}

// Escape closes as Close does (storing); Enter activates a focused push button, and closes from
// any other control.
TEST_F(SheetTest, EscapeAndEnterCloseAsCloseDoes) {
    std::unique_ptr<HalcyraScreenSaverView> view;
    IGtkSheet* sheet = Open(view);
    ASSERT_NE(sheet, nullptr);
    sheet->SetIntValue(IBSoundVolume, 20);
    sheet->PressKey("Escape");
    EXPECT_FALSE(sheet->IsVisible());
    ExpectStored({20, 1, 1, 1, 1, 0, 50});

    sheet = Open(view);
    ASSERT_TRUE(sheet->IsVisible());
    // Gives Reset a change to undo: the texts box is off now, and the stored values checked below
    // have it on again.
    sheet->ClickOutlet(IBShowTexts);
    sheet->FocusButton(SheetResetButton);
    sheet->PressKey("Return");  // Reset: the sheet stays, showing the defaults
    EXPECT_TRUE(sheet->IsVisible());
    EXPECT_EQ(sheet->GetIntValue(IBSoundVolume), 50);
    // Set after the Reset, so the 30 expected in both passes below shows that Enter saved the
    // sheet rather than reset it again.
    sheet->SetIntValue(IBSoundVolume, 30);
    // Covers a slider and a check box. In the first pass the sheet is still open; in the second,
    // Open shows it again after the first Enter closed it.
    for (ESheetOutlet focus : {IBCameraSpeed, IBShowPhotos}) {
        sheet = Open(view);
        sheet->FocusOutlet(focus);
        sheet->PressKey("Return");
        EXPECT_FALSE(sheet->IsVisible());
        ExpectStored({30, 1, 1, 1, 1, 0, 50});
    }
}

// A save that fails keeps the sheet open and says why; a second close leaves without saving.
// The chosen folder of pictures is stored with the rest.
TEST_F(SheetTest, AFailedSaveKeepsTheSheetOpenAndSaysWhy) {
    const std::string path = CSettingsStore::DefaultPath();
    fs::create_directories(path);  // the store's place is taken by a folder
    std::unique_ptr<HalcyraScreenSaverView> view;
    IGtkSheet* sheet = Open(view);
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(std::string(sheet->GetText(IBMessageLabel)).find("could not be read"), std::string::npos);
    sheet->SetIntValue(IBCameraSpeed, 80);
    sheet->Click(SheetCloseButton);
    EXPECT_TRUE(sheet->IsVisible());
    EXPECT_NE(std::string(sheet->GetText(IBMessageLabel)).find("not saved"), std::string::npos)
        << sheet->GetText(IBMessageLabel);
    sheet->Click(SheetCloseButton);
    EXPECT_FALSE(sheet->IsVisible());
    EXPECT_TRUE(fs::is_directory(path));
    fs::remove(path);

    const fs::path pictures = g_Root / "home" / "My Pictures";
    fs::create_directories(pictures);
    std::unique_ptr<HalcyraScreenSaverView> next;
    sheet = Open(next);
    ASSERT_NE(sheet, nullptr);
    EXPECT_STREQ(sheet->GetText(IBMessageLabel), "");
    EXPECT_EQ(sheet->GetString(IBPhotoFolder), "");
    sheet->SetString(IBPhotoFolder, pictures.c_str());
    sheet->RunPending();
    EXPECT_EQ(sheet->GetString(IBPhotoFolder), pictures.string());
    sheet->Click(SheetCloseButton);
    EXPECT_FALSE(sheet->IsVisible());
    EXPECT_EQ(CSettingsStore().StringForKey("PhotoFolder"), pictures.string());

    std::unique_ptr<HalcyraScreenSaverView> third;
    sheet = Open(third);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetString(IBPhotoFolder), pictures.string());
    sheet->Click(SheetPhotoFolderDefaultButton);  // back to the built-in photos
    EXPECT_EQ(sheet->GetString(IBPhotoFolder), "");
    sheet->Click(SheetCloseButton);
    EXPECT_EQ(CSettingsStore().StringForKey("PhotoFolder"), "");
}

TEST_F(SheetTest, ABrokenBuilderFileGivesNoSheetAndAReason) {
    struct SCase {
        const char* name;
        const char* text;  // null: no file at all
        const char* reason;
    };
    // The second text never closes its object element, so it does not parse. The third parses but
    // has only the window, so the reason names an outlet that is absent. The fourth has that
    // outlet as a button, and the reason speaks of its kind.
    const SCase cases[] = {
        {"missing", nullptr, "cannot load"},
        {"not a builder file", "<interface><object class=\"GtkWindow\" id=\"IBConfigSheet\"></interface>", "cannot load"},
        {"an outlet missing", "<interface><object class=\"GtkWindow\" id=\"IBConfigSheet\"/></interface>",
         "IBNameTextField"},
        {"an outlet of the wrong kind",
         "<interface><object class=\"GtkWindow\" id=\"IBConfigSheet\"/>"
         "<object class=\"GtkButton\" id=\"IBNameTextField\"/></interface>",
         "IBNameTextField of the right kind"},
    };
    const fs::path file = g_Root / "BrokenSheet.ui";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(file, ignored);
        // With a null text nothing is written, and since the file was just removed the loader
        // finds none.
        if (c.text) std::ofstream(file) << c.text;
        int argc = 0;
        char** argv = nullptr;
        std::string error;
        // Installing succeeds even with a broken file; the failure shows only when the view asks
        // for its sheet.
        ASSERT_TRUE(InstallGtkSheetLoader(&argc, &argv, &error, file.c_str())) << error;
        std::unique_ptr<HalcyraScreenSaverView> view = CreateSheetOwnerView();
        EXPECT_EQ(view->configureSheet(), nullptr);
        EXPECT_NE(LastSheetLoadError().find(c.reason), std::string::npos) << LastSheetLoadError();
        view->writeDefaults();  // a stop with no sheet stores nothing
        EXPECT_FALSE(fs::exists(CSettingsStore::DefaultPath()));
    }
    // The loader is shared by the whole process. Installing it again without a path brings back
    // the usual sheet for tests that run after this one.
    int argc = 0;
    char** argv = nullptr;
    std::string error;
    ASSERT_TRUE(InstallGtkSheetLoader(&argc, &argv, &error));
}

}  // namespace

// Every row of the settings table through its GTK control: the control of the right kind shows
// the stored value, and what the user sets there is stored at the close.
TEST_F(SheetTest, EveryTableRowShowsAndStoresThroughItsControl) {
    const SAppConfig defaults;
    const fs::path dir = g_Root / "home" / "maps";
    fs::create_directories(dir);
    for (const SSettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.sKey);
        fs::remove(CSettingsStore::DefaultPath());
        const SAppConfig want = NonDefaultFor(row, dir.string());
        if (row.eKind == ESettingKind::FILE) std::ofstream(SettingString(row, want)) << "x";
        {
            CSettingsStore store;
            WriteChangedSettings(want, defaults, &store);
            ASSERT_TRUE(store.Synchronize());
        }
        std::unique_ptr<HalcyraScreenSaverView> view;
        IGtkSheet* sheet = Open(view);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(SheetText(sheet, row), SettingText(row, want));
        SetSheetFrom(sheet, row, defaults);
        sheet->RunPending();
        sheet->Click(SheetCloseButton);
        EXPECT_FALSE(sheet->IsVisible());
        EXPECT_EQ(SettingText(row, HalcyraScreenSaverView::RunSettings()), SettingText(row, defaults));
    }

    // A stored map that is missing now survives an open and a close; the button forgets both maps.
    fs::remove(CSettingsStore::DefaultPath());
    SAppConfig maps;
    maps.m_sDayMap = (dir / "gone.png").string();
    maps.m_sNightMap = (dir / "NightMap.png").string();
    {
        CSettingsStore store;
        WriteChangedSettings(maps, defaults, &store);
        ASSERT_TRUE(store.Synchronize());
    }
    for (bool clear : {false, true}) {
        std::unique_ptr<HalcyraScreenSaverView> view;
        IGtkSheet* sheet = Open(view);
        ASSERT_NE(sheet, nullptr);
        if (clear) sheet->Click(SheetMapsDefaultButton);
        sheet->Click(SheetCloseButton);
        const SAppConfig run = HalcyraScreenSaverView::RunSettings();
        EXPECT_EQ(run.m_sDayMap, clear ? "" : maps.m_sDayMap);
        EXPECT_EQ(run.m_sNightMap, clear ? "" : maps.m_sNightMap);
    }
}
