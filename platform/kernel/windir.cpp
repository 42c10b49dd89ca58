// Making the Windows directory and its first WIN.INI (see windir.h).
//
// WIN.INI is created by writing a temporary file and linking it into place, which fails
// when another process made one meanwhile; so a WIN.INI that exists is never replaced.
#include "kernel/windir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kernel/paths.h"
#include "kernel/settings.h"
#include "win16/kernel.h"

namespace win16 {

// The embedded PDF printer; its port is a file path relative to the current folder.
const char kDefaultWinIni[] = "[windows]\r\ndevice=PDF Printer,PDF,quilmet.pdf\r\n";

namespace {

mode_t file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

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
    std::string temp = folder + "/.WIN.INI.XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return;
    bool written = write_text(fd, kDefaultWinIni) && ::fchmod(fd, file_mode()) == 0;
    written = ::close(fd) == 0 && written;
    if (written) ::link(temp.c_str(), (folder + "/WIN.INI").c_str());
    ::unlink(temp.c_str());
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
