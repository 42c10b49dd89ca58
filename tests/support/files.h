// Files a test reads and writes: whole files as bytes or text, and a private temporary
// folder that goes away with its owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace win16::test {

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);

// Writes `data` as the whole file, creating its folder; false when it cannot.
bool write_file(const std::filesystem::path& path, std::string_view data);
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& data);

// A fresh folder of this user's under the temp dir ("<prefix>-XXXXXX"), removed with
// everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "win16-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    // Writes `data` as `name` inside the folder and gives its full path.
    std::string write(const std::string& name, std::string_view data) const;
    std::string write(const std::string& name, const std::vector<uint8_t>& data) const;
    std::vector<uint8_t> read(const std::string& name) const { return read_bytes(m_path / name); }
    // The names of what the folder holds, in no particular order.
    std::vector<std::string> names() const;

private:
    std::filesystem::path m_path;
};

}  // namespace win16::test
