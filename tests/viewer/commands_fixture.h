// What the tests of the viewer's commands share: a scratch folder that serves as the
// Windows directory (its WIN.INI names no printer, so the Print command a load posts does
// nothing and the viewer stays), bitmap files written into it, the settings applied in a
// child process, and the screen's view of the client area.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/settings.h"
#include "testing/driver.h"
#include "viewer/bmp_fixture.h"

namespace win16::test {

// A picture of `n` colours (n <= 16) in 10 x 10 squares along one row: colour i fills
// columns 10 i to 10 i + 9.  Colour i is strip_colour(i); none of them is a static colour.
inline COLORREF strip_colour(int i) { return RGB(8 + 15 * i, 200 - 11 * i, 30 + 13 * i); }

inline fixture::Bytes strip_file(int n) {
    const int w = 10 * n, h = 10;
    fixture::Bytes table;
    for (int i = 0; i < n; ++i) {
        const COLORREF c = strip_colour(i);
        table.insert(table.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
    fixture::Bytes bits;
    const int stride = (w + 3) / 4 * 4;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < stride; ++x) bits.push_back(uint8_t(x < w ? x / 10 : 0));
    return fixture::cat({fixture::file_header(0),
                         fixture::info_header({.width = w, .height = h, .bits = 8, .clr_used = uint32_t(n)}), table,
                         bits});
}

class ViewerFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quilmet-commands-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        write("WIN.INI", std::string("[windows]\r\nload=\r\n"));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    void write(const std::string& name, const fixture::Bytes& bytes) const {
        std::ofstream(m_folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(m_folder / name) << text; }
    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    // In the child: the folder as the Windows directory, protected mode (Memory DIBs on)
    // unless real mode is asked for, an 8-bit screen unless `screen` says otherwise.
    void settings(bool real_mode = false, const char* screen = "640x480x8") const {
        ::setenv("WINDIR", m_folder.c_str(), 1);
        ::setenv("WIN16_REAL_MODE", real_mode ? "1" : "0", 1);
        ::setenv("WIN16_SCREEN", screen, 1);
        reload_settings();
    }

    std::filesystem::path m_folder;
};

// The client point (x, y) of w on the screen.
inline POINT on_screen(HWND w, int x, int y) {
    POINT pt{static_cast<INT>(x), static_cast<INT>(y)};
    ClientToScreen(w, &pt);
    return pt;
}

}  // namespace win16::test
