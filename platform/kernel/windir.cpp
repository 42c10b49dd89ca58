// Making the Windows directory and its first WIN.INI (see windir.h).
//
// WIN.INI is created by a FileReplacement that keeps an existing file (its temporary file
// is linked into place, which fails when another process made one meanwhile); so a WIN.INI
// that exists is never replaced.
#include "kernel/windir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kernel/paths.h"
#include "kernel/replace.h"
#include "kernel/settings.h"
#include "win16/kernel.h"

namespace win16 {

// The embedded PDF printer; its port is a file path relative to the current folder.
const char kDefaultWinIni[] = "[windows]\r\ndevice=PDF Printer,PDF,quilmet.pdf\r\n";

namespace {

// Written past the file-write fault injection, which is for what programs write.
bool write_text(int fd, const char* text) {
    size_t size = std::strlen(text), done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool make_folders(const std::string& path) {
    std::string built;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start + 1);
        if (end == std::string::npos) end = path.size();
        built = path.substr(0, end);
        if (!built.empty() && ::mkdir(built.c_str(), 0777) != 0 && errno != EEXIST) return false;
        start = end;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void make_win_ini(const std::string& folder) {
    if (!find_existing(folder + "/WIN.INI").empty()) return;
    FileReplacement file;
    if (file.begin(folder + "/WIN.INI", 0666, FileReplacement::Existing::Keep) != 0) return;
    if (!write_text(file.fd(), kDefaultWinIni)) file.mark_failed(errno);
    file.commit();
}

}  // namespace

std::string windows_directory() {
    std::string folder = settings().windir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!make_folders(folder)) return {};
    make_win_ini(folder);
    return folder;
}

}  // namespace win16

UINT GetWindowsDirectory(LPSTR lpszSysPath, UINT cbSysPath) {
    std::string folder = win16::windows_directory();
    if (folder.empty() || folder.size() > 0xFFFE) return 0;
    if (!lpszSysPath || folder.size() + 1 > cbSysPath) return UINT(folder.size() + 1);
    std::memcpy(lpszSysPath, folder.c_str(), folder.size() + 1);
    return UINT(folder.size());
}
