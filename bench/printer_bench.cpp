// Pages per second of the file drivers for a full 300 dpi Letter page (2550 x 3300 dots,
// 24 bits): a page with a few bars and a page of 256-colour noise (the worst case for the
// lossless encoders), each ejected with NEWFRAME and the job ended with ENDDOC every 4 pages.
//
// Cancel: a job on a 600 dpi Letter page of noise in every row whose abort procedure stops at its
// first call while the page is encoded.  Reported beside their targets: the longest gap
// between two calls of the abort procedure while the page is produced (<= 50 ms), and the
// time from the abort procedure's FALSE to NEWFRAME's return (<= 100 ms with the gap).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "printer/printer.h"
#include "win16/windows.h"

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "win16-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
        ::setenv("WINDIR", path.c_str(), 1);
        win16::printer::install();
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

enum Content { kBars, kNoise };

void draw(HDC hdc, Content content, INT width = 2550, INT height = 3300) {
    if (content == kBars) {
        for (int i = 0; i < 8; ++i) {
            HBRUSH brush = CreateSolidBrush(RGB(30 * i, 255 - 30 * i, 128));
            HBRUSH old = SelectObject(hdc, brush);
            PatBlt(hdc, INT(150 + i * 280), 300, 200, 2700, PATCOPY);
            SelectObject(hdc, old);
            DeleteObject(brush);
        }
        return;
    }
    // A 256 x 256 8-bit DIB of pseudo-random indices with a grey ramp, stretched over the page.
    static struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
        uint8_t bits[256 * 256];
    } dib = [] {
        decltype(dib) d{};
        d.header.biSize = sizeof(BITMAPINFOHEADER);
        d.header.biWidth = 256;
        d.header.biHeight = 256;
        d.header.biPlanes = 1;
        d.header.biBitCount = 8;
        for (int i = 0; i < 256; ++i) d.colours[i] = RGBQUAD{uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), 0};
        uint32_t x = 12345;
        for (auto& b : d.bits) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
        return d;
    }();
    StretchDIBits(hdc, 0, 0, width, height, 0, 0, 256, 256, dib.bits, reinterpret_cast<const BITMAPINFO*>(&dib.header),
                  DIB_RGB_COLORS, SRCCOPY);
}

// A page whose every row is different noise, drawn 1:1 (an 8-bit DIB of the page's size):
// nothing repeats, so every row costs the encoder its full price.
void draw_noise_page(HDC hdc, INT width, INT height) {
    struct Info {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    };
    static Info info = [] {
        Info i{};
        i.header.biSize = sizeof(BITMAPINFOHEADER);
        i.header.biPlanes = 1;
        i.header.biBitCount = 8;
        for (int c = 0; c < 256; ++c) i.colours[c] = RGBQUAD{uint8_t(c), uint8_t(c * 7), uint8_t(c * 13), 0};
        return i;
    }();
    static std::vector<uint8_t> bits;
    const size_t stride = (size_t(width) + 3) & ~size_t(3);
    if (bits.size() != stride * size_t(height)) {
        bits.resize(stride * size_t(height));
        uint32_t x = 12345;
        for (auto& b : bits) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    }
    info.header.biWidth = width;
    info.header.biHeight = height;
    StretchDIBits(hdc, 0, 0, width, height, 0, 0, width, height, bits.data(), reinterpret_cast<const BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
}

void pages(benchmark::State& state, const char* driver, const char* port, Content content) {
    Scratch scratch;
    std::string out = scratch.path + "/" + port;
    HDC hdc = CreateDC(driver, "Bench Printer", out.c_str(), nullptr);
    if (!hdc) {
        state.SkipWithError("cannot open the printer");
        return;
    }
    int in_job = 0;
    for (auto _ : state) {
        if (in_job == 0) Escape(hdc, STARTDOC, 5, "bench", nullptr);
        draw(hdc, content);
        Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
        if (++in_job == 4) {
            Escape(hdc, ENDDOC, 0, nullptr, nullptr);
            in_job = 0;
        }
    }
    if (in_job) Escape(hdc, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(hdc);
    state.SetItemsProcessed(state.iterations());
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(pages, png_bars, "PNG", "bench.png", kBars)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pages, png_noise, "PNG", "bench.png", kNoise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pages, pdf_bars, "PDF", "bench.pdf", kBars)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pages, pdf_noise, "PDF", "bench.pdf", kNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cancel run's abort procedure: notes when it is called; says stop at its first call
// while the page is being encoded.  It asks the driver rather than trying to draw: a probe
// drawn on the page would make the page's pixels inside the very call being timed.
struct CancelClock {
    std::chrono::steady_clock::time_point last{}, stopped{};
    double longest_gap_ms = 0;
    bool stop_when_encoding = true;
} g_cancel;

BOOL CancelAbortProc(HDC, INT) {
    auto now = std::chrono::steady_clock::now();
    if (g_cancel.last != std::chrono::steady_clock::time_point{})
        g_cancel.longest_gap_ms =
            std::max(g_cancel.longest_gap_ms, std::chrono::duration<double, std::milli>(now - g_cancel.last).count());
    g_cancel.last = now;
    const bool encoding = win16::printer::page_encoding();
    if (encoding && g_cancel.stop_when_encoding) {
        g_cancel.stopped = std::chrono::steady_clock::now();
        return FALSE;
    }
    return TRUE;
}

void cancel(benchmark::State& state, bool stop) {
    Scratch scratch;
    std::string out = scratch.path + "/cancel.pdf";
    std::string ini = scratch.path + "/WIN.INI";
    if (FILE* f = std::fopen(ini.c_str(), "w")) {
        std::fputs("[windows]\n[Fine]\ndpi=600\n", f);
        std::fclose(f);
    }
    double gap = 0, latency = 0;
    for (auto _ : state) {
        HDC hdc = CreateDC("PDF", "Fine", out.c_str(), nullptr);
        if (!hdc) {
            state.SkipWithError("cannot open the printer");
            return;
        }
        g_cancel = CancelClock{};
        g_cancel.stop_when_encoding = stop;
        Escape(hdc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&CancelAbortProc), nullptr);
        Escape(hdc, STARTDOC, 6, "cancel", nullptr);
        draw_noise_page(hdc, 5100, 6600);
        Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
        auto returned = std::chrono::steady_clock::now();
        if (stop) Escape(hdc, ABORTDOC, 0, nullptr, nullptr);
        else Escape(hdc, ENDDOC, 0, nullptr, nullptr);
        DeleteDC(hdc);
        gap = std::max(gap, g_cancel.longest_gap_ms);
        if (stop && g_cancel.stopped != std::chrono::steady_clock::time_point{})
            latency = std::max(latency, std::chrono::duration<double, std::milli>(returned - g_cancel.stopped).count());
    }
    state.counters["longest_gap_ms"] = gap;
    if (stop) state.counters["stop_ms"] = latency;
    std::printf("%s: longest gap between abort-procedure calls %.1f ms (target <= 50 ms: %s)",
                stop ? "cancel" : "whole page", gap, gap <= 50 ? "met" : "MISSED");
    if (stop)
        std::printf(", FALSE to NEWFRAME's return %.1f ms (target <= 50 ms after the gap: %s)", latency,
                    latency <= 50 ? "met" : "MISSED");
    std::printf("\n");
}

BENCHMARK_CAPTURE(cancel, while_encoding, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(cancel, whole_page_polled, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
