// Profiles (INI files): reading, and writing that keeps every other byte of the file.
// Start reading at WritePrivateProfileString and edit().
//
// A profile is held as its text and a list of lines, each line knowing where its content
// and its line ending lie; a line ends in CR LF, LF or a CR alone, and every ending is kept
// as it is.  A section line is "[name]" (blanks around allowed); an entry line is
// "key=value" inside a section, key and value trimmed of blanks, that does not start with
// ";".  Anything else (comments, blank lines, lines before the first section) is kept and
// never read.  Names match without regard to case and are trimmed of blanks, when read and
// when written alike; the first section of a name and its first entry of a key are the ones
// read and updated.  Deleting removes every entry (section) of that name.
//
// A write takes an exclusive lock on the profile's folder (flock on the folder itself, so no
// lock file is left behind), reads the file afresh and replaces it through a
// FileReplacement (replace.h), one line per write: any failure leaves the old file
// untouched, and the file keeps its mode, owner and symbolic link.  New lines take the line
// ending of the file's first line (CR LF for a new file).  Readers need no lock: they see
// the old file or the new one.  A profile that is not a regular file reads as empty and is
// never written.
//
// A write is refused (FALSE) when the line it would write does not read back as what was
// asked: a section name with "]" or a line break, a key with "=" or a line break, a key
// starting with ";" (a comment), a key and value that read as a section header ("[B]", or
// "[V" with "]" in the value), a value with a line break, an empty name.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/ansi.h"
#include "kernel/files.h"
#include "kernel/loader.h"
#include "kernel/paths.h"
#include "kernel/replace.h"
#include "kernel/windir.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

constexpr const char* kWinIni = "WIN.INI";

enum class LineKind { Section, Entry, Other };

struct Line {
    size_t begin = 0;
    size_t content_end = 0;  // before the line ending
    size_t end = 0;          // after the line ending
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key, trimmed
    size_t value_begin = 0;  // entries: just after '='
};

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string_view trim(const char* s) { return trim(std::string_view(s)); }

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    bool in_section = false;
    size_t at = 0;
    while (at < text.size()) {
        Line line;
        line.begin = at;
        size_t brk = text.find_first_of("\r\n", at);
        line.content_end = brk == std::string_view::npos ? text.size() : brk;
        line.end = brk == std::string_view::npos ? text.size() : brk + 1;
        if (brk != std::string_view::npos && text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n')
            ++line.end;
        std::string_view content(text.data() + at, line.content_end - at);
        std::string_view body = trim(content);
        size_t close = body.find(']');
        if (!body.empty() && body[0] == '[' && close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trim(body.substr(1, close - 1));
            in_section = true;
        } else if (in_section && !body.empty() && body[0] != ';') {
            size_t eq = content.find('=');
            if (eq != std::string_view::npos) {
                line.kind = LineKind::Entry;
                line.name = trim(content.substr(0, eq));
                line.value_begin = at + eq + 1;
            }
        }
        lines.push_back(line);
        at = line.end;
    }
    return lines;
}

std::string_view entry_value(std::string_view text, const Line& line) {
    return trim(text.substr(line.value_begin, line.content_end - line.value_begin));
}

// Whether `line`, written inside a section, reads back as the entry `key` (matched without
// regard to case) with `value`.
bool reads_as_entry(const std::string& line, std::string_view key, std::string_view value) {
    const std::string probe = "[s]\n" + line;
    std::vector<Line> lines = split_lines(probe);
    return lines.size() == 2 && lines[1].kind == LineKind::Entry && ansi_equal_nocase(lines[1].name, key) &&
           entry_value(probe, lines[1]) == trim(value);
}

bool reads_as_section(const std::string& line, std::string_view section) {
    std::vector<Line> lines = split_lines(line);
    return lines.size() == 1 && lines[0].kind == LineKind::Section && lines[0].name == section;
}

// The sections named `section`, in file order: each its header line and the lines
// [first, last) that belong to it.
struct Span {
    size_t header, first, last;
};

std::vector<Span> sections_named(const std::vector<Line>& lines, std::string_view section) {
    std::vector<Span> spans;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !ansi_equal_nocase(lines[i].name, section)) continue;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].kind != LineKind::Section) ++j;
        spans.push_back({i, i + 1, j});
    }
    return spans;
}

// The profile's text ("" for a missing file), or nullopt when it cannot be read or is not
// a regular file (opened without blocking, so a FIFO cannot hang the reader).
std::optional<std::string> read_text(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

bool is_bare_name(const char* name) { return std::strpbrk(name, "/\\:") == nullptr; }

// The file a profile name stands for: a bare name in the Windows directory, else the path
// as given; an existing file found without regard to case, a symbolic link followed (a
// dangling one to the file a write would create).
std::string profile_path(LPCSTR filename) {
    if (!filename || !*filename) return {};
    std::string path;
    if (is_bare_name(filename)) {
        std::string folder = windows_directory();
        if (folder.empty()) return {};
        path = path_for_create(folder + "/" + filename);
    } else {
        path = path_for_create(native_path(filename));
    }
    if (path.empty()) return {};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    } else {
        path = write_target(path);
    }
    return path;
}

// Copies a NUL-separated list (each item followed by NUL) into the caller's buffer, ending
// with a second NUL; cut to fit.  The result counts the characters without the last NUL.
INT copy_list(const std::string& list, LPSTR out, INT size) {
    if (!out || size <= 0) return 0;
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size_t(size)) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        if (list.empty() && size >= 2) out[1] = '\0';
        return INT(list.size());
    }
    std::memcpy(out, list.data(), size_t(size) - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return INT(size - 2);
}

INT copy_value(std::string_view value, LPSTR out, INT size) {
    if (!out || size <= 0) return 0;
    size_t n = std::min(value.size(), size_t(size) - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return INT(n);
}

INT read_profile(const std::string& path, LPCSTR section_arg, LPCSTR key_arg, LPCSTR default_value, LPSTR out,
                 INT size) {
    std::string text = path.empty() ? std::string() : read_text(path).value_or(std::string());
    std::vector<Line> lines = split_lines(text);

    if (!section_arg) {
        std::string list;
        std::vector<std::string_view> seen;
        for (const Line& line : lines) {
            if (line.kind != LineKind::Section) continue;
            bool known = false;
            for (auto s : seen) known = known || ansi_equal_nocase(s, line.name);
            if (known) continue;
            seen.push_back(line.name);
            list.append(line.name).push_back('\0');
        }
        return copy_list(list, out, size);
    }

    const std::string_view section = trim(section_arg);
    std::vector<Span> spans = sections_named(lines, section);
    if (!key_arg) {
        std::string list;
        if (!spans.empty()) {
            for (size_t i = spans[0].first; i < spans[0].last; ++i) {
                if (lines[i].kind == LineKind::Entry) list.append(lines[i].name).push_back('\0');
            }
        }
        return copy_list(list, out, size);
    }

    const std::string_view key = trim(key_arg);
    if (!spans.empty()) {
        for (size_t i = spans[0].first; i < spans[0].last; ++i) {
            if (lines[i].kind == LineKind::Entry && ansi_equal_nocase(lines[i].name, key)) {
                return copy_value(entry_value(text, lines[i]), out, size);
            }
        }
    }
    // The default loses its trailing blanks, as the platform does.
    std::string_view fallback = default_value ? default_value : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
    return copy_value(fallback, out, size);
}

UINT read_profile_int(const std::string& path, LPCSTR section, LPCSTR key, INT default_value) {
    char buffer[64];
    // A marker that no digit string starts with tells a missing entry from a present one.
    static const char kMissing[] = "\x01";
    if (!section || !key) return UINT(default_value);
    read_profile(path, section, key, kMissing, buffer, sizeof buffer);
    if (std::strcmp(buffer, kMissing) == 0) return UINT(default_value);
    const char* p = buffer;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '-') return 0;
    unsigned long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + unsigned(*p - '0');
        if (value > 0xFFFF) return 0xFFFF;
    }
    return UINT(value);
}

// What a write does to the file.
struct Edit {
    enum { Same, Refused, Changed } result = Same;
    std::string text;
};

// The line ending new lines take: the first line's (CR LF in a file without any).
std::string new_line_ending(std::string_view text, const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (line.end > line.content_end) return std::string(text.substr(line.content_end, line.end - line.content_end));
    }
    return "\r\n";
}

// The write of `value` to `key` in `section` (names trimmed; a null key deletes the
// section, a null value the entry).
Edit edit(const std::string& text, std::string_view section, LPCSTR key_arg, LPCSTR value) {
    std::vector<Line> lines = split_lines(text);
    std::vector<Span> spans = sections_named(lines, section);
    const std::string eol = new_line_ending(text, lines);
    std::vector<bool> drop(lines.size(), false);
    bool changed = false;

    auto rebuild = [&](size_t replace_line, const std::string& replacement, size_t insert_at,
                       const std::string& insertion) {
        Edit out{Edit::Changed, {}};
        out.text.reserve(text.size() + insertion.size() + replacement.size());
        for (size_t i = 0; i <= lines.size(); ++i) {
            if (i == insert_at) out.text += insertion;
            if (i == lines.size()) break;
            if (drop[i]) continue;
            if (i == replace_line) out.text += replacement;
            else out.text.append(text, lines[i].begin, lines[i].end - lines[i].begin);
        }
        return out;
    };

    if (!key_arg) {  // delete the section(s)
        for (const Span& s : spans) {
            for (size_t i = s.header; i < s.last; ++i) drop[i] = true;
            changed = true;
        }
        if (!changed) return {};
        return rebuild(SIZE_MAX, {}, SIZE_MAX, {});
    }

    const std::string_view key = trim(key_arg);
    if (!value) {  // delete the entry from every section of that name
        for (const Span& s : spans) {
            for (size_t i = s.first; i < s.last; ++i) {
                if (lines[i].kind == LineKind::Entry && ansi_equal_nocase(lines[i].name, key)) {
                    drop[i] = true;
                    changed = true;
                }
            }
        }
        if (!changed) return {};
        return rebuild(SIZE_MAX, {}, SIZE_MAX, {});
    }

    const std::string entry = std::string(key) + "=" + value;
    if (!spans.empty()) {
        const Span& s = spans[0];
        for (size_t i = s.first; i < s.last; ++i) {
            const Line& line = lines[i];
            if (line.kind != LineKind::Entry || !ansi_equal_nocase(line.name, key)) continue;
            if (entry_value(text, line) == value) return {};
            // Keep the key as written, "=" and the blanks after it, and the line ending.
            size_t keep = line.value_begin;
            while (keep < line.content_end && (text[keep] == ' ' || text[keep] == '\t')) ++keep;
            std::string replaced = text.substr(line.begin, keep - line.begin) + value;
            if (!reads_as_entry(replaced, key, value)) return {Edit::Refused, {}};
            replaced.append(text, line.content_end, line.end - line.content_end);
            return rebuild(i, replaced, SIZE_MAX, {});
        }
        if (!reads_as_entry(entry, key, value)) return {Edit::Refused, {}};
        // A new entry goes after the section's last line that is not blank.
        size_t after = s.header;
        for (size_t i = s.first; i < s.last; ++i) {
            if (!trim(std::string_view(text).substr(lines[i].begin, lines[i].content_end - lines[i].begin)).empty())
                after = i;
        }
        std::string insertion;
        if (lines[after].end == lines[after].content_end) insertion += eol;  // last line had no ending
        insertion += entry + eol;
        return rebuild(SIZE_MAX, {}, after + 1, insertion);
    }

    const std::string header = "[" + std::string(section) + "]";
    if (!reads_as_section(header, section) || !reads_as_entry(entry, key, value)) return {Edit::Refused, {}};
    std::string insertion;
    if (!lines.empty() && lines.back().end == lines.back().content_end) insertion += eol;
    insertion += header + eol + entry + eol;
    return rebuild(SIZE_MAX, {}, lines.size(), insertion);
}

// Names no line can hold, whatever the file holds: line breaks, empty names, and the
// characters that end a section name or a key.
bool valid_names(LPCSTR section, LPCSTR key, LPCSTR value) {
    auto has = [](LPCSTR s, const char* chars) { return s && std::strpbrk(s, chars) != nullptr; };
    if (has(section, "]\r\n") || has(key, "=\r\n") || has(value, "\r\n")) return false;
    if (section && trim(section).empty()) return false;
    if (key && trim(key).empty()) return false;
    return true;
}

class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

BOOL write_profile(const std::string& path, LPCSTR section, LPCSTR key, LPCSTR value) {
    if (!section) return key == nullptr && value == nullptr ? TRUE : FALSE;  // a flush: nothing cached
    if (path.empty() || !valid_names(section, key, value)) return FALSE;
    size_t slash = path.rfind('/');
    FolderLock lock(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    if (!lock.held()) return FALSE;

    // Begun before reading, so that a read-only file is refused even when nothing changes.
    FileReplacement file;
    if (file.begin(path) != 0) return FALSE;
    std::optional<std::string> text = read_text(path);
    if (!text) return FALSE;
    Edit edited = edit(*text, trim(section), key, value);
    if (edited.result != Edit::Changed) return edited.result == Edit::Same ? TRUE : FALSE;
    for (size_t at = 0; at < edited.text.size();) {
        size_t end = edited.text.find_first_of("\r\n", at);
        end = end == std::string::npos ? edited.text.size() : end + 1;
        if (end < edited.text.size() && edited.text[end - 1] == '\r' && edited.text[end] == '\n') ++end;
        if (!file.write(edited.text.data() + at, end - at)) break;
        at = end;
    }
    return file.commit() == 0 ? TRUE : FALSE;
}

}  // namespace
}  // namespace win16

using namespace win16;

UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, INT default_value) {
    return read_profile_int(profile_path(kWinIni), lpszSection, lpszEntry, default_value);
}

namespace {

// The default printer entry is "device name,driver,port"; a program that reads one it
// cannot cut into those three finds no printer and may well go on in silence, so the run
// says which entry it was (once per value) and ends as a failed print job.
void check_printer_entry(LPCSTR section, LPCSTR entry, LPCSTR value) {
    if (!section || !entry || !value || !*value) return;
    if (strcasecmp(section, "windows") != 0 || strcasecmp(entry, "device") != 0) return;
    std::vector<std::string_view> fields;
    std::string_view rest(value);
    for (;;) {
        size_t comma = rest.find(',');
        std::string_view field = rest.substr(0, comma);
        size_t first = field.find_first_not_of(" \t");
        fields.push_back(first == std::string_view::npos
                             ? std::string_view()
                             : field.substr(first, field.find_last_not_of(" \t") - first + 1));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    const char* why = nullptr;
    if (fields.size() < 3) why = "it is not \"device name,driver,port\"";
    else if (fields[0].empty()) why = "the device name is empty";
    else if (fields[1].empty()) why = "the driver is empty";
    else if (fields[2].empty()) why = "the port is empty";
    if (!why) return;
    static std::string reported;
    if (reported == value) return;
    reported = value;
    report_failed_job(std::string("cannot open the default printer \"device=") + value + "\" in WIN.INI: " + why);
}

}  // namespace

INT GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                     INT cbReturnBuffer) {
    INT n = read_profile(profile_path(kWinIni), lpszSection, lpszEntry, lpszDefault, lpszReturnBuffer, cbReturnBuffer);
    if (lpszReturnBuffer && cbReturnBuffer > 0 && lpszEntry &&
        (!lpszDefault || std::strcmp(lpszReturnBuffer, lpszDefault) != 0))
        check_printer_entry(lpszSection, lpszEntry, lpszReturnBuffer);
    return n;
}

BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString) {
    return write_profile(profile_path(kWinIni), lpszSection, lpszEntry, lpszString);
}

UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, INT default_value, LPCSTR lpszFilename) {
    return read_profile_int(profile_path(lpszFilename), lpszSection, lpszEntry, default_value);
}

INT GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                            INT cbReturnBuffer, LPCSTR lpszFilename) {
    return read_profile(profile_path(lpszFilename), lpszSection, lpszEntry, lpszDefault, lpszReturnBuffer,
                        cbReturnBuffer);
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString, LPCSTR lpszFilename) {
    return write_profile(profile_path(lpszFilename), lpszSection, lpszEntry, lpszString);
}
