// The line encoders of rle_encode_lines.h built for AVX2 with AVX-512BW and VL (only run
// where the processor has them: see kernels::avx512()).  The code is the AVX2 build's; the
// wider instruction set gives it 32 vector registers and mask registers.
#define WIN16_RLE_AVX2_KERNEL
#define WIN16_RLE_AVX512_KERNEL
#include "gdi/rle_encode_lines.h"

#include "gdi/rle_encode_kernels.h"

namespace win16::rle::kernels {

extern const Kernel kAvx512 = {"avx512", encode_lines<Rle8>, encode_lines<Rle4>};

}  // namespace win16::rle::kernels
