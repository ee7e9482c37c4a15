#pragma once
// The UI map a running program writes for scripted runs (FLICKMOTH_UI_MAP): every view with an
// accessibility identifier and its frame in window pixels, "<identifier> <x> <y> <width> <height>"
// a line. An identifier may hold spaces (a list item named by its title).
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark::ui::test {

// The frames of the map file by identifier: x, y, width, height. Lines that do not end in four
// numbers are left out; a missing file is an empty map.
[[nodiscard]] std::map<std::string, std::array<long, 4>> readUiMap(const std::filesystem::path& file);
// The same lines in the file's order, which is the views' order from the back to the front (a
// screen presented over another comes after it), an identifier listed as often as it is there.
[[nodiscard]] std::vector<std::pair<std::string, std::array<long, 4>>> readUiMapInOrder(const std::filesystem::path& file);

// Waits until the map names the identifier (a prefix of one) and gives its frame; none after the
// limit.
[[nodiscard]] std::optional<std::array<long, 4>> waitForView(const std::filesystem::path& map, std::string_view prefix,
                                                             std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace pemlark::ui::test
