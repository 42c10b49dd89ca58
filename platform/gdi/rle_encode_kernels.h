// The line encoders behind encode_rle8() and encode_rle4(), one build of rle_encode_lines.h
// per instruction set; encode() picks the best the processor has.  Declared here for the
// tests, which check every build the processor can run against the others.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win16::rle::kernels {

// The most bytes a line of `width` pixels of `bits` (8 or 4) a pixel takes, with its end of line.
size_t line_bound(uint32_t width, uint32_t bits);

// Lines [first, last) of the picture, each followed by an end of line, written from `out`;
// returns the new end.  `out` holds at least line_bound() bytes a line.
using EncodeLines = uint8_t* (*)(const uint8_t* src, uint32_t width, size_t stride, uint32_t first, uint32_t last,
                                 uint8_t* out);

struct Kernel {
    const char* name;
    EncodeLines rle8, rle4;
};

// The processor's baseline.
extern const Kernel kBaseline;
// AVX2, where the processor has it (x86-64); nullptr elsewhere.
const Kernel* avx2();
// AVX2 with AVX-512BW and VL, where the processor has them (x86-64); nullptr elsewhere.
const Kernel* avx512();
// The fastest the processor runs.
const Kernel& best();

}  // namespace win16::rle::kernels
