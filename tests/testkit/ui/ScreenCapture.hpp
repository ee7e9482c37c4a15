#pragma once
// The whole screen of an X display as a PNG file, read from the server in this process.
#include <filesystem>
#include <string>

namespace pemlark::ui::test {

// Writes the root window's pixels as an 8-bit RGB PNG (zlib's fastest level, no row filter);
// false when the display, the image or the file fails.
bool captureScreen(const std::string& display, const std::filesystem::path& file);

}  // namespace pemlark::ui::test
