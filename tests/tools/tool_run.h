// Running the built dibtool from a test, and reading the pictures it writes and the suite's
// reference renderings.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

inline const std::string kDibtool = WIN16_BINARY_DIR "/tools/dibtool/dibtool";

struct Result {
    int status = -1;  // the exit code; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// Runs dibtool with `args` in `dir`, standard output and error captured; `env` entries
// ("NAME=value") are added to the environment.
inline Result run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) {
    const std::string out_path = (dir / ".stdout").string(), err_path = (dir / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all_env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "WIN16_", 6) != 0) all_env.emplace_back(*e);
    }
    all_env.insert(all_env.end(), env.begin(), env.end());
    std::vector<char*> argv{const_cast<char*>(kDibtool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : all_env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    pid_t pid;
    Result r;
    if (posix_spawn(&pid, kDibtool.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        // A run that hangs is ended after two minutes and counts as not having exited.
        int wstatus = 0;
        for (int waited_ms = 0; waitpid(pid, &wstatus, WNOHANG) == 0; waited_ms += 5) {
            if (waited_ms >= 120000) {
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
                break;
            }
            usleep(5000);
        }
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    std::filesystem::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

// A picture as 8-bit RGB, top row first.
struct Rgb {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const Rgb&) const = default;
};

inline bool read_png(const std::string& path, Rgb& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A binary PPM (P6, maxval 255) as dibtool writes it: "P6\n<width> <height>\n255\n" and
// the pixels.  (The pixels may begin with a whitespace byte, so the header is taken apart
// by hand rather than by a scanf pattern, which would skip it.)
inline bool parse_ppm(const std::string& data, Rgb& picture) {
    const size_t first = data.find('\n'), second = data.find('\n', first + 1),
                 third = data.find('\n', second + 1);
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
