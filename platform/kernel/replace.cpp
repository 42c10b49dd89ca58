// Replacing a file whole (see replace.h).  Start reading at FileReplacement::begin.
#include "kernel/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "kernel/files.h"

namespace win16 {
namespace {

constexpr int kMaxLinks = 40;
// The part of the target's name a temporary name carries, so that the whole name fits in
// a folder entry (".", the name, ".", a process id, ".XXXXXX.tmp").
constexpr size_t kNameKept = 200;
constexpr const char kSuffix[] = ".tmp";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME." — what every temporary name for a target called NAME starts with.
std::string temp_prefix(const std::string& name) { return "." + name.substr(0, kNameKept) + "."; }

// The process id in a temporary name made for `prefix` ("PREFIX<pid>.XXXXXX.tmp"), or 0
// when the name is not one of ours.
pid_t temp_owner(const char* entry, const std::string& prefix) {
    std::string_view name(entry);
    if (name.size() < prefix.size() + 1 + 7 + kSuffixLength || name.substr(0, prefix.size()) != prefix) return 0;
    if (name.substr(name.size() - kSuffixLength) != kSuffix) return 0;
    std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSuffixLength);
    // "<pid>.XXXXXX"
    if (middle.size() < 8 || middle[middle.size() - 7] != '.') return 0;
    std::string_view digits = middle.substr(0, middle.size() - 7);
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || pid > INT_MAX / 10) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporary files that killed runs left for the target `name` in `folder`: those
// of a process that is gone which nobody holds locked.
void remove_leftovers(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const std::string prefix = temp_prefix(name);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        pid_t owner = temp_owner(entry->d_name, prefix);
        if (owner == 0 || owner == self || process_alive(owner)) continue;
        std::string path = folder + entry->d_name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat held, named;
        bool stale = true;
        if (fd >= 0) {
            // A writer whose process id this namespace cannot see still holds its lock.
            stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                    ::lstat(path.c_str(), &named) == 0 && same_file(held, named);
        }
        if (stale) ::unlink(path.c_str());
        if (fd >= 0) ::close(fd);
    }
    ::closedir(dir);
}

mode_t masked(mode_t mode) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask & 07777;
}

void sync_folder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done; a folder that cannot be synced changes nothing
    ::close(fd);
}

// Copies the sealed temporary file into the existing target in place: the target keeps
// its inode, and so every other name it has.  The space the new contents need is reserved
// first, so a full disk refuses before any byte of the target changes.  0 or an errno value;
// `touched` tells whether the target may have changed when it failed.
int copy_into(const std::string& temp, const std::string& target, bool& touched) {
    touched = false;
    int from = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0 && errno == EACCES && ::chmod(temp.c_str(), S_IRUSR) == 0)  // a write-only mode
        from = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return errno;
    int to = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat in {}, out {};
    int error = 0;
    if (to < 0 || ::fstat(from, &in) != 0 || ::fstat(to, &out) != 0) {
        error = errno;
    } else if (!S_ISREG(out.st_mode)) {
        error = EACCES;
    } else if (in.st_size > out.st_size &&
               ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, in.st_size) != 0 && errno != EOPNOTSUPP &&
               errno != ENOSYS) {
        error = errno;
    }
    char buffer[64 * 1024];
    for (off_t done = 0; !error && done < in.st_size;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) {
            error = n < 0 ? errno : EIO;  // the temporary file shrank under us
            break;
        }
        touched = true;
        errno = 0;
        if (!write_fully(to, buffer, size_t(n))) error = errno ? errno : ENOSPC;
        done += n;
    }
    if (!error && (::ftruncate(to, in.st_size) != 0 || ::fsync(to) != 0)) error = errno;
    if (to >= 0 && ::close(to) != 0 && !error) error = errno;
    ::close(from);
    return error;
}

}  // namespace

std::string write_target(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return at;
        if (size_t(n) == link.size()) {  // grew since lstat: read it again, larger
            link.resize(PATH_MAX);
            n = ::readlink(at.c_str(), link.data(), link.size());
            if (n < 0 || size_t(n) == link.size()) return {};
        }
        link.resize(size_t(n));
        at = !link.empty() && link[0] == '/' ? link : folder_of(at) + link;
    }
    return {};
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept { *this = std::move(other); }

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
    if (this != &other) {
        abandon();
        m_fd = std::exchange(other.m_fd, -1);
        m_error = std::exchange(other.m_error, 0);
        m_existing = other.m_existing;
        m_target = std::move(other.m_target);
        m_temp = std::exchange(other.m_temp, {});
    }
    return *this;
}

int FileReplacement::begin(const std::string& path, mode_t mode, Existing existing) {
    abandon();
    m_error = 0;
    m_existing = existing;
    if (path.empty()) return ENOENT;
    std::string target = write_target(path);
    if (target.empty()) return ELOOP;
    if (target.back() == '/') return EISDIR;
    // Absolute, so that a change of the current folder before commit() changes nothing.
    if (target[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return errno;
        target = std::string(cwd) + (cwd[1] ? "/" : "") + target;
        std::free(cwd);
    }

    struct stat old;
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing) {
        if (existing == Existing::Keep) return EEXIST;
        if (!S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EACCES;
        // Read-only is a property of the file, which root respects too.
        if ((old.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return EACCES;
    } else if (errno != ENOENT) {
        return errno;
    }

    const std::string folder = folder_of(target);
    const std::string name = name_of(target);
    remove_leftovers(folder, name);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = folder + temp_prefix(name) + std::to_string(::getpid()) + ".XXXXXX" + kSuffix;
        fd = ::mkostemps(temp.data(), int(kSuffixLength), O_CLOEXEC);
        if (fd < 0) return errno;
        // Locked from here on, so that no cleaner takes it for a leftover; one that got in
        // before the lock has removed the name, and then we start again.
        struct stat held, named;
        if (::flock(fd, LOCK_EX) != 0) {
            int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return error;
        }
        if (::fstat(fd, &held) != 0 || ::lstat(temp.c_str(), &named) != 0 || !same_file(held, named)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return EAGAIN;

    int error = 0;
    if (replacing) {
        // Owner first: a change of owner clears the set-id bits that the mode then restores.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    } else if (::fchmod(fd, masked(mode)) != 0) {
        error = errno;
    }
    if (error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return error;
    }
    m_fd = fd;
    m_target = std::move(target);
    m_temp = std::move(temp);
    return 0;
}

bool FileReplacement::write(const void* data, size_t size) {
    if (m_fd < 0 || m_error) return false;
    int saved = errno;
    errno = 0;
    bool ok = write_fully(m_fd, data, size);
    // A write that moved nothing without a reason (an injected fault) counts as a full disk.
    if (!ok) m_error = errno ? errno : ENOSPC;
    errno = saved;
    return ok;
}

void FileReplacement::mark_failed(int error) {
    if (!m_error) m_error = error ? error : EIO;
}

int FileReplacement::seal() {
    if (m_temp.empty()) return EBADF;
    if (m_fd >= 0) {
        if (!m_error && ::fsync(m_fd) != 0) m_error = errno;
        if (::close(m_fd) != 0 && !m_error) m_error = errno;
        m_fd = -1;
    }
    return m_error;
}

int FileReplacement::commit() {
    int error = seal();
    if (error == EBADF && m_temp.empty()) return error;
    bool renamed = false;
    // Whether the rename puts the new file where another one is (see the folder sync below).
    bool replaces = false;
    if (!error) {
        if (m_existing == Existing::Keep) {
            // link() refuses an existing name, where rename() would replace it.
            if (::link(m_temp.c_str(), m_target.c_str()) != 0) error = errno;
        } else if (struct stat st; (replaces = ::lstat(m_target.c_str(), &st) == 0) && S_ISREG(st.st_mode) &&
                                   st.st_nlink > 1) {
            // A rename would leave the other names with the old file.
            bool touched = false;
            error = copy_into(m_temp, m_target, touched);
            // Half written, the file would hold neither version: this name at least gets the
            // whole new contents, and the failure is still reported.
            if (error && touched) {
                ::chmod(m_temp.c_str(), st.st_mode & 07777);
                renamed = ::rename(m_temp.c_str(), m_target.c_str()) == 0;
            }
        } else if (::rename(m_temp.c_str(), m_target.c_str()) == 0) {
            renamed = true;
        } else {
            error = errno;
        }
    }
    if (!renamed) ::unlink(m_temp.c_str());
    // The temporary file was synced before the rename, so the name never shows a file that
    // is not whole, whatever a crash leaves of the folder (without that sync, a file system
    // that allocates blocks late may have the rename on disk before the data, and a new name
    // would come back empty or cut short: so it stays for new names too).  Syncing the
    // folder as well makes the new name itself survive a crash: that is needed where it
    // replaced a file, whose old contents would otherwise come back after the caller was
    // told they were replaced.  Where nothing was at the name, the worst a crash does
    // without it is leave the name empty again (the temporary file then goes as a leftover),
    // which loses nothing that was on disk before, so the process does not wait for it.
    if (renamed && replaces) sync_folder(folder_of(m_target));
    m_temp.clear();
    m_error = 0;
    return error;
}

void FileReplacement::abandon() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_fd = -1;
    m_temp.clear();
}

int replace_file(const std::string& path, std::string_view data, mode_t mode) {
    FileReplacement file;
    if (int error = file.begin(path, mode)) return error;
    file.write(data);
    return file.commit();
}

}  // namespace win16
