#pragma once
// The base of the colour panel's GPU-drawn pages (the classic square, the wheel's triangle): a
// picture of saturation and brightness at the current hue with the handle over it. The picture is
// drawn only when its hue changes (or the page asks), at the next tick of a 60 fps render timer
// that sleeps while nothing is to be drawn, the engine is unset or the drawable has no size. Main
// thread only.
#include "engine/foundation/Color.hpp"
#include "engine/ui/color/ColorPickerViewDelegate.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class ColorPickerMetalView;
class RenderTimer;
class SaturationBrightnessHandleView;
class ScreensEngine;

class ColorPickerPictureView : public ui::View, public IColorPickerView, public ui::MetalViewDelegate {
public:
    static constexpr double HANDLE_SIDE = 20;

    ~ColorPickerPictureView() override;

    std::weak_ptr<ColorPickerViewDelegate> delegate;
    // Drawn only while the engine is set (the panel sets it).
    std::weak_ptr<ScreensEngine> engine;

    [[nodiscard]] bool needsRerender() const { return mNeedsRerender; }
    [[nodiscard]] int64_t drawCount() const { return mDrawCount; }
    [[nodiscard]] const std::shared_ptr<SaturationBrightnessHandleView>& handle() const { return mHandle; }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& renderTimer() const { return mRenderTimer; }

    // A touch on the handle goes to the picture below it.
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;

    // MetalViewDelegate: a new size needs a new picture (the last one would be shown stretched).
    void drawableSizeWillChange(ui::MetalView& view, graphics::Size size) override;
    void draw(ui::MetalView& view) override;

protected:
    // The picture view named by its accessibility identifier, paused (the timer draws it), and the
    // handle; the page adds both as subviews.
    ColorPickerPictureView(graphics::Rect frame, const std::string& pictureIdentifier);

    // Once the page is shared: the picture's delegate and the render timer, both holding it weakly.
    void startDrawing(const std::weak_ptr<ColorPickerPictureView>& weak);
    void setNeedsRerender();
    // The colour the page now shows: a new hue marks the picture for drawing.
    void showColor(const HSVColor& hsv);
    [[nodiscard]] const std::shared_ptr<ColorPickerMetalView>& picture() const { return mPicture; }

    // Encodes the picture at the hue over the whole target.
    virtual void encodePicture(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target,
                               RGBColor hue) = 0;

private:
    std::shared_ptr<ColorPickerMetalView> mPicture;
    std::shared_ptr<SaturationBrightnessHandleView> mHandle;
    std::shared_ptr<RenderTimer> mRenderTimer;
    std::optional<HSVColor> mLastRenderedColor;
    bool mNeedsRerender = true;
    // The last draw found no drawable size (hidden, laid out empty): the timer sleeps until a
    // new size comes.
    bool mWaitingForSize = false;
    int64_t mDrawCount = 0;
};

}  // namespace pemlark
