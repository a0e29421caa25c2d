// SettingsStore.cpp - the settings key file through GLib's GKeyFile. The file is read once when
// the store is opened; Synchronize writes only when a value was set, so a run that never shows
// the sheet never touches the file, and an unparsable file stays as it is until then.
#include "host/SettingsStore.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const GROUP = "Settings";
bool g_bInterruptBeforeRename = false;

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

}  // namespace

CSettingsStore::CSettingsStore() : CSettingsStore(DefaultPath()) {}

CSettingsStore::CSettingsStore(std::string path) : m_sPath(std::move(path)) { Load(); }

std::string CSettingsStore::DefaultPath() {
    // Read the environment each time: GLib caches its own answer for the life of the process.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : g_get_home_dir()) + "/.config";
    }
    return base + "/halcyra/halcyra.conf";
}

void CSettingsStore::SetInterruptBeforeRename(bool interrupt) { g_bInterruptBeforeRename = interrupt; }

void CSettingsStore::Load() {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(m_sPath.c_str(), &text, &length, nullptr)) return;  // no store yet
    m_sOriginal.assign(text, length);
    g_free(text);

    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_data(file, m_sOriginal.data(), m_sOriginal.size(),
                                   G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
        m_bUnparsable = true;
        m_sOriginal.clear();
        g_key_file_free(file);
        return;
    }
    gsize count = 0;
    gchar** keys = g_key_file_get_keys(file, GROUP, &count, nullptr);
    for (gsize i = 0; keys && i < count; ++i) {
        GError* error = nullptr;
        int value = g_key_file_get_integer(file, GROUP, keys[i], &error);
        if (error) {
            // A value that is not an integer counts as absent, as a damaged file does.
            g_error_free(error);
            continue;
        }
        m_Values[keys[i]] = value;
    }
    g_strfreev(keys);
    g_key_file_free(file);
}

bool CSettingsStore::HasKey(const char* key) const { return m_Values.count(key) != 0; }

int CSettingsStore::IntegerForKey(const char* key) const {
    auto it = m_Values.find(key);
    return it == m_Values.end() ? 0 : it->second;
}

void CSettingsStore::SetInteger(int value, const char* key) {
    m_Values[key] = value;
    m_bDirty = true;
}

bool CSettingsStore::Synchronize() {
    if (!m_bDirty) return true;

    GKeyFile* file = g_key_file_new();
    if (!m_sOriginal.empty())
        g_key_file_load_from_data(file, m_sOriginal.data(), m_sOriginal.size(),
                                  G_KEY_FILE_KEEP_COMMENTS, nullptr);
    for (const auto& kv : m_Values) g_key_file_set_integer(file, GROUP, kv.first.c_str(), kv.second);
    gsize length = 0;
    gchar* data = g_key_file_to_data(file, &length, nullptr);
    g_key_file_free(file);

    gchar* dirName = g_path_get_dirname(m_sPath.c_str());
    const std::string dir = dirName;
    g_free(dirName);
    g_mkdir_with_parents(dir.c_str(), 0700);

    // The new text goes to a sibling file first; only a complete, synced file replaces the old.
    std::string temp = m_sPath + ".XXXXXX";
    int fd = g_mkstemp(&temp[0]);
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, data, length) && fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
    }
    std::string written(data, length);
    g_free(data);
    if (ok && g_bInterruptBeforeRename) return false;
    if (ok) ok = std::rename(temp.c_str(), m_sPath.c_str()) == 0;
    if (!ok) {
        if (fd >= 0) g_unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    m_sOriginal = written;
    m_bDirty = false;
    m_bUnparsable = false;
    return true;
}
