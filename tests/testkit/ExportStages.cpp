/*
 * Builds animated layers in a clip whose picture can be worked out for any frame: a circle
 * crossing the page, and an outlined blob beside a word, both under one shadow. Each public
 * function passes a callback that makes the contents of drawing k, and a shared helper files the
 * layer, drawings and contents in the clip and marks them as added. Layer, drawings and effect
 * refer to one another by id, so each object must also be in the clip's own collections.
 */
#include "tests/testkit/ExportStages.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace pemlark::testing {
namespace {

// The handle length of a quarter circle drawn as one cubic.
constexpr float STAGE_KAPPA = 0.5522848f;

// A closed subpath through four points round the centre (radii rx, ry), each point's handles
// along the tangent, scaled by the bulge (1: an ellipse).
Path::Subpath roundShape(Float2 centre, float rx, float ry, float bulge) {
    // With rx = 100 and bulge 1, hx is about 55; bulge 1.35 makes it about 75, which swells the
    // curve between the four points while the points stay put.
    const float hx = rx * STAGE_KAPPA * bulge, hy = ry * STAGE_KAPPA * bulge;
    // In each point the first handle faces the previous point and the second the next one;
    // swapped, they would twist the outline.
    return {{{centre + Float2{rx, 0}, {0, -hy}, {0, hy}},
             {centre + Float2{0, ry}, {hx, 0}, {-hx, 0}},
             {centre + Float2{-rx, 0}, {0, hy}, {0, -hy}},
             {centre + Float2{0, -ry}, {-hx, 0}, {hx, 0}}},
            true};
}

// A frame-by-frame layer on top of the clip: drawing k over frame k + 1 holds the layers content
// makes for it.
std::shared_ptr<StandardAnimationLayer> addFrameByFrame(
    AnimationClip& clip, const std::string& name, int64_t frames,
    const std::function<std::vector<std::shared_ptr<BaseLayer>>(int64_t)>& content) {
    auto layer = std::make_shared<StandardAnimationLayer>(GUID());
    layer->name = name;
    clip.layers.add(layer);
    clip.data.animationLayerOrder.push_back(layer->id());
    clip.markLayerAsAdded(layer->id());
    for (int64_t k = 0; k < frames; ++k) {
        // Frames count from 1, so drawing 0 starts and ends on frame 1.
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), k + 1, k + 1);
        for (const std::shared_ptr<BaseLayer>& part : content(k)) {
            drawing->add(*part);
            clip.layers.add(part);
            clip.markLayerAsAdded(part->id());
        }
        clip.drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip.markDrawingAsAdded(drawing->id());
    }
    // The layer was marked as added while its drawing list was still empty.
    clip.markLayerAsUpdated(layer->id());
    return layer;
}

}  // namespace

std::shared_ptr<StandardAnimationLayer> addMovingCircle(AnimationClip& clip, Int2 page, int64_t frames) {
    const float w = float(page.x), h = float(page.y);
    return addFrameByFrame(clip, "Circle", frames, [=](int64_t k) {
        auto circle = std::make_shared<VectorLayer>(GUID());
        // Five frames give 0, 0.25, 0.5, 0.75 and 1; a single frame takes 0 rather than dividing
        // by zero.
        const float t = frames > 1 ? float(k) / float(frames - 1) : 0;
        VectorLayerShape shape;
        // On a 400 × 200 page the centre runs from x = 80 to 320 with radius 50.
        shape.path.subpaths.push_back(roundShape({w * (0.2f + 0.6f * t), h * 0.5f}, h / 4, h / 4, 1));
        shape.fill = Fill::color(RGBAColor{0.95f, 0.55f, 0.1f, 1});
        circle->shapes.push_back(std::move(shape));
        return std::vector<std::shared_ptr<BaseLayer>>{circle};
    });
}

std::shared_ptr<StandardAnimationLayer> addStrokedDrawing(AnimationClip& clip, Int2 page, int64_t frames) {
    const float w = float(page.x), h = float(page.y);
    std::shared_ptr<StandardAnimationLayer> layer = addFrameByFrame(clip, "Drawing", frames, [=](int64_t k) {
        auto blob = std::make_shared<VectorLayer>(GUID());
        VectorLayerShape shape;
        // The step per frame is fixed, 2.6 for a height of 200, so the distance covered grows with
        // the frame count.
        shape.path.subpaths.push_back(
            roundShape({w * 0.3f + h * 0.013f * float(k), h * 0.38f}, w * 0.18f, h * 0.22f, 1.35f));
        shape.fill = Fill::color(RGBAColor{0.98f, 0.82f, 0.2f, 1});
        shape.strokeColor = Fill::color(RGBAColor{0.1f, 0.15f, 0.45f, 1});
        shape.strokeWidth = h / 40;
        shape.joinStyle = LineJoinStyle::round;
        blob->shapes.push_back(std::move(shape));
        auto words = std::make_shared<TextLayer>(GUID());
        words->text = "Moth";
        words->fontName = "DejaVuSans";
        words->fontSize = h / 5;
        words->color = RGBAColor{0.75f, 0.1f, 0.3f, 1};
        words->transform.position = {w * 0.55f, h * 0.62f};
        return std::vector<std::shared_ptr<BaseLayer>>{blob, words};
    });
    auto shadow = std::make_shared<DropShadowEffect>(GUID());
    shadow->radius = h / 40;
    shadow->offset = {h / 50, h / 50};
    shadow->opacity = 0.5f;
    // The link is kept on both sides: the effect names its target and the layer lists the effect.
    shadow->effectTargetId = layer->id();
    layer->effects = std::vector<GUID>{shadow->id()};
    clip.layers.add(shadow);
    clip.markLayerAsAdded(shadow->id());
    clip.markLayerAsUpdated(layer->id());
    return layer;
}

}  // namespace pemlark::testing
