#pragma once
// The developer playgrounds by the names the command line gives them. Main thread.
#include <array>
#include <memory>
#include <string_view>

namespace pemlark {

class CanvasEngine;

namespace ui {
class ViewController;
}

inline constexpr std::array<std::string_view, 7> PLAYGROUND_NAMES{"vector",   "composite",  "effects",    "gestures",
                                                                  "elements", "scratchpad", "concurrency"};

// A new playground of the name with its engine set; none for a name not listed.
[[nodiscard]] std::shared_ptr<ui::ViewController> makePlayground(std::string_view name,
                                                                 const std::shared_ptr<CanvasEngine>& engine);

}  // namespace pemlark
