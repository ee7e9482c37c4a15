// Vector nodes in display-segment optimisation (runs combined into one rasterisation, groups
// folded into a shape) and their same-content comparison.
#include "engine/render/DisplaySegmentOptimizer.hpp"

#include "engine/render/CompositeNodes.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pemlark {
namespace {

using K = RenderNodeType;

// Used for the segment's target texture, for the size passed beside it in optimizeVectors and for
// the out target below, so the segment and its target agree.
const Int2 VECTOR_SIZE{64, 48};

// Sets no field beyond text, font and opacity, so a test can change one more field on the result
// and see what that field alone does to a run.
TextNode vectorText(std::string text, float opacity = 1) {
    TextNode n;
    n.textDescriptor.text = std::move(text);
    n.textDescriptor.font = {FontHandle("Serif"), 12};
    n.opacity = opacity;
    return n;
}

// For side 4 the outline runs (0, 0), (4, 0), (4, 4) and straight back to (0, 0). The tests here
// count and compare such shapes without rasterising them, so the side matters as the value that
// makes two shapes differ.
VectorShape vectorSquare(float side) {
    VectorShape s;
    s.path.commands = {VectorPathCommand::moveTo({0, 0}), VectorPathCommand::lineTo({side, 0}),
                       VectorPathCommand::lineTo({side, side}), VectorPathCommand::closePath()};
    s.fill = Fill::color(RGBAColor(1, 0, 0, 1));
    return s;
}

// Two shapes of different size let SameContent replace or drop one and still have a shape left,
// and let the fold test check that both survive.
VectorShapeNode vectorShape(float opacity = 1, BlendMode mode = BlendMode::normal) {
    VectorShapeNode n;
    n.shapes = {vectorSquare(4), vectorSquare(8)};
    n.opacity = opacity;
    n.blendMode = mode;
    return n;
}

// The optimizable flag is set on each group built here, so a group reported as unoptimized was
// refused for its other fields or for its child.
CompositeGroupNode vectorGroup(AnyRenderNode child, float opacity = 1, BlendMode mode = BlendMode::normal) {
    CompositeGroupNode g({std::move(child)});
    g.opacity = opacity;
    g.blendMode = mode;
    g.optimizable = true;
    return g;
}

// The handle gets its texture before the call, so the target already has a size and format that
// match the two passed beside it.
OptimizationResult optimizeVectors(const std::vector<AnyRenderNode>& nodes) {
    auto handle = std::make_shared<UnsizedFutureTextureHandle>();
    handle->initialize(TextureHandle(GUID("TARGET"), VECTOR_SIZE, TexturePixelFormat::bgra8));
    auto target = std::make_shared<FutureRenderTarget>(handle, gpu::LoadAction::load);
    return optimizeDisplaySegment(nodes, target, VECTOR_SIZE, TexturePixelFormat::bgra8, nullptr, false);
}

// Kinds of the output after its leading switch to the segment target; a combined node as
// "combined/<element count>".
std::vector<std::string> vectorLayout(const OptimizationResult& r) {
    std::vector<std::string> out;
    // Node 0 is skipped without being looked at, so a caller that relies on it checks it
    // separately. A result with one node or none gives an empty list.
    for (size_t i = 1; i < r.nodes.size(); ++i) {
        std::string name(toString(r.nodes[i].type()));
        if (const auto* c = r.nodes[i].tryAs<CombinedVectorNode>()) name += "/" + std::to_string(c->nodes.size());
        out.push_back(name);
    }
    return out;
}

// The odd nodes differ from plain text in one field each, and such a node both stays out of a run
// and ends it. With {a, intoTarget, b} neither neighbour has a partner left, so all three stay
// "text".
TEST(VectorNodes, RunsOfPlainTextAreCombined) {
    TextNode tinted = vectorText("t");
    tinted.tint = RGBColor(1, 0, 0);
    TextNode intoTarget = vectorText("o");
    intoTarget.outTarget = std::make_shared<SizedFutureTextureHandle>(VECTOR_SIZE, TexturePixelFormat::bgra8);
    TextNode notComposited = vectorText("n");
    notComposited.composite = false;
    TextNode selection = vectorText("s");
    selection.selectionIdRendering = true;
    TextNode multiply = vectorText("m");
    multiply.blendMode = BlendMode::multiply;
    // Already combined before the optimiser sees it. Next to one text it must be taken apart, 2 +
    // 1 elements giving "combinedVector/3", and not end up nested in a new combined node.
    CombinedVectorNode earlier;
    earlier.nodes = {std::make_shared<TextNode>(vectorText("e1")), std::make_shared<TextNode>(vectorText("e2"))};
    const CompositeNode layer(nullptr, AffineTransform::identity,
                              TextureHandle(GUID("L"), {8, 8}, TexturePixelFormat::bgra8));

    struct Case {
        const char* label;
        std::vector<AnyRenderNode> nodes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a shape breaks the run and stays alone",
         {vectorText("a"), vectorText("b"), vectorShape(), vectorText("c")},
         {"combinedVector/2", "shape", "text"}},
        {"half opacity", {vectorText("a", 0.5f), vectorText("b")}, {"text", "text"}},
        {"a tint", {tinted, vectorText("a"), vectorText("b")}, {"text", "combinedVector/2"}},
        {"an out target", {vectorText("a"), intoTarget, vectorText("b")}, {"text", "text", "text"}},
        {"not composited", {notComposited, vectorText("a")}, {"text", "text"}},
        {"selection ids", {vectorText("a"), selection}, {"text", "text"}},
        {"another blend mode", {multiply, vectorText("a")}, {"text", "text"}},
        {"a composite between", {vectorText("a"), layer, vectorText("b")}, {"text", "composite", "text"}},
        {"a combined node gives its elements", {earlier, vectorText("a")}, {"combinedVector/3"}},
        {"a combined node alone stays", {earlier}, {"combinedVector/2"}},
        {"runs combine on each side of mask markers, never across",
         {vectorText("a"), vectorText("b"), BeginDefiningMaskNode(false, false), vectorText("c"), vectorText("d"),
          BeginMaskingNode(), vectorText("e"), EndMaskingNode()},
         {"combinedVector/2", "getRenderTarget", "createTempTarget", "setRenderTarget", "clear", "combinedVector/2",
          "setRenderTarget", "text", "alphaMask", "releaseTempTarget"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = optimizeVectors(c.nodes);
        ASSERT_FALSE(r.nodes.empty());
        EXPECT_EQ(r.nodes[0].type(), K::setRenderTarget);
        EXPECT_EQ(vectorLayout(r), c.expected);
        // The count includes the leading switch that vectorLayout leaves out: a layout of {"text",
        // "text"} goes with a final count of 3.
        EXPECT_EQ(r.stats.finalNodeCount, static_cast<int64_t>(r.nodes.size()));
        EXPECT_EQ(r.stats.optimizedGroupsCount + r.stats.unoptimizedGroupsCount, 0);
    }
}

TEST(VectorNodes, CombinedNodesKeepTheirElementsInOrderWithoutCopies) {
    // Named values, so that their nodes' addresses can be compared afterwards. The braces in the
    // call copy the AnyRenderNode, and the pointer checks hold if such a copy and the combined
    // node share the node itself.
    const AnyRenderNode a = vectorText("a"), b = vectorText("b");
    CombinedVectorNode earlier;
    earlier.nodes = {std::make_shared<TextNode>(vectorText("e"))};
    const auto r = optimizeVectors({a, b, earlier});
    ASSERT_EQ(r.nodes.size(), 2u);
    const auto& combined = r.nodes[1].as<CombinedVectorNode>();
    ASSERT_EQ(combined.nodes.size(), 3u);
    EXPECT_EQ(combined.nodes[0].get(), &a.node());
    EXPECT_EQ(combined.nodes[1].get(), &b.node());
    EXPECT_EQ(combined.nodes[2], earlier.nodes[0]);
    // The elements were plain when they joined the run, so the combined node must add no effect of
    // its own: full opacity, normal blending, no tint and no out target.
    EXPECT_EQ(combined.opacity, 1);
    EXPECT_EQ(combined.blendMode, BlendMode::normal);
    EXPECT_TRUE(combined.composite);
    EXPECT_FALSE(combined.tint);
    EXPECT_FALSE(combined.outTarget);
}

TEST(VectorNodes, SingleChildGroupsFoldIntoShapesAndPassTextThrough) {
    CompositeGroupNode tinted = vectorGroup(vectorShape(0.8f), 0.5f, BlendMode::multiply);
    tinted.tint = RGBColor(0, 1, 0);
    // Has the same opacities as the tinted group, which does fold, so the grain texture is what
    // keeps this one from folding.
    CompositeGroupNode grained = vectorGroup(vectorShape(0.8f), 0.5f);
    grained.grainTexture = TextureHandle(GUID("GRAIN"), {8, 8}, TexturePixelFormat::bgra8);
    struct Case {
        const char* label;
        CompositeGroupNode g;
        std::vector<std::string> expected;
        int64_t optimized, unoptimized;
    };
    const Case cases[] = {
        {"a plain group gives its text", vectorGroup(vectorText("a")), {"text"}, 1, 0},
        {"a plain group gives its shape", vectorGroup(vectorShape()), {"shape"}, 1, 0},
        {"opacity, blend mode and tint fold into a shape", tinted, {"shape"}, 1, 0},
        {"a group's opacity does not fold into text", vectorGroup(vectorText("a"), 0.5f), {}, 0, 1},
        {"a shape of another blend mode", vectorGroup(vectorShape(1, BlendMode::screen), 0.5f), {}, 0, 1},
        {"a group with grain", grained, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = optimizeVectors({c.g});
        EXPECT_EQ(r.stats.optimizedGroupsCount, c.optimized);
        EXPECT_EQ(r.stats.unoptimizedGroupsCount, c.unoptimized);
        // A group left unfolded costs one temporary render target, so the unoptimized count
        // doubles as the expected number of targets.
        EXPECT_EQ(r.stats.numberOfTemporaryRenderTargets, c.unoptimized);
        // The refused cases carry an empty expected list as a placeholder, not as a layout, so it
        // must not be compared.
        if (c.unoptimized == 0) {
            EXPECT_EQ(vectorLayout(r), c.expected);
        }
    }
    const auto r = optimizeVectors({tinted});
    const auto& shape = r.nodes[1].as<VectorShapeNode>();
    // Folding multiplies the opacities, 0.8 * 0.5 = 0.4, and takes the blend mode and tint from
    // the group; the child had normal blending and no tint to lose.
    EXPECT_FLOAT_EQ(shape.opacity, 0.4f);
    EXPECT_EQ(shape.blendMode, BlendMode::multiply);
    EXPECT_EQ(shape.tint, RGBColor(0, 1, 0));
    EXPECT_EQ(shape.shapes.size(), 2u);
}

TEST(VectorNodes, SameContent) {
    using Change = std::function<void(VectorShapeNode&)>;
    struct ShapeCase {
        const char* label;
        Change change;
        bool same;
    };
    const ShapeCase shapeCases[] = {
        {"unchanged", [](VectorShapeNode&) {}, true},
        {"compositing fields are not compared",
         [](VectorShapeNode& n) {
             n.opacity = 0.2f;
             n.blendMode = BlendMode::screen;
             n.tint = RGBColor(0, 0, 1);
         },
         true},
        {"mv", [](VectorShapeNode& n) { n.mv.tx = 1; }, false},
        {"a shape", [](VectorShapeNode& n) { n.shapes[1] = vectorSquare(9); }, false},
        {"one shape fewer", [](VectorShapeNode& n) { n.shapes.pop_back(); }, false},
        {"clear colour", [](VectorShapeNode& n) { n.clearColor = RGBAColor(1, 1, 1, 1); }, false},
        {"fill rule", [](VectorShapeNode& n) { n.fillRule = VectorShapeNode::FillRule::nonZero; }, false},
        {"normal modes equal a missing list",
         [](VectorShapeNode& n) { n.shapeBlendModes = std::vector{VectorShapeBlendMode::normal}; }, true},
        {"an erased shape",
         [](VectorShapeNode& n) {
             // One entry per shape, the second erasing: this changes what is drawn, so unlike a
             // list of normal modes it cannot equal a missing list.
             n.shapeBlendModes = std::vector{VectorShapeBlendMode::normal, VectorShapeBlendMode::erase};
         },
         false},
    };
    const VectorShapeNode base = vectorShape();
    for (const auto& c : shapeCases) {
        SCOPED_TRACE(c.label);
        VectorShapeNode changed = base;
        c.change(changed);
        // Asked both ways round because a field such as shapeBlendModes can be present in one node
        // and absent in the other, and the answer must not depend on which side asks.
        EXPECT_EQ(changed.rendersSameContent(base), c.same);
        EXPECT_EQ(base.rendersSameContent(changed), c.same);
    }

    const TextNode text = vectorText("a");
    // Differs from text in layout data and opacity and must still compare equal; the three nodes
    // after it differ in descriptor or mv and must not.
    TextNode laidOut = text;
    laidOut.textLayoutData = TextLayoutData{};
    laidOut.opacity = 0.5f;
    TextNode bigger = text;
    bigger.textDescriptor.font.fontSize = 13;
    TextNode otherFont = text;
    otherFont.textDescriptor.font.font = FontHandle("Sans");
    TextNode moved = text;
    moved.mv.ty = -1;
    EXPECT_TRUE(text.rendersSameContent(laidOut));
    EXPECT_FALSE(text.rendersSameContent(bigger));
    EXPECT_FALSE(text.rendersSameContent(otherFont));
    EXPECT_FALSE(text.rendersSameContent(moved));
    EXPECT_FALSE(text.rendersSameContent(base));
    EXPECT_FALSE(base.rendersSameContent(text));

    CombinedVectorNode both, same, reordered, shorter;
    both.nodes = {std::make_shared<TextNode>(text), std::make_shared<VectorShapeNode>(base)};
    // Holds fresh pointers and a text of another opacity, so the combined comparison has to go
    // through the elements' content and cannot rest on pointer equality.
    same.nodes = {std::make_shared<TextNode>(laidOut), std::make_shared<VectorShapeNode>(base)};
    // Shares both pointers with the first node, leaving the order as the one difference; elements
    // that overlap would draw differently in another order.
    reordered.nodes = {both.nodes[1], both.nodes[0]};
    shorter.nodes = {both.nodes[0]};
    EXPECT_TRUE(both.rendersSameContent(same));
    EXPECT_FALSE(both.rendersSameContent(reordered));
    EXPECT_FALSE(both.rendersSameContent(shorter));
    EXPECT_FALSE(both.rendersSameContent(text));

    EXPECT_NE(vectorNodeView(AnyRenderNode(text)), nullptr);
    EXPECT_EQ(vectorNodeView(AnyRenderNode(ClearNode())), nullptr);
}

}  // namespace
}  // namespace pemlark
