// The brush tool's hover preview: the tip's mark under a stylus hovering over the canvas, made
// from a synthetic sample and drawn over the edited layer, fading out near the farthest height.
#include "engine/tools/brush/BrushTool.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

#include <cmath>

namespace pemlark {

float BrushTool::hoverOpacity(float hoverDistance) { return clamp((1 - hoverDistance) * 9, 0.0f, 1.0f); }

void BrushTool::hoverDidChange(ui::HoverRecognizer& recognizer) {
    const auto preferences = editor().engine()->preferences();
    if (!preferences || !preferences->showBrushHoverPreview()) return;
    Canvas* c = canvas();
    const ui::View* view = c ? c->view().get() : nullptr;
    const graphics::Point location = recognizer.location(view);
    // Stays at ended for every recogniser state the switch doesn't map, so an unexpected state
    // removes the mark and doesn't leave it standing.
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

void BrushTool::updateHoverPreview(ContinuousInputState phase, float azimuth, float altitude, float roll,
                                   float distance, Float2 location) {
    // Remembered before the state changes, because the area of the old mark has to be drawn again
    // to make it disappear.
    const std::optional<Rect> previous = mHoverPreview ? std::optional(mHoverPreview->dirtyRect) : std::nullopt;
    const auto preferences = editor().engine()->preferences();
    // A running stroke or a switched-off preference ends the preview just as lifting the stylus
    // away does.
    if (phase.isEnded() || (mBrush && mBrush->duringStroke()) || (preferences && !preferences->showBrushHoverPreview())) {
        mHoverPreview.reset();
        if (previous && mCurrentSubTool) mCurrentSubTool->setNeedsRender(*previous);
        return;
    }
    Canvas* c = canvas();
    PencilInputGestureRecognizer* recognizer = mPencilInputRecognizer.get();
    if (!c || !recognizer || !recognizer->isEnabled() || !mBrush) return;

    // Converts view points to pixels: with a scale factor of 2, (100, 50) becomes (200, 100).
    Float2 p = location * float(c->view()->contentScaleFactor());
    float a = azimuth;
    // Fetched again for each event, as the canvas may have moved since the recogniser last used
    // this matrix.
    if (recognizer->getInputToWorld) recognizer->inputToWorld = recognizer->getInputToWorld();
    if (recognizer->shouldTransformInputPoints) {
        AffineTransform toSurface = recognizer->inputToWorld;
        if (recognizer->worldToSurface) toSurface = *recognizer->worldToSurface * toSurface;
        p = toSurface * p;
        // The azimuth is turned as a direction vector, so translation has no effect on it. Under a
        // transform that takes (1, 0) to (0, 1), an azimuth of 0 becomes pi / 2.
        const Float2 direction = toSurface.transformVector(Float2{std::cos(a), std::sin(a)});
        a = std::atan2(direction.y, direction.x);
    }
    PencilInput input;
    // A hovering stylus has no pressure, so the force is whatever the custom curve gives for 0,
    // limited to 0 to 1, or plain 0 without a curve.
    input.force = recognizer->customPressureCurve
                      ? clamp(recognizer->customPressureCurve->curve.evaluate(recognizer->customPressureCurve->evaluationData, 0),
                              0.0f, 1.0f)
                      : 0;
    input.altitude = altitude;
    input.azimuth = a;
    input.roll = roll;
    input.position = p;
    // Keeps the untransformed view location, unlike position, which is in pixels and may be mapped
    // to the surface.
    input.screenPosition = location;
    input.type = ui::TouchType::pencil;
    input.timestamp = 0;

    const Brush::SurfaceTransform surfaceTransform =
        mCurrentSubTool ? mCurrentSubTool->getSurfaceTransform() : Brush::SurfaceTransform{};
    const Rect area = mBrush->setHoverStrokeInput(input, strokeSetup(surfaceTransform));
    mHoverPreview = HoverPreviewState{input, area, distance};
    // Covers the old and the new mark in one request; with the new area alone, the previous mark
    // would stay visible as the stylus moves.
    if (mCurrentSubTool) mCurrentSubTool->setNeedsRender(previous ? area.unionWith(*previous) : area);
}

void BrushTool::drawHoverMark(LayerRenderContext& context, RenderQueue& queue) {
    // The stroke is tested again here, because one may have begun since the preview was stored.
    if (!mHoverPreview || !mBrush || mBrush->duringStroke()) return;
    const AffineTransform inputToSurface =
        mPencilInputRecognizer ? mPencilInputRecognizer->inputToSurface() : AffineTransform::identity;
    // Takes surface coordinates back through the inverse input mapping first and then applies the
    // layer's view matrix.
    const AffineTransform surfaceToScreen = context.viewMat * inputToSurface.inverted();
    mBrush->strokeDisplay().drawHoverPreview(queue, hoverOpacity(mHoverPreview->hoverDistance), surfaceToScreen, context.projMat);
}

}  // namespace pemlark
