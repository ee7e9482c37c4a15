/*
 * Turns hover recogniser changes into a synthetic pencil sample and lets the brush work out the
 * area its mark covers. The sample, area and height are kept in mHoverPreview; the sub-tool is
 * asked to redraw that area, and drawHoverMark paints the mark when the layer is rendered. A
 * stroke or an ended hover clears the state and redraws where the mark was. The recogniser is held
 * weakly here, and its callback holds the tool weakly.
 */
#include "engine/tools/brush/BrushToolHover.hpp"

#include "engine/tools/brush/BrushTool.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

#include <cmath>

namespace pemlark {

// Full opacity up to a distance of 8/9, then a linear fade: 0.95 gives about 0.45 and 1 gives 0.
float BrushToolHover::hoverOpacity(float hoverDistance) { return clamp((1 - hoverDistance) * 9, 0.0f, 1.0f); }

void BrushToolHover::hoverDidChange(ui::HoverRecognizer& recognizer) {
    const auto preferences = mTool.editor().engine()->preferences();
    if (!preferences || !preferences->showBrushHoverPreview()) return;
    Canvas* c = mTool.canvas();
    const ui::View* view = c ? c->view().get() : nullptr;
    const graphics::Point location = recognizer.location(view);
    // States without a case below, the ended one among them, keep this value and so end the
    // preview.
    ContinuousInputState phase = ContinuousInputState::ended;
    switch (recognizer.state()) {
        case ui::GestureRecognizer::State::began: phase = ContinuousInputState::began; break;
        case ui::GestureRecognizer::State::changed: phase = ContinuousInputState::changed; break;
        case ui::GestureRecognizer::State::cancelled:
        case ui::GestureRecognizer::State::failed: phase = ContinuousInputState::cancelled; break;
        default: break;
    }
    updateHoverPreview(phase, float(recognizer.azimuthAngle(view)), float(recognizer.altitudeAngle()),
                       float(recognizer.rollAngle()), float(recognizer.zOffset()),
                       Float2{float(location.x), float(location.y)});
}

void BrushToolHover::updateHoverPreview(ContinuousInputState phase, float azimuth, float altitude, float roll,
                                   float distance, Float2 location) {
    // The old area is read before the state is replaced or cleared, since the redraw must also
    // wipe the mark drawn there.
    const std::optional<Rect> previous = mHoverPreview ? std::optional(mHoverPreview->dirtyRect) : std::nullopt;
    const auto preferences = mTool.editor().engine()->preferences();
    const std::shared_ptr<Brush>& brush = mTool.brush();
    BrushSubTool* subTool = mTool.currentSubTool();
    if (phase.isEnded() || (brush && brush->duringStroke()) || (preferences && !preferences->showBrushHoverPreview())) {
        mHoverPreview.reset();
        if (previous && subTool) subTool->setNeedsRender(*previous);
        return;
    }
    Canvas* c = mTool.canvas();
    PencilInputGestureRecognizer* recognizer = mTool.pencilInputRecognizer();
    if (!c || !recognizer || !recognizer->isEnabled() || !brush) return;

    // View points become pixels: (100, 50) at a scale factor of 2 gives (200, 100). The sample's
    // screenPosition keeps the points.
    Float2 p = location * float(c->view()->contentScaleFactor());
    float a = azimuth;
    // Brought up to date for this sample, and read again by drawHoverMark when it maps the mark to
    // the screen.
    if (recognizer->getInputToWorld) recognizer->inputToWorld = recognizer->getInputToWorld();
    if (recognizer->shouldTransformInputPoints) {
        AffineTransform toSurface = recognizer->inputToWorld;
        if (recognizer->worldToSurface) toSurface = *recognizer->worldToSurface * toSurface;
        p = toSurface * p;
        // The azimuth is turned as a direction, not as an angle, so it follows any rotation or
        // flip of the canvas. If toSurface maps (1, 0) to (0, 1), azimuth 0 becomes π/2.
        const Float2 direction = toSurface.transformVector(Float2{std::cos(a), std::sin(a)});
        a = std::atan2(direction.y, direction.x);
    }
    PencilInput input;
    // A hovering stylus presses with nothing, so the force is whatever the custom curve gives for
    // 0, which may be above 0.
    input.force = recognizer->customPressureCurve
                      ? clamp(recognizer->customPressureCurve->curve.evaluate(recognizer->customPressureCurve->evaluationData, 0),
                              0.0f, 1.0f)
                      : 0;
    input.altitude = altitude;
    input.azimuth = a;
    input.roll = roll;
    input.position = p;
    input.screenPosition = location;
    input.type = ui::TouchType::pencil;
    input.timestamp = 0;

    const Brush::SurfaceTransform surfaceTransform = subTool ? subTool->getSurfaceTransform() : Brush::SurfaceTransform{};
    const Rect area = brush->setHoverStrokeInput(input, mTool.controls().strokeSetup(surfaceTransform));
    mHoverPreview = HoverPreviewState{input, area, distance};
    // Both marks are covered: an old one spanning x 0 to 10 and a new one spanning 8 to 18 redraw
    // 0 to 18.
    if (subTool) subTool->setNeedsRender(previous ? area.unionWith(*previous) : area);
}

void BrushToolHover::drawHoverMark(LayerRenderContext& context, RenderQueue& queue) {
    const std::shared_ptr<Brush>& brush = mTool.brush();
    if (!mHoverPreview || !brush || brush->duringStroke()) return;
    const PencilInputGestureRecognizer* recognizer = mTool.pencilInputRecognizer();
    const AffineTransform inputToSurface = recognizer ? recognizer->inputToSurface() : AffineTransform::identity;
    // Surface to input space, input to world, then the context's world to its target: the view
    // transform applies to world points, never to the canvas points the inputs come in.
    const AffineTransform inputToWorld = recognizer ? recognizer->inputToWorld : AffineTransform::identity;
    const AffineTransform surfaceToScreen = context.viewMat * inputToWorld * inputToSurface.inverted();
    brush->strokeDisplay().drawHoverPreview(queue, hoverOpacity(mHoverPreview->hoverDistance), surfaceToScreen, context.projMat);
}

void BrushToolHover::attach(ui::View& view) {
    // The lock succeeds only while the earlier recogniser is alive, so a second attach adds no
    // second one, and an attach after its release makes a new one.
    if (mHoverRec.lock()) return;
    // A strong pointer in the callback would let the recogniser keep the tool alive.
    std::weak_ptr<BrushTool> weak = mTool.weak_from_this();
    auto hover = std::make_shared<HoverGestureRecognizer>([weak](HoverGestureRecognizer& recognizer) {
        if (const auto self = weak.lock()) self->hover().hoverDidChange(recognizer);
    });
    hover->doesNotGenerateHistoryEdits();
    view.addGestureRecognizer(hover);
    mHoverRec = hover;
}

void BrushToolHover::detach(ui::View& view) {
    if (const auto hover = mHoverRec.lock()) view.removeGestureRecognizer(*hover);
    mHoverPreview.reset();
}

void BrushToolHover::cancelHover() {
    // A disabled recogniser is left as it is.
    if (const auto hover = mHoverRec.lock(); hover && hover->isEnabled()) cancel(*hover);
}

}  // namespace pemlark
