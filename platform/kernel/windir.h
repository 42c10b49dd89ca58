// The Windows directory: where WIN.INI and private profiles named by a bare file name live.
#pragma once

#include <string>

namespace win16 {

// The folder of the WINDIR setting, made on first use (with its parents) together with a
// WIN.INI naming the embedded default printer when there is none.  Empty when the folder
// cannot be made.
std::string windows_directory();

// The text of a new WIN.INI.
extern const char kDefaultWinIni[];

}  // namespace win16
