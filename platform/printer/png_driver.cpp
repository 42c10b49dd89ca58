// The PNG driver: every page is encoded (8-bit RGB, libpng's simplified writer, straight
// from the page's blue-green-red rows) into its own temporary file at NEWFRAME; finish()
// renames them all onto name-1.png, name-2.png, ...  Files of an earlier, longer job with
// higher numbers are left as they are.
#include <png.h>

#include <cstdlib>
#include <memory>
#include <strings.h>
#include <vector>

#include "printer/driver.h"
#include "printer/output_file.h"

namespace win16::printer {

std::string png_page_path(const std::string& path, int number) {
    std::string stem = path;
    if (stem.size() >= 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".png") == 0)
        stem.resize(stem.size() - 4);
    return stem + "-" + std::to_string(number) + ".png";
}

namespace {

class PngDriver : public OutputDriver {
public:
    PngDriver(std::string path) : m_path(std::move(path)) {}

    Status start(const std::string&) override {
        discard();
        m_started = true;
        return Status::success();
    }

    Status page(const gdi::Surface& page) override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(page.width);
        image.height = png_uint_32(page.height);
        image.format = PNG_FORMAT_BGR;
        auto row_stride = png_int_32(page.stride);
        png_alloc_size_t size = 0;
        if (!png_image_write_to_memory(&image, nullptr, &size, 0, page.pixels.data(), row_stride, nullptr))
            return Status::fail(Outcome::Error, "cannot encode the page");
        std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size), &std::free);
        if (!buffer) return Status::fail(Outcome::OutOfMemory, "no memory for the page image");
        if (!png_image_write_to_memory(&image, buffer.get(), &size, 0, page.pixels.data(), row_stride, nullptr))
            return Status::fail(Outcome::Error, "cannot encode the page");

        auto file = std::make_unique<OutputFile>();
        if (Status s = file->open(png_page_path(m_path, int(m_pages.size()) + 1)); !s.ok()) return s;
        file->write(buffer.get(), size);
        if (Status s = file->seal(); !s.ok()) return s;
        m_pages.push_back(std::move(file));
        return Status::success();
    }

    Status finish() override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        Status result;
        for (auto& file : m_pages) {
            Status s = file->commit();
            if (!s.ok() && result.ok()) result = s;
        }
        m_pages.clear();
        m_started = false;
        return result;
    }

    void discard() override {
        m_pages.clear();
        m_started = false;
    }

private:
    std::string m_path;
    std::vector<std::unique_ptr<OutputFile>> m_pages;
    bool m_started = false;
};

}  // namespace

std::unique_ptr<OutputDriver> make_png_driver(const PageSetup&, const std::string& path) {
    return std::make_unique<PngDriver>(path);
}

}  // namespace win16::printer
