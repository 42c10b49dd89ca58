// Bounded formatting with the rules of wsprintf (see win16/kernel.h for the conversions).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "win16/types.h"

namespace win16 {

// Writes at most size - 1 characters and a terminator (nothing when size is 0); returns
// the number of characters stored.
INT wsprintf_s(char* output, size_t size, const char* format, ...);
INT wvsprintf_s(char* output, size_t size, const char* format, va_list args);

}  // namespace win16
