// Viewers as tasks on one headless screen, each a private copy of the program module:
// the second instance starts with the first as hPrevInstance and uses its class; the
// foreground viewer's palette takes the system palette and the background one realizes in
// the background and remaps its pixels (Update Colors) to the nearest colours it has; the
// active viewer's File Exit ends its own task, and both tasks report their exit codes.  Hide
// Changes, the whole repaint after two remappings, and Steal Colors against an animation,
// each between viewers of their own.  Each scenario runs in a child process and reports a
// failed check on standard error with its line.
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

// Colour k of viewer image `which`, none of them a static colour of the screen and no two
// images sharing one.  Images 3, 4 and 5 are image 0 a little more or less blue: 3 one step
// bluer, 4 ten steps less blue, 5 five steps bluer.
COLORREF band_colour(int which, int k) {
    switch (which) {
        case 0: return RGB(40 + k, 30, 250 - k);
        case 1: return RGB(20, 60 + k, 10 + k / 2);
        case 2: return RGB(200 - k / 2, 200, 20 + k);
        case 3: return RGB(40 + k, 30, 251 - k);
        case 4: return RGB(40 + k, 30, 240 - k);
        default: return RGB(40 + k, 30, 255 - k);
    }
}

std::vector<COLORREF> bands(int which) {
    std::vector<COLORREF> out;
    for (int k = 0; k < kBands; ++k) out.push_back(band_colour(which, k));
    return out;
}

// 200 pixels wide (the viewer's window, sized to it, then has its menu bar on one line), one
// row of colour k for each k, row 0 at the top as it is shown.
fixture::Bytes band_file(const std::vector<COLORREF>& colours) {
    const int n = int(colours.size());
    fixture::Bytes table;
    for (COLORREF c : colours) table.insert(table.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    fixture::Bytes bits;
    for (int row = n - 1; row >= 0; --row)
        for (int x = 0; x < kWidth; ++x) bits.push_back(uint8_t(row));
    return fixture::cat({fixture::file_header(0),
                         fixture::info_header({.width = kWidth, .height = n, .bits = 8, .clr_used = uint32_t(n)}),
                         table, bits});
}
fixture::Bytes band_file(int which) { return band_file(bands(which)); }

uint32_t distance(COLORREF a, COLORREF b) {
    auto d = [](int x, int y) { return uint32_t((x - y) * (x - y)); };
    return d(GetRValue(a), GetRValue(b)) + d(GetGValue(a), GetGValue(b)) + d(GetBValue(a), GetBValue(b));
}

class SharedScreen : public ViewerFolder {
protected:
    struct Ends {
        std::mutex m_mutex;
        std::vector<int> m_codes;
        std::vector<TaskId> m_started;
    };
    // Ends the viewers still running when a scenario returns (declared after the driver, it
    // goes first), as if their starting processes had gone: an animating viewer, which
    // has a timer, would otherwise run on.
    struct EndLeftOvers {
        Ends& m_ends;
        ~EndLeftOvers() {
            for (TaskId id : m_ends.m_started) kill_task(id);
        }
    };

    // Starts a viewer task on `file`; its exit code goes into `ends`.
    TaskId viewer(const std::string& file, Ends& ends) const {
        TaskStart start;
        start.module_path = WIN16_BINARY_DIR "/viewer/quilmet-task.so";
        start.program_file = WIN16_BINARY_DIR "/viewer/quilmet";
        if (!file.empty()) start.args = {file};
        start.environment = {"WINDIR=" + m_folder.string(), "WIN16_REAL_MODE=1"};
        start.on_end = [&ends](int code) {
            std::lock_guard<std::mutex> lock(ends.m_mutex);
            ends.m_codes.push_back(code);
        };
        const TaskId id = start_task(std::move(start));
        ends.m_started.push_back(id);
        return id;
    }

    // Runs the driver's program as the first viewer, on `file` ("" for none); it stays
    // there until every viewer task has ended.
    void start_first_viewer(Driver& d, const std::string& file, Ends& ends) const {
        d.start([this, file, &ends] {
            viewer(file, ends);
            wait_for_tasks();
            return 0;
        });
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

    static std::vector<COLORREF> system_colours() {
        PALETTEENTRY system[256];
        HDC screen = GetDC(HWND());
        GetSystemPaletteEntries(screen, 0, 256, system);
        ReleaseDC(HWND(), screen);
        std::vector<COLORREF> out;
        for (const PALETTEENTRY& e : system) out.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
        return out;
    }

    // The first row of `shown` that is not the colour nearest to its band colour in
    // `system`, or -1.
    static int first_not_nearest(const std::vector<COLORREF>& shown, int which, const std::vector<COLORREF>& system) {
        for (size_t k = 0; k < shown.size(); ++k) {
            uint32_t best = UINT32_MAX;
            for (COLORREF c : system) best = std::min(best, distance(c, band_colour(which, int(k))));
            if (distance(shown[k], band_colour(which, int(k))) != best) return int(k);
        }
        return -1;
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
        start_first_viewer(d, path("a.bmp"), ends);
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

// Hide Changes in the background viewer: the other viewer's realization blacks it out, and
// it stays black unless realizing its own palette maps an entry anew, which repaints it (Update
// Colors is off then) in the nearest colours the system palette has.
TEST_F(SharedScreen, HideChangesBlacksTheBackgroundViewerOut) {
    std::vector<COLORREF> more = bands(0);
    more.push_back(RGB(1, 2, 3));  // the first image's colours and one more
    write("a.bmp", band_file(0));
    write("b.bmp", band_file(1));
    write("more.bmp", band_file(more));
    struct Case {
        const char* first;   // the background viewer's image, "" for none
        const char* second;  // the foreground viewer's
        bool black;
    };
    const Case cases[] = {
        {"", "b.bmp", true},          // no image: black until something repaints it
        {"a.bmp", "more.bmp", true},  // its colours all still where they were: nothing to repaint
        {"a.bmp", "b.bmp", false},    // its colours moved: repainted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " behind " + c.second);
        int result = run_in_child([&] {
            settings(true);
            Ends ends;
            Driver d;
            EndLeftOvers end{ends};
            start_first_viewer(d, *c.first ? path(c.first) : "", ends);
            const HWND a = viewers().at(0);
            CHECK(d.choose_menu("Options", "Hide Changes"));
            d.run_until_idle();
            const std::vector<COLORREF> before = left_edge(d, a, kBands);
            CHECK(before[0] != RGB(0, 0, 0));

            viewer(path(c.second), ends);
            d.run_until_idle();
            CHECK(viewers().size() == 2);
            CHECK(GetActiveWindow() == viewers()[1]);
            const std::vector<COLORREF> after = left_edge(d, a, kBands);
            if (c.black) {
                for (COLORREF shown : after) CHECK(shown == RGB(0, 0, 0));
            } else {
                const int row = first_not_nearest(after, 0, system_colours());
                if (row >= 0) {
                    std::fprintf(stderr, "row %d shows %06x\n", row, unsigned(after[size_t(row)]));
                    return 9;
                }
                CHECK(after != before);
            }
            return 0;
        });
        EXPECT_EQ(result, 0);
    }
}

// After two in-place remappings (Update Colors), the background viewer's next paint, even of
// a sliver, repaints it whole: each row then shows the colour nearest to its own in the
// system palette, where the remapped pixels showed the colour nearest to the one they showed.
// The second and third images are the first one less and more blue, so that the colours
// nearest to the remapped ones are not the ones nearest to the image's.
TEST_F(SharedScreen, TheSecondRemappingMakesTheNextPaintAWholeRepaint) {
    write("a.bmp", band_file(0));
    write("b.bmp", band_file(4));
    write("c.bmp", band_file(5));
    int result = run_in_child([&] {
        settings(true);
        Ends ends;
        Driver d;
        EndLeftOvers end{ends};
        start_first_viewer(d, path("a.bmp"), ends);
        d.run_until_idle();
        viewer(path("b.bmp"), ends);
        d.run_until_idle();
        const HWND a = viewers().at(0);
        // One remapping: in place, and as a repaint would draw it.
        CHECK(first_not_nearest(left_edge(d, a, kBands), 0, system_colours()) < 0);
        viewer(path("c.bmp"), ends);
        d.run_until_idle();
        CHECK(viewers().size() == 3);
        // Two: colours nearest to the remapped ones, not to the image's.
        const std::vector<COLORREF> remapped = left_edge(d, a, kBands);
        const std::vector<COLORREF> system = system_colours();
        CHECK(first_not_nearest(remapped, 0, system) >= 0);

        // A paint of a sliver at the right edge repaints the whole window.
        RECT client;
        GetClientRect(a, &client);
        RECT sliver{static_cast<INT>(client.right - 2), 0, client.right, client.bottom};
        InvalidateRect(a, &sliver, FALSE);
        d.run_until_idle();
        const int row = first_not_nearest(left_edge(d, a, kBands), 0, system);
        if (row >= 0) {
            std::fprintf(stderr, "row %d was not repainted\n", row);
            return 9;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Steal Colors in the foreground viewer while the background one animates: the animation
// moves only the entries the animating palette holds, never the foreground image's, and once
// the colours are stolen the background viewer's palette is no longer matched to them (its
// image one step away from the stolen colours then shows static colours where it showed them).
TEST_F(SharedScreen, StealColorsWhileTheOtherAnimates) {
    write("a.bmp", band_file(0));
    write("near.bmp", band_file(3));
    int result = run_in_child([&] {
        settings(true);
        Ends ends;
        Driver d;
        EndLeftOvers end{ends};
        start_first_viewer(d, path("a.bmp"), ends);
        CHECK(d.choose_menu("Animate", "LongTime"));
        d.run_until_idle();
        viewer(path("near.bmp"), ends);
        d.run_until_idle();
        const std::vector<HWND> w = viewers();
        CHECK(w.size() == 2);
        const HWND a = w[0], b = w[1];
        CHECK(left_edge(d, b, kBands) == bands(3));
        // In the background the animating palette holds what was left free; the rest of its
        // colours are matched to the foreground image's, one step away.
        const std::vector<COLORREF> near = bands(3);
        auto stolen = [&](const std::vector<COLORREF>& shown) {
            int n = 0;
            for (COLORREF c : shown) n += std::find(near.begin(), near.end(), c) != near.end();
            return n;
        };
        CHECK(stolen(left_edge(d, a, kBands)) > 0);

        CHECK(d.choose_menu("Animate", "Steal Colors"));
        d.run_until_idle();
        std::vector<COLORREF> last = left_edge(d, a, kBands);
        int moved = 0;
        for (int step = 0; step < 4; ++step) {
            d.advance(250);
            d.run_until_idle();
            CHECK(left_edge(d, b, kBands) == bands(3));  // the stolen colours stay put
            const std::vector<COLORREF> now = left_edge(d, a, kBands);
            moved += now != last;
            last = now;
        }
        CHECK(moved == 4);  // the background animation goes on

        // Drawn again, the background image finds none of the stolen colours.
        InvalidateRect(a, nullptr, TRUE);
        d.run_until_idle();
        CHECK(stolen(left_edge(d, a, kBands)) == 0);
        CHECK(left_edge(d, b, kBands) == bands(3));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Programs of this test as tasks beside the viewer: one realizes a palette on the screen and
// ends without deleting it; the other realizes its own palette in the background again on
// each WM_PALETTECHANGED from another window.
constexpr int kFree = 256 - 20 - kBands;  // the entries a 180-colour foreground palette leaves
COLORREF leaver_colour(int k) { return RGB(4 * k, 250, 100); }
COLORREF watcher_colour(int k) { return RGB(4 * k, 100, 250); }

HPALETTE palette_of(COLORREF (*colour)(int)) {
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + kFree * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = kFree;
    for (int k = 0; k < kFree; ++k) {
        const COLORREF c = colour(k);
        log->palPalEntry[k] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
    }
    return CreatePalette(log);
}

void realize_in_background(HWND w, HPALETTE pal) {
    HDC dc = GetDC(w);
    HPALETTE old = SelectPalette(dc, pal, TRUE);
    RealizePalette(dc);
    SelectPalette(dc, old, TRUE);
    ReleaseDC(w, dc);
}

// A hidden window of its own keeps it waiting for messages until it is closed.
INT WINAPI LeaverMain(HINSTANCE instance, HINSTANCE, LPSTR, INT) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "Leaver";
    RegisterClass(&wc);
    CreateWindow("Leaver", "", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), HMENU(), instance, nullptr);
    realize_in_background(HWND(), palette_of(leaver_colour));  // and never deleted
    MSG m;
    while (GetMessage(&m, HWND(), 0, 0)) DispatchMessage(&m);
    return 0;
}

HPALETTE g_watcher_palette;
LRESULT CALLBACK WatcherProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PALETTECHANGED && HWND(static_cast<uint16_t>(wp)) != w) {
        realize_in_background(w, g_watcher_palette);
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

INT WINAPI WatcherMain(HINSTANCE instance, HINSTANCE, LPSTR, INT) {
    WNDCLASS wc{};
    wc.lpfnWndProc = WatcherProc;
    wc.hInstance = instance;
    wc.lpszClassName = "Watcher";
    RegisterClass(&wc);
    HWND w = CreateWindow("Watcher", "", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), HMENU(), instance, nullptr);
    g_watcher_palette = palette_of(watcher_colour);
    realize_in_background(w, g_watcher_palette);
    MSG m;
    while (GetMessage(&m, HWND(), 0, 0)) DispatchMessage(&m);
    DeleteObject(g_watcher_palette);
    return 0;
}

const ModuleDefinition kLeaver{"LEAVER", "leaves its palette realized", 4096, 8192, {}, {}};
const ModuleDefinition kWatcher{"WATCHER", "realizes again when told", 4096, 8192, {}, {}};

// A task that ends with a palette still realized gives its system palette entries back, and
// a window of another task realizing in the background then gets them: its colours come on
// screen, where the ended task's held every free entry before.
TEST_F(SharedScreen, AnEndedTasksRealizationGivesItsEntriesBack) {
    write("a.bmp", band_file(0));
    int result = run_in_child([&] {
        settings(true);
        Ends ends;
        Driver d;
        EndLeftOvers end{ends};
        start_first_viewer(d, path("a.bmp"), ends);
        auto program = [&](const ModuleDefinition& definition, WinMainProc winmain) {
            TaskStart start;
            start.definition = &definition;
            start.winmain = winmain;
            start.program_file = std::string("/test/") + definition.name;
            const TaskId id = start_task(std::move(start));
            ends.m_started.push_back(id);
            d.run_until_idle();
            return id;
        };
        auto on_screen_count = [](COLORREF (*colour)(int)) {
            const std::vector<COLORREF> system = system_colours();
            int n = 0;
            for (int k = 0; k < kFree; ++k) n += std::find(system.begin(), system.end(), colour(k)) != system.end();
            return n;
        };
        const TaskId leaver = program(kLeaver, LeaverMain);
        CHECK(on_screen_count(leaver_colour) == kFree);
        program(kWatcher, WatcherMain);
        CHECK(on_screen_count(watcher_colour) == 0);  // nothing was left for it
        CHECK(left_edge(d, viewers().at(0), kBands) == bands(0));

        kill_task(leaver);
        d.run_until_idle();
        CHECK(on_screen_count(watcher_colour) == kFree);
        CHECK(left_edge(d, viewers().at(0), kBands) == bands(0));  // the foreground keeps its own
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
