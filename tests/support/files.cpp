// Whole-file reads and writes and the temporary folder of a test.
#include "support/files.h"

#include <stdlib.h>

#include <cstdio>
#include <stdexcept>

namespace win16::test {

std::string read_file(const std::filesystem::path& path) {
    std::string s;
    // A file that cannot be opened leaves s empty, so the caller cannot tell it from an empty
    // file.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string s = read_file(path);
    // Where char is signed, a byte such as 0xFF is -1 in the string and converts back to 255 here.
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool write_file(const std::filesystem::path& path, std::string_view data) {
    std::error_code ignored;
    // A bare file name has no parent to create. An error here is dropped because the fopen below
    // then fails and reports it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty file is written without handing fwrite a null pointer.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first in the && so that the file is closed even after a short write. Its
    // result counts because it flushes what is still buffered.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    return write_file(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // With an error_code, a file system error is not thrown out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::write(const std::string& name, std::string_view data) const {
    const std::filesystem::path p = m_path / name;
    if (!write_file(p, data)) throw std::runtime_error("cannot write " + p.string());
    return p.string();
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& data) const {
    return write(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) all.push_back(e.path().filename().string());
    return all;
}

}  // namespace win16::test
