// SettingsStore.cpp - the settings key file through GLib's GKeyFile. Reading takes only a regular
// file of a sane size (a FIFO would hang the saver, a link to /dev/zero would never end); a write
// reads the file again, sets only the keys this store changed and renames a complete, synced
// temporary file over the link's target with the old file's mode.
#include "host/SettingsStore.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

std::string DirName(const std::string& path) {
    gchar* dir = g_path_get_dirname(path.c_str());
    std::string result = dir;
    g_free(dir);
    return result;
}

// The file a write must replace: the end of the symlink chain (which may not exist yet), so a
// store linked from a dotfiles folder stays linked. False for a loop.
bool WriteTarget(const std::string& path, std::string* target) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof(link) - 1);
        if (n <= 0) return false;
        link[n] = '\0';
        current = link[0] == '/' ? std::string(link) : DirName(current) + "/" + link;
    }
    return false;
}

bool ParseInt(const std::string& text, int* value) {
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t') ++s;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (end == s || errno || v < INT_MIN || v > INT_MAX) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *value = (int)v;
    return true;
}

}  // namespace

CSettingsStore::CSettingsStore() : CSettingsStore(DefaultPath()) {}

CSettingsStore::CSettingsStore(std::string path) : m_sPath(std::move(path)) {
    m_Contents = Read(m_sPath);
    m_bUnparsable = m_Contents.bUnparsable;
    m_bUnreadable = m_Contents.bUnreadable;
    if (m_bUnreadable) m_sError = m_Contents.sReason;
}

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

CSettingsStore::SContents CSettingsStore::Read(const std::string& path) {
    SContents c;
    // Non-blocking, so a FIFO cannot hold the open; its type is refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) {  // no store yet is not an error (a dangling link included)
            c.bUnreadable = true;
            c.sReason = std::strerror(errno);
        }
        return c;
    }
    struct stat st;
    std::string text;
    if (fstat(fd, &st) != 0) {
        c.bUnreadable = true;
        c.sReason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        c.bUnreadable = true;
        c.sReason = "not a regular file";
    } else {
        // Read to the end, whatever the size said: the file may grow while it is read.
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                c.bUnreadable = true;
                c.sReason = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            text.append(buffer, (size_t)n);
            if ((long long)text.size() > MAX_BYTES) {
                c.bUnreadable = true;
                c.sReason = "larger than 64 KiB";
                break;
            }
        }
    }
    close(fd);
    if (c.bUnreadable) return c;

    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
        c.bUnparsable = true;
        g_key_file_free(file);
        return c;
    }
    c.sOriginal = text;
    gsize count = 0;
    gchar** keys = g_key_file_get_keys(file, GROUP, &count, nullptr);
    for (gsize i = 0; keys && i < count; ++i) {
        gchar* value = g_key_file_get_string(file, GROUP, keys[i], nullptr);
        if (!value) continue;
        c.strings[keys[i]] = value;
        int n = 0;
        // A value that is not an integer counts as absent, as a damaged file does.
        if (ParseInt(value, &n)) c.ints[keys[i]] = n;
        g_free(value);
    }
    g_strfreev(keys);
    g_key_file_free(file);
    return c;
}

bool CSettingsStore::HasKey(const char* key) const { return m_Contents.ints.count(key) != 0; }

int CSettingsStore::IntegerForKey(const char* key) const {
    auto it = m_Contents.ints.find(key);
    return it == m_Contents.ints.end() ? 0 : it->second;
}

void CSettingsStore::SetInteger(int value, const char* key) {
    m_Contents.ints[key] = value;
    m_Contents.strings[key] = std::to_string(value);
    m_SetStrings.erase(key);
    m_SetInts[key] = value;
}

std::string CSettingsStore::StringForKey(const char* key) const {
    auto it = m_Contents.strings.find(key);
    return it == m_Contents.strings.end() ? std::string() : it->second;
}

void CSettingsStore::SetString(const std::string& value, const char* key) {
    m_Contents.strings[key] = value;
    int n = 0;
    if (ParseInt(value, &n))
        m_Contents.ints[key] = n;
    else
        m_Contents.ints.erase(key);
    m_SetInts.erase(key);
    m_SetStrings[key] = value;
}

bool CSettingsStore::Synchronize() {
    if (m_SetInts.empty() && m_SetStrings.empty()) return true;

    // What the file holds now: another sheet may have written since this store was opened.
    const SContents now = Read(m_sPath);
    if (now.bUnreadable) {
        m_sError = m_sPath + " could not be read (" + now.sReason + ") and is left as it is";
        return false;
    }
    std::string target;
    if (!WriteTarget(m_sPath, &target)) {
        m_sError = m_sPath + ": too many levels of symbolic links";
        return false;
    }

    GKeyFile* file = g_key_file_new();
    if (!now.sOriginal.empty())
        g_key_file_load_from_data(file, now.sOriginal.data(), now.sOriginal.size(),
                                  G_KEY_FILE_KEEP_COMMENTS, nullptr);
    for (const auto& kv : m_SetInts) g_key_file_set_integer(file, GROUP, kv.first.c_str(), kv.second);
    for (const auto& kv : m_SetStrings) g_key_file_set_string(file, GROUP, kv.first.c_str(), kv.second.c_str());
    gsize length = 0;
    gchar* data = g_key_file_to_data(file, &length, nullptr);
    g_key_file_free(file);
    const std::string written(data, length);
    g_free(data);

    const std::string dir = DirName(target);
    g_mkdir_with_parents(dir.c_str(), 0700);
    struct stat old;
    const bool bExisted = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // The new text goes to a sibling file first; only a complete, synced file replaces the old.
    std::string temp = target + ".XXXXXX";
    int fd = g_mkstemp(&temp[0]);
    bool ok = fd >= 0;
    int error = ok ? 0 : errno;
    if (ok) {
        ok = (!bExisted || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, written.data(), written.size()) &&
             fsync(fd) == 0;
        if (!ok) error = errno;
        if (close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
    }
    if (ok && g_bInterruptBeforeRename) {
        m_sError = "interrupted";
        return false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (fd >= 0) g_unlink(temp.c_str());
        m_sError = "cannot write " + target + ": " + std::strerror(error);
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    m_Contents = Read(m_sPath);
    m_SetInts.clear();
    m_SetStrings.clear();
    m_bUnparsable = false;
    m_bUnreadable = false;
    m_sError.clear();
    return true;
}
