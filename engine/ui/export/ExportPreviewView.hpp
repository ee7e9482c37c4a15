#pragma once
// The live preview inside an export panel: a GPU view with its own canvas, whose every render
// asks the selected tab's exporter to draw the frame it would write. Optionally a frame slider
// picks the previewed frame, and an image view over the canvas shows the exporter's picture of
// the file (GIF palette, JPEG compression) once the canvas has been still for 0.2 seconds. A
// checker pattern shows through transparent parts. Main thread only.
#include "engine/canvas/CanvasDelegate.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

namespace ui {
class ImageView;
class MetalView;
class Timer;
}  // namespace ui
class Canvas;
class ExportViewController;
class LabelledSlider;

class ExportPreviewView final : public ui::View, public CanvasDelegate {
public:
    static constexpr double SLIDER_TOP_SPACING = 14;
    static constexpr double SLIDER_HEIGHT = 47;
    static constexpr double PREVIEW_IMAGE_DELAY = 0.2;  // seconds of a still canvas

    // A configured preview of the screen's export: the frame slider, the image view of the
    // exporter's picture, the drawing view hidden (only the picture and the checker show).
    static std::shared_ptr<ExportPreviewView> create(const std::shared_ptr<ExportViewController>& exportViewController,
                                                     bool frameSlider, bool imageView, bool hideCanvasView);
    // Builds nothing; create builds the parts.
    explicit ExportPreviewView(graphics::Rect frame = {});
    ~ExportPreviewView() override;

    std::weak_ptr<ExportViewController> exportViewController;
    std::shared_ptr<ui::MetalView> mtkView;
    std::weak_ptr<ui::ImageView> previewImageView;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<LabelledSlider> frameSelectionSlider;
    std::shared_ptr<ui::Timer> postRenderTimer;
    int64_t previewFrame = 1;  // absolute, 1-based

    // Lays out the drawing view, asks for a full render, clamps previewFrame, sets the slider's
    // bounds.
    void refresh();
    // Into the screen's frame range; 1 without a screen.
    [[nodiscard]] int64_t clampedPreviewFrame(int64_t frame) const;
    // The export's aspect ratio fitted into the bounds, centred horizontally, at the top.
    void layoutMTKView();

    // The frame an export at exportFps of a clip at clipFps samples for the preview frame: the
    // last position the run visits up to it (steps of clipFps / exportFps from the first frame,
    // both rates clamped as the run clamps them), rounded, not past the last frame.
    [[nodiscard]] static int64_t snappedFrame(int64_t previewFrame, int64_t firstFrame, int64_t lastFrame,
                                              double clipFps, double exportFps);
    // The frame this view previews for previewFrame; previewFrame without a screen.
    [[nodiscard]] int64_t previewedFrame() const;

    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    bool tssaEnabled() override;

    // Also inside the frame slider, which may reach past the bounds.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

protected:
    void layoutSubviews() override;

private:
    void onSliderValue(float value);
};

}  // namespace pemlark
