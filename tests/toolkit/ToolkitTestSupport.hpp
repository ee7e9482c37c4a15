#pragma once
// What the widget tests share: the look the program runs with and headless pictures
// (tests/testkit/ui/ProgramLook.hpp), and a titled page.
#include "platform/graphics/BitmapContext.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace pemlark::test {

// The colour of a window's picture (BGRA bytes, premultiplied) at a pixel.
inline graphics::Color pictureColourAt(const image::Image& shot, int64_t x, int64_t y) {
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0};
}
// The colour seen is the one wanted, each of red, green and blue within the tolerance.
inline void expectColourNear(const graphics::Color& seen, const graphics::Color& wanted, double tolerance, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(seen.red, wanted.red, tolerance);
    EXPECT_NEAR(seen.green, wanted.green, tolerance);
    EXPECT_NEAR(seen.blue, wanted.blue, tolerance);
}

// A plain controller with a title, as a page of a navigation stack.
class TitledController : public ui::ViewController {
public:
    explicit TitledController(std::string name) { title = std::move(name); }
};

}  // namespace pemlark::test
