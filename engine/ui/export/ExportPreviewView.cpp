/*
 * Draws a live preview of the selected export and lets a slider choose the frame. Settings
 * changes, layout and slider moves all end in a render request to the canvas, which calls back
 * into render; there the chosen frame is snapped to one the export would sample and the screen's
 * exporter draws it. With an image view, each such render also restarts a short timer, after which
 * the exporter's picture is made and set on the main thread. The screen is held weakly throughout,
 * so most methods fall back to a plain result once it is gone.
 */
#include "engine/ui/export/ExportPreviewView.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark {

namespace {

// Both views need a common ancestor before this call. The checker and the image view are tied to
// the drawing view this way, so they follow when its frame changes.
void pinEdges(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& to) {
    ui::LayoutConstraint::activate({view->leftAnchor().constraint(to->leftAnchor()),
                                    view->rightAnchor().constraint(to->rightAnchor()),
                                    view->topAnchor().constraint(to->topAnchor()),
                                    view->bottomAnchor().constraint(to->bottomAnchor())});
}

// Built on the first call and shared by later ones.
std::shared_ptr<const ValueFormat<float>> wholeFrameFormat() {
    AbsoluteFloatFormatOptions options;
    options.decimals = 0;
    static const std::shared_ptr<const ValueFormat<float>> format = std::make_shared<AbsoluteFloatFormat>(options);
    return format;
}

}  // namespace

ExportPreviewView::ExportPreviewView(graphics::Rect frame) : ui::View(frame) {}
// Stops a picture still waiting for its delay. The timer's closure holds the exporter and the
// canvas strongly, so it could otherwise run with no view left to show the result.
ExportPreviewView::~ExportPreviewView() {
    if (postRenderTimer) postRenderTimer->invalidate();
}

// Subviews are added from back to front: checker, drawing view, exporter's picture, slider.
// Changing that order changes what covers what.
std::shared_ptr<ExportPreviewView> ExportPreviewView::create(const std::shared_ptr<ExportViewController>& exportViewController,
                                                             bool frameSlider, bool imageView, bool hideCanvasView) {
    auto view = std::make_shared<ExportPreviewView>();
    view->exportViewController = exportViewController;
    view->setAccessibilityIdentifier("export/preview");

    auto checker = std::make_shared<ui::View>();
    checker->setTranslatesAutoresizingMaskIntoConstraints(false);
    checker->setBackgroundColor(Pattern::light_checker_pattern());
    checker->setAccessibilityIdentifier("export/preview/checker");
    view->addSubview(checker);

    auto metal = std::make_shared<ui::MetalView>(graphics::Rect{}, GraphicsDevice::shared().device().value());
    // Cleared pixels must let the checker behind show through.
    metal->setOpaque(false);
    metal->setAccessibilityIdentifier("export/preview/canvas");
    view->addSubview(metal);
    view->mtkView = metal;
    // Relies on the screen and mtkView being set just above; it does nothing without them.
    view->layoutMTKView();
    pinEdges(checker, metal);

    const std::shared_ptr<AnimationEditor> editor = exportViewController ? exportViewController->animationEditor.lock() : nullptr;
    const auto engine = editor ? exportViewController->screensEngine() : nullptr;
    // A null screen, a closed editor and a missing engine all end here, since the canvas cannot be
    // made without the engine.
    if (!engine) fatalError("An export preview needs the screen's editor");
    view->canvas = Canvas::make(metal, engine, {});
    view->canvas->setDelegate(view);
    view->canvas->setLockTransform(true);

    if (imageView) {
        auto image = std::make_shared<ui::ImageView>();
        image->setTranslatesAutoresizingMaskIntoConstraints(false);
        // An enlarged picture keeps hard pixel edges, so smoothing does not hide what the file
        // format did to it.
        image->setMagnificationFilter(ui::ContentsFilter::nearest);
        image->setAccessibilityIdentifier("export/preview/image");
        view->addSubview(image);
        view->previewImageView = image;
        pinEdges(image, metal);
    }

    if (frameSlider) {
        auto slider = LabelledSlider::make({});
        slider->setTranslatesAutoresizingMaskIntoConstraints(false);
        slider->setAccessibilityIdentifier("export/preview/frame");
        slider->label()->setText(localized("frame"));
        slider->valueFormat = wholeFrameFormat();
        slider->slider()->doesNotGenerateHistoryEdits();
        // The view owns the slider and the slider owns these callbacks; a strong capture would
        // keep all of them alive for good.
        const std::weak_ptr<ExportPreviewView> weak = view;
        slider->getValue = [weak] {
            const auto self = weak.lock();
            return self ? float(self->previewFrame) : 0.0f;
        };
        // Drops the fraction, so the slider moves in whole frames: 12.9 becomes 12.
        slider->slider()->valueRemapping = [](float v) { return std::trunc(v); };
        slider->onValueChanged = [weak](const ContinuousValue<float>& value) {
            if (const auto self = weak.lock()) self->onSliderValue(value.currentValue);
        };
        styleSlider(*slider->slider());
        view->addSubview(slider);
        view->frameSelectionSlider = slider;
        ui::LayoutConstraint::activate({slider->topAnchor().constraint(metal->bottomAnchor(), SLIDER_TOP_SPACING),
                                        slider->leftAnchor().constraint(view->leftAnchor()),
                                        slider->rightAnchor().constraint(view->rightAnchor()),
                                        slider->heightAnchor().constraintEqualToConstant(SLIDER_HEIGHT)});
    }

    // The checker and the picture are siblings of the drawing view, not children, so they stay
    // visible and still take their frame from it.
    if (hideCanvasView) metal->setHidden(true);
    return view;
}

// Renders only when the frame really changes; slider values that land on the same frame cause no
// further work.
void ExportPreviewView::onSliderValue(float value) {
    const int64_t frame = clampedPreviewFrame(int64_t(value));
    const int64_t old = std::exchange(previewFrame, frame);
    if (frame != old && canvas) canvas->setNeedsRender(std::nullopt, true, true);
}

int64_t ExportPreviewView::clampedPreviewFrame(int64_t frame) const {
    int64_t first = 1, last = 1;
    if (const auto screen = exportViewController.lock()) {
        first = screen->exportSettings.firstFrame;
        last = screen->exportSettings.lastFrame;
    }
    // For a range of 10 to 50, frame 5 gives 10 and frame 80 gives 50. The upper bound is applied
    // last, so it wins if the range is ever reversed.
    return std::min(std::max(frame, first), last);
}

void ExportPreviewView::layoutMTKView() {
    const auto screen = exportViewController.lock();
    if (!screen || !mtkView) return;
    const Resolution resolution = screen->exportSettings.resolution();
    const graphics::Size box = bounds().size;
    const Float2 size = MathUtils::sizeThatFits(Float2{float(resolution.width), float(resolution.height)},
                                                Float2{float(box.width), float(box.height)});
    // Only the horizontal position is centred: a 1920 x 1080 export in a 400 x 200 box is about
    // 355.6 wide and starts at 22.2. The top stays at 0 because the slider and the preview box
    // hang from the drawing view's bottom edge.
    mtkView->setFrame({{0.5 * (box.width - double(size.x)), 0}, {double(size.x), double(size.y)}});
}

void ExportPreviewView::refresh() {
    layoutMTKView();
    // Asked for without comparing anything, since the export settings may have changed while the
    // frame stayed the same.
    if (canvas) canvas->setNeedsRender(std::nullopt, true, true);
    // A changed frame range can leave the old frame outside it.
    const int64_t clamped = clampedPreviewFrame(previewFrame);
    if (std::exchange(previewFrame, clamped) != clamped && canvas) canvas->setNeedsRender(std::nullopt, true, true);
    if (frameSelectionSlider) {
        const auto screen = exportViewController.lock();
        // The bounds are set before the slider refreshes, and previewFrame is already clamped to
        // the same range, so the value it reads back fits them.
        frameSelectionSlider->slider()->minimumValue = screen ? float(screen->exportSettings.firstFrame) : 1.0f;
        frameSelectionSlider->slider()->maximumValue = screen ? float(screen->exportSettings.lastFrame) : 1.0f;
        frameSelectionSlider->refresh();
    }
}

// Every layout pass refreshes, as the fitted size depends on the bounds; this also means that each
// pass asks for a render.
void ExportPreviewView::layoutSubviews() {
    ui::View::layoutSubviews();
    refresh();
}

// A clip at 24 exported at 12 steps by 2: from frame 1 the run visits 1, 3, 5, 7, so preview frame
// 6 shows 5. Exported at 16 it steps by 1.5 over 1, 2.5, 4, so preview frame 3 stops at 2.5 and
// rounds to 3. A preview frame before the first one gives the first.
int64_t ExportPreviewView::snappedFrame(int64_t previewFrame, int64_t firstFrame, int64_t lastFrame, double clipFps,
                                        double exportFps) {
    // The positions the runs visit, stepped the way they step them (ExportRange), so that a
    // position on a half rounds as it does in the file.
    const float exportRate = clampedExportRate(float(exportFps)), clipRate = clampedExportRate(float(clipFps));
    // At equal rates each frame is visited, so clamping is enough and the loop is skipped.
    if (exportRate == clipRate) return std::min(lastFrame, std::max(previewFrame, firstFrame));
    const double step = double(clipRate) / double(exportRate);
    double position = double(firstFrame);
    while (position + step <= double(previewFrame)) position += step;
    // std::round takes halves away from zero. The limit matters when previewFrame or the first
    // frame lies beyond the last.
    return std::min(lastFrame, int64_t(std::round(position)));
}

int64_t ExportPreviewView::previewedFrame() const {
    const auto screen = exportViewController.lock();
    if (!screen) return previewFrame;
    const ExportViewController::ExportSettings& settings = screen->exportSettings;
    // An all-scenes export takes the project's rate instead of the current clip's; the 1.0 remains
    // only if the editor or its project is gone.
    double clipFps = settings.range() == ExportClipRange::allScenes ? 1.0 : double(screen->currentClipInfo.currentClipFps);
    if (settings.range() == ExportClipRange::allScenes)
        if (const auto editor = screen->animationEditor.lock(); editor && editor->project()) clipFps = editor->project()->fps();
    return snappedFrame(previewFrame, settings.firstFrame, settings.lastFrame, clipFps, double(settings.fps));
}

CanvasDelegateRenderResultInfo ExportPreviewView::render(RenderQueue& queue) {
    const auto screen = exportViewController.lock();
    // Returns before anything is queued, so not even the clear happens without a screen, a canvas
    // or a clips context.
    if (!screen || !canvas || !screen->exportClipsContext) return {};
    // Queued ahead of the exporter's drawing, and ahead of the editor check, so that leaving early
    // still yields an empty picture.
    queue.push(ClearNode{});
    const int64_t frame = previewedFrame();
    // A frame the display asks for while the screen closes after its editor stays clear.
    const std::shared_ptr<AnimationEditor> editor = screen->animationEditor.lock();
    if (!editor) return {};

    ExportPreviewContext context;
    context.engine = editor->engine();
    context.project = editor->project();
    context.clips = *screen->exportClipsContext;
    context.frame = frame;
    const TSSAContext& tssa = canvas->tssaContext();
    // Step 0 draws into the shared render target, later antialiasing steps into the temporary one,
    // each with its own offset.
    context.canvasRenderTarget = tssa.currentAAStep < 1 ? canvas->sharedRenderTarget() : canvas->sharedTempAARenderTarget();
    context.aaOffset = tssa.aaOffset();

    // The delayed picture reuses this exporter and this context, so it belongs to the frame drawn
    // here even if the slider has moved on.
    const std::shared_ptr<const IExporter> exporter = screen->makeExporter();
    const RenderedExportContentInfo info = exporter->renderPreview(context, queue);

    if (!previewImageView.expired()) {
        // Each render cancels the waiting picture, so the costly work starts only once renders
        // have paused for the whole delay.
        if (postRenderTimer) postRenderTimer->invalidate();
        const std::weak_ptr<ExportPreviewView> weak = std::static_pointer_cast<ExportPreviewView>(shared_from_this());
        // Held strongly so that the canvas lasts until the timer has run; the view is held weakly
        // because it owns the timer.
        const std::shared_ptr<Canvas> target = canvas;
        postRenderTimer = ui::Timer::scheduledTimer(PREVIEW_IMAGE_DELAY, false, [weak, exporter, context, target](ui::Timer&) {
            exporter->renderPreviewImage(context, *target, [weak](ExportPreviewImage image) {
                // The result is passed to the main thread because views may be touched only there.
                // The view is looked up again on arrival, as it may be gone by then.
                Threads::async(Threads::main(), [weak, image] {
                    const auto self = weak.lock();
                    const auto view = self ? self->previewImageView.lock() : nullptr;
                    if (!view) return;
                    // An empty result removes the previous picture, so an outdated one does not
                    // stay up.
                    view->setImage(image ? ui::Image::make(image->pixels(), image->scale()) : nullptr);
                });
            });
        });
    }
    return {info.needsScreenSpaceAA};
}

// Without a screen there is no antialiasing; without an engine or preferences it stays on.
// Otherwise the stored resampling behaviour decides, and only the standard one allows it.
bool ExportPreviewView::tssaEnabled() {
    const auto screen = exportViewController.lock();
    if (!screen) return false;
    if (screen->exportSettings.vC.expired()) return true;
    const auto engine = screen->screensEngine();
    if (!engine || !engine->preferences()) return true;
    return engine->preferences()->exportSettings().renderBehaviour == ExportResamplingBehaviour::standard;
}

bool ExportPreviewView::pointInside(graphics::Point p, const ui::Event* event) const {
    if (ui::View::pointInside(p, event)) return true;
    // A drawing view 218 high that fills the preview puts the slider at 232 to 279, wholly outside
    // the bounds. Without this test, touches on it would be turned away at the preview. The point
    // is converted first because the slider tests in its own coordinates.
    return frameSelectionSlider && frameSelectionSlider->pointInside(convertToView(p, frameSelectionSlider.get()), event);
}

}  // namespace pemlark
