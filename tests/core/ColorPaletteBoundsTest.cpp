// What a palette file may claim: its size, capacity and slots are checked before anything is
// sized by them, and a gradient of more stops than the renderer draws comes in reduced, as an SVG
// gradient does; the palettes made here stay well within the bounds.
#include "engine/core/ColorPalette.hpp"
#include "engine/support/GradientStopReduction.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/PaletteFiles.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace pemlark {
namespace {

using Loader = ColorPaletteLoader;

Result<std::shared_ptr<ColorPalette>> decodePalette(const std::string& text) {
    return Loader::decode({reinterpret_cast<const std::byte*>(text.data()), text.size()});
}

// The palette's text with spaces before its closing brace, up to size bytes.
std::string paddedTo(std::string text, size_t size) {
    text.insert(text.size() - 1, std::string(size - text.size(), ' '));
    return text;
}

TEST(ColorPaletteBounds, AFileClaimingMoreThanAPaletteHasIsRefusedWithTheBoundItPasses) {
    const std::string small = test::paletteOfCapacity(30);
    struct Case {
        const char* label;
        std::string text;
        std::optional<ErrorCode> refused;
        int64_t bound = 0;  // the bound a refusal past a limit names
    };
    const Case cases[] = {
        {"a capacity of 10^18", test::paletteOfCapacity(1'000'000'000'000'000'000), ErrorCode::pastLimit,
         ColorPalette::MAX_SLOTS},
        {"a million colours", test::paletteOfColours(1'000'000), ErrorCode::pastLimit,
         int64_t(Loader::MAX_FILE_BYTES)},
        {"a gradient of a million stops", test::paletteOfOneGradient(1'000'000), ErrorCode::pastLimit,
         int64_t(Loader::MAX_FILE_BYTES)},
        {"the most slots", test::paletteOfCapacity(ColorPalette::MAX_SLOTS), std::nullopt},
        {"a slot more", test::paletteOfCapacity(ColorPalette::MAX_SLOTS + 1), ErrorCode::pastLimit,
         ColorPalette::MAX_SLOTS},
        {"a negative capacity", test::paletteOfCapacity(-1), ErrorCode::invalid},
        {"as many colours as the most slots", test::paletteOfColours(size_t(ColorPalette::MAX_SLOTS)), std::nullopt},
        {"a colour more", test::paletteOfColours(size_t(ColorPalette::MAX_SLOTS) + 1), ErrorCode::pastLimit,
         ColorPalette::MAX_SLOTS},
        {"a file of the most bytes", paddedTo(small, Loader::MAX_FILE_BYTES), std::nullopt},
        {"a byte more", paddedTo(small, Loader::MAX_FILE_BYTES + 1), ErrorCode::pastLimit,
         int64_t(Loader::MAX_FILE_BYTES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto palette = decodePalette(c.text);
        if (!c.refused) {
            ASSERT_TRUE(palette) << palette.error().message;
            EXPECT_LE((*palette)->capacity(), ColorPalette::MAX_SLOTS);
            EXPECT_LE((*palette)->count(), ColorPalette::MAX_SLOTS);
            continue;
        }
        ASSERT_FALSE(palette);
        EXPECT_EQ(palette.error().code, *c.refused) << palette.error().message;
        EXPECT_EQ(palette.error().libraryCode, c.bound) << "the bound it passes";
        EXPECT_EQ(palette.error().userMessage.empty(), c.bound == 0) << "a limit is told to the user";
        // A palette of the library read from such a file: none, and the reason in the log once.
        std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(c.text.data()),
                                     reinterpret_cast<const std::byte*>(c.text.data()) + c.text.size());
        const test::LoggedLines log;
        Loader loader;
        EXPECT_EQ(loader.create(bytes, ColorPaletteHandle(GUID("p")), nullptr, std::nullopt), nullptr);
        EXPECT_EQ(log.count("Failed to read palette p: " + palette.error().message), 1) << log.text();
    }
}

TEST(ColorPaletteBounds, AFileTooLargeIsRefusedFromItsSizeBeforeItIsRead) {
    const pemlark::testing::TempDirectory folder;
    // A terabyte of holes after the opening brace: reading it would take the disk's time and the
    // machine's memory.
    const std::filesystem::path huge = folder.path() / "huge.palette";
    test::writeText(huge, "{");
    std::filesystem::resize_file(huge, uint64_t(1) << 40);
    const auto refused = Loader::read(huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::pastLimit);
    EXPECT_NE(refused.error().message.find(std::to_string(uint64_t(1) << 40) + " bytes"), std::string::npos)
        << refused.error().message;

    const std::filesystem::path fine = folder.path() / "fine.palette";
    test::writeText(fine, test::paletteOfColours(3));
    const auto read = Loader::read(fine);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ((*read)->count(), 3);
    EXPECT_FALSE(Loader::read(folder.path() / "gone.palette"));
}

// The 8-bit channels of the ramp the stops draw at t, straight between neighbouring stops.
std::array<double, 4> rampAt(const std::vector<GradientColor>& stops, float t) {
    const auto channels = [](const RGBAColor& c) {
        return std::array<double, 4>{double(c.rgb.rI()), double(c.rgb.gI()), double(c.rgb.bI()), double(c.aI())};
    };
    size_t k = 0;
    while (k < stops.size() && stops[k].location <= t) ++k;
    if (k == 0) return channels(stops.front().color);
    if (k == stops.size()) return channels(stops.back().color);
    const GradientColor &a = stops[k - 1], &b = stops[k];
    const double f = b.location > a.location ? double(t - a.location) / double(b.location - a.location) : 0;
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c) out[c] = channels(a.color)[c] + f * (channels(b.color)[c] - channels(a.color)[c]);
    return out;
}

// Red rising to the middle and falling again, blue the other way, 8-bit steps apart.
std::vector<GradientColor> peakStops(size_t count) {
    std::vector<GradientColor> stops;
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / float(count - 1);
        const float peak = 1 - std::fabs(2 * t - 1);
        stops.push_back({RGBAColor(std::round(peak * 255) / 255, 0.5f, std::round((1 - peak) * 255) / 255, 1), t});
    }
    return stops;
}

// Red rising from 0 to 1 in 8-bit steps.
std::vector<GradientColor> straightStops(size_t count) {
    std::vector<GradientColor> stops;
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / float(count - 1);
        stops.push_back({RGBAColor(std::round(t * 255) / 255, 0, 0, 1), t});
    }
    return stops;
}

// Black and white in turn: no ramp of fewer stops comes near.
std::vector<GradientColor> alternatingStops(size_t count) {
    std::vector<GradientColor> stops;
    for (size_t i = 0; i < count; ++i) {
        const float v = float(i % 2);
        stops.push_back({RGBAColor(v, v, v, 1), float(i) / float(count - 1)});
    }
    return stops;
}

std::string paletteOfGradient(const std::vector<GradientColor>& stops) {
    ColorPalette palette(GUID("p"), "P", std::vector<ColorPaletteColor>{ColorPaletteColor(Gradient{stops})}, 30);
    Loader loader;
    const auto bytes = loader.serialize(palette);
    EXPECT_TRUE(bytes);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string();
}

TEST(ColorPaletteBounds, AGradientOfMoreStopsThanTheRendererDrawsIsSortedAndReducedToTheNearestRamp) {
    std::vector<GradientColor> reversed = peakStops(5000);
    std::reverse(reversed.begin(), reversed.end());
    std::vector<GradientColor> unsortedShort = peakStops(MAX_DRAWN_STOPS);
    std::swap(unsortedShort.front(), unsortedShort.back());
    struct Case {
        const char* label;
        std::vector<GradientColor> written;
        double tolerance;   // 8-bit steps the ramp read may lie from each stop written
        bool kept;          // read back exactly as written
    };
    const Case cases[] = {
        {"a straight ramp of 5,000 stops", straightStops(5000), 1, false},
        {"5,000 stops of alternating colours", alternatingStops(5000), 256, false},
        {"a peak of 5,000 stops", peakStops(5000), 1, false},
        {"a peak written backwards", reversed, 1, false},
        {"as many stops as drawn, out of order, stay as written", unsortedShort, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto palette = decodePalette(paletteOfGradient(c.written));
        ASSERT_TRUE(palette) << palette.error().message;
        const std::optional<ColorPaletteColor> color = (*palette)->colorAt(0);
        ASSERT_TRUE(color && color->isGradient());
        const std::vector<GradientColor>& read = color->gradient->colors;
        if (c.kept) {
            EXPECT_EQ(read, c.written);
            continue;
        }
        ASSERT_LE(read.size(), MAX_DRAWN_STOPS);
        ASSERT_GE(read.size(), 2u);
        EXPECT_TRUE(std::is_sorted(read.begin(), read.end(),
                                   [](const GradientColor& a, const GradientColor& b) { return a.location < b.location; }));
        EXPECT_EQ(read.front().location, 0.0f);
        EXPECT_EQ(read.back().location, 1.0f);
        double worst = 0;
        for (const GradientColor& stop : c.written) {
            const std::array<double, 4> drawn = rampAt(read, stop.location);
            const std::array<double, 4> wanted{double(stop.color.rgb.rI()), double(stop.color.rgb.gI()),
                                               double(stop.color.rgb.bI()), double(stop.color.aI())};
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(drawn[k] - wanted[k]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// The largest palettes this program makes or a person writes by hand read back whole, well inside
// the bounds: 30 gradients of as many stops as are drawn, and the most slots of colours.
TEST(ColorPaletteBounds, TheLargestRealPalettesStayWellInside) {
    std::vector<ColorPaletteColor> gradients(30, ColorPaletteColor(Gradient{peakStops(MAX_DRAWN_STOPS)}));
    std::vector<ColorPaletteColor> solids;
    for (int i = 0; i < ColorPalette::MAX_SLOTS; ++i) solids.emplace_back(RGBAColor(float(i) / 999.0f, 0.123456f, 0.654321f, 0.5f));
    for (const auto& [label, colors, capacity] :
         {std::tuple{"30 long gradients", gradients, int64_t(30)}, std::tuple{"the most slots", solids, ColorPalette::MAX_SLOTS}}) {
        SCOPED_TRACE(label);
        const ColorPalette palette(GUID("p"), "P", colors, capacity);
        Loader loader;
        const auto bytes = loader.serialize(palette);
        ASSERT_TRUE(bytes);
        EXPECT_LT(bytes->size(), Loader::MAX_FILE_BYTES / 2);
        const auto read = Loader::decode(*bytes);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ((*read)->colors(), palette.colors());
    }
}

}  // namespace
}  // namespace pemlark
