// A small program of this platform for the X11 end-to-end test: one window that paints
// coloured bands and a palette-animated square, takes the cross cursor over its client
// area, and reports on standard output, a line each, what reaches it:
//   ready CX CY WINDOW   client origin on the screen, and the X window of the host
//   down X Y / dblclk X Y / rup X Y      mouse buttons (client coordinates)
//   key VK / char C      keys (VK in hex) and the characters TranslateMessage made
//   cursor               the first WM_SETCURSOR over the client area set the cross
//   animated             after 'a': the square's reserved entries changed in place
//   dumped               after 'd': the screen, as the headless host would show it,
//                        written to the PNG named by the first argument, and the X
//                        server has everything presented so far
//   close                WM_CLOSE arrived
// It ends with exit code 0 when its window is destroyed.
#include <array>
#include <cstdio>
#include <string>

#include <win16/module.h>
#include <win16/windows.h>

#include "gdi/screen.h"
#include "host/headless/headless_host.h"
#include "host/host.h"
#include "host/x11/x11_host.h"
#include "support/check.h"
#include "testing/driver.h"
#include "user/display.h"

const win16::ModuleDefinition win16_module = {"X11PROBE", "X11 host probe", 1024, 8192, {}, {}};

namespace {

std::string g_dump_path;
HPALETTE g_palette;
bool g_cursor_told = false;

void say(const char* format, long a = 0, long b = 0, long c = 0) {
    std::printf(format, a, b, c);
    std::printf("\n");
    std::fflush(stdout);
}

// The screen through the headless host's own conversion, as a PNG.
bool dump_screen(const std::string& path) {
    win16::gdi::Screen& screen = win16::gdi::Screen::instance();
    std::array<uint32_t, 256> colours = screen.system_colours();
    win16::host::ScreenImage image{screen.surface().pixels.data(),
                                   screen.surface().stride,
                                   screen.width(),
                                   screen.height(),
                                   screen.depth(),
                                   colours.data()};
    auto headless = win16::host::make_headless_host();
    win16::host::headless_state().m_watched = true;
    headless->present(win16::host::DirtyRect{0, 0, image.width, image.height}, image);
    const auto& state = win16::host::headless_state();
    return win16::testing::write_png(path, state.m_frame.data(), state.m_width, state.m_height);
}

HPALETTE make_palette() {
    alignas(LOGPALETTE) unsigned char buffer[sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY)] = {};
    auto* lp = reinterpret_cast<LOGPALETTE*>(buffer);
    lp->palVersion = 0x300;
    lp->palNumEntries = 4;
    for (int i = 0; i < 4; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{BYTE(40 + 50 * i), BYTE(200 - 40 * i), BYTE(90), PC_RESERVED};
    return CreatePalette(lp);
}

LRESULT CALLBACK ProbeWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            const COLORREF bands[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
            for (int i = 0; i < 4; ++i) {
                HBRUSH b = CreateSolidBrush(bands[i]);
                RECT r{INT(10 + 60 * i), 10, INT(60 + 60 * i), 110};
                FillRect(hdc, &r, b);
                DeleteObject(b);
            }
            HPALETTE old = SelectPalette(hdc, g_palette, FALSE);
            RealizePalette(hdc);
            for (int i = 0; i < 4; ++i) {
                HBRUSH b = CreateSolidBrush(PALETTEINDEX(i));
                RECT r{INT(10 + 30 * i), 130, INT(40 + 30 * i), 190};
                FillRect(hdc, &r, b);
                DeleteObject(b);
            }
            SelectPalette(hdc, old, FALSE);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursor(HINSTANCE(), IDC_CROSS));
                if (!g_cursor_told) say("cursor");
                g_cursor_told = true;
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN: say("down %ld %ld", LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_LBUTTONDBLCLK: say("dblclk %ld %ld", LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_RBUTTONUP: say("rup %ld %ld", LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_KEYDOWN: say("key %lx", long(wParam)); return 0;
        case WM_CHAR:
            say("char %c", long(wParam));
            if (wParam == 'a') {
                PALETTEENTRY e[4];
                for (int i = 0; i < 4; ++i)
                    e[i] = PALETTEENTRY{BYTE(250 - 20 * i), BYTE(10 * i), BYTE(240), PC_RESERVED};
                AnimatePalette(g_palette, 0, 4, e);
                say("animated");
            } else if (wParam == 'd') {
                win16::flush_screen();
                win16::host::x11_sync(win16::host::current_host());
                if (dump_screen(g_dump_path)) say("dumped");
            }
            return 0;
        case WM_CLOSE: say("close"); break;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpszCmdLine, INT nCmdShow) {
    g_dump_path = lpszCmdLine;
    g_palette = make_palette();
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ProbeWndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "X11Probe";
    CHECK(RegisterClass(&wc));
    HWND hwnd = CreateWindow("X11Probe", "X11 probe", WS_OVERLAPPEDWINDOW, 40, 40, 400, 300, HWND(), HMENU(), hInstance,
                             nullptr);
    CHECK(hwnd);
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    say("ready %ld %ld %ld", origin.x, origin.y, long(win16::host::x11_window_id(win16::host::current_host())));
    MSG msg;
    while (GetMessage(&msg, HWND(), 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<INT>(msg.wParam);
}
