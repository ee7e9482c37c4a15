// Where the jittered steps of a picture can differ from its first: the reach of each kind of node
// on a 100 × 80 target, padded by three pixels and cut to the target, and the cases the walk
// cannot bound.
#include "tests/render/CompositeTestSupport.hpp"

#include "engine/render/BlurNodes.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using AreaCmd = VectorPathCommand;
constexpr Int2 AREA_TARGET{100, 80};

// A filled outline through the points, closed; curved: a cubic for its first edge, bulging
// by the handles.
GPUVectorNode areaShape(std::vector<Float2> points, bool curved = false, float strokeWidth = 0,
                        AffineTransform mv = AffineTransform::identity) {
    GPUVectorNode node;
    node.shape.fill = Fill::color(RGBAColor{1, 0, 0, 1});
    // The outline starts at points[0], so the list must not be empty.
    node.shape.path.commands.push_back({AreaCmd::MoveTo{points[0]}});
    // With curved set, the edge from points[0] to points[1] becomes a cubic whose handles sit 5
    // units lower in y than its ends, so the hull of its control points reaches past the corners.
    // The other edges stay straight, and ClosePath adds the one back to points[0].
    for (size_t i = 1; i < points.size(); ++i) {
        if (curved && i == 1) {
            node.shape.path.commands.push_back(
                {AreaCmd::CurveTo{points[1], points[0] + Float2{0, -5}, points[1] + Float2{0, -5}}});
        } else {
            node.shape.path.commands.push_back({AreaCmd::LineTo{points[i]}});
        }
    }
    node.shape.path.commands.push_back({AreaCmd::ClosePath{}});
    // At the default width of 0 the node keeps no stroke, so a plain shape's reach depends on its
    // outline and transform alone.
    if (strokeWidth > 0) {
        PathStroke stroke;
        stroke.color = RGBAColor{0, 0, 1, 1};
        stroke.width = strokeWidth;
        stroke.lineJoin = LineJoinStyle::round;
        node.shape.stroke = stroke;
    }
    node.mv = mv;
    return node;
}

// Axis-aligned edges on integer coordinates are the case that needs no later steps: a shift of
// less than half a pixel moves no such edge across a pixel centre, so the same pixels stay
// covered.
GPUVectorNode wholePixelSquare() { return areaShape({{10, 10}, {30, 10}, {30, 30}, {10, 30}}); }
// The handles at y = 15 stretch the hull to x 20 to 40 and y 15 to 40. Padded by three that is 17
// to 43 by 12 to 43, the IntRect(17, 12, 26, 31) expected below.
GPUVectorNode curvedSquare() { return areaShape({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, true); }

// A composite of the unit quad onto target pixels [x0, x1) × [y0, y1).
CompositeNode areaComposite(float x0, float y0, float x1, float y1) {
    // The matrix takes the unit quad to clip space, with y flipped because pixel rows count
    // downwards. For (50, 20, 75, 40) on the 100 × 80 target, x runs from 0 to 0.5 and y from 0.5
    // down to 0.
    const float w = float(AREA_TARGET.x), h = float(AREA_TARGET.y);
    const AffineTransform mvp{2 * (x1 - x0) / w, 0, 0, -2 * (y1 - y0) / h, 2 * x0 / w - 1, 1 - 2 * y0 / h};
    return CompositeNode(test::unitQuad(), mvp, TextureHandle(GUID(), {4, 4}, TexturePixelFormat::bgra8));
}

BeginDisplaySegmentNode offscreenSegment() {
    // One future texture is shared by the render target and the node, and it is cleared on load,
    // so the segment starts a picture of its own and does not touch the step's target.
    auto texture = std::make_shared<SizedFutureTextureHandle>(Int2{16, 16}, TexturePixelFormat::bgra8);
    return BeginDisplaySegmentNode(std::make_shared<FutureRenderTarget>(texture, gpu::LoadAction::clear), Int2{16, 16},
                                   TexturePixelFormat::bgra8, texture);
}

TEST(TSSAArea, EachNodeReachesThePixelsItCanChange) {
    const auto deformed = [] {
        CompositeNode node = areaComposite(0, 0, 10, 10);
        // The presence of offsets is what counts, even when they are left at their defaults: the
        // same quad without them is bounded, to IntRect(0, 0, 13, 13) in the offscreen case below.
        node.warpOffsets = WarpTransformOffsets{};
        return node;
    };
    // A segment on a texture that exists already, which may be the step's own target.
    const auto existing = [] {
        auto texture = std::make_shared<SizedFutureTextureHandle>(Int2{16, 16}, TexturePixelFormat::bgra8);
        return BeginDisplaySegmentNode(texture, std::make_shared<FutureRenderTarget>(texture, gpu::LoadAction::load));
    };
    const auto group = [](std::vector<AnyRenderNode> children) { return CompositeGroupNode(std::move(children)); };
    struct Case {
        const char* label;
        std::vector<AnyRenderNode> nodes;
        // IntRect::zero means that no pixel can differ, while nullopt means that no bound was
        // found and the whole target has to be assumed. The two must not be mixed up.
        std::optional<IntRect> expected;
    };
    // The stroke case shows the order of growth: the outline spans 40 to 50 in x, ten widths of 1
    // make it 30 to 60, and the padding 27 to 63, hence x 27 and width 36. Cutting to the target
    // comes last: 77 to 143 ends at 100, leaving a width of 23.
    const Case cases[] = {
        {"nothing", {}, IntRect::zero},
        {"clears and a square on whole pixels", {ClearNode(), ClearColorNode(RGBAColor::white), wholePixelSquare()},
         IntRect::zero},
        {"a curve: its control points' hull, padded", {wholePixelSquare(), curvedSquare()}, IntRect(17, 12, 26, 31)},
        {"a square off whole pixels", {areaShape({{10.5f, 10}, {30, 10}, {30, 30}, {10.5f, 30}})},
         IntRect(7, 7, 26, 26)},
        {"a stroke: ten widths round the outline",
         {areaShape({{40, 30}, {50, 30}, {50, 40}, {40, 40}}, false, 1)}, IntRect(27, 17, 36, 36)},
        {"through the shape's transform",
         {areaShape({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 0, AffineTransform{2, 0, 0, 2, 50, 20})},
         IntRect(47, 7, 26, 36)},
        {"cut to the target", {areaShape({{80, 60}, {140, 60}, {140, 140}, {80, 140}}, true)}, IntRect(77, 52, 23, 28)},
        {"a composite: its quad's pixels", {areaComposite(50, 20, 75, 40)}, IntRect(47, 17, 31, 26)},
        {"two reaches joined", {curvedSquare(), areaComposite(50, 20, 75, 40)}, IntRect(17, 12, 61, 31)},
        {"a group of whole-pixel children", {group({wholePixelSquare(), ClearColorNode(RGBAColor::clear)})},
         IntRect::zero},
        {"a group by its children", {group({wholePixelSquare(), curvedSquare()})}, IntRect(17, 12, 26, 31)},
        {"what draws offscreen counts through its composite",
         {offscreenSegment(), curvedSquare(), MPSBlurNode(2), EndDisplaySegmentNode(), areaComposite(0, 0, 10, 10),
          ReleaseTempTargetNode(nullptr)},
         IntRect(0, 0, 13, 13)},
        {"a change of target", {curvedSquare(), GetRenderTargetNode(std::make_shared<FutureRenderTarget>())},
         std::nullopt},
        {"a segment on a texture made before it", {existing(), EndDisplaySegmentNode()}, std::nullopt},
        {"a deformed composite", {deformed()}, std::nullopt},
        {"a kind the walk does not bound", {MPSBlurNode(2)}, std::nullopt},
        {"an unbalanced segment", {offscreenSegment(), curvedSquare()}, std::nullopt},
    };
    // The nodes are only walked here and not rendered, so handles without a real texture behind
    // them are enough.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(areaWhereJitteredStepsDiffer(c.nodes, AREA_TARGET), c.expected);
    }
}

}  // namespace
}  // namespace pemlark
