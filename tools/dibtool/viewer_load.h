// Loading a bitmap file the way the viewer does, step by step through the DIB engine, with
// the viewer's own message for each step that fails.
#pragma once

#include <string>

#include <win16/windows.h>

namespace dibtool {

// What a load made; everything is freed with the object.
struct Image {
    HGLOBAL hbi{};          // the header-only DIB the file's headers make
    BITMAPINFOHEADER bi{};  // its header with the engine's fields filled in
    DWORD bits_offset{};    // where the bits begin in the file
    HPALETTE hpal{};        // the palette built for it
    HGLOBAL hdib{};         // the whole packed DIB
    HBITMAP hbm{};          // the device bitmap made from it with the palette

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();
    // Frees the packed DIB once the device bitmap holds the picture.
    void drop_dib();
};

enum class LoadStage { Header, Palette, Whole, Bitmap };

// Loads `path` up to and including `last`.  On failure `message` is the text the viewer
// shows for that step ("Can't open file '...'", "... is not a Legitimate DIB File!", ...).
bool load_image(const char* path, LoadStage last, Image& image, std::string& message);

}  // namespace dibtool
