// The framework's WinMain: a framework program has none of its own, so the platform's
// loader calls this one, which runs the application object through AfxWinMain.
#include "win16/framework.h"
#include "win16/kernel.h"

INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpszCmdLine, nCmdShow);
}
