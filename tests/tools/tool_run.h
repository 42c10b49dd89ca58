// Running the built dibtool from a test, and reading the pictures it writes and the suite's
// reference renderings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/png.h"
#include "support/process.h"

namespace tool {

inline const std::string kDibtool = WIN16_BINARY_DIR "/tools/dibtool/dibtool";

struct Result {
    int status = -1;  // the exit code; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

using win16::test::read_png;
using Rgb = win16::test::Picture;

// Runs dibtool with `args` in `dir`, standard output and error captured; `env` entries
// ("NAME=value") are added to the environment.  A run that hangs is ended after two minutes
// and counts as not having exited.
inline Result run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{kDibtool};
    argv.insert(argv.end(), args.begin(), args.end());
    win16::test::RunOptions options;
    options.dir = dir;
    options.env = env;
    const win16::test::RunResult r = win16::test::run_program(argv, options);
    return Result{r.exit_code, r.out, r.err};
}

// A binary PPM (P6, maxval 255) as dibtool writes it: "P6\n<width> <height>\n255\n" and
// the pixels.  (The pixels may begin with a whitespace byte, so the header is taken apart
// by hand rather than by a scanf pattern, which would skip it.)
inline bool parse_ppm(const std::string& data, Rgb& picture) {
    const size_t first = data.find('\n'), second = data.find('\n', first + 1), third = data.find('\n', second + 1);
    if (data.compare(0, 3, "P6\n") != 0 || third == std::string::npos) return false;
    unsigned w = 0, h = 0;
    if (std::sscanf(data.substr(first + 1, second - first - 1).c_str(), "%u %u", &w, &h) != 2) return false;
    if (data.substr(second + 1, third - second - 1) != "255") return false;
    const size_t header = third + 1;
    if (data.size() != header + size_t(w) * h * 3) return false;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(data.begin() + header, data.end());
    return true;
}

}  // namespace tool
