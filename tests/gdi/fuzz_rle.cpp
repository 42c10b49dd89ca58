// Fuzz entry points of the RLE decoders.  The first two input bytes choose the bitmap's
// size, the rest is the stream; a decoded bitmap must also survive encode and decode again.
// Built as a libFuzzer target where the compiler has -fsanitize=fuzzer (WIN16_LIBFUZZER);
// everywhere else as a test that runs the entry points over a bounded number of random and
// mutated streams (under the sanitizer build, that is the overrun check).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdi/rle.h"

namespace {

using Decoder = win16::rle::DecodeStatus (*)(std::span<const uint8_t>, uint8_t*, uint32_t, uint32_t, size_t);
using Encoder = void (*)(const uint8_t*, uint32_t, uint32_t, size_t, std::vector<uint8_t>&);

void fuzz_decoder(Decoder decode, Encoder encode, uint32_t bits, const uint8_t* data, size_t size) {
    if (size < 2) return;
    const uint32_t width = data[0] % 70, height = 1 + data[1] % 40;
    const size_t stride = (size_t{width} * bits + 7) / 8;
    std::vector<uint8_t> first(stride * height), again(stride * height), stream;
    decode({data + 2, size - 2}, first.data(), width, height, stride);
    encode(first.data(), width, height, stride, stream);
    if (decode(stream, again.data(), width, height, stride) != win16::rle::DecodeStatus::Ok || again != first)
        std::abort();
}

void fuzz_rle8(const uint8_t* data, size_t size) {
    fuzz_decoder(win16::rle::decode_rle8, win16::rle::encode_rle8, 8, data, size);
}

void fuzz_rle4(const uint8_t* data, size_t size) {
    fuzz_decoder(win16::rle::decode_rle4, win16::rle::encode_rle4, 4, data, size);
}

}  // namespace

#ifdef WIN16_LIBFUZZER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_rle8(data, size);
    fuzz_rle4(data, size);
    return 0;
}

#else

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// Streams that look like the format: runs, escapes, deltas and absolute runs of random
// lengths, then cut, flipped or spliced.
std::vector<uint8_t> plausible_stream(std::mt19937& rng) {
    std::vector<uint8_t> s = {uint8_t(rng()), uint8_t(rng())};
    const int tokens = int(rng() % 40);
    for (int t = 0; t < tokens; ++t) {
        switch (rng() % 6) {
            case 0: s.insert(s.end(), {0, 0}); break;
            case 1: s.insert(s.end(), {0, 2, uint8_t(rng() % 8), uint8_t(rng() % 3)}); break;
            case 2: {
                const uint8_t n = uint8_t(3 + rng() % 60);
                s.insert(s.end(), {0, n});
                for (int i = 0; i < n; ++i) s.push_back(uint8_t(rng()));
                break;
            }
            default: s.insert(s.end(), {uint8_t(rng()), uint8_t(rng())}); break;
        }
    }
    if (rng() % 2) s.insert(s.end(), {0, 1});
    return s;
}

void mutate(std::vector<uint8_t>& s, std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            if (s.size() > 2) s.resize(2 + rng() % (s.size() - 2));
            break;
        case 1:
            if (!s.empty()) s[rng() % s.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 2:
            if (!s.empty()) s[rng() % s.size()] = uint8_t(rng());
            break;
        default: s.insert(s.begin() + long(rng() % (s.size() + 1)), uint8_t(rng())); break;
    }
}

TEST(RleFuzz, DecodersSurviveRandomAndMutatedStreams) {
    std::mt19937 rng(20240601);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> input;
        if (round % 3 == 0) {
            input.resize(rng() % 200);
            for (uint8_t& b : input) b = uint8_t(rng());
        } else {
            input = plausible_stream(rng);
            for (int m = int(rng() % 4); m > 0; --m) mutate(input, rng);
        }
        // Exactly sized, so that the sanitizer sees a read past the end.
        auto exact = std::make_unique<uint8_t[]>(input.size());
        if (!input.empty()) std::memcpy(exact.get(), input.data(), input.size());
        fuzz_rle8(exact.get(), input.size());
        fuzz_rle4(exact.get(), input.size());
    }
}

}  // namespace

#endif
