// The playgrounds' shared canvas, label and number text.
#include "engine/ui/debug/PlaygroundCommon.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"

#include <charconv>
#include <cmath>

namespace pemlark {

// Builds the views a playground stands on and turns its measurements into text. A playground makes
// its root view, names it, puts the canvas on it and then starts that canvas; a frame-rate label
// can be added to the same root. The root's accessibility identifier has to be set before the
// canvas or label is made, as both build their own from it. No state is kept between calls.
ui::Color playgroundLabelColor() { return {1, 0.8, 0, 1}; }

std::shared_ptr<ui::View> makePlaygroundRootView() {
    const auto window = ui::Window::keyWindow();
    // Without a key window the root starts with an empty frame, and the GPU view takes its size
    // from later layout.
    return std::make_shared<ui::View>(window ? graphics::Rect{{0, 0}, window->contentBounds().size} : graphics::Rect{});
}

std::shared_ptr<Canvas> makePlaygroundCanvas(ui::View& root, const std::shared_ptr<CanvasEngine>& engine) {
    auto metal = std::make_shared<ui::MetalView>(root.bounds(), GraphicsDevice::shared().device().value());
    // The GPU view follows the root's size, so a resize reaches the canvas and lets its owner fit
    // the picture again.
    metal->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    // What the frame leaves transparent shows black, not the screen below.
    metal->setOpaque(true);
    metal->setAccessibilityIdentifier(root.accessibilityIdentifier() + ".canvas");
    root.addSubview(metal);
    if (!engine) fatalError("A playground needs its engine set before its view loads");
    // Gestures may move the view; no background grid.
    return Canvas::make(metal, engine, Canvas::Options{.lockViewTransform = false, .showGridIfRequested = false});
}

void startPlaygroundCanvas(Canvas& canvas, std::optional<double> fps) {
    canvas.setRenderTimerEnabled(true);
    if (fps) canvas.setFps(*fps);
    canvas.setNeedsRender(std::nullopt, true, true);
    canvas.setBaseWorldBounds(Rect(0, 0, PLAYGROUND_WORLD_WIDTH, PLAYGROUND_WORLD_HEIGHT));
}

std::shared_ptr<ui::Label> addPlaygroundFPSLabel(ui::View& root) {
    auto label = std::make_shared<ui::Label>();
    // Only the constraints below place the label; its frame adds none of its own.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(label);
    label->setFont(theme::sized(theme::fontPrimarySemibold(), PlaygroundLabelMetrics::FONT_SIZE));
    label->setTextAlignment(ui::TextAlignment::left);
    label->setTextColor(playgroundLabelColor());
    label->setAccessibilityIdentifier(root.accessibilityIdentifier() + ".fps");
    ui::LayoutConstraint::activate({
        label->topAnchor().constraint(root.topAnchor()),
        label->leftAnchor().constraint(root.leftAnchor()),
        label->widthAnchor().constraintEqualToConstant(PlaygroundLabelMetrics::WIDTH),
        label->heightAnchor().constraintEqualToConstant(PlaygroundLabelMetrics::HEIGHT),
    });
    return label;
}

// NaN and infinity are handled first, since their text has neither a point nor an exponent and
// would otherwise end in ".0", as in "inf.0".
std::string playgroundDecimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // An exponent already marks a floating-point number: 17 becomes "17.0", while 100000, whose
    // shortest form is "1e+05", stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::optional<std::string> playgroundRateText(double dt) {
    const double rate = 1 / dt;
    // A dt of 0 gives an infinite rate and no text. The limit lies just under 2^63, so the cast
    // below fits; it drops the fraction: a dt of 0.016 gives 62.5 and the text "62".
    if (!std::isfinite(rate) || std::fabs(rate) >= 9.2e18) return std::nullopt;
    return std::to_string(int64_t(rate));
}

}  // namespace pemlark
