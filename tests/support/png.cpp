// PNG reading through libpng's simplified interface, converted to 8-bit RGB or RGBA.
#include "support/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace win16::test {

uint32_t Picture::rgb(uint32_t x, uint32_t y) const {
    // Rows are stored without padding: in an RGBA picture 2 pixels wide, (1, 1) starts at byte (1
    // * 2 + 1) * 4 = 12. The coordinates are not checked, so they must lie inside the picture.
    const uint8_t* p = &pixels[(size_t(y) * width + x) * size_t(channels)];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

namespace {

// Second half of both read_png overloads: takes an image whose header has been read, decodes it
// and frees libpng's state. The format must be set first, because PNG_IMAGE_SIZE depends on it.
bool finish(png_image& image, Picture& picture, Channels channels) {
    image.format = channels == Channels::rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    Picture out;
    out.width = image.width;
    out.height = image.height;
    out.channels = int(channels);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    // Decoding went into a local picture, so a failure halfway leaves the caller's one as it was.
    if (ok) picture = std::move(out);
    return ok;
}

}  // namespace

bool read_png(const std::filesystem::path& path, Picture& picture, Channels channels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    return finish(image, picture, channels);
}

bool read_png(const std::vector<uint8_t>& data, Picture& picture, Channels channels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    return finish(image, picture, channels);
}

bool read_png_samples(const std::filesystem::path& path, Picture& picture) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info stays null when png is; png_destroy_read_struct
    // accepts a null png.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        return false;
    }
    // Kept outside the frame the long jump returns to.
    static thread_local Picture out;
    static thread_local std::vector<png_bytep> rows;
    // setjmp gives 0 at first; an error in a libpng call below jumps back here with a nonzero
    // value, so the cleanup for all of them is in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Applies the conversions requested above to the row layout; each row then takes width * 4
    // bytes, which the buffer below relies on.
    png_read_update_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.channels = 4;
    out.pixels.assign(size_t(out.width) * out.height * 4, 0);
    rows.resize(out.height);
    for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + size_t(y) * out.width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    picture = std::move(out);
    return true;
}

}  // namespace win16::test
