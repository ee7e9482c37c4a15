#pragma once
// The main window's frame between runs: a small JSON file {"x", "y", "width", "height"} in
// points beside the preferences. Main thread.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"

#include <filesystem>
#include <optional>

namespace pemlark {

// "window-frame" in the app-support folder.
[[nodiscard]] std::filesystem::path windowFrameURL();
// The frame saved at url; none when there is no file, or it is damaged or holds no finite,
// positive size (the window then opens at its default place).
[[nodiscard]] std::optional<graphics::Rect> loadWindowFrame(const std::filesystem::path& url);
// Writes the frame atomically; the old file stays when the write fails.
Status saveWindowFrame(const graphics::Rect& frame, const std::filesystem::path& url);

}  // namespace pemlark
