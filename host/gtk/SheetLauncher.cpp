// SheetLauncher.cpp - `halcyra --configure`: loads the GTK sheet module with dlopen, gives the
// views a sheet loader that wires the sheet's buttons to the view's actions, and runs the sheet.
#include "host/gtk/SheetLauncher.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "SheetPaths.h"
#include "host/ModulePlaces.h"
#include "host/ScreenSaverView.h"
#include "host/gtk/SheetModule.h"

namespace {

const SSheetModule* g_pModule = nullptr;
std::string g_sLoadError;
std::string g_sBuilderFile;  // empty: the module's installed one

const SModulePlaces kPlaces = {"HALCYRA_SHEET_MODULE", HALCYRA_SHEET_MODULE_FROM_BINDIR, HALCYRA_BUILD_DIR,
                               HALCYRA_SHEET_MODULE_BUILD_DIR, HALCYRA_SHEET_MODULE_INSTALLED_DIR,
                               HALCYRA_SHEET_MODULE_NAME};

const SSheetModule* LoadModule(std::string* error) {
    if (g_pModule) return g_pModule;
    std::string reasons;
    for (const std::string& path : ModuleCandidates(kPlaces)) {
        if (access(path.c_str(), F_OK) != 0) continue;
        // Never closed: GTK registers types and handlers that must outlive any unload.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reasons += std::string("; ") + dlerror();
            continue;
        }
        auto entry = reinterpret_cast<const SSheetModule* (*)()>(dlsym(handle, HALCYRA_SHEET_MODULE_ENTRY));
        const SSheetModule* module = entry ? entry() : nullptr;
        if (!module || module->nAbi != HALCYRA_SHEET_MODULE_ABI) {
            reasons += "; " + path + " is from another version of Halcyra";
            continue;
        }
        g_pModule = module;
        return module;
    }
    *error = "the settings sheet's module " HALCYRA_SHEET_MODULE_NAME " is not installed" + reasons;
    return nullptr;
}

// The sheet's buttons call the view that owns it.
class CViewSheetActions : public ISheetActions {
public:
    explicit CViewSheetActions(HalcyraScreenSaverView* view) : m_pView(view) {}
    bool closeSheet() override { return m_pView->closeSheet(); }
    void resetSheet() override { m_pView->resetSheet(); }
    void soundCheck() override { m_pView->soundCheck(); }

private:
    HalcyraScreenSaverView* m_pView;
};

// The sheet needs a view for its store and actions, not a drawing surface.
class CNoGLPlatform : public IViewPlatform {
public:
    bool CreateGLView() override { return true; }
    void MakeCurrent() override {}
    void ClearCurrent() override {}
    bool SetSwapInterval(int) override { return false; }
    void FlushBuffer() override {}
    void EndScreenSaver() override {}
};

}  // namespace

bool InstallGtkSheetLoader(int* argc, char*** argv, std::string* error, const char* builderFile) {
    const SSheetModule* module = LoadModule(error);
    if (!module) return false;
    char message[512] = "";
    if (!module->InitToolkit(argc, argv, message, sizeof(message))) {
        *error = message;
        return false;
    }
    g_sBuilderFile = builderFile ? builderFile : "";
    HalcyraScreenSaverView::SetSheetLoader([](HalcyraScreenSaverView* owner) {
        char why[512] = "";
        IGtkSheet* sheet = g_pModule->Load(g_sBuilderFile.empty() ? nullptr : g_sBuilderFile.c_str(),
                                           new CViewSheetActions(owner), why, sizeof(why));
        g_sLoadError = sheet ? "" : why;
        return std::unique_ptr<IConfigSheet>(sheet);
    });
    return true;
}

const std::string& LastSheetLoadError() { return g_sLoadError; }

std::unique_ptr<HalcyraScreenSaverView> CreateSheetOwnerView() {
    // The sheet is asked of the preview's view.
    return HalcyraScreenSaverView::initWithFrame(0, 0, 320, 240, true,
                                                 std::unique_ptr<IViewPlatform>(new CNoGLPlatform));
}

int RunConfigureSheet(int argc, char** argv) {
    std::string error;
    if (!InstallGtkSheetLoader(&argc, &argv, &error)) {
        std::fprintf(stderr, "halcyra: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<HalcyraScreenSaverView> view = CreateSheetOwnerView();
    IConfigSheet* sheet = view ? view->configureSheet() : nullptr;
    if (!sheet) {
        std::fprintf(stderr, "halcyra: %s\n", LastSheetLoadError().c_str());
        return 1;
    }
    // The loader above makes every sheet; they are all the module's.
    IGtkSheet* gtkSheet = static_cast<IGtkSheet*>(sheet);
    gtkSheet->Show();
    gtkSheet->RunUntilEnded();
    return 0;
}
