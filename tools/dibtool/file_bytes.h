// Reading a file's bytes by offset for dibtool's own parsers (check, convert --legacy): every
// read is clipped to the file, and every field is taken from a buffer only after its bounds
// were checked against what was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dibtool {

class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    // Opens `path` (any bytes) for reading; a regular file only.  On failure `error` says why.
    bool open(const char* path, std::string& error);
    uint64_t size() const { return m_size; }
    // After a failed open: the path names something other than a regular file.
    bool not_regular() const { return m_not_regular; }
    // The bytes at [offset, offset + count) that the file holds: fewer (or none) where it ends
    // sooner.  `ok` turns false when the system reports a read error.
    std::vector<uint8_t> read(uint64_t offset, size_t count, bool& ok) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_not_regular = false;
};

// "Unable to save the specified file" with the file's name and, when the system gave one
// (`error`, an errno value, 0 for none), its reason.
std::string save_failed(const std::string& path, int error);

// Little-endian fields of a buffer; the caller has checked `at + width <= data.size()`.
inline uint16_t le16(const std::vector<uint8_t>& data, size_t at) { return uint16_t(data[at] | (data[at + 1] << 8)); }
inline uint32_t le32(const std::vector<uint8_t>& data, size_t at) {
    return uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at + 2]) << 16) |
           (uint32_t(data[at + 3]) << 24);
}

}  // namespace dibtool
