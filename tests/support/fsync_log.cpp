/*
 * Records fsync calls by defining fsync itself: while fsyncs_during() keeps g_log pointing at its
 * local vector, a call is noted there and then passed to the kernel.
 */
#include "support/fsync_log.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::vector<std::string>* g_log = nullptr;  // set only inside fsyncs_during()
}  // namespace

extern "C" int fsync(int fd) {
    if (g_log) {
        struct stat st {};
        g_log->push_back(::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "folder" : "file");
    }
    // Calling fsync by name here would recurse into this function.
    return int(::syscall(SYS_fsync, fd));
}

namespace win16::test {

std::vector<std::string> fsyncs_during(const std::function<void()>& work) {
    std::vector<std::string> calls;
    g_log = &calls;
    try {
        work();
    } catch (...) {
        // The vector dies with this frame, so the pointer must not outlive it.
        g_log = nullptr;
        throw;
    }
    g_log = nullptr;
    return calls;
}

}  // namespace win16::test
