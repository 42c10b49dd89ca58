// The profile reader and writer over any file and any names.  One write (an entry, the
// deletion of an entry or of a section) is made to a file holding the input's text, and the
// file is read back through the reader before and after:
//   a refused write leaves every byte of the file as it was;
//   what was written reads back with the names the caller gave (a deleted entry or section
//   is gone);
//   every other section, every other entry of the section, every value reads as before.
//
// Input: byte 0 the operation (0, 1: write; 2: delete the entry; 3: delete the section),
// then section, key and value each ended by a NUL byte, then the file's text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_fail.h"
#include "kernel/ansi.h"
#include "kernel/settings.h"
#include "win16/kernel.h"

namespace {

constexpr const char* kProfile = "FUZZ.INI";
constexpr const char* kMissing = "\x01missing";

std::string g_path;

void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    char folder[] = "/dev/shm/win16-fuzz-profile-XXXXXX";
    if (!::mkdtemp(folder)) {
        char fallback[] = "/tmp/win16-fuzz-profile-XXXXXX";
        if (!::mkdtemp(fallback)) FUZZ_FAIL();
        std::strcpy(folder, fallback);
    }
    ::setenv("WINDIR", folder, 1);
    ::setenv("WIN16_HOST", "headless", 1);
    win16::reload_settings();
    // The file is named by its full path: a bare name would be looked up in the Windows
    // folder (made anew, with its WIN.INI, on each call) for each of the many reads a run makes.
    g_path = std::string(folder) + "/" + kProfile;
    // The folder goes with the run.
    static std::string remove = folder;
    std::atexit([] {
        ::unlink(g_path.c_str());
        ::rmdir(remove.c_str());
    });
}

std::string file_bytes() {
    std::string text;
    const int fd = ::open(g_path.c_str(), O_RDONLY);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

void put_file(const std::string& text) {
    const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size())) FUZZ_FAIL();
    ::close(fd);
}

char g_buffer[16384];

std::string read(const char* section, const char* key) {
    const INT n = GetPrivateProfileString(section, key, kMissing, g_buffer, sizeof g_buffer, g_path.c_str());
    return std::string(g_buffer, size_t(n));
}

// A list the reader returns: each name followed by a NUL.
std::vector<std::string> names(const std::string& list) {
    std::vector<std::string> out;
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find('\0', at);
        out.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return out;
}

struct Section {
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

// The file as the reader sees it: each section with its entries and their values.
std::vector<Section> read_all() {
    std::vector<Section> all;
    for (const std::string& name : names(read(nullptr, nullptr))) {
        Section s{name, names(read(name.c_str(), nullptr)), {}};
        for (const std::string& key : s.keys) s.values.push_back(read(name.c_str(), key.c_str()));
        all.push_back(std::move(s));
    }
    return all;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b) { return win16::ansi_equal_nocase(trim(a), trim(b)); }

// The entries of `s` other than `key` (all of them when key is null), with their values.
std::vector<std::string> entries_except(const Section& s, const char* key) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.keys.size(); ++i) {
        if (key && same_name(s.keys[i], key)) continue;
        out.push_back(s.keys[i]);
        out.push_back(s.values[i]);
    }
    return out;
}

// Everything but the section and entry written must read as before.
void expect_rest_unchanged(const std::vector<Section>& before, const std::vector<Section>& after,
                           const char* section, const char* key, bool section_deleted) {
    auto find = [](const std::vector<Section>& all, std::string_view name) -> const Section* {
        for (const Section& s : all)
            if (win16::ansi_equal_nocase(s.name, name)) return &s;
        return nullptr;
    };
    std::vector<std::string> kept_before, kept_after;
    for (const Section& s : before)
        if (!same_name(s.name, section)) kept_before.push_back(s.name);
    for (const Section& s : after)
        if (!same_name(s.name, section)) kept_after.push_back(s.name);
    if (kept_before != kept_after) FUZZ_FAIL();
    for (const std::string& name : kept_before) {
        if (entries_except(*find(before, name), nullptr) != entries_except(*find(after, name), nullptr))
            FUZZ_FAIL();
    }
    const Section* old_one = nullptr;
    const Section* new_one = nullptr;
    for (const Section& s : before)
        if (!old_one && same_name(s.name, section)) old_one = &s;
    for (const Section& s : after)
        if (!new_one && same_name(s.name, section)) new_one = &s;
    if (section_deleted) {
        if (new_one) FUZZ_FAIL();
        return;
    }
    const std::vector<std::string> none;
    if ((old_one ? entries_except(*old_one, key) : none) != (new_one ? entries_except(*new_one, key) : none))
        FUZZ_FAIL();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up();
    if (size < 1) return 0;
    const int op = data[0] & 3;
    std::string fields[3];
    size_t at = 1;
    for (std::string& field : fields) {
        while (at < size && data[at] != 0) field.push_back(char(data[at++]));
        if (at < size) ++at;
    }
    std::string text(reinterpret_cast<const char*>(data + at), size - at);
    for (char& c : text)
        if (c == '\0') c = ' ';  // names and values are C strings; the reader could not list them
    put_file(text);

    const char* section = fields[0].c_str();
    const char* key = op == 3 ? nullptr : fields[1].c_str();
    const char* value = op >= 2 ? nullptr : fields[2].c_str();
    const std::vector<Section> before = read_all();
    const BOOL written = WritePrivateProfileString(section, key, value, g_path.c_str());
    if (!written) {
        if (file_bytes() != text) FUZZ_FAIL();
        return 0;
    }
    const std::vector<Section> after = read_all();
    if (op == 3) {
        if (read(section, nullptr) != "") FUZZ_FAIL();
    } else if (read(section, key) != (value ? std::string(trim(value)) : std::string(kMissing))) {
        FUZZ_FAIL();
    }
    expect_rest_unchanged(before, after, section, key, op == 3);
    return 0;
}
