// The three commands of dibtool.  Each returns the process exit code: 0 done, 1 the file
// could not be loaded or the output not written (the viewer's message on standard error).
#pragma once

#include <cstdint>
#include <string>

namespace dibtool {

int command_info(const char* file);
int command_decode(const char* file, const char* out);

// bits 0: the image's own; compression -1: the image's own.
int command_convert(const char* file, const char* out, uint16_t bits, int32_t compression);

// Whether `s` ends with `suffix` (written in lower case), in any case: ".BMP" ends with ".bmp".
bool ends_with(const std::string& s, const char* suffix);

}  // namespace dibtool
