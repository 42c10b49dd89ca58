// DOS-style paths on this machine's file system (see paths.h).
#include "kernel/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace win16 {
namespace {

// Takes a DOS path to a usable native one in two steps: native_path rewrites the text, then
// find_existing or path_for_create checks it against the disk, one component at a time through
// match_entry. These report failure as an empty string. absolute_path instead works on text,
// asking the system only for the current folder.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty components vanish, so "/a//b/" yields "a" and "b"; the leading slash is lost too, and
    // callers must restore it.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The entry of `folder` named `name`: exactly, else the first without regard to case.
std::string match_entry(const std::string& folder, const std::string& name) {
    std::string exact = join(folder, name);
    if (name == "." || name == ".." || exists(exact)) return exact;
    // An empty folder means the current one, yet join adds no "./" to the result.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            // Copied before closedir, which invalidates the entry.
            found = join(folder, entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string native_path(const char* dos_path) {
    if (!dos_path) return {};
    std::string path(dos_path);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.size() >= 2 && path[1] == ':') {
        if (path[0] != 'c' && path[0] != 'C') return {};
        // "C:" alone is the current folder of the drive.
        return path.size() == 2 ? std::string(".") : path.substr(2);
    }
    return path;
}

std::string find_existing(const std::string& path) {
    if (path.empty()) return {};
    if (exists(path)) return path;
    std::string built = path[0] == '/' ? "/" : "";
    for (const std::string& part : components(path)) {
        // Each match supplies the on-disk spelling for the next lookup: "/DOCS/A.TXT" may go "/",
        // "/docs", "/docs/a.txt".
        built = match_entry(built, part);
        if (built.empty()) return {};
    }
    return built;
}

std::string path_for_create(const std::string& path) {
    if (path.empty() || path.back() == '/') return {};
    size_t slash = path.rfind('/');
    // The slash stays with the folder, so "/A.TXT" searches the root rather than the current
    // folder.
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!folder.empty()) {
        folder = find_existing(folder);
        if (folder.empty()) return {};
    }
    std::string existing = match_entry(folder, name);
    return existing.empty() ? join(folder, name) : existing;
}

std::string absolute_path(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        std::vector<char> cwd(4096);
        // On failure the path comes back unchanged, still relative.
        if (!::getcwd(cwd.data(), cwd.size())) return path;
        full = join(cwd.data(), path);
    }
    std::vector<std::string> kept;
    for (const std::string& part : components(full)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." at the root is dropped: "/a/../../b" gives "/b".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    for (const std::string& part : kept) out += "/" + part;
    return out.empty() ? "/" : out;
}

}  // namespace win16
