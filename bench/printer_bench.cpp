// Pages per second of the file drivers for a full 300 dpi Letter page (2550 x 3300 dots,
// 24 bits): a page with a few bars and a page of 256-colour noise (the worst case for the
// lossless encoders), each ejected with NEWFRAME and the job ended with ENDDOC every 4 pages.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

void draw(HDC hdc, Content content) {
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
        for (int i = 0; i < 256; ++i)
            d.colours[i] = RGBQUAD{uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), 0};
        uint32_t x = 12345;
        for (auto& b : d.bits) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
        return d;
    }();
    StretchDIBits(hdc, 0, 0, 2550, 3300, 0, 0, 256, 256, dib.bits,
                  reinterpret_cast<const BITMAPINFO*>(&dib.header), DIB_RGB_COLORS, SRCCOPY);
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

}  // namespace

BENCHMARK_MAIN();
