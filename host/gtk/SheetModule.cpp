// SheetModule.cpp - the entry of the GTK sheet module: opening the display and loading the
// builder file, found beside the module in the build tree or in the installed data folder.
#include "host/gtk/SheetModule.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "SheetPaths.h"
#include "host/gtk/GtkConfigSheet.h"

namespace {

void CopyError(const std::string& message, char* error, size_t errorSize) {
    if (error && errorSize) std::snprintf(error, errorSize, "%s", message.c_str());
}

bool IsFile(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }

std::string ModuleDir() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&HalcyraSheetModule), &info) || !info.dli_fname) return "";
    gchar* dir = g_path_get_dirname(info.dli_fname);
    std::string result = dir;
    g_free(dir);
    return result;
}

// Beside the module (build tree), then where the module's own tree keeps its data (an installed
// tree, wherever DESTDIR put it), then the configured prefix.
std::string InstalledBuilderFile() {
    const std::string dir = ModuleDir();
    const std::string candidates[] = {
        dir + "/" HALCYRA_SHEET_BUILDER_FILE,
        dir + "/" HALCYRA_SHEET_DATA_FROM_MODULE "/" HALCYRA_SHEET_BUILDER_FILE,
        HALCYRA_SHEET_DATA_INSTALLED_DIR "/" HALCYRA_SHEET_BUILDER_FILE,
    };
    for (const std::string& path : candidates)
        if (!dir.empty() && IsFile(path)) return path;
    return candidates[2];
}

bool InitToolkit(int* argc, char*** argv, char* error, size_t errorSize) {
    static bool initialised = false;
    if (initialised) return true;
    g_set_application_name("Halcyra");
    if (!gtk_init_check(argc, argv)) {
        const char* display = g_getenv("DISPLAY");
        CopyError(std::string("cannot open the display") + (display ? std::string(" ") + display : "") +
                  " for the settings sheet", error, errorSize);
        return false;
    }
    initialised = true;
    return true;
}

IGtkSheet* Load(const char* builderFile, ISheetActions* actions, char* error, size_t errorSize) {
    const std::string path = builderFile ? builderFile : InstalledBuilderFile();
    std::string message;
    IGtkSheet* sheet = CGtkConfigSheet::Load(path.c_str(), actions, &message);
    if (!sheet) CopyError(message, error, errorSize);
    return sheet;
}

const SSheetModule MODULE = {HALCYRA_SHEET_MODULE_ABI, InitToolkit, Load};

}  // namespace

extern "C" __attribute__((visibility("default"))) const SSheetModule* HalcyraSheetModule() {
    return &MODULE;
}
