#pragma once
// The colour panel's client: the colour it edits (a solid colour or a gradient), what it reports
// back with the phase of the gesture, and which choices it offers. The panel always reaches its
// client through a ColorPickerProxy, which forwards to a weakly held client while it lives, else
// to one it holds, else answers by itself. The Editor's EditorColorPicker is the client of the
// brush colours; a tool may install a proxy of its own for the selected layer. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/geometry/Fill.hpp"

#include <memory>
#include <optional>

namespace pemlark {

// What the panel shows and reports: exactly one of the two is set in a valid value.
struct ColorInfo {
    std::optional<RGBAColor> rgba;
    std::optional<GradientFill> gradient;

    bool operator==(const ColorInfo&) const = default;
    [[nodiscard]] bool isValid() const { return rgba.has_value() != gradient.has_value(); }
    // rgba when set, else the gradient, else solid black.
    [[nodiscard]] Fill toFill() const;
};

class ColorPickerDelegate {
public:
    virtual ~ColorPickerDelegate() = default;
    [[nodiscard]] virtual ColorInfo getPrimaryColor() = 0;
    // None for a client with one colour.
    [[nodiscard]] virtual std::optional<ColorInfo> getSecondaryColor() = 0;
    virtual void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) = 0;
    virtual void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) = 0;
    [[nodiscard]] virtual bool colorPickerCanSelectTransparency() = 0;
    [[nodiscard]] virtual bool colorPickerCanSelectGradient() = 0;
    [[nodiscard]] virtual bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() = 0;
    // The client's content area a new gradient is laid out over.
    [[nodiscard]] virtual Rect getContentRectForNewGradient() { return Rect({0, 0}, {1000, 1000}); }
};

class ColorPickerProxy final : public ColorPickerDelegate {
public:
    explicit ColorPickerProxy(std::weak_ptr<ColorPickerDelegate> weakDelegate) : weakDelegate(std::move(weakDelegate)) {}
    explicit ColorPickerProxy(std::shared_ptr<ColorPickerDelegate> strongDelegate)
        : strongDelegate(std::move(strongDelegate)) {}

    std::weak_ptr<ColorPickerDelegate> weakDelegate;
    std::shared_ptr<ColorPickerDelegate> strongDelegate;

    // Without a client: solid black, no secondary colour, reports dropped, every choice refused,
    // the zero rectangle.
    [[nodiscard]] ColorInfo getPrimaryColor() override;
    [[nodiscard]] std::optional<ColorInfo> getSecondaryColor() override;
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override;
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) override;
    [[nodiscard]] bool colorPickerCanSelectTransparency() override;
    [[nodiscard]] bool colorPickerCanSelectGradient() override;
    [[nodiscard]] bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override;
    [[nodiscard]] Rect getContentRectForNewGradient() override;

private:
    // The weak client while it lives, else the held one; none without either.
    [[nodiscard]] std::shared_ptr<ColorPickerDelegate> target() const;
};

}  // namespace pemlark
