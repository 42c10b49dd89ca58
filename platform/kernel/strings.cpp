// The string calls: lstr*, Ansi* and the case rules of ansi.h.  Null pointers are refused
// (nothing is written, NULL or 0 is returned) where the 16-bit platform would fault.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernel/ansi.h"
#include "win16/kernel.h"

namespace win16 {

// Copies, measures, compares and steps through zero-terminated byte strings and changes their case
// in place, one byte at a time, with no state kept between calls. The caseless comparison folds
// both sides with ansi_upper and returns the first byte difference, or -1, 0 or 1 by length when
// the common part is equal; lstrcmpi reduces that to its sign.
int ansi_compare_nocase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = ansi_upper(static_cast<unsigned char>(a[i]));
        int cb = ansi_upper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

namespace {

// A "string" pointer at most 0xFFFF carries a single character in its low byte.
bool is_single_char(LPCSTR p) { return reinterpret_cast<uintptr_t>(p) <= 0xFFFF; }

LPSTR single_char(unsigned char c) { return reinterpret_cast<LPSTR>(uintptr_t(c)); }

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace
}  // namespace win16

using namespace win16;

LPSTR lstrcpy(LPSTR lpszString1, LPCSTR lpszString2) {
    if (!lpszString1 || !lpszString2) return nullptr;
    // The 1 takes the terminator along; memmove keeps the copy right when the two strings overlap.
    std::memmove(lpszString1, lpszString2, std::strlen(lpszString2) + 1);
    return lpszString1;
}

LPSTR lstrcpyn(LPSTR lpszString1, LPCSTR lpszString2, INT cchMax) {
    if (!lpszString1 || !lpszString2) return nullptr;
    if (cchMax <= 0) return lpszString1;
    // cchMax counts the terminator: with 5, "abcdefg" becomes "abcd". The source is never read
    // past cchMax - 1 bytes, so it may lack a terminator.
    size_t n = strnlen(lpszString2, size_t(cchMax - 1));
    std::memmove(lpszString1, lpszString2, n);
    lpszString1[n] = '\0';
    return lpszString1;
}

LPSTR lstrcat(LPSTR lpszString1, LPCSTR lpszString2) {
    if (!lpszString1 || !lpszString2) return nullptr;
    // Both lengths are taken before anything moves, so appending "ab" to itself gives "abab".
    std::memmove(lpszString1 + std::strlen(lpszString1), lpszString2, std::strlen(lpszString2) + 1);
    return lpszString1;
}

INT lstrlen(LPCSTR lpszString) {
    if (!lpszString) return 0;
    size_t n = std::strlen(lpszString);
    // Lengths are capped at 32767, so a 40000-byte string reports 32767 and not a negative 16-bit
    // value.
    return n > 0x7FFF ? INT(0x7FFF) : INT(n);
}

INT lstrcmp(LPCSTR lpszString1, LPCSTR lpszString2) {
    // Null sorts before any string, even an empty one, and equals another null.
    if (!lpszString1 || !lpszString2) return INT(!lpszString1 ? (lpszString2 ? -1 : 0) : 1);
    return INT(sign(std::strcmp(lpszString1, lpszString2)));
}

INT lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2) {
    if (!lpszString1 || !lpszString2) return INT(!lpszString1 ? (lpszString2 ? -1 : 0) : 1);
    return INT(sign(ansi_compare_nocase(lpszString1, lpszString2)));
}

LPSTR AnsiUpper(LPSTR lpszString) {
    // Null lands here too, as character 0, so the loop below never dereferences it.
    if (is_single_char(lpszString)) {
        return single_char(ansi_upper(static_cast<unsigned char>(uintptr_t(lpszString))));
    }
    for (char* p = lpszString; *p; ++p) *p = char(ansi_upper(static_cast<unsigned char>(*p)));
    return lpszString;
}

LPSTR AnsiLower(LPSTR lpszString) {
    if (is_single_char(lpszString)) {
        return single_char(ansi_lower(static_cast<unsigned char>(uintptr_t(lpszString))));
    }
    for (char* p = lpszString; *p; ++p) *p = char(ansi_lower(static_cast<unsigned char>(*p)));
    return lpszString;
}

UINT AnsiUpperBuff(LPSTR lpszString, UINT cbString) {
    if (!lpszString) return 0;
    // The count alone ends the loop: zero bytes inside the buffer do not stop it.
    for (UINT i = 0; i < cbString; ++i) lpszString[i] = char(ansi_upper(static_cast<unsigned char>(lpszString[i])));
    return cbString;
}

UINT AnsiLowerBuff(LPSTR lpszString, UINT cbString) {
    if (!lpszString) return 0;
    for (UINT i = 0; i < cbString; ++i) lpszString[i] = char(ansi_lower(static_cast<unsigned char>(lpszString[i])));
    return cbString;
}

LPSTR AnsiNext(LPCSTR lpchCurrentChar) {
    if (!lpchCurrentChar) return nullptr;
    // At the terminator the pointer stays put, so repeated calls cannot run off the end.
    return const_cast<LPSTR>(*lpchCurrentChar ? lpchCurrentChar + 1 : lpchCurrentChar);
}

LPSTR AnsiPrev(LPCSTR lpchStart, LPCSTR lpchCurrentChar) {
    if (!lpchStart || !lpchCurrentChar) return nullptr;
    // A position at or before the start yields the start.
    return const_cast<LPSTR>(lpchCurrentChar > lpchStart ? lpchCurrentChar - 1 : lpchStart);
}
