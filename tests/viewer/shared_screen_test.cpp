// Two viewers as tasks on one headless screen, each a private copy of the program module:
// the second instance starts with the first as hPrevInstance and uses its class; the
// foreground viewer's palette takes the system palette and the background one realizes in
// the background and remaps its pixels (Update Colors) to the nearest colours it has; the
// active viewer's File Exit ends its own task, and both tasks report their exit codes.  Each scenario
// runs in a child process and reports a failed check on standard error with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "kernel/task.h"
#include "support/check.h"
#include "user/window.h"
#include "viewer/commands_fixture.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

constexpr int kBands = 180;
constexpr int kWidth = 200;

// Colour k of viewer image `which`, none of them a static colour of the screen.
COLORREF band_colour(int which, int k) { return which == 0 ? RGB(40 + k, 30, 250 - k) : RGB(20, 60 + k, 10 + k / 2); }

// 200 pixels wide (the viewer's window, sized to it, then has its menu bar on one line), one
// row of colour k for each k, row 0 at the top as it is shown.
fixture::Bytes band_file(int which) {
    fixture::Bytes table;
    for (int k = 0; k < kBands; ++k) {
        const COLORREF c = band_colour(which, k);
        table.insert(table.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
    fixture::Bytes bits;
    for (int row = kBands - 1; row >= 0; --row)
        for (int x = 0; x < kWidth; ++x) bits.push_back(uint8_t(row));
    return fixture::cat({fixture::file_header(0),
                         fixture::info_header({.width = kWidth, .height = kBands, .bits = 8, .clr_used = kBands}),
                         table, bits});
}

uint32_t distance(COLORREF a, COLORREF b) {
    auto d = [](int x, int y) { return uint32_t((x - y) * (x - y)); };
    return d(GetRValue(a), GetRValue(b)) + d(GetGValue(a), GetGValue(b)) + d(GetBValue(a), GetBValue(b));
}

class SharedScreen : public ViewerFolder {
protected:
    struct Ends {
        std::mutex m_mutex;
        std::vector<int> m_codes;
    };

    // Starts a viewer task on `file`; its exit code goes into `ends`.
    TaskId viewer(const std::string& file, Ends& ends) const {
        TaskStart start;
        start.module_path = WIN16_BINARY_DIR "/viewer/quilmet-task.so";
        start.program_file = WIN16_BINARY_DIR "/viewer/quilmet";
        start.args = {file};
        start.environment = {"WINDIR=" + m_folder.string(), "WIN16_REAL_MODE=1"};
        start.on_end = [&ends](int code) {
            std::lock_guard<std::mutex> lock(ends.m_mutex);
            ends.m_codes.push_back(code);
        };
        return start_task(std::move(start));
    }

    // The viewers' main windows, oldest first.
    static std::vector<HWND> viewers() {
        std::vector<HWND> out;
        for (HWND top : top_level_windows()) {
            char name[32] = {};
            GetClassName(top, name, sizeof name);
            if (std::string(name) == "Quilmet") out.insert(out.begin(), top);
        }
        return out;
    }

    // The band colours shown down the left edge of w's client area (x = 1), row by row,
    // for the rows of the image that the screen shows there.
    static std::vector<COLORREF> left_edge(Driver& d, HWND w, int rows) {
        std::vector<COLORREF> out;
        for (int k = 0; k < rows; ++k) {
            POINT p = on_screen(w, 1, k);
            out.push_back(d.pixel(p.x, p.y));
        }
        return out;
    }
};

TEST_F(SharedScreen, TwoViewersShareTheClassAndTheSystemPalette) {
    write("a.bmp", band_file(0));
    write("b.bmp", band_file(1));
    int result = run_in_child([&] {
        settings();
        Ends ends;
        Driver d;
        d.start([&] {
            viewer(path("a.bmp"), ends);
            wait_for_tasks();
            return 0;
        });
        std::vector<HWND> w = viewers();
        CHECK(w.size() == 1);
        const HWND a = w[0];
        // Alone, the first viewer's palette is the foreground one: exact colours.
        std::vector<COLORREF> before = left_edge(d, a, kBands);
        for (int k = 0; k < kBands; ++k) CHECK(before[k] == band_colour(0, k));

        viewer(path("b.bmp"), ends);
        d.run_until_idle();
        w = viewers();
        CHECK(w.size() == 2);
        const HWND b = w[1];
        // Two tasks, two instances of one module, one class.
        Window* wa = window_from(a);
        Window* wb = window_from(b);
        CHECK(wa->m_task != wb->m_task);
        CHECK(wa->m_instance != wb->m_instance);
        CHECK(wa->m_class == wb->m_class);
        CHECK(module_of(wa->m_instance) == module_of(wb->m_instance));
        CHECK(GetActiveWindow() == b);
        // The second viewer's image in its own colours; the first, in the background, shows
        // the nearest colours the system palette has for its own (remapped in place).
        for (int k = 0; k < kBands; k += 7) {
            POINT p = on_screen(b, 1, k);
            if (d.pixel(p.x, p.y) != band_colour(1, k)) {
                std::fprintf(stderr, "second, row %d: %06x not %06x\n", k, unsigned(d.pixel(p.x, p.y)),
                             unsigned(band_colour(1, k)));
                return 7;
            }
        }
        PALETTEENTRY system[256];
        HDC screen = GetDC(HWND());
        GetSystemPaletteEntries(screen, 0, 256, system);
        ReleaseDC(HWND(), screen);
        RECT rb;
        GetWindowRect(b, &rb);
        int changed = 0;
        for (int k = 0; k < kBands; ++k) {
            POINT p = on_screen(a, 1, k);
            CHECK(p.x < rb.left);  // the left edge of the first is not covered
            const COLORREF shown = d.pixel(p.x, p.y);
            const COLORREF want = band_colour(0, k);
            uint32_t best = UINT32_MAX;
            for (const PALETTEENTRY& e : system)
                best = std::min(best, distance(RGB(e.peRed, e.peGreen, e.peBlue), want));
            if (distance(shown, want) != best) {
                std::fprintf(stderr, "row %d: %06x, nearest is %u away, shown %u\n", k, unsigned(shown), best,
                             distance(shown, want));
                return 9;
            }
            if (shown != want) ++changed;
        }
        CHECK(changed != 0);  // the second palette left no room for all of the first's

        // Both end; each task's code is its own.
        CHECK(d.choose_menu("File", "Exit"));
        CHECK(d.choose_menu("File", "Exit"));
        CHECK(d.finished());
        CHECK((ends.m_codes == std::vector<int>{0, 0}));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
