#include "tests/testkit/ui/ScreenCapture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace pemlark::ui::test {
namespace {

[[noreturn]] void failPng(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }

// The rows of a 32-bit image of the server's usual layout (blue, green, red, pad in memory), the
// pad dropped and the order turned by libpng. Only plain values live between setjmp and a jump.
bool writeRows(std::FILE* out, png_uint_32 width, png_uint_32 height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool captureScreen(const std::string& display, const std::filesystem::path& file) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.c_str()), XCloseDisplay);
    if (!connection) return false;
    Display* x = connection.get();
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, root, &attributes) || attributes.width <= 0 || attributes.height <= 0) return false;
    // XDestroyImage is a macro.
    const auto destroy = [](XImage* i) { XDestroyImage(i); };
    const std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(x, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap), destroy);
    // 24-bit colour in 32-bit pixels, red highest, in the client's byte order: libpng takes the
    // rows as they are.
    if (!image || image->bits_per_pixel != 32 || image->red_mask != 0xff0000 || image->green_mask != 0xff00 ||
        image->blue_mask != 0xff || image->byte_order != LSBFirst)
        return false;
    std::vector<png_bytep> rows(size_t(image->height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<png_bytep>(image->data + y * size_t(image->bytes_per_line));
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    const bool written = writeRows(out, png_uint_32(image->width), png_uint_32(image->height), rows.data());
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return true;
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return false;
}

}  // namespace pemlark::ui::test
