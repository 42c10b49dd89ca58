// A program of this platform for the shared screen's end-to-end tests.  It prints one line,
//   pid P prev N count C cwd D
// (the process it runs in, 1 when it had an hPrevInstance, a global of its own after one
// increment, its current folder), then waits with a 20 ms timer until the file its command
// line names exists, and ends with exit code 10 + N.  With no command line it ends at once
// with exit code 5.
#include <unistd.h>

#include <cstdio>

#include <win16/module.h>
#include <win16/windows.h>

const win16::ModuleDefinition win16_module = {"SHAREPROBE", "Shared screen probe", 1024, 8192, {}, {}};

namespace {
int g_count = 0;
}

INT PASCAL WinMain(HINSTANCE, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT) {
    ++g_count;
    char cwd[1024] = "?";
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = '?';
    std::printf("pid %d prev %d count %d cwd %s\n", int(::getpid()), hPrevInstance ? 1 : 0, g_count, cwd);
    std::fflush(stdout);
    if (!lpszCmdLine || !*lpszCmdLine) return 5;
    SetTimer(HWND(), 0, 20, nullptr);
    MSG msg;
    while (GetMessage(&msg, HWND(), 0, 0)) {
        if (msg.message == WM_TIMER && ::access(lpszCmdLine, F_OK) == 0) break;
        DispatchMessage(&msg);
    }
    return 10 + (hPrevInstance ? 1 : 0);
}
