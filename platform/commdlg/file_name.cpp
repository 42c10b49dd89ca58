// Filters, typed names and the results of the file dialogs; see file_name.h.
#include "commdlg/file_name.h"

#include <cstring>

#include "kernel/paths.h"

namespace win16::commdlg {

std::vector<Filter> parse_filters(LPCSTR filter, size_t limit) {
    std::vector<Filter> out;
    if (!filter) return out;
    size_t at = 0;
    // Takes the string at `at` and steps past its NUL. An empty string fails, which is how the
    // double NUL ends the list; so does one with no NUL before `limit`, because `at` then lands on
    // limit + 1.
    auto next = [&](std::string& s) {
        const size_t n = strnlen(filter + at, limit - at);
        s.assign(filter + at, n);
        at += n + 1;
        return n > 0 && at <= limit;
    };
    while (at < limit) {
        Filter f;
        if (!next(f.m_description)) break;
        if (at >= limit || !next(f.m_patterns)) break;
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<std::string> split_patterns(const std::string& patterns) {
    std::vector<std::string> out;
    size_t start = 0;
    // The last piece sets start to size() + 1, which ends the loop; a trailing ';' gives one more,
    // empty piece.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string p = patterns.substr(start, end - start);
        const size_t a = p.find_first_not_of(' '), b = p.find_last_not_of(' ');
        // Blank pieces are dropped and outer spaces trimmed, but spaces inside a pattern stay.
        if (a != std::string::npos) out.push_back(p.substr(a, b - a + 1));
        start = end + 1;
    }
    return out;
}

bool has_wildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::string resolve(const std::string& folder, const std::string& typed) {
    std::string native = native_path(typed.c_str());
    if (native.empty()) return {};
    if (native[0] == '/') return native;
    // The root already ends in '/', so joining it the usual way would give "//name".
    return folder == "/" ? "/" + native : folder + "/" + native;
}

std::string with_default_extension(const std::string& path, LPCSTR ext) {
    if (!ext || !*ext) return path;
    const size_t slash = path.find_last_of('/');
    // Only the last part counts: "/a.b/read" with "txt" becomes "/a.b/read.txt", while a name
    // ending in '.' is left alone.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') != std::string::npos) return path;
    // At most three characters are used, so "html" appends ".htm".
    return path + "." + std::string(ext, strnlen(ext, 3));
}

Written write_result(OPENFILENAME& ofn, const std::string& path) {
    if (!ofn.lpstrFile) return Written::BufferTooSmall;
    if (path.size() + 1 > ofn.nMaxFile || path.size() + 1 > 0xFFFF) {
        if (ofn.nMaxFile >= 2) {
            // The size counts the NUL and is stored low byte first: a 299-character path needs
            // 300, written as 0x2C, 0x01.
            const uint16_t need = static_cast<uint16_t>(std::min<size_t>(path.size() + 1, 0xFFFF));
            ofn.lpstrFile[0] = static_cast<char>(need & 0xFF);
            ofn.lpstrFile[1] = static_cast<char>(need >> 8);
        }
        return Written::BufferTooSmall;
    }
    std::memcpy(ofn.lpstrFile, path.c_str(), path.size() + 1);
    const size_t slash = path.find_last_of('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    // Searching from the name keeps dots in folders out: "/a.d/b.txt" gives name 5, dot 6 and
    // extension offset 7.
    const size_t dot = path.find('.', name);
    ofn.nFileOffset = static_cast<UINT>(name);
    // No extension: the offset of the terminator; a name ending in '.' has an empty one.
    ofn.nFileExtension = static_cast<UINT>(dot == std::string::npos ? path.size() : dot + 1);
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
        // A title that is too long is cut to fit with its NUL, and the result is still Ok.
        const size_t n = std::min<size_t>(path.size() - name, ofn.nMaxFileTitle - 1);
        std::memcpy(ofn.lpstrFileTitle, path.c_str() + name, n);
        ofn.lpstrFileTitle[n] = '\0';
    }
    return Written::Ok;
}

}  // namespace win16::commdlg
