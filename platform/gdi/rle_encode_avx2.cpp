// The line encoders of rle_encode_lines.h built for AVX2 (only run where the processor has
// it: see kernels::avx2()).
#define WIN16_RLE_AVX2_KERNEL
#include "gdi/rle_encode_lines.h"

#include "gdi/rle_encode_kernels.h"

namespace win16::rle::kernels {

extern const Kernel kAvx2 = {"avx2", encode_lines<Rle8>, encode_lines<Rle4>};

}  // namespace win16::rle::kernels
