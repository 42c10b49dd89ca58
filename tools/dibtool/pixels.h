// Pixel rows for dibtool's output: 24-bit DIB pixels (blue, green, red) to RGB.
#pragma once

#include <cstdint>

namespace dibtool {

// Copies `pixels` pixels from `bgr` to `rgb`, swapping the first and third byte of each.
void swap_red_blue(const uint8_t* bgr, uint8_t* rgb, uint32_t pixels);

}  // namespace dibtool
