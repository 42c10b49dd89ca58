// Writing through a temporary file and renaming it over the target on success.
#include "printer/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kernel/files.h"

namespace win16::printer {

namespace {

mode_t file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

Status from_errno(const char* message) {
    bool full = errno == ENOSPC || errno == EDQUOT || errno == 0;
    return Status::fail(full ? Outcome::OutOfDisk : Outcome::Error, message);
}

}  // namespace

Status OutputFile::open(const std::string& target) {
    discard();
    if (target.empty()) return Status::fail(Outcome::Error, "no output file named");
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return from_errno("cannot create the output file");
    if (::fchmod(fd, file_mode()) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return from_errno("cannot create the output file");
    }
    m_fd = fd;
    m_target = target;
    m_temp = temp;
    m_write_status = Status::success();
    return Status::success();
}

bool OutputFile::write(const void* data, size_t size) {
    if (m_fd < 0 || !m_write_status.ok()) return false;
    errno = 0;
    if (write_fully(m_fd, data, size)) return true;
    m_write_status = from_errno("cannot write the output file");
    return false;
}

Status OutputFile::seal() {
    if (m_fd < 0) return m_temp.empty() ? Status::fail(Outcome::Error, "no output file open") : m_write_status;
    errno = 0;
    if (m_write_status.ok() && ::fsync(m_fd) != 0) m_write_status = from_errno("cannot write the output file");
    if (::close(m_fd) != 0 && m_write_status.ok()) m_write_status = from_errno("cannot write the output file");
    m_fd = -1;
    return m_write_status;
}

Status OutputFile::commit() {
    Status result = seal();
    if (result.ok() && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        result = Status::fail(Outcome::Error, "cannot replace the output file");
    if (!result.ok()) discard();
    m_temp.clear();
    return result;
}

void OutputFile::discard() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_fd = -1;
    m_temp.clear();
}

}  // namespace win16::printer
