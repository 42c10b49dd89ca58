// Benchmark of the RLE codecs: RLE8 and RLE4 decoding (MB/s of output) and encoding (MB/s of
// input) on a run-rich and on a photo-like picture, each beside memcpy of the same number of
// bytes in the same run.  The encoders split a picture this large into strips of lines on
// several cores; the one_core figures encode it in bands of 31 lines, each too small to split,
// and are printed for information only.  After the runs it prints the ratios, the encoded
// sizes beside the smallest encoding (tests/gdi/rle_reference.h) and the uncompressed size,
// and says where a target is missed:
//   - decoding a run-rich picture at >= 25 % of memcpy;
//   - encoding at >= 5 % of memcpy, every picture, both formats, as the encoder ships (the
//     whole picture in one call, on as many cores as it takes);
//   - a photo-like 8-bit picture encoded to <= 101 % of its uncompressed size.
// On a shared machine two rates measured seconds apart make a poor ratio (memcpy alone moves
// by half within a minute), so each figure with a target is also measured in pairs: the
// operation and memcpy of as many bytes timed back to back, alternating which goes first,
// and the median of the pairs' ratios ("paired") is what is held to the target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "gdi/rle.h"
#include "gdi/rle_reference.h"

namespace {

using win16::rle::reference::Format;

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;
constexpr uint32_t kOneCoreBand = 31;  // 31 K pixels: the most lines below the size the encoders split

// One pixel an entry, row 0 at the bottom.
struct Picture {
    std::vector<uint8_t> px;
};

// A poster: flat discs and bands, long runs.
Picture run_rich(int levels) {
    Picture p{std::vector<uint8_t>(size_t{kWidth} * kHeight)};
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const int dx = int(x) - 400, dy = int(y) - 380;
            const int ring = int(std::sqrt(double(dx * dx + dy * dy))) / 48;
            const int band = int(y) / 96;
            p.px[size_t{y} * kWidth + x] = uint8_t((ring < 6 ? ring * 3 + 1 : band * 5 + 2) % levels);
        }
    return p;
}

// Smooth shading with a little noise, quantized to the palette: mostly short runs.
Picture photo_like(int levels) {
    std::mt19937 rng(42);
    Picture p{std::vector<uint8_t>(size_t{kWidth} * kHeight)};
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const double v = 0.5 + 0.35 * std::sin(x / 29.0) * std::cos(y / 17.0) + 0.1 * std::sin((x + 2 * y) / 7.0);
            p.px[size_t{y} * kWidth + x] = uint8_t(std::clamp(int(v * levels) + int(rng() % 3) - 1, 0, levels - 1));
        }
    return p;
}

size_t stride_of(Format f) { return f == Format::Rle8 ? kWidth : kWidth / 2; }

std::vector<uint8_t> pack(const Picture& p, Format f) {
    if (f == Format::Rle8) return p.px;
    std::vector<uint8_t> out(stride_of(f) * kHeight);
    for (size_t i = 0; i < p.px.size(); i += 2) out[i / 2] = uint8_t(p.px[i] << 4 | p.px[i + 1]);
    return out;
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& packed, Format f) {
    std::vector<uint8_t> out;
    if (f == Format::Rle8) win16::rle::encode_rle8(packed.data(), kWidth, kHeight, stride_of(f), out);
    else win16::rle::encode_rle4(packed.data(), kWidth, kHeight, stride_of(f), out);
    return out;
}

struct Case {
    std::string name;
    Format format;
    bool run_rich;
    std::vector<uint8_t> packed, stream;
};

std::vector<Case>& cases() {
    static std::vector<Case> all = [] {
        std::vector<Case> v;
        for (Format f : {Format::Rle8, Format::Rle4})
            for (bool rich : {true, false}) {
                const int levels = f == Format::Rle8 ? 256 : 16;
                Case c{std::string(f == Format::Rle8 ? "rle8" : "rle4") + (rich ? "/run_rich" : "/photo_like"),
                       f,
                       rich,
                       pack(rich ? run_rich(levels) : photo_like(levels), f),
                       {}};
                c.stream = encode(c.packed, f);
                v.push_back(std::move(c));
            }
        return v;
    }();
    return all;
}

void BM_Decode(benchmark::State& state, const Case* c) {
    // The caller's zero fill (an allocation with GMEM_ZEROINIT) is not counted.
    std::vector<uint8_t> dst(c->packed.size());
    for (auto _ : state) {
        const auto status = c->format == Format::Rle8
                                ? win16::rle::decode_rle8(c->stream, dst.data(), kWidth, kHeight, stride_of(c->format))
                                : win16::rle::decode_rle4(c->stream, dst.data(), kWidth, kHeight, stride_of(c->format));
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}

void BM_Encode(benchmark::State& state, const Case* c, bool one_core) {
    std::vector<uint8_t> out;
    out.reserve(c->packed.size() * 2);
    const size_t stride = stride_of(c->format);
    auto encode_rows = [&](const uint8_t* rows, uint32_t height) {
        if (c->format == Format::Rle8) win16::rle::encode_rle8(rows, kWidth, height, stride, out);
        else win16::rle::encode_rle4(rows, kWidth, height, stride, out);
    };
    for (auto _ : state) {
        out.clear();
        if (one_core) {  // bands too small to be split
            for (uint32_t y = 0; y < kHeight; y += kOneCoreBand)
                encode_rows(c->packed.data() + y * stride, std::min(kOneCoreBand, kHeight - y));
        } else {
            encode_rows(c->packed.data(), kHeight);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->packed.size()));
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

// Keeps each benchmark's bytes per second for the summary: the median of its repetitions
// (--benchmark_repetitions=N on a busy machine).
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end()) {
                std::string name = r.benchmark_name();
                if (const size_t at = name.find("/real_time"); at != std::string::npos) name.erase(at);
                std::vector<double>& v = samples[name];
                v.push_back(it->second.value);
                std::vector<double> sorted = v;
                std::sort(sorted.begin(), sorted.end());
                rates[name] = sorted[sorted.size() / 2];
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The median, over pairs, of memcpy's time for `bytes` over op's time, both timed back to
// back in each pair, each repeated to take at least half a millisecond.
double paired_ratio(const std::function<void()>& op, size_t bytes) {
    std::vector<uint8_t> src(bytes, 7), dst(bytes + 64);  // as BM_Memcpy: 64 bytes past a page
    auto copy = [&] {
        std::memcpy(dst.data() + 64, src.data(), bytes);
        benchmark::ClobberMemory();
    };
    using Clock = std::chrono::steady_clock;
    auto seconds = [](const std::function<void()>& f, int times) {
        const auto start = Clock::now();
        for (int i = 0; i < times; ++i) f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto repeats = [&](const std::function<void()>& f) {
        f();  // warm
        return std::max(1, int(5e-4 / std::max(seconds(f, 1), 1e-9)));
    };
    const int op_times = repeats(op), copy_times = repeats(copy);
    std::vector<double> ratios;
    for (int pair = 0; pair < 41; ++pair) {
        double op_s, copy_s;
        if (pair % 2) {
            op_s = seconds(op, op_times);
            copy_s = seconds(copy, copy_times);
        } else {
            copy_s = seconds(copy, copy_times);
            op_s = seconds(op, op_times);
        }
        ratios.push_back((copy_s / copy_times) / (op_s / op_times));
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// The operation a figure times, for paired_ratio().
std::function<void()> operation(const Case& c, bool decode) {
    const size_t stride = stride_of(c.format);
    if (decode) {
        auto dst = std::make_shared<std::vector<uint8_t>>(c.packed.size());
        return [&c, dst, stride] {
            const auto status = c.format == Format::Rle8
                                    ? win16::rle::decode_rle8(c.stream, dst->data(), kWidth, kHeight, stride)
                                    : win16::rle::decode_rle4(c.stream, dst->data(), kWidth, kHeight, stride);
            benchmark::DoNotOptimize(status);
            benchmark::ClobberMemory();
        };
    }
    auto out = std::make_shared<std::vector<uint8_t>>();
    out->reserve(c.packed.size() * 2);
    return [&c, out, stride] {
        out->clear();
        if (c.format == Format::Rle8) win16::rle::encode_rle8(c.packed.data(), kWidth, kHeight, stride, *out);
        else win16::rle::encode_rle4(c.packed.data(), kWidth, kHeight, stride, *out);
        benchmark::DoNotOptimize(out->data());
    };
}

std::vector<std::vector<uint8_t>> rows_of(const Case& c) {
    std::vector<std::vector<uint8_t>> rows(kHeight, std::vector<uint8_t>(kWidth));
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* row = c.packed.data() + y * stride_of(c.format);
            rows[y][x] = c.format == Format::Rle8 ? row[x] : ((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4);
        }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(("decode_" + c.name).c_str(), BM_Decode, &c);
        // Real time: the encoder's other cores work while this thread waits.
        benchmark::RegisterBenchmark(("encode_" + c.name).c_str(), BM_Encode, &c, false)->UseRealTime();
        benchmark::RegisterBenchmark(("encode_" + c.name + "/one_core").c_str(), BM_Encode, &c, true)->UseRealTime();
    }
    for (Format f : {Format::Rle8, Format::Rle4})
        benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Arg(int64_t(stride_of(f) * kHeight));
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\n%u cores\n%-34s %10s %10s %7s %7s  %s\n", std::thread::hardware_concurrency(), "figure", "MB/s",
                "memcpy", "ratio", "paired", "target");
    int missed = 0;
    for (const Case& c : cases()) {
        const std::string memcpy_name = "memcpy/" + std::to_string(c.packed.size());
        if (!collector.rates.count(memcpy_name)) continue;
        const double copy = collector.rates[memcpy_name];
        for (const std::string& name : {"decode_" + c.name, "encode_" + c.name, "encode_" + c.name + "/one_core"}) {
            if (!collector.rates.count(name)) continue;
            const double rate = collector.rates[name];
            const bool decode = name.rfind("decode_", 0) == 0;
            const bool one_core = name.find("/one_core") != std::string::npos;
            double goal = 0;  // the share of memcpy a target asks for, 0 for none
            if (decode && c.run_rich) goal = 0.25;
            if (!decode && !one_core) goal = 0.05;
            std::string target = "-", paired = "-";
            if (goal > 0) {
                const double ratio = paired_ratio(operation(c, decode), c.packed.size());
                char text[64];
                std::snprintf(text, sizeof text, "%6.1f%%", 100 * ratio);
                paired = text;
                std::snprintf(text, sizeof text, ">= %.0f %% of memcpy: %s", 100 * goal, ratio >= goal ? "met" : "MISSED");
                target = text;
                missed += ratio < goal;
            }
            std::printf("%-34s %10.1f %10.1f %6.1f%% %7s  %s\n", name.c_str(), rate / 1e6, copy / 1e6, 100 * rate / copy,
                        paired.c_str(), target.c_str());
        }
    }

    std::printf("\n%-20s %10s %10s %12s %9s  %s\n", "encoded size", "ours", "smallest", "uncompressed", "of uncompr",
                "target");
    for (const Case& c : cases()) {
        const size_t smallest = win16::rle::reference::smallest_image_size(rows_of(c), c.format);
        const double share = 100.0 * double(c.stream.size()) / double(c.packed.size());
        std::string target = "-";
        if (c.format == Format::Rle8 && !c.run_rich) {
            target = share <= 101.0 ? "<= 101 %: met" : "<= 101 %: MISSED";
            missed += share > 101.0;
        }
        std::printf("%-20s %10zu %10zu %12zu %8.2f%%  %s\n", c.name.c_str(), c.stream.size(), smallest, c.packed.size(),
                    share, target.c_str());
    }
    if (missed) std::printf("\n%d target(s) missed\n", missed);
    return 0;
}
