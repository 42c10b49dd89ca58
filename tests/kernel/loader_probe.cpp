// A program of this platform for the loader's test: its exit code says whether the loader's
// main gave WinMain what a program expects (see CMakeLists.txt for the arguments).
#include <win16/kernel.h>
#include <win16/module.h>

#include <cstring>

const win16::ModuleDefinition win16_module = {"PROBE", "Loader probe", 1024, 4096, {}, {}};

INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT nCmdShow) {
    if (!hInstance || hPrevInstance) return 10;
    if (lstrcmp(lpszCmdLine, "C:\\PICS\\A.BMP two  words") != 0) return 11;
    if (nCmdShow != 1) return 12;
    if (GetModuleHandle(nullptr) != GetModuleHandle("probe")) return 13;
    char path[256];
    INT n = GetModuleFileName(hInstance, path, sizeof path);
    if (n < 12 || std::strcmp(path + n - 12, "loader_probe") != 0 || path[0] != '/') return 14;
    return 0;
}
