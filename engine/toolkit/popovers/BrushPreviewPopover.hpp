#pragma once
// The live preview of a brush next to its size or strength slider: one dab of the brush on a
// 200 × 200-point canvas of its own, as large as the brush draws on the editor's canvas at its
// zoom (size) or as a large dab at its strength (strength), with the value written under it,
// which can be typed over when the owner takes typed values. Each render draws one stroke of the
// brush with a setup of its own and leaves the document's settings in the brush's contexts. Made
// and configured by the brush tool, which presents it in a Popover and gives it the brush's size
// and strength as they change. Main thread only.
#include "engine/brush/Forward.hpp"
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

class Canvas;
class CanvasEngine;
class TapGestureRecognizer;
class TextField;

class BrushPreviewPopover final : public ui::ViewController, public CanvasDelegate {
public:
    enum class PreviewMode : uint8_t { size = 0, strength = 1 };
    static constexpr double SIDE = 200;  // points

    BrushPreviewPopover();
    ~BrushPreviewPopover() override;

    std::weak_ptr<CanvasEngine> engine;
    std::weak_ptr<Brush> brush;
    // The size and strength its owner draws the brush with.
    int64_t brushSize = 70;
    float brushStrength = 1;
    // The editor canvas's world-to-canvas scale, so sizes show as they draw.
    float worldToCanvasScale = 1;
    PreviewMode previewMode = PreviewMode::size;
    // Receives a typed value; none: the value cannot be typed.
    std::function<void(float)> onValueChanged;

    // Lets the value be typed exactly when onValueChanged is set.
    void updateTapRecognizer();
    [[nodiscard]] bool acceptsTypedValue() const { return static_cast<bool>(onValueChanged); }
    // The value field's end of editing: the text without the mode's suffix ("%", "px"), read as
    // a number; a whole finite number goes to onValueChanged, anything else nowhere.
    void onInputValueChanged(std::string_view text) const;

    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::optional<TextureHandle>& surface() const { return mSurface; }
    [[nodiscard]] std::shared_ptr<TextField> label() const { return mLabel.lock(); }

    // CanvasDelegate. Once per frame, before the canvas's passes (which draw only into the
    // canvas's target): the dab into the surface. The passes draw nothing of their own; the
    // overlay composites the surface onto the canvas.
    void renderPreDisplay(RenderQueue& queue) override;
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    void renderTemporaryOverlays(RenderQueue& queue) override;

    // The preview's sizes in brush pixels: scale × size, 70 % of a width, a dual brush's share;
    // each saturates to the integer range, and NaN gives 1.
    [[nodiscard]] static int64_t scaledSize(double scale, double size);
    [[nodiscard]] static int64_t strengthModeSize(int64_t canvasPixelWidth);
    // The brush's settings as the preview draws them: one stamp, nothing random or pressure-led,
    // normal blending when primary.
    [[nodiscard]] static BrushSettings previewSettings(BrushSettings settings, bool primary);

protected:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    void makeSurface();
    void releaseSurface();

    std::shared_ptr<Canvas> mCanvas;
    std::optional<TextureHandle> mSurface;
    std::weak_ptr<TextField> mLabel;
    std::shared_ptr<TapGestureRecognizer> mTapRec;
    bool mAddedTapRec = false;
};

}  // namespace pemlark
