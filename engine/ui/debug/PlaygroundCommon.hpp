#pragma once
// What the GPU playgrounds share: the full-screen canvas on a GPU view of the root view, the
// frame-rate label at the top left, and the number form of their printed lines. Main thread.
#include "platform/ui/core/Color.hpp"

#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class Canvas;
class CanvasEngine;

namespace ui {
class Label;
class View;
}  // namespace ui

// The frame-rate label: semibold 20 points, yellow, 120 × 50 points at the top left.
struct PlaygroundLabelMetrics {
    static constexpr double FONT_SIZE = 20;
    static constexpr double WIDTH = 120;
    static constexpr double HEIGHT = 50;
};
[[nodiscard]] ui::Color playgroundLabelColor();

// The canvas world every playground draws in.
inline constexpr float PLAYGROUND_WORLD_WIDTH = 1920;
inline constexpr float PLAYGROUND_WORLD_HEIGHT = 1080;

// A root view the size of the key window's content, as a screen's root view starts out: what the
// playgrounds size at load is the screen they cover.
[[nodiscard]] std::shared_ptr<ui::View> makePlaygroundRootView();

// A GPU view over root's bounds that follows its size, with a canvas on it whose base world is
// the playground world; root's accessibility identifier names the GPU view "<id>.canvas".
[[nodiscard]] std::shared_ptr<Canvas> makePlaygroundCanvas(ui::View& root, const std::shared_ptr<CanvasEngine>& engine);
// Starts the canvas's render timer (at fps when given), asks it for a whole new frame and sets its
// base world to the playground world.
void startPlaygroundCanvas(Canvas& canvas, std::optional<double> fps);
// Added to root and constrained to its top left.
std::shared_ptr<ui::Label> addPlaygroundFPSLabel(ui::View& root);

// The shortest text that reads back as the value, with ".0" on whole numbers: 16.5, 17.0, inf.
[[nodiscard]] std::string playgroundDecimal(double value);
// The label text of the rate 1 / dt: its integer part; none for a rate that is not finite.
[[nodiscard]] std::optional<std::string> playgroundRateText(double dt);

}  // namespace pemlark
