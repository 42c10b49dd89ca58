// Case rules of the ANSI character set (Latin-1) for the kernel's string calls, profile
// lookups, module, export and resource names.
#pragma once

#include <string_view>

namespace win16 {

// Letters a-z and the Latin-1 lower-case letters (0xE0-0xFE except 0xF7) and back;
// everything else is its own case (0xDF and 0xFF have no upper case in the set).
constexpr unsigned char ansi_upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    return c;
}

constexpr unsigned char ansi_lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    return c;
}

// Negative, 0 or positive, comparing the upper-case forms as unsigned bytes.
int ansi_compare_nocase(std::string_view a, std::string_view b);

inline bool ansi_equal_nocase(std::string_view a, std::string_view b) { return ansi_compare_nocase(a, b) == 0; }

}  // namespace win16
