// SettingsStore.cpp - the settings key file, read line by line in GLib's key-file syntax. Reading
// takes only a regular file of a sane size (a FIFO would hang the saver, a link to /dev/zero would
// never end); a write reads the file again, changes only the lines of the keys this store set and
// renames a complete, synced temporary file over the link's target with the old file's mode,
// after keeping a backup of a file it could not wholly read.
#include "host/SettingsStore.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>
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

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// A key file value's escapes, as GLib writes them (\s \n \t \r \\); false for any other.
bool Unescape(const std::string& raw, std::string* out) {
    out->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out->push_back(raw[i]);
            continue;
        }
        if (++i == raw.size()) return false;
        switch (raw[i]) {
            case 's': out->push_back(' '); break;
            case 'n': out->push_back('\n'); break;
            case 't': out->push_back('\t'); break;
            case 'r': out->push_back('\r'); break;
            case '\\': out->push_back('\\'); break;
            default: return false;
        }
    }
    return true;
}

std::string Escape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ' ' && i == 0) out += "\\s";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out.push_back(c);
    }
    return out;
}

const char BOM[] = "\xEF\xBB\xBF";

// The store's temporaries: "halcyra.conf.saving-XXXXXX" beside it.
const char TEMP_MARK[] = ".saving-";
// A temporary this old is no save in progress (a save takes milliseconds) but one that was
// killed before its rename.
const int STALE_TEMP_SECONDS = 60;

// Removes the temporaries of target's earlier saves that never reached their rename.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string dir = DirName(target);
    gchar* base = g_path_get_basename(target.c_str());
    const std::string prefix = std::string(base) + TEMP_MARK;
    g_free(base);
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return;
    const time_t now = time(nullptr);
    while (const gchar* name = g_dir_read_name(d)) {
        if (strncmp(name, prefix.c_str(), prefix.size()) != 0 || strlen(name) != prefix.size() + 6) continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            now - st.st_mtime > STALE_TEMP_SECONDS)
            g_unlink(path.c_str());
    }
    g_dir_close(d);
}

// Writes text to a new sibling of target and renames it over target (keeping `mode` when
// bKeepMode): only a complete, synced file replaces the old. The errno of a failure, else 0.
int ReplaceFile(const std::string& target, const std::string& text, bool bKeepMode, mode_t mode, bool bInterrupt) {
    std::string temp = target + TEMP_MARK + "XXXXXX";
    const int fd = g_mkstemp(&temp[0]);
    if (fd < 0) return errno;
    int error = 0;
    if ((bKeepMode && fchmod(fd, mode & 07777) != 0) || !WriteAll(fd, text.data(), text.size()) || fsync(fd) != 0)
        error = errno ? errno : EIO;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && bInterrupt) return -1;  // the temporary stays, as a kill would leave it
    if (!error && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) g_unlink(temp.c_str());
    return error;
}

}  // namespace

CSettingsStore::CSettingsStore() : CSettingsStore(DefaultPath()) {}

CSettingsStore::CSettingsStore(std::string path) : m_sPath(std::move(path)) {
    m_Contents = Read(m_sPath);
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

    // Line by line, so that what cannot be understood costs only its own line: a byte-order mark,
    // keys before the first group (read as settings) and lines of other groups are kept as they
    // are; a line that is none of comment, group or key=value, or is not UTF-8, is kept too but
    // marks the file as not fully understood.
    c.sOriginal = text;
    size_t at = 0;
    if (text.compare(0, 3, BOM) == 0) at = 3;
    bool inSettings = true;  // keys before any group are settings
    int lineNo = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (!g_utf8_validate(line.data(), (gssize)line.size(), nullptr)) {
            c.notUnderstood.push_back(lineNo);
            continue;
        }
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            if (trimmed.back() != ']') {
                c.notUnderstood.push_back(lineNo);
                continue;
            }
            inSettings = trimmed.substr(1, trimmed.size() - 2) == GROUP;
            continue;
        }
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? "" : Trim(line.substr(0, eq));
        if (key.empty()) {
            c.notUnderstood.push_back(lineNo);
            continue;
        }
        if (!inSettings) continue;
        // GLib drops the spaces after '=' and keeps those at the end.
        std::string raw = line.substr(eq + 1);
        raw.erase(0, raw.find_first_not_of(" \t") == std::string::npos ? raw.size() : raw.find_first_not_of(" \t"));
        std::string value;
        if (!Unescape(raw, &value)) {
            c.badValues.insert(key);
            c.strings.erase(key);
            c.ints.erase(key);
            continue;
        }
        c.strings[key] = value;
        c.badValues.erase(key);
        int n = 0;
        if (ParseInt(value, &n))
            c.ints[key] = n;
        else
            c.ints.erase(key);
    }
    return c;
}

bool CSettingsStore::HasKey(const char* key) const { return m_Contents.ints.count(key) != 0; }

bool CSettingsStore::HasBadInteger(const char* key) const {
    return !m_Contents.ints.count(key) && (m_Contents.strings.count(key) || m_Contents.badValues.count(key));
}

std::string CSettingsStore::RawValue(const char* key) const {
    auto it = m_Contents.strings.find(key);
    return it == m_Contents.strings.end() ? std::string() : it->second;
}

bool CSettingsStore::WasUnparsable() const { return !m_Contents.notUnderstood.empty(); }

std::string CSettingsStore::BackupPath() const {
    std::string target;
    return (WriteTarget(m_sPath, &target) ? target : m_sPath) + ".bak";
}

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

// The file's text with the keys in `set` given their new values: each changes the line that
// was read for it (the last of its name among the settings), the others join the [Settings]
// group (or the keys before any group, where the file has no such group). Every other line,
// understood or not, stays byte for byte.
std::string CSettingsStore::Edit(const std::string& original, const std::map<std::string, std::string>& set) {
    struct SLine {
        std::string text;  // with its line end
        std::string key;   // a settings key's name, else empty
    };
    std::vector<SLine> lines;
    size_t at = 0;
    bool inSettings = true;
    long lastSettingsLine = -1;  // the last key line, or group header, of the settings
    while (at < original.size()) {
        size_t nl = original.find('\n', at);
        const size_t next = nl == std::string::npos ? original.size() : nl + 1;
        SLine l{original.substr(at, next - at), ""};
        std::string body = l.text;
        if (at == 0 && body.compare(0, 3, BOM) == 0) body.erase(0, 3);
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
        const std::string trimmed = Trim(body);
        at = next;
        // The same reading of each line as Read's.
        if (!g_utf8_validate(body.data(), (gssize)body.size(), nullptr)) {
        } else if (!trimmed.empty() && trimmed[0] == '[' && trimmed.back() == ']') {
            inSettings = trimmed.substr(1, trimmed.size() - 2) == GROUP;
            if (inSettings) lastSettingsLine = (long)lines.size();
        } else if (inSettings && !trimmed.empty() && trimmed[0] != '#' && trimmed[0] != '[' &&
                   body.find('=') != std::string::npos) {
            l.key = Trim(body.substr(0, body.find('=')));
            if (!l.key.empty()) lastSettingsLine = (long)lines.size();
        }
        lines.push_back(l);
    }
    if (!lines.empty() && lines.back().text.back() != '\n') lines.back().text += "\n";
    std::vector<std::string> added;
    for (const auto& kv : set) {
        const std::string text = kv.first + "=" + Escape(kv.second) + "\n";
        long found = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].key == kv.first) found = (long)i;
        if (found >= 0) {
            const bool bom = found == 0 && lines[0].text.compare(0, 3, BOM) == 0;
            lines[(size_t)found].text = (bom ? std::string(BOM) : std::string()) + text;
        } else {
            added.push_back(text);
        }
    }
    std::string out;
    if (lastSettingsLine < 0 && !added.empty()) {
        // No settings anywhere yet: a group of their own at the end.
        for (const SLine& l : lines) out += l.text;
        if (!out.empty() && out != BOM) out += "\n";
        out += std::string("[") + GROUP + "]\n";
        for (const std::string& a : added) out += a;
        return out;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i].text;
        if ((long)i == lastSettingsLine)
            for (const std::string& a : added) out += a;
    }
    return out;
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
    std::map<std::string, std::string> set = m_SetStrings;
    for (const auto& kv : m_SetInts) set[kv.first] = std::to_string(kv.second);
    const std::string written = Edit(now.sOriginal, set);

    const std::string dir = DirName(target);
    g_mkdir_with_parents(dir.c_str(), 0700);
    RemoveStaleTemporaries(target);
    struct stat old;
    const bool bExisted = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // A file with lines the store could not read, or a value it replaces without having read it,
    // is first kept whole beside the store: what it meant is the user's to judge.
    bool bLosesUnread = !now.notUnderstood.empty();
    for (const auto& kv : set) {
        auto s = now.strings.find(kv.first);
        const bool bad = now.badValues.count(kv.first) || (s != now.strings.end() && m_SetInts.count(kv.first) &&
                                                           !now.ints.count(kv.first));
        bLosesUnread = bLosesUnread || bad;
    }
    m_sBackup.clear();
    if (bExisted && bLosesUnread) {
        const std::string backup = target + ".bak";
        if (const int error = ReplaceFile(backup, now.sOriginal, true, old.st_mode, false)) {
            m_sError = "cannot keep a backup of " + target + " as " + backup + ": " + std::strerror(error);
            return false;
        }
        m_sBackup = backup;
    }

    const int error = ReplaceFile(target, written, bExisted, bExisted ? old.st_mode : 0, g_bInterruptBeforeRename);
    if (error < 0) {
        m_sError = "interrupted";
        return false;
    }
    if (error) {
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
    m_bUnreadable = false;
    m_sError.clear();
    return true;
}
