// Shared pieces of the printer tests: a scratch folder that is also the Windows directory
// (so each test writes the WIN.INI its printer reads), drawing helpers, PNG and PPM readers
// and a runner for the command-line readers (poppler, ghostscript).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "kernel/loader.h"
#include "printer/printer.h"
#include "support/png.h"
#include "support/process.h"
#include "win16/windows.h"

namespace win16::test {

// A decoded image, 8-bit RGB, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    COLORREF at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return RGB(p[0], p[1], p[2]);
    }
};

inline Image read_png(const std::string& path) {
    Image out;
    Picture picture;
    if (!test::read_png(path, picture)) {
        ADD_FAILURE() << "cannot read " << path;
        return out;
    }
    out.width = int(picture.width), out.height = int(picture.height);
    out.rgb = std::move(picture.pixels);
    return out;
}

// Binary PPM (P6, maxval 255), as pdftoppm and ghostscript write it.
inline Image read_ppm(const std::string& path) {
    Image out;
    std::string bytes = read_file(path);
    size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && (isspace(uint8_t(bytes[pos])) || bytes[pos] == '#')) {
            if (bytes[pos] == '#')
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            else ++pos;
        }
        size_t start = pos;
        while (pos < bytes.size() && !isspace(uint8_t(bytes[pos]))) ++pos;
        return bytes.substr(start, pos - start);
    };
    if (token() != "P6") {
        ADD_FAILURE() << path << " is no binary PPM";
        return out;
    }
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    if (token() != "255") ADD_FAILURE() << path << ": maxval is not 255";
    ++pos;
    size_t size = size_t(out.width) * size_t(out.height) * 3;
    if (bytes.size() < pos + size) {
        ADD_FAILURE() << path << " is short";
        return out;
    }
    out.rgb.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + size));
    return out;
}

// Runs a shell command; its standard output, and its exit code in `status` (-1 when it did
// not exit normally).  Its standard error is not kept.
inline std::string run(const std::string& command, int* status = nullptr) {
    const RunResult r = run_program({"/bin/sh", "-c", command});
    if (status) *status = r.exit_code;
    return r.out;
}

inline bool have_tool(const std::string& name) {
    int status = 0;
    run("command -v " + name, &status);
    return status == 0;
}

inline void fill(HDC hdc, INT left, INT top, INT right, INT bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HBRUSH old = SelectObject(hdc, brush);
    PatBlt(hdc, left, top, right - left, bottom - top, PATCOPY);
    SelectObject(hdc, old);
    DeleteObject(brush);
}

// The failed-job reports (kernel report_failed_job) made while this lives.
struct FailureReports {
    std::vector<std::string> lines;
    FailureReports() {
        set_failed_job_handler([this](const std::string& line) { lines.push_back(line); });
    }
    ~FailureReports() { set_failed_job_handler(nullptr); }
};

inline INT start_doc(HDC hdc, const char* name) { return Escape(hdc, STARTDOC, INT(strlen(name)), name, nullptr); }

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        win16::printer::install();
        win16::printer::clear_escape_log();
        win16::printer::clear_escape_faults();
        m_env.set("WINDIR", m_scratch.path());
        // A sheet without a paper= key is the system's paper: Letter here, whatever the
        // machine's /etc/papersize says (the tests that need another set their own).
        write_file(m_scratch / "system-papersize", "letter\n");
        m_env.set("PAPERCONF", m_scratch / "system-papersize");
        set_win_ini("");
    }
    void TearDown() override {
        win16::printer::clear_escape_faults();
        clear_faults();
    }

    // WIN.INI's text after its [windows] section.
    void set_win_ini(const std::string& sections) {
        write_file(m_scratch / "WIN.INI", "[windows]\ndevice=PDF Printer,PDF,out.pdf\n" + sections);
    }
    std::string path(const std::string& name) const { return m_scratch / name; }

    // The files of the scratch folder whose names start with `prefix`, and the temporary
    // files made for them (".NAME...").
    std::vector<std::string> files_starting(const std::string& prefix) const {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(m_scratch.path())) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 || name.rfind("." + prefix, 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchFolder m_scratch;
    Environment m_env;
};

}  // namespace win16::test
