// Benchmark of the window manager's two pixel paths, on a 1000x700 client area of the
// 8-bit screen:
//   scroll_window     ScrollWindow by 21 rows (alternately up and down), the uncovered
//                     strip validated again: the cost of moving the pixels
//   repaint_from_ddb  InvalidateRect of the whole client, then WM_PAINT with BeginPaint,
//                     a BitBlt SRCCOPY from an 8-bit device bitmap and EndPaint, which
//                     presents the area to the (headless) host
// Each figure is printed beside memcpy of the client's bytes (1000 x 700) in the same run,
// as a ratio of bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/clock.h"
#include "user/queue.h"
#include "win16/windows.h"

namespace {

constexpr INT kWidth = 1000, kHeight = 700;
constexpr int64_t kBytes = int64_t(kWidth) * kHeight;

HBITMAP g_ddb;
HDC g_memory;

LRESULT bench_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        BitBlt(hdc, 0, 0, kWidth, kHeight, g_memory, 0, 0, SRCCOPY);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND make_window() {
    static HWND hwnd;
    if (hwnd) return hwnd;
    WNDCLASS wc{};
    wc.lpfnWndProc = bench_proc;
    wc.lpszClassName = "Bench";
    RegisterClass(&wc);
    hwnd =
        CreateWindow("Bench", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, HWND(), HMENU(), HINSTANCE(), nullptr);
    HDC screen = GetDC(HWND());
    g_ddb = CreateCompatibleBitmap(screen, kWidth, kHeight);
    g_memory = CreateCompatibleDC(screen);
    ReleaseDC(HWND(), screen);
    SelectObject(g_memory, g_ddb);
    for (INT y = 0; y < kHeight; y = static_cast<INT>(y + 7)) {
        HBRUSH b = CreateSolidBrush(RGB((y * 3) & 0xFF, 128, 255 - (y & 0xFF)));
        RECT band{0, y, kWidth, static_cast<INT>(y + 7)};
        FillRect(g_memory, &band, b);
        DeleteObject(b);
    }
    UpdateWindow(hwnd);
    return hwnd;
}

void BM_ScrollWindow(benchmark::State& state) {
    HWND hwnd = make_window();
    INT dy = 21;
    for (auto _ : state) {
        ScrollWindow(hwnd, 0, dy, nullptr, nullptr);
        ValidateRect(hwnd, nullptr);
        dy = static_cast<INT>(-dy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_Repaint(benchmark::State& state) {
    HWND hwnd = make_window();
    for (auto _ : state) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(size_t(kBytes), 0x5A), dst(size_t(kBytes) + 64);
    for (auto _ : state) {
        std::memcpy(dst.data() + 64, src.data(), size_t(kBytes));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// Keeps each run's bytes per second for the table at the end.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    win16::host::set_clock_mode(win16::host::ClockMode::Virtual);
    benchmark::RegisterBenchmark("scroll_window", BM_ScrollWindow);
    benchmark::RegisterBenchmark("repaint_from_ddb", BM_Repaint);
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    const double copy = collector.rates["memcpy"];
    std::printf("\n%-20s %12s %12s %7s\n", "figure", "MB/s", "memcpy MB/s", "ratio");
    for (const char* name : {"scroll_window", "repaint_from_ddb"}) {
        if (!collector.rates.count(name) || copy <= 0) continue;
        double r = collector.rates[name];
        std::printf("%-20s %12.1f %12.1f %6.1f%%\n", name, r / 1e6, copy / 1e6, 100 * r / copy);
    }
    return 0;
}
