// The window's frame kept between runs: written, read back, and a damaged file opens the window
// at its default place.
#include "app/WindowFrame.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace pemlark {
namespace {

// Saves a frame, reads it back, then overwrites the same file with one damaged text after another,
// each of which must load as no frame. The first load has to come before the save, while the file
// is still absent.
TEST(WindowFrame, ASavedFrameReadsBackAndADamagedFileReadsAsNone) {
    pemlark::testing::TempDirectory folder;
    const std::filesystem::path url = folder.path() / "support" / "window-frame";
    EXPECT_FALSE(loadWindowFrame(url)) << "no file yet";
    // A fraction and a negative origin must both survive the round trip exactly.
    const graphics::Rect frame{{120.5, -30}, {1500, 900}};
    // Stops the test on failure: without the folder the writes below would fail silently and every
    // damaged case would pass for want of a file.
    ASSERT_TRUE(saveWindowFrame(frame, url).ok()) << "the missing folders are made";
    EXPECT_EQ(loadWindowFrame(url), frame);

    struct Damaged {
        const char* label;
        const char* text;
    };
    // The last two with sizes are well-formed with all four numbers, so only a check on the size
    // itself can turn them down.
    const Damaged cases[] = {
        {"cut short", R"({"x": 1, "y": 2, "width": 3)"},
        {"not an object", "[1, 2, 3, 4]"},
        {"a key missing", R"({"x": 1, "y": 2, "width": 300})"},
        {"a number as text", R"({"x": "1", "y": 2, "width": 300, "height": 200})"},
        {"no size", R"({"x": 1, "y": 2, "width": 0, "height": 200})"},
        {"a negative size", R"({"x": 1, "y": 2, "width": 300, "height": -200})"},
        {"empty", ""},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.label);
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the load.
        std::ofstream(url, std::ios::trunc) << c.text;
        EXPECT_FALSE(loadWindowFrame(url));
    }
}

}  // namespace
}  // namespace pemlark
