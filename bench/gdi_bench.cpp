// Benchmark of the drawing paths the viewer leans on, on the 8-bit palette screen at
// 1024x768 with a realized 256-colour palette:
//   dib24_to_screen8    SetDIBitsToDevice of a 24-bit DIB (colour matching through the map)
//   dib8_to_screen8     SetDIBitsToDevice of an 8-bit DIB with its colour table
//   stretch24_down      StretchDIBits of a 24-bit DIB to half size (COLORONCOLOR, and
//   stretch24_down_and  the default BLACKONWHITE, which merges the dropped pixels)
//   stretch24_up        StretchDIBits of a 24-bit DIB to double size
//   bitblt_srccopy      BitBlt of an 8-bit memory bitmap to the screen, SRCCOPY and
//   bitblt_srcinvert    SRCINVERT
// Each figure is printed in Mpixel/s and in bytes of input per second beside memcpy of the
// same number of bytes in the same run, as a ratio, and the targets are checked:
//   24-to-8 mapping >= 15 % of memcpy per input byte; BitBlt SRCCOPY >= 50 % of memcpy.
// On a busy machine run it with --benchmark_repetitions=5: the medians are compared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/screen.h"
#include "kernel/settings.h"
#include "win16/gdi.h"

namespace {

constexpr INT kWidth = 1024, kHeight = 768;

struct Dib {
    std::vector<uint8_t> header;  // BITMAPINFOHEADER and its colour table
    std::vector<uint8_t> bits;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
};

// Smooth shading with some noise: every colour-map cell gets its share of lookups.
uint32_t shade(int32_t x, int32_t y, std::mt19937& rng) {
    uint32_t r = uint32_t((x * 255) / kWidth), g = uint32_t((y * 255) / kHeight);
    uint32_t b = uint32_t(((x + y) * 3 + int32_t(rng() % 16)) & 0xFF);
    return r | (g << 8) | (b << 16);
}

Dib make_dib(INT w, INT h, WORD bits) {
    Dib d;
    size_t colours = bits == 8 ? 256 : 0;
    d.header.resize(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(d.header.data());
    bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, bits, BI_RGB, 0, 0, 0, DWORD(colours), 0};
    for (size_t i = 0; i < colours; ++i) bmi->bmiColors[i] = RGBQUAD{uint8_t(i * 7), uint8_t(i), uint8_t(255 - i), 0};
    size_t stride = (size_t(w) * bits + 31) / 32 * 4;
    d.bits.resize(stride * size_t(h));
    std::mt19937 rng(7);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = d.bits.data() + size_t(y) * stride;
            if (bits == 8) {
                p[x] = uint8_t((x / 4 + y / 3 + int32_t(rng() % 4)) & 0xFF);
            } else {
                uint32_t c = shade(x, y, rng);
                p[3 * x] = uint8_t(c >> 16), p[3 * x + 1] = uint8_t(c >> 8), p[3 * x + 2] = uint8_t(c);
            }
        }
    return d;
}

// The screen DC with a 6x6x6 colour cube and 20 greys realized in the foreground.
HDC screen_dc() {
    static HDC hdc = [] {
        setenv("WIN16_SCREEN", "1024x768x8", 1);
        win16::reload_settings();
        win16::gdi::Screen::instance().reset();
        HDC h = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
        std::vector<uint8_t> block(sizeof(LOGPALETTE) + 236 * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = 236;
        for (int i = 0; i < 216; ++i)
            lp->palPalEntry[i] = {BYTE(i / 36 * 51), BYTE(i / 6 % 6 * 51), BYTE(i % 6 * 51), 0};
        for (int i = 216; i < 236; ++i)
            lp->palPalEntry[i] = {BYTE((i - 215) * 12), BYTE((i - 215) * 12), BYTE((i - 215) * 12), 0};
        SelectPalette(h, CreatePalette(lp), FALSE);
        RealizePalette(h);
        return h;
    }();
    return hdc;
}

void count(benchmark::State& state, int64_t pixels, int64_t input_bytes) {
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * input_bytes);
}

void BM_DibToScreen(benchmark::State& state, WORD bits) {
    HDC hdc = screen_dc();
    static std::map<WORD, Dib> dibs;
    if (!dibs.count(bits)) dibs[bits] = make_dib(kWidth, kHeight, bits);
    const Dib& d = dibs[bits];
    for (auto _ : state) {
        INT n =
            SetDIBitsToDevice(hdc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, d.bits.data(), d.info(), DIB_RGB_COLORS);
        benchmark::DoNotOptimize(n);
    }
    count(state, int64_t(kWidth) * kHeight, int64_t(d.bits.size()));
}

void BM_Stretch(benchmark::State& state, INT src_w, INT src_h, INT dst_w, INT dst_h, INT mode) {
    HDC hdc = screen_dc();
    Dib d = make_dib(src_w, src_h, 24);
    SetStretchBltMode(hdc, mode);
    for (auto _ : state) {
        INT n = StretchDIBits(hdc, 0, 0, dst_w, dst_h, 0, 0, src_w, src_h, d.bits.data(), d.info(), DIB_RGB_COLORS,
                              SRCCOPY);
        benchmark::DoNotOptimize(n);
    }
    SetStretchBltMode(hdc, BLACKONWHITE);
    count(state, int64_t(dst_w) * dst_h, int64_t(d.bits.size()));
}

void BM_BitBlt(benchmark::State& state, DWORD rop) {
    HDC hdc = screen_dc();
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP bm = CreateCompatibleBitmap(hdc, kWidth, kHeight);
    HBITMAP old = SelectObject(mem, bm);
    PatBlt(mem, 0, 0, kWidth, kHeight, PATINVERT);
    for (auto _ : state) {
        BOOL ok = BitBlt(hdc, 0, 0, kWidth, kHeight, mem, 0, 0, rop);
        benchmark::DoNotOptimize(ok);
    }
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    count(state, int64_t(kWidth) * kHeight, int64_t(kWidth) * kHeight);
}

void BM_Memcpy(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    // The destination sits 64 bytes past a page boundary: with both buffers page-aligned
    // some processors copy at a tenth of their speed, which would flatter every ratio.
    std::vector<uint8_t> src(n, 7), dst(n + 64);
    for (auto _ : state) {
        std::memcpy(dst.data() + 64, src.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

struct Rates {
    double bytes = 0, items = 0;
};

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Rates> rates;
    std::set<std::string> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // With --benchmark_repetitions the median stands for the figure.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || (!median && r.run_type != Run::RT_Iteration)) continue;
            const std::string name = median ? r.run_name.str() : r.benchmark_name();
            if (!median && medians.count(name)) continue;
            if (median) medians.insert(name);
            Rates& out = rates[name];
            if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end()) out.bytes = it->second.value;
            if (auto it = r.counters.find("items_per_second"); it != r.counters.end()) out.items = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Figure {
    const char* name;
    int64_t input_bytes;  // the memcpy it is set beside
    double target;        // the share of memcpy asked for, 0 for none
};

}  // namespace

int main(int argc, char** argv) {
    const int64_t px = int64_t(kWidth) * kHeight, half = int64_t(kWidth / 2) * (kHeight / 2);
    const Figure figures[] = {
        {"dib24_to_screen8", px * 3, 0.15}, {"dib8_to_screen8", px, 0},    {"stretch24_down", px * 3, 0},
        {"stretch24_down_and", px * 3, 0},  {"stretch24_up", half * 3, 0}, {"bitblt_srccopy", px, 0.50},
        {"bitblt_srcinvert", px, 0},
    };
    benchmark::RegisterBenchmark("dib24_to_screen8", BM_DibToScreen, WORD(24));
    benchmark::RegisterBenchmark("dib8_to_screen8", BM_DibToScreen, WORD(8));
    benchmark::RegisterBenchmark("stretch24_down", BM_Stretch, kWidth, kHeight, INT(kWidth / 2), INT(kHeight / 2),
                                 INT(COLORONCOLOR));
    benchmark::RegisterBenchmark("stretch24_down_and", BM_Stretch, kWidth, kHeight, INT(kWidth / 2), INT(kHeight / 2),
                                 INT(BLACKONWHITE));
    benchmark::RegisterBenchmark("stretch24_up", BM_Stretch, INT(kWidth / 2), INT(kHeight / 2), kWidth, kHeight,
                                 INT(COLORONCOLOR));
    benchmark::RegisterBenchmark("bitblt_srccopy", BM_BitBlt, DWORD(SRCCOPY));
    benchmark::RegisterBenchmark("bitblt_srcinvert", BM_BitBlt, DWORD(SRCINVERT));
    for (int64_t n : {px, px * 3, half * 3}) benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Arg(n);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\n%-20s %10s %12s %12s %7s  %s\n", "figure", "Mpixel/s", "input MB/s", "memcpy MB/s", "ratio",
                "target");
    int missed = 0;
    for (const Figure& f : figures) {
        const std::string copy_name = "memcpy/" + std::to_string(f.input_bytes);
        if (!collector.rates.count(f.name) || !collector.rates.count(copy_name)) continue;
        const Rates& r = collector.rates[f.name];
        const double copy = collector.rates[copy_name].bytes, ratio = copy > 0 ? r.bytes / copy : 0;
        char target[64] = "-";
        if (f.target > 0) {
            std::snprintf(target, sizeof target, ">= %.0f %% of memcpy: %s", 100 * f.target,
                          ratio >= f.target ? "met" : "MISSED");
            missed += ratio < f.target;
        }
        std::printf("%-20s %10.1f %12.1f %12.1f %6.1f%%  %s\n", f.name, r.items / 1e6, r.bytes / 1e6, copy / 1e6,
                    100 * ratio, target);
    }
    if (missed) std::printf("\n%d target(s) missed\n", missed);
    return 0;
}
