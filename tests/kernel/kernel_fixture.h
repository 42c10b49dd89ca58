// Shared pieces of the kernel tests: a scratch folder removed afterwards, and environment
// settings that are put back (and the kernel's settings reloaded) when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "kernel/faults.h"
#include "kernel/settings.h"
#include "support/files.h"

namespace win16::test {

// Both classes tie a test's side effects to a scope. ScratchFolder makes a uniquely named
// directory and deletes it with its contents; Environment changes variables, reloads the kernel's
// settings after each change, and undoes everything in its destructor.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "win16-kernel-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    ~ScratchFolder() {
        // With an error_code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class Environment {
public:
    ~Environment() {
        for (auto& [name, old] : m_saved) {
            if (old) ::setenv(name.c_str(), old->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        // Must follow the loop, so that the settings are read from the restored values.
        reload_settings();
        clear_faults();
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first change records the old value, so setting a name twice still restores the
        // original; nullopt records that it was unset.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
        reload_settings();
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace win16::test
