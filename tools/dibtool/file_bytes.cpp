// See file_bytes.h.
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dibtool {

// Reads a regular file by offset through one descriptor, kept from open until destruction, even
// when a check in open fails after the descriptor was obtained. The size recorded at open clips
// each read, and pread uses no shared file position, so reads may come in any order.
FileBytes::~FileBytes() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileBytes::open(const char* path, std::string& error) {
    // Not blocking: opening a FIFO waits for a writer, and only regular files are read.
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_not_regular = true;
        error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return false;
    }
    m_size = uint64_t(st.st_size);
    return true;
}

std::vector<uint8_t> FileBytes::read(uint64_t offset, size_t count, bool& ok) const {
    std::vector<uint8_t> data;
    // Rejecting offsets at or past the end first keeps the subtraction below from wrapping; ok is
    // left alone.
    if (m_fd < 0 || offset >= m_size) return data;
    const uint64_t available = m_size - offset;
    // With 100 bytes in the file, offset 90 and count 18 give 10.
    data.resize(available < count ? size_t(available) : count);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pread(m_fd, data.data() + done, data.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Nothing here sets ok to true, so the caller must initialise it; one flag can then cover
        // several reads.
        if (n < 0) ok = false;
        if (n <= 0) break;  // the file shrank meanwhile, or a read error
        done += size_t(n);
    }
    // Cuts off the zero-filled tail that was never read.
    data.resize(done);
    return data;
}

std::string save_failed(const std::string& path, int error) {
    std::string text = "Unable to save the specified file " + path;
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return text;
}

}  // namespace dibtool
