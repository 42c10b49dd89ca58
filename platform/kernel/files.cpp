// Files: OpenFile, _lcreat/_lopen, 16- and 32-bit reads and writes, seeks, and the DOS drive
// and directory services.  Start reading at OpenFile.
//
// An HFILE is a number of our own table of POSIX descriptors, handed out lowest first from
// 5 (0-4 are the DOS standard handles, which programs never open).  Paths are mapped by
// paths.h: `\` and `/` separate, "C:" is the root, and an existing file is found by its
// exact path or by case-insensitive components.  Share modes are not enforced.
//
// Creating a file (OF_CREATE, _lcreat) never empties the file on disk at once: the handle
// writes a FileReplacement (replace.h), which _lclose commits when every write on the handle
// moved all its bytes.  After a failed or short write, _lclose removes the temporary file
// and returns HFILE_ERROR, so a failed save leaves the old file (or, for a new name, no
// file) behind, never a torn one.  The replaced file keeps its mode and owner, a symbolic
// link is written through, and a read-only file is refused (access denied).
//
// Only regular files open: a folder, FIFO or device is refused at once (access denied),
// and is opened without blocking to find out, so a FIFO without a writer cannot hang.
#include "kernel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/faults.h"
#include "kernel/paths.h"
#include "kernel/replace.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

constexpr int kFirstHandle = 5;
constexpr int kMaxHandles = 4096;
constexpr UINT kError16 = UINT(HFILE_ERROR);

// DOS error codes.
constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kTooManyOpenFiles = 4;
constexpr UINT kAccessDenied = 5;

struct OpenEntry {
    int fd = -1;
    FileReplacement created;  // a file being created: what _lclose commits
};

std::vector<OpenEntry>& table() {
    static std::vector<OpenEntry> entries;
    return entries;
}

OpenEntry* entry(HFILE file) {
    int index = int(file) - kFirstHandle;
    auto& entries = table();
    if (index < 0 || size_t(index) >= entries.size() || entries[size_t(index)].fd < 0) return nullptr;
    return &entries[size_t(index)];
}

HFILE add_entry(OpenEntry opened) {
    auto& entries = table();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].fd < 0) {
            entries[i] = std::move(opened);
            return HFILE(kFirstHandle + i);
        }
    }
    if (entries.size() >= kMaxHandles) {
        if (!opened.created.active()) ::close(opened.fd);
        opened.created.abandon();
        errno = EMFILE;
        return HFILE_ERROR;
    }
    entries.push_back(std::move(opened));
    return HFILE(kFirstHandle + entries.size() - 1);
}

UINT dos_error(int error) {
    switch (error) {
        case ENOENT: return kFileNotFound;
        case ENOTDIR: return kPathNotFound;
        case EMFILE:
        case ENFILE: return kTooManyOpenFiles;
        default: return kAccessDenied;
    }
}

int access_flags(UINT mode) {
    switch (mode & 3) {
        case OF_WRITE: return O_WRONLY;
        case OF_READWRITE: return O_RDWR;
        default: return O_RDONLY;
    }
}

// The file a program names: existing (exact or by case-insensitive components), or where
// it would be created.  Empty when nothing fits; `error` says why.
std::string locate(const char* name, bool create, UINT& error) {
    std::string path = native_path(name);
    if (path.empty()) {
        error = kPathNotFound;
        return {};
    }
    std::string found = create ? path_for_create(path) : find_existing(path);
    if (found.empty()) error = path_for_create(path).empty() ? kPathNotFound : kFileNotFound;
    return found;
}

HFILE open_native(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return HFILE_ERROR;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & O_ACCMODE) != 0) {
        ::close(fd);
        errno = EACCES;
        return HFILE_ERROR;
    }
    OpenEntry opened;
    opened.fd = fd;
    return add_entry(std::move(opened));
}

// A handle on a replacement of `path` that _lclose commits (see the top of the file).
HFILE create_native(const std::string& path, mode_t mode) {
    OpenEntry opened;
    if (int error = opened.created.begin(path, mode)) {
        errno = error;
        return HFILE_ERROR;
    }
    opened.fd = opened.created.fd();
    return add_entry(std::move(opened));
}

// szPathName: the absolute path when it fits, else the path as found (relative to the
// current folder) when that fits; false when neither does.
bool fill_path(OFSTRUCT& of, const std::string& path) {
    std::string full = absolute_path(path);
    const std::string& chosen = full.size() < OFS_MAXPATHNAME ? full : path;
    if (chosen.size() >= OFS_MAXPATHNAME) return false;
    std::memcpy(of.szPathName, chosen.c_str(), chosen.size() + 1);
    return true;
}

HFILE fail(OFSTRUCT& of, UINT error) {
    of.nErrCode = error;
    return HFILE_ERROR;
}

int64_t read_fully(int fd, void* buffer, size_t size) {
    size_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < size) {
        ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

// The bytes written (short when the disk is full), or -1.  0 bytes truncate.  A write that
// does not move every byte marks the handle as failed.
int64_t write_or_truncate(HFILE hf, const void* buffer, size_t size) {
    OpenEntry* e = entry(hf);
    if (!e || (size > 0 && !buffer)) return -1;
    if (size == 0) {
        off_t at = ::lseek(e->fd, 0, SEEK_CUR);
        if (at >= 0 && ::ftruncate(e->fd, at) == 0) return 0;
        e->created.mark_failed(errno);
        return -1;
    }
    if (file_write_fault_fires()) {
        e->created.mark_failed(ENOSPC);
        return -1;
    }
    size_t done = 0;
    auto* bytes = static_cast<const char*>(buffer);
    while (done < size) {
        ssize_t n = ::write(e->fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (done < size) e->created.mark_failed(ENOSPC);
    return done > 0 || size == 0 ? int64_t(done) : -1;
}

}  // namespace

int file_descriptor(HFILE file) {
    OpenEntry* e = entry(file);
    return e ? e->fd : -1;
}

void abandon_file(HFILE file) {
    OpenEntry* e = entry(file);
    if (!e) return;
    OpenEntry closing = std::move(*e);
    *e = OpenEntry();
    if (closing.created.active()) closing.created.abandon();
    else ::close(closing.fd);
}

bool write_fully(int fd, const void* data, size_t size) {
    if (file_write_fault_fires()) return false;
    size_t done = 0;
    auto* bytes = static_cast<const char*>(data);
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace win16

using namespace win16;

HFILE OpenFile(LPCSTR lpszFileName, OFSTRUCT FAR* lpOpenBuff, UINT fuMode) {
    if (!lpOpenBuff) return HFILE_ERROR;
    OFSTRUCT& of = *lpOpenBuff;
    // With OF_REOPEN the name is the structure's own; copy it before the structure changes.
    char reopen[OFS_MAXPATHNAME];
    if (fuMode & OF_REOPEN) {
        std::memcpy(reopen, of.szPathName, sizeof reopen);
        reopen[sizeof reopen - 1] = '\0';
        lpszFileName = reopen;
    }
    of.cBytes = sizeof(OFSTRUCT);
    of.fFixedDisk = 1;
    of.nErrCode = 0;
    if (!lpszFileName || !*lpszFileName) return fail(of, kFileNotFound);

    UINT error = 0;
    if (fuMode & OF_PARSE) {
        std::string path = native_path(lpszFileName);
        if (path.empty()) return fail(of, kPathNotFound);
        return fill_path(of, path) ? 0 : fail(of, kPathNotFound);
    }

    bool create = (fuMode & OF_CREATE) != 0;
    std::string path = locate(lpszFileName, create, error);
    if (path.empty()) return fail(of, error);
    if (!fill_path(of, path)) return fail(of, kPathNotFound);

    if (fuMode & OF_DELETE) {
        if (::unlink(path.c_str()) != 0) return fail(of, dos_error(errno));
        return 1;
    }

    HFILE file = create ? create_native(path, 0666) : open_native(path, access_flags(fuMode));
    if (file == HFILE_ERROR) return fail(of, dos_error(errno));
    if (fuMode & OF_EXIST) _lclose(file);
    return file;
}

HFILE _lcreat(LPCSTR lpszFilename, INT fnAttribute) {
    UINT error = 0;
    std::string path = locate(lpszFilename, true, error);
    if (path.empty()) return HFILE_ERROR;
    return create_native(path, (fnAttribute & 1) ? 0444 : 0666);
}

HFILE _lopen(LPCSTR lpszFilename, INT fnOpenMode) {
    UINT error = 0;
    std::string path = locate(lpszFilename, false, error);
    if (path.empty()) return HFILE_ERROR;
    return open_native(path, access_flags(UINT(fnOpenMode)));
}

UINT _lread(HFILE hf, void FAR* hpvBuffer, UINT cbBuffer) {
    int fd = file_descriptor(hf);
    if (fd < 0 || (cbBuffer > 0 && !hpvBuffer)) return kError16;
    int64_t n = read_fully(fd, hpvBuffer, cbBuffer);
    return n < 0 ? kError16 : UINT(n);
}

UINT _lwrite(HFILE hf, const void FAR* hpvBuffer, UINT cbBuffer) {
    int64_t n = write_or_truncate(hf, hpvBuffer, cbBuffer);
    return n < 0 ? kError16 : UINT(n);
}

LONG _hread(HFILE hf, void FAR* hpvBuffer, LONG cbBuffer) {
    int fd = file_descriptor(hf);
    if (fd < 0 || cbBuffer < 0 || (cbBuffer > 0 && !hpvBuffer)) return HFILE_ERROR;
    int64_t n = read_fully(fd, hpvBuffer, size_t(cbBuffer));
    return n < 0 ? HFILE_ERROR : LONG(n);
}

LONG _hwrite(HFILE hf, const void FAR* hpvBuffer, LONG cbBuffer) {
    if (cbBuffer < 0) return HFILE_ERROR;
    int64_t n = write_or_truncate(hf, hpvBuffer, size_t(cbBuffer));
    return n < 0 ? HFILE_ERROR : LONG(n);
}

LONG _llseek(HFILE hf, LONG lOffset, INT nOrigin) {
    int fd = file_descriptor(hf);
    if (fd < 0) return HFILE_ERROR;
    int whence = nOrigin == 0 ? SEEK_SET : nOrigin == 1 ? SEEK_CUR : nOrigin == 2 ? SEEK_END : -1;
    if (whence < 0) return HFILE_ERROR;
    off_t at = ::lseek(fd, off_t(lOffset), whence);
    if (at < 0 || at > off_t(INT32_MAX)) return HFILE_ERROR;
    return LONG(at);
}

HFILE _lclose(HFILE hf) {
    OpenEntry* e = entry(hf);
    if (!e) return HFILE_ERROR;
    OpenEntry closing = std::move(*e);
    *e = OpenEntry();
    if (closing.created.active()) return closing.created.commit() == 0 ? 0 : HFILE_ERROR;
    return ::close(closing.fd) == 0 ? 0 : HFILE_ERROR;
}

UINT DosSelectDisk(UINT) {
    // The one drive is always current; DOS answers with the number of drive letters.
    return 3;
}

UINT DosGetCurrentDisk(void) { return 2; }

UINT DosChangeDirectory(LPCSTR lpszPath) {
    std::string path = find_existing(native_path(lpszPath));
    if (path.empty() || ::chdir(path.c_str()) != 0) return 3;
    return 0;
}
