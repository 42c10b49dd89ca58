// The page a printer DC draws on: paper and resolution, read from the printer's profile
// section in WIN.INI, and the device capabilities that follow from them.
//
//   [<device name>]          (the driver name when the device name is empty)
//   dpi=300                  dots per inch, 72..600; anything else gives 300
//   paper=Letter             Letter (8.5 x 11 in), A4 (210 x 297 mm) or Legal (8.5 x 14 in),
//                            any case; without the key, or with any other value, the
//                            driver's default paper: for a CUPS printer the queue's default
//                            media when it is one of the three, else (and for the file
//                            drivers) the system's paper (system_paper())
//
// The whole sheet is printable: the printing offset is (0, 0).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
    const char* paper_name() const;  // as the profile and the DSC comments name it

    gdi::DeviceCaps caps() const;
};

// The page of the printer whose profile section is `section`; `default_paper` is asked only
// when the section names no paper of ours.
PageSetup read_page_setup(const std::string& section, const std::function<Paper()>& default_paper);

// The paper of this name (Letter, A4, Legal), any case; nothing for any other name.
std::optional<Paper> paper_named(std::string_view name);

// The system's default paper: the first word of /etc/papersize (or of the file $PAPERCONF
// names), Letter when there is no such file or it names a paper other than ours.
Paper system_paper();

// The default media of the CUPS queue (empty or "default": the default destination) when it
// is a paper of ours; nothing when it is not, or the server or queue cannot be asked.
std::optional<Paper> cups_queue_paper(const std::string& queue);

}  // namespace win16::printer
