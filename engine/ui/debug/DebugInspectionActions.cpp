/*
 * Answers inspection requests by printing lines or by returning texts for the panel's fields. For
 * the touched curve, arming puts a tap recognizer on the canvas view; its tap goes to
 * printTouchedCurve, which maps the point from the view through the world into the layer's own
 * space and lets closestCurve search the path there. Counting adds shapes, subpaths and curves
 * into a counter the caller passes, once for the clip and once for the selection.
 */
#include "engine/ui/debug/DebugInspectionActions.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/ui/debug/DebugPanel.hpp"
#include "platform/ui/controls/MetalView.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace pemlark::debugactions {
namespace {

// A closed subpath has as many curves as points, an open one has one less: four points give 4 or
// 3. The max keeps an open subpath without points at 0 instead of -1, though it still counts as a
// subpath.
void countPath(const Path& path, VectorCounts& counts) {
    counts.subpaths += int64_t(path.subpaths.size());
    for (const Path::Subpath& s : path.subpaths) {
        const auto n = int64_t(s.controlPoints.size());
        counts.curves += s.closed ? n : std::max<int64_t>(n - 1, 0);
    }
}

std::string countsText(std::string_view heading, const VectorCounts& c) {
    return std::string(heading) + "Shapes: " + std::to_string(c.shapes) + "\nSubpaths: " + std::to_string(c.subpaths) +
           "\nBézier Curves: " + std::to_string(c.curves);
}

// The cubic Bernstein form. At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8; at 0 and 1
// just the end point remains.
Float2 bezierPoint(const CubicBezier& c, float t) {
    const float u = 1 - t;
    return c.p0 * (u * u * u) + c.p1 * (3 * t * u * u) + c.p2 * (3 * t * t * u) + c.p3 * (t * t * t);
}

}  // namespace

// Measures distance to 51 sampled points per curve, so the answer is the nearest sample and not an
// exact projection. The result is empty when the path has no points or when p lies outside the
// grown box of each curve.
std::optional<CubicBezier> closestCurve(const Path& path, Float2 p) {
    std::optional<CubicBezier> best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const Path::Subpath& s : path.subpaths) {
        const size_t n = s.controlPoints.size();
        for (size_t j = 0; j < n; ++j) {
            const PathControlPoint& a = s.controlPoints[j];
            // The remainder wraps the last point to the first. With n = 0 the loop body does not
            // run, so there is no division by zero; with n = 1 the point is paired with itself.
            const PathControlPoint& b = s.controlPoints[(j + 1) % n];
            // Control handles are stored relative to their point, so the position is added to get
            // the absolute points a curve needs.
            const CubicBezier curve(a.position, a.position + a.outControl, b.position + b.inControl, b.position);
            // A cubic curve lies inside the box of its four points, so the box test can drop a
            // curve without sampling it and loses none that passes within the margin of p.
            const float minX = std::min({curve.p0.x, curve.p1.x, curve.p2.x, curve.p3.x}) - TOUCHED_CURVE_MARGIN;
            const float maxX = std::max({curve.p0.x, curve.p1.x, curve.p2.x, curve.p3.x}) + TOUCHED_CURVE_MARGIN;
            const float minY = std::min({curve.p0.y, curve.p1.y, curve.p2.y, curve.p3.y}) - TOUCHED_CURVE_MARGIN;
            const float maxY = std::max({curve.p0.y, curve.p1.y, curve.p2.y, curve.p3.y}) + TOUCHED_CURVE_MARGIN;
            if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) continue;
            for (int i = 0; i <= TOUCHED_CURVE_SAMPLES; ++i) {
                // The last sample is set to exactly 1 so that rounding in the product cannot miss
                // the curve's end; i = 25 gives 0.5.
                const float t = i == TOUCHED_CURVE_SAMPLES ? 1.0f : float(i) * 0.02f;
                const float d = length(bezierPoint(curve, t) - p);
                // Strictly less, so the first curve found wins a tie. Two neighbours share their
                // joint, and a tap nearest to it reports the earlier one.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = curve;
                }
            }
        }
    }
    return best;
}

void printTouchedCurve(AnimationEditor& editor, Float2 location) {
    const std::shared_ptr<AnimationClip>& clip = editor.currentClip();
    const std::shared_ptr<Editor>& ed = editor.editor();
    const std::optional<GUID> selected = ed ? ed->selectedLayer() : std::nullopt;
    const std::shared_ptr<PathLayer> layer = clip && selected ? layerAs<PathLayer>(clip->layers[*selected]) : nullptr;
    Canvas* canvas = ed ? ed->canvas().get() : nullptr;
    // One message covers several cases: no clip, no selection, a selected layer of another kind,
    // or no canvas.
    if (!layer || !canvas) {
        printLine("A path layer must be selected");
        return;
    }
    RenderDataSet& set = editor.currentRenderData();
    // The product applies worldToCanvas first and canvasToScreen second; its inverse leads from
    // the tapped view point back to the world.
    const AffineTransform viewToWorld = (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted();
    // Path and transform are copied out of the render data inside the callback, so they stay
    // usable after it returns.
    const auto [path, transform] = set.withRenderData<PathLayer::RenderData>(
        layer->id(), [](const PathLayer::RenderData& d) { return std::make_pair(d.path, d.transform); });
    // The layer's own transform applies first, then its parent's; a layer without a parent
    // transform uses the identity.
    const AffineTransform layerToWorld = layer->getParentToWorld(set).value_or(AffineTransform::identity) *
                                         transform.getAffineTransform();
    // The search runs in layer units. For a layer scaled by 2, the 20 unit margin therefore covers
    // 40 units in the world.
    const Float2 p = layerToWorld.inverted() * (viewToWorld * location);
    // With no curve near enough nothing is printed, not even a notice.
    if (const std::optional<CubicBezier> curve = closestCurve(path, p))
        printLine("Closest curve:\n" + Bezier64::fromBezier32(*curve).debugDescription());
}

// Does not look for a recognizer that is already waiting, so pressing the button twice adds two of
// them.
void armTouchedCurvePrint(AnimationEditor& editor) {
    const std::shared_ptr<Editor>& ed = editor.editor();
    if (!ed || !ed->canvas()) return;
    const std::weak_ptr<AnimationEditor> weak = editor.weak_from_this();
    auto rec = std::make_shared<TapGestureRecognizer>();
    // The recognizer owns this handler; a strong pointer captured in it would make a cycle and
    // keep the recognizer alive for good.
    const std::weak_ptr<TapGestureRecognizer> weakRec = rec;
    rec->onTap = [weak, weakRec](TapGestureRecognizer&) {
        // Held while it removes itself from its view.
        const std::shared_ptr<TapGestureRecognizer> self = weakRec.lock();
        if (!self) return;
        const std::shared_ptr<ui::View> view = self->view();
        // With the editor gone the tap prints nothing, but the recognizer is still removed below.
        if (const auto ae = weak.lock()) {
            const graphics::Point p = self->location(view.get());
            printTouchedCurve(*ae, Float2{float(p.x), float(p.y)});
        }
        // One tap per use of the button.
        if (view) view->removeGestureRecognizer(*self);
    };
    // Asks for simultaneous recognition, so the tap can be seen beside the canvas's other
    // gestures.
    setUniversalDelegate(*rec, std::make_shared<UniversalGestureRecognizerDelegate>(
                                   UniversalGestureRecognizerDelegate::Options::simultaneous));
    ed->canvas()->view()->addGestureRecognizer(rec);
}

// Adds to the counts without clearing them, which lets one counter run over a whole clip. A path
// layer is one shape even when its path is empty.
void countVectorContent(const BaseLayer& layer, VectorCounts& counts) {
    if (const auto* vector = layerAs<VectorLayer>(&layer)) {
        for (const VectorLayerShape& shape : vector->shapes) {
            ++counts.shapes;
            countPath(shape.path, counts);
        }
    } else if (const auto* path = layerAs<PathLayer>(&layer)) {
        ++counts.shapes;
        countPath(path->path, counts);
    }
}

void printVectorCounts(AnimationEditor& editor) {
    const std::shared_ptr<AnimationClip>& clip = editor.currentClip();
    if (!clip) return;
    VectorCounts total;
    for (const auto& [id, layer] : clip->layers) countVectorContent(*layer, total);
    printLine(countsText("\nTotal Counts in Clip:\n", total));
    // A fresh counter: without a selection the second block still prints, with zeros. Just the
    // selected layer itself is counted, not the layers inside a group.
    VectorCounts selected;
    if (editor.editor() && editor.editor()->selectedLayer())
        if (const std::shared_ptr<BaseLayer> layer = clip->layers[*editor.editor()->selectedLayer()])
            countVectorContent(*layer, selected);
    printLine(countsText("\nSelected layer:\n", selected));
}

void visualizeGapClosingLines(AnimationEditor& editor) {
    const std::shared_ptr<AnimationClip>& clip = editor.currentClip();
    const std::optional<GUID> selected = editor.editor() ? editor.editor()->selectedLayer() : std::nullopt;
    const std::shared_ptr<BaseLayer> layer = clip && selected ? clip->layers[*selected] : nullptr;
    if (!layer) return;
    std::shared_ptr<BaseLayer> group = layer;
    // A selected group is used as it is; for another layer one step up to its direct parent is
    // tried, not further ancestors.
    if (!layerAs<GroupLayer>(group.get())) group = layer->parentGroupId ? clip->layers[*layer->parentGroupId] : nullptr;
    if (!group || !layerAs<GroupLayer>(group.get())) {
        printLine("no vector group selected");
        return;
    }
    printLine("Querying the vector gap closing lines is only supported if the DEVELOP define is set.");
}

std::string shortestFloatText(float value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // Text that already has a point or an exponent is left alone, as in "1e+20". The finite test
    // keeps "inf" and "nan" from getting ".0" added.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string positionText(const Transform& t) {
    return "(" + shortestFloatText(t.position.x) + ", " + shortestFloatText(t.position.y) + ")";
}

std::string rotationText(const Transform& t) { return shortestFloatText(t.rotation); }

std::string scaleText(const Transform& t) {
    return "(" + shortestFloatText(t.scale.x) + ", " + shortestFloatText(t.scale.y) + ")";
}

}  // namespace pemlark::debugactions
