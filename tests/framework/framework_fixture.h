// What the framework's tests share: each case runs in a child process of its own (one
// application object per process, and a fresh message queue).
#pragma once

#include <unistd.h>

#include <functional>

#include "testing/driver.h"

namespace win16::test {

// Runs `body` in a child process: its exit code, or 128 + the signal that ended it.  A run
// loop that never ends fails the case after 30 seconds instead of hanging it.
inline int in_child(const std::function<int()>& body) {
    return testing::run_in_child([&body] {
        ::alarm(30);
        return body();
    });
}

}  // namespace win16::test
