#pragma once
// Compares a screen's PNG with its golden picture under tests/fixtures/golden/<folder>
// (PEMLARK_FIXTURES overrides the fixtures folder; PEMLARK_UPDATE_GOLDEN=1 rewrites the picture).
// Tolerance: the same size, and at most 0.5 % of the pixels with a channel more than 24 of 255
// away (text antialiasing and rounding of blended edges). A program that compares pictures also
// fails each test whose layout constraints conflict (LayoutConflicts.hpp).
#include "platform/image/Image.hpp"
#include "tests/testkit/ui/LayoutConflicts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace pemlark::testkit {

inline void expectGoldenPicture(const std::string& folder, const std::string& name, const std::vector<std::byte>& png) {
    const char* env = std::getenv("PEMLARK_FIXTURES");
    const std::filesystem::path fixtures = env && *env ? std::filesystem::path(env)
                                                       : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fixtures";
    const std::filesystem::path golden = fixtures / "golden" / folder / (name + ".png");
    if (const char* update = std::getenv("PEMLARK_UPDATE_GOLDEN"); update && *update) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden picture " << golden << " (PEMLARK_UPDATE_GOLDEN=1 writes it)";
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    const auto expected = image::decodePNG(std::as_bytes(std::span(bytes)));
    const auto actual = image::decodePNG(png);
    ASSERT_TRUE(expected.ok() && actual.ok());
    ASSERT_EQ(actual->width, expected->width);
    ASSERT_EQ(actual->height, expected->height);
    size_t differing = 0;
    for (size_t i = 0; i + 3 < actual->pixels.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(std::to_integer<int>(actual->pixels[i + c]) - std::to_integer<int>(expected->pixels[i + c])));
        differing += worst > 24;
    }
    const size_t pixels = actual->pixels.size() / 4;
    EXPECT_LE(double(differing), 0.005 * double(pixels))
        << name << ": " << differing << " of " << pixels << " pixels differ from the golden picture";
}

}  // namespace pemlark::testkit
