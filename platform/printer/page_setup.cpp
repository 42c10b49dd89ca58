// Paper sizes, the profile keys of a printer and the capabilities of its page surface.
#include "printer/page_setup.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "win16/kernel.h"

namespace win16::printer {

namespace {

struct PaperSize {
    Paper paper;
    const char* name;  // as written in the profile
    int32_t width_um;  // the sheet, portrait
    int32_t height_um;
};

// clang-format off
constexpr PaperSize kPapers[] = {
    // paper         name      width    height (micrometres)
    {Paper::Letter, "Letter", 215900, 279400},
    {Paper::A4,     "A4",     210000, 297000},
    {Paper::Legal,  "Legal",  215900, 355600},
};
// clang-format on

const PaperSize& paper_size(Paper p) {
    for (const PaperSize& s : kPapers)
        if (s.paper == p) return s;
    return kPapers[0];
}

// Micrometres at `dpi` dots per inch, to the nearest dot.
int32_t dots(int32_t um, INT dpi) { return int32_t((int64_t(um) * dpi + 12700) / 25400); }

}  // namespace

int32_t PageSetup::width_um() const { return paper_size(paper).width_um; }
int32_t PageSetup::height_um() const { return paper_size(paper).height_um; }
int32_t PageSetup::width_px() const { return dots(width_um(), dpi); }
int32_t PageSetup::height_px() const { return dots(height_um(), dpi); }
double PageSetup::width_pt() const { return width_um() * 72.0 / 25400.0; }
double PageSetup::height_pt() const { return height_um() * 72.0 / 25400.0; }
const char* PageSetup::paper_name() const { return paper_size(paper).name; }

gdi::DeviceCaps PageSetup::caps() const {
    gdi::DeviceCaps c;
    c.technology = DT_RASPRINTER;
    c.horz_size_mm = INT((width_um() + 500) / 1000);
    c.vert_size_mm = INT((height_um() + 500) / 1000);
    c.horz_res = INT(width_px());
    c.vert_res = INT(height_px());
    c.bits_pixel = 24;
    c.planes = 1;
    c.num_colors = -1;
    c.size_palette = 0;
    c.num_reserved = 0;
    c.color_res = 24;
    c.raster_caps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    c.logpixels_x = c.logpixels_y = dpi;
    c.clip_caps = CP_RECTANGLE;
    return c;
}

namespace {

// A printer's value that cannot be read falls back; it is said once a process for each
// section, key and value, as the platform's other unreadable settings are.
void warn_once(const std::string& section, const char* key, const std::string& value, const char* what,
               const char* fallback) {
    static std::set<std::string> said;
    if (!said.insert(section + '\n' + key + '\n' + value).second) return;
    std::fprintf(stderr, "win16: %s=\"%s\" in WIN.INI section [%s] is not %s; using %s\n", key, value.c_str(),
                 section.c_str(), what, fallback);
}

}  // namespace

PageSetup read_page_setup(const std::string& section, const std::function<Paper()>& default_paper) {
    PageSetup setup;
    char text[32] = "";
    GetProfileString(section.c_str(), "dpi", "", text, sizeof text);
    const std::string dpi(text);
    if (!dpi.empty()) {
        const bool digits = dpi.find_first_not_of("0123456789") == std::string::npos && dpi.size() <= 4;
        const long n = digits ? std::strtol(dpi.c_str(), nullptr, 10) : 0;
        if (n >= kMinDpi && n <= kMaxDpi) setup.dpi = INT(n);
        else warn_once(section, "dpi", dpi, "a whole number 72 to 600", "300");
    }
    char name[32] = "";
    GetProfileString(section.c_str(), "paper", "", name, sizeof name);
    std::optional<Paper> named = paper_named(name);
    if (!named && name[0]) warn_once(section, "paper", name, "Letter, A4 or Legal", "the default paper");
    setup.paper = named ? *named : default_paper();
    return setup;
}

std::optional<Paper> paper_named(std::string_view name) {
    for (const PaperSize& s : kPapers)
        if (name.size() == strlen(s.name) && strncasecmp(name.data(), s.name, name.size()) == 0) return s.paper;
    return std::nullopt;
}

Paper system_paper() {
    const char* conf = std::getenv("PAPERCONF");
    std::ifstream file(conf && *conf ? conf : "/etc/papersize");
    // The first line that is not blank or a comment holds the name.
    std::string line;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t end = line.find_first_of(" \t\r", start);
        std::string_view word = std::string_view(line).substr(start, end == std::string::npos ? end : end - start);
        return paper_named(word).value_or(Paper::Letter);
    }
    return Paper::Letter;
}

}  // namespace win16::printer
