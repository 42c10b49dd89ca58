// A program of this platform for the loader's test: its exit code says whether the loader's
// main gave WinMain what a program expects (see CMakeLists.txt for the arguments).
#include <cstring>

#include <win16/kernel.h>
#include <win16/module.h>

#include "support/check.h"

const win16::ModuleDefinition win16_module = {"PROBE", "Loader probe", 1024, 4096, {}, {}};

INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT nCmdShow) {
    CHECK(hInstance);
    CHECK(!hPrevInstance);
    CHECK(lstrcmp(lpszCmdLine, "C:\\PICS\\A.BMP two  words") == 0);
    CHECK(nCmdShow == 1);
    CHECK(GetModuleHandle(nullptr) == GetModuleHandle("probe"));
    char path[256];
    INT n = GetModuleFileName(hInstance, path, sizeof path);
    CHECK(n >= 12);
    CHECK(std::strcmp(path + n - 12, "loader_probe") == 0);
    CHECK(path[0] == '/');
    return 0;
}
