// The page a printer DC draws on: paper and resolution, read from the printer's profile
// section in WIN.INI, and the device capabilities that follow from them.
//
//   [<device name>]          (the driver name when the device name is empty)
//   dpi=300                  dots per inch, 72..600; anything else gives 300
//   paper=Letter             Letter (8.5 x 11 in), A4 (210 x 297 mm) or Legal (8.5 x 14 in),
//                            any case; anything else gives Letter
//
// The whole sheet is printable: the printing offset is (0, 0).
#pragma once

#include <cstdint>
#include <string>

#include "gdi/dc.h"

namespace win16::printer {

enum class Paper { Letter, A4, Legal };

inline constexpr INT kDefaultDpi = 300;
inline constexpr INT kMinDpi = 72;
inline constexpr INT kMaxDpi = 600;

struct PageSetup {
    Paper paper = Paper::Letter;
    INT dpi = kDefaultDpi;

    // The sheet in micrometres, pixels at the resolution, PostScript points and millimetres.
    int32_t width_um() const;
    int32_t height_um() const;
    int32_t width_px() const;
    int32_t height_px() const;
    double width_pt() const;
    double height_pt() const;

    gdi::DeviceCaps caps() const;
};

PageSetup read_page_setup(const std::string& section);

}  // namespace win16::printer
