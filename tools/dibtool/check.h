// dibtool check: whether the viewer's engine loads each file, the rule that decides it, and
// where other common readers of the format would read the same file differently.
#pragma once

#include <vector>

namespace dibtool {

// Exit code 0 when every file loads, 1 otherwise.  With `json`, one JSON object a line.
int command_check(const std::vector<const char*>& files, bool json);

}  // namespace dibtool
