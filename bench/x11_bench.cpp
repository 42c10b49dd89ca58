// Presenting through the X11 host against a private Xvfb: a full 1024x768 8-bit screen and
// a 200x200 dirty rectangle, each converted through the palette, sent (XShm where the
// server has it) and waited for, beside memcpy of the same screen bytes.  Without Xvfb the
// benchmark says so and runs nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/x11/x11_host.h"
#include "kernel/settings.h"
#include "support/xvfb.h"

namespace {

using namespace win16::host;

constexpr int kWidth = 1024, kHeight = 768;

struct Fixture {
    std::unique_ptr<win16::test::Xvfb> xvfb;
    std::unique_ptr<Host> host;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight);
    std::vector<uint32_t> palette = std::vector<uint32_t>(256);
    std::string error;

    Fixture() {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / kWidth);
        for (uint32_t i = 0; i < 256; ++i) palette[i] = (i << 16) | ((255 - i) << 8) | (i * 3 & 0xFF);
        xvfb = std::make_unique<win16::test::Xvfb>();
        if (!xvfb->running()) {
            error = xvfb->error();
            return;
        }
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        setenv("WIN16_SCREEN", "1024x768x8", 1);
        win16::reload_settings();
        host = open_x11_host(error);
    }
    ScreenImage image() const { return ScreenImage{pixels.data(), kWidth, kWidth, kHeight, 8, palette.data()}; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void present(benchmark::State& state, int left, int top, int width, int height) {
    Fixture& f = fixture();
    if (!f.host) {
        state.SkipWithError(("no X display: " + f.error).c_str());
        return;
    }
    const ScreenImage image = f.image();
    uint8_t flip = 0;
    for (auto _ : state) {
        f.palette[0] ^= ++flip;  // a changed palette: the lookup is rebuilt as after AnimatePalette
        f.host->present(DirtyRect{left, top, left + width, top + height}, image);
        x11_sync(*f.host);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
    state.counters["shm"] = x11_uses_shared_memory(*f.host) ? 1 : 0;
}

void copy(benchmark::State& state, int width, int height) {
    std::vector<uint8_t> src(size_t(kWidth) * kHeight, 3), dst(src.size());
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            std::memcpy(dst.data() + size_t(y) * kWidth, src.data() + size_t(y) * kWidth, size_t(width));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
}

void BM_PresentFullScreen(benchmark::State& s) { present(s, 0, 0, kWidth, kHeight); }
void BM_MemcpyFullScreen(benchmark::State& s) { copy(s, kWidth, kHeight); }
void BM_PresentDirty200(benchmark::State& s) { present(s, 300, 200, 200, 200); }
void BM_MemcpyDirty200(benchmark::State& s) { copy(s, 200, 200); }

BENCHMARK(BM_PresentFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentDirty200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyDirty200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
