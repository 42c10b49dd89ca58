// quilmet-icon: the viewer's icon for the desktop's icon theme.  It registers the viewer's
// module, loads its QUILICON resource with LoadIcon, lets the platform draw it (DrawIcon,
// and StretchBlt for sizes other than 32) on a white and on a black memory bitmap, and
// writes each size as an RGBA PNG: a pixel that differs between the two drawings is one the
// icon's mask leaves transparent.
//
//   quilmet-icon SIZE OUT.png [SIZE OUT.png ...]      SIZE from 16 to 256
//
// Runs at build time on the headless host with a private Windows directory, so a build
// neither opens a display nor touches the user's settings.
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/loader.h"
#include "win16/windows.h"

extern const win16::ModuleDefinition win16_module;

namespace {

constexpr int kIconSize = 32;

// The icon drawn at `size` x `size` over `background`, as 0x00BBGGRR pixels, top row first.
std::vector<COLORREF> draw(HICON icon, int size, COLORREF background) {
    HDC screen = GetDC(HWND());
    HDC at32 = CreateCompatibleDC(screen);
    HDC sized = CreateCompatibleDC(screen);
    HBITMAP bm32 = CreateCompatibleBitmap(screen, kIconSize, kIconSize);
    HBITMAP bm = CreateCompatibleBitmap(screen, INT(size), INT(size));
    HBITMAP old32 = SelectObject(at32, bm32);
    HBITMAP old = SelectObject(sized, bm);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, kIconSize, kIconSize};
    FillRect(at32, &all, brush);
    DrawIcon(at32, 0, 0, icon);
    SetStretchBltMode(sized, COLORONCOLOR);
    StretchBlt(sized, 0, 0, INT(size), INT(size), at32, 0, 0, kIconSize, kIconSize, SRCCOPY);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixels.push_back(GetPixel(sized, INT(x), INT(y)));
    DeleteObject(brush);
    SelectObject(sized, old);
    SelectObject(at32, old32);
    DeleteObject(bm);
    DeleteObject(bm32);
    DeleteDC(sized);
    DeleteDC(at32);
    ReleaseDC(HWND(), screen);
    return pixels;
}

bool write_png(HICON icon, int size, const std::string& path) {
    std::vector<COLORREF> white = draw(icon, size, RGB(255, 255, 255));
    std::vector<COLORREF> black = draw(icon, size, RGB(0, 0, 0));
    std::vector<png_byte> rgba;
    for (size_t i = 0; i < white.size(); ++i) {
        bool opaque = white[i] == black[i];
        rgba.push_back(opaque ? GetRValue(white[i]) : 0);
        rgba.push_back(opaque ? GetGValue(white[i]) : 0);
        rgba.push_back(opaque ? GetBValue(white[i]) : 0);
        rgba.push_back(opaque ? 255 : 0);
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "quilmet-icon: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: quilmet-icon SIZE OUT.png [SIZE OUT.png ...]\n");
        return 2;
    }
    // A true-colour screen, no display, and a Windows directory beside the first output.
    std::string windir = (std::filesystem::absolute(argv[2]).parent_path() / ".windows").string();
    ::setenv("WIN16_HOST", "headless", 1);
    ::setenv("WIN16_SCREEN", "640x480x24", 1);
    ::setenv("WINDIR", windir.c_str(), 1);

    HINSTANCE instance = win16::register_module(win16_module, "quilmet");
    win16::set_current_instance(instance);
    HICON icon = LoadIcon(instance, "QUILICON");
    if (!icon) {
        std::fprintf(stderr, "quilmet-icon: the viewer has no QUILICON resource\n");
        return 1;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        char* end = nullptr;
        long size = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || size < 16 || size > 256) {
            std::fprintf(stderr, "quilmet-icon: %s is no size from 16 to 256\n", argv[i]);
            return 2;
        }
        if (!write_png(icon, int(size), argv[i + 1])) return 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(windir, ignored);
    return 0;
}
