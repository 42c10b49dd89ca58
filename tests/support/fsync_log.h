// Which fsync calls a piece of work makes.  This library defines fsync itself: a test program
// that uses fsyncs_during() links that definition ahead of the C library's, so the code under
// test calls it; outside fsyncs_during() it is the plain system call.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win16::test {

// What each fsync that `work` makes syncs ("file" or "folder"), in order.
std::vector<std::string> fsyncs_during(const std::function<void()>& work);

}  // namespace win16::test
