/*
 * Checks how optimizeDisplaySegment and linearizeRenderGraph turn nested groups, masks and
 * segments into one flat list of nodes; nothing is drawn here. The composite and group helpers
 * build the input, Segment supplies the root target and calls the optimizer, and kinds and
 * textureOf reduce the output to node kinds and texture labels that can be compared. Since drawing
 * goes to the target switched to last, the tests check the order of nodes, the handles shared
 * between them and the counts in the stats.
 */
#include "engine/render/DisplaySegmentOptimizer.hpp"

#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using K = RenderNodeType;

// Size of the root segment, and the area a group's target is expected to cover when its children
// give no bounds.
const Int2 SIZE{64, 48};

// Nodes of kinds whose own structs do not matter here.
template <RenderNodeType KIND>
struct Plain final : RenderNodeOf<Plain<KIND>, KIND> {};

// The id serves as a label that textureOf reads back from the output, so a test can tell which
// input node ended up where. There is no geometry, and no texture stands behind the handle.
CompositeNode composite(const char* id, BlendMode mode = BlendMode::normal, float opacity = 1) {
    CompositeNode n(nullptr, AffineTransform::identity, TextureHandle(GUID(id), {8, 8}, TexturePixelFormat::bgra8));
    n.blendMode = mode;
    n.opacity = opacity;
    return n;
}

// With optimizable false the group has to go through a target of its own, even where its content
// could be folded. Tests set further fields, such as the blend mode, on the returned node.
CompositeGroupNode group(std::vector<AnyRenderNode> children, float opacity = 1, bool optimizable = true) {
    CompositeGroupNode g(std::move(children));
    g.opacity = opacity;
    g.optimizable = optimizable;
    return g;
}

// Holds the root target that the tests compare switches against. Handle identity matters, so one
// Segment serves the calls whose results are checked against s.target.
struct Segment {
    std::shared_ptr<FutureRenderTarget> target;
    Segment() {
        auto handle = std::make_shared<UnsizedFutureTextureHandle>();
        // Initialized at once, so the root counts as an existing texture, unlike the future
        // handles that tests pass in to be made.
        handle->initialize(TextureHandle(GUID("TARGET"), SIZE, TexturePixelFormat::bgra8));
        target = std::make_shared<FutureRenderTarget>(handle, gpu::LoadAction::load);
    }
    // By default the segment draws into the existing target. Passing root with rootNeedsTemp set
    // asks for the root's own texture to be created first.
    OptimizationResult optimize(const std::vector<AnyRenderNode>& nodes,
                                std::shared_ptr<SizedFutureTextureHandle> root = nullptr, bool rootNeedsTemp = false) const {
        return optimizeDisplaySegment(nodes, target, SIZE, TexturePixelFormat::bgra8, std::move(root), rootNeedsTemp);
    }
};

std::vector<K> kinds(const std::vector<AnyRenderNode>& nodes) {
    std::vector<K> out;
    for (const auto& n : nodes) out.push_back(n.type());
    return out;
}

// Gives an empty string for nodes of other types, CompositeAndMakeReusableNode included. A
// CompositeNode must hold a resolved texture: the shown mask in MasksExpandIntoAMaskTexture wraps
// a future handle and is inspected directly instead.
std::string textureOf(const AnyRenderNode& n) {
    if (const auto* c = n.tryAs<CompositeNode>()) return c->texture.textureHandle()->id().text();
    return "";
}

// A group of opacity 0.5 with two children cannot be flattened: where B and C overlap, fading each
// one alone differs from fading their combined image.
TEST(DisplaySegmentOptimizer, WorkedExample) {
    const Segment s;
    const CompositeGroupNode g = group({composite("B"), composite("C")}, 0.5f);
    const auto r = s.optimize({composite("A"), g, composite("D")});
    // The group's target is filled before the root is entered, although A precedes the group in
    // the input. The root is then drawn in one go with the order kept: A, the group's composite,
    // D.
    ASSERT_EQ(kinds(r.nodes), (std::vector<K>{K::createTempTarget, K::setRenderTarget, K::clear, K::composite,
                                              K::composite, K::setRenderTarget, K::composite,
                                              K::compositeAndMakeReusable, K::composite}));
    const auto& temp = r.nodes[0].as<CreateTempTargetNode>().textureHandle;
    const auto& toTemp = r.nodes[1].as<SetRenderTargetNode>();
    // The same handle object links the nodes: node 0 creates the texture, node 1 draws into it,
    // and node 7 composites it and gives it back.
    EXPECT_EQ(toTemp.target->texture, temp);
    EXPECT_EQ(toTemp.loadAction, gpu::LoadAction::dontCare) << "the clear node clears the area; nothing else is read";
    EXPECT_EQ(toTemp.compositeGroupId, g.id);
    EXPECT_EQ(toTemp.scissorRect(), IntRect(0, 0, SIZE.x, SIZE.y)) << "children that cannot tell cover the screen";
    EXPECT_EQ(textureOf(r.nodes[3]), "B");
    const auto& back = r.nodes[5].as<SetRenderTargetNode>();
    EXPECT_EQ(back.target->texture, s.target->texture);
    // Loading keeps what the root held before this segment; the group's own target has nothing to
    // keep.
    EXPECT_EQ(back.loadAction, gpu::LoadAction::load);
    EXPECT_FALSE(back.compositeGroupId);
    const auto& groupComposite = r.nodes[7].as<CompositeAndMakeReusableNode>();
    EXPECT_EQ(*groupComposite.texture.unsizedFutureTextureHandle(), temp);
    EXPECT_EQ(groupComposite.opacity, 0.5f);
    // Nine nodes, no group folded, one group drawn through a target, one temporary texture.
    EXPECT_EQ(r.stats, (OptimizationStats{9, 0, 1, 1, 0}));
}

TEST(DisplaySegmentOptimizer, FlattensPassThroughGroups) {
    const Segment s;
    const auto r = s.optimize({composite("A"), group({composite("B"), composite("C")}), composite("D")});
    // At opacity 1 and normal blending the group changes nothing, so its children join the root's
    // pass in place: one switch and four composites, with no temporary.
    ASSERT_EQ(kinds(r.nodes), (std::vector<K>{K::setRenderTarget, K::composite, K::composite, K::composite, K::composite}));
    EXPECT_EQ(textureOf(r.nodes[2]), "B");
    EXPECT_EQ(r.stats, (OptimizationStats{5, 1, 0, 0, 0}));

    // A child that is not a plain composite refuses flattening.
    const auto refused = s.optimize({group({composite("B"), composite("C", BlendMode::screen)})});
    EXPECT_EQ(refused.stats.unoptimizedGroupsCount, 1);
}

// A group with one child needs no combined image, so its opacity, blend mode and linear blending
// may move onto the child, provided one draw can express both. The cases mark where that holds.
TEST(DisplaySegmentOptimizer, SingleChildGroups) {
    const Segment s;
    struct Case {
        const char* label;
        CompositeGroupNode g;
        int64_t optimized, unoptimized;
    };
    CompositeGroupNode multiply = group({composite("X", BlendMode::normal, 0.8f)}, 0.5f);
    multiply.blendMode = BlendMode::multiply;
    // One draw has one blend mode, and neither screen nor multiply can be dropped.
    CompositeGroupNode multiplyScreen = group({composite("X", BlendMode::screen, 0.8f)}, 0.5f);
    multiplyScreen.blendMode = BlendMode::multiply;
    CompositeGroupNode locked = group({composite("X")});
    locked.alphaLock = true;
    // A group of blend mode normal is one image laid over what is beneath: a child that blends
    // with what is beneath, or reads it, blends with the group's own target only.
    CompositeGroupNode lockedChild = group({composite("X")}, 0.5f);
    // Edited in place after the group is built, as the group holds its own list of children.
    lockedChild.children.front().mutableAs<CompositeNode>().alphaLock = true;
    CompositeNode linear = composite("X");
    linear.linearBlend = true;
    CompositeGroupNode linearGroup = group({composite("X")});
    // Only the group is linear here; the child is plain. The variable linear above is the reverse,
    // a linear child in a plain group, and is refused.
    linearGroup.linearBlend = true;
    GPUVectorNode shape;
    GPUVectorNode multipliedShape;
    multipliedShape.blendMode = BlendMode::multiply;
    // Used as the child of another group. The inner group folds first and leaves a screen
    // composite, which the outer group then cannot pass through, so one group counts as optimized
    // and one as not.
    CompositeGroupNode screenGroup = group({composite("X")});
    screenGroup.blendMode = BlendMode::screen;
    // The two numbers are the expected optimized and unoptimized group counts, nested groups
    // included.
    const Case cases[] = {
        {"a plain composite child passes through", group({composite("X", BlendMode::normal, 0.5f)}), 1, 0},
        {"a vector child of blend mode normal passes through", group({shape}), 1, 0},
        {"a multiply child blends inside the group", group({composite("X", BlendMode::multiply)}), 0, 1},
        {"a difference child blends inside the group", group({composite("X", BlendMode::difference)}), 0, 1},
        {"a multiply vector child blends inside the group", group({multipliedShape}), 0, 1},
        {"a linear-light child blends inside the group", group({linear}), 0, 1},
        {"a nested screen group blends inside the group (itself folded)", group({screenGroup}), 1, 1},
        {"a line replaces what is beneath: only the group's target", group({Plain<K::line>()}), 0, 1},
        {"a blit replaces what is beneath: only the group's target", group({Plain<K::blit>()}), 0, 1},
        {"blur child needs a target", group({Plain<K::gaussianBlur>()}), 0, 1},
        {"not optimizable", group({composite("X")}, 1, false), 0, 1},
        {"opacity and blend mode fold into a normal composite", multiply, 1, 0},
        {"a screen child cannot take multiply", multiplyScreen, 0, 1},
        {"an alpha-locked child cannot take the group's opacity", lockedChild, 0, 1},
        {"a linear group folds into a plain composite", linearGroup, 1, 0},
        {"alpha lock", locked, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = s.optimize({c.g});
        EXPECT_EQ(r.stats.optimizedGroupsCount, c.optimized);
        EXPECT_EQ(r.stats.unoptimizedGroupsCount, c.unoptimized);
        // Every group that could not be folded costs one temporary target, and folded groups cost
        // none.
        EXPECT_EQ(r.stats.numberOfTemporaryRenderTargets, c.unoptimized);
        EXPECT_EQ(r.stats.finalNodeCount, static_cast<int64_t>(r.nodes.size()));
    }
    const auto folded = s.optimize({multiply});
    ASSERT_EQ(kinds(folded.nodes), (std::vector<K>{K::setRenderTarget, K::composite}));
    const auto& c = folded.nodes[1].as<CompositeNode>();
    // Opacities multiply: 0.8 of the child times 0.5 of the group.
    EXPECT_FLOAT_EQ(c.opacity, 0.4f);
    EXPECT_EQ(c.blendMode, BlendMode::multiply);
    // The group was not linear, so folding must not switch linear blending on; the linear group
    // below is the opposite case.
    EXPECT_FALSE(c.linearBlend);
    const auto linearFolded = s.optimize({linearGroup});
    ASSERT_EQ(kinds(linearFolded.nodes), (std::vector<K>{K::setRenderTarget, K::composite}));
    EXPECT_TRUE(linearFolded.nodes[1].as<CompositeNode>().linearBlend) << "the group's linear blending goes with it";
}

TEST(DisplaySegmentOptimizer, SelectionIdGroupsAndEmptyGroups) {
    const Segment s;
    // Pairs of group opacity and the opacity expected on the composite: 0.3 becomes fully opaque,
    // while 0 stays invisible.
    for (const auto& [opacity, expected] : {std::pair{0.3f, 1.0f}, std::pair{0.0f, 0.0f}}) {
        // Not optimizable, so the group goes through a target and its composite is the last node
        // of the list.
        CompositeGroupNode g = group({composite("X")}, opacity, false);
        g.selectionIdRendering = true;
        g.blendMode = BlendMode::multiply;
        const auto r = s.optimize({g});
        const auto& c = r.nodes.back().as<CompositeAndMakeReusableNode>();
        EXPECT_EQ(c.opacity, expected);
        // The group's multiply is dropped. Blending or fading would change the values written, and
        // ids have to arrive as they were drawn.
        EXPECT_EQ(c.blendMode, BlendMode::normal);
        EXPECT_TRUE(c.selectionIdRendering);
    }
    const auto empty = s.optimize({composite("A"), group({})});
    // An empty group stays in the list as a node of its own but counts as optimized, as it needs
    // neither a target nor a clear.
    EXPECT_EQ(kinds(empty.nodes), (std::vector<K>{K::setRenderTarget, K::composite, K::compositeGroup}));
    EXPECT_EQ(empty.stats.optimizedGroupsCount, 1);
}

TEST(DisplaySegmentOptimizer, TwoSiblingGroupsThroughTargets) {
    const Segment s;
    const auto r = s.optimize({group({composite("B")}, 0.5f, false), composite("A"), group({composite("C")}, 0.5f, false),
                               composite("D")});
    // The first group's target is filled before the root is entered. The second group comes after
    // the root has been drawn to, so its target interrupts the root's pass and a second switch
    // back is needed.
    ASSERT_EQ(kinds(r.nodes),
              (std::vector<K>{K::createTempTarget, K::setRenderTarget, K::clear, K::composite,  // group 1
                              K::setRenderTarget, K::compositeAndMakeReusable, K::composite,      // root: its composite, A
                              K::createTempTarget, K::setRenderTarget, K::clear, K::composite,  // group 2
                              K::setRenderTarget, K::compositeAndMakeReusable, K::composite}));  // root again
    EXPECT_EQ(r.nodes[4].as<SetRenderTargetNode>().loadAction, gpu::LoadAction::load);
    // By now the root holds the first group and A; any action other than load could lose them
    // before the second group and D are drawn.
    EXPECT_EQ(r.nodes[11].as<SetRenderTargetNode>().loadAction, gpu::LoadAction::load);
    EXPECT_EQ(r.stats.numberOfTemporaryRenderTargets, 2);
}

TEST(DisplaySegmentOptimizer, RootFutureTargetAndNestedSegments) {
    const Segment s;
    auto root = std::make_shared<SizedFutureTextureHandle>(SIZE, TexturePixelFormat::bgra8);
    const auto r = s.optimize({composite("A")}, root, true);
    // A root that must be made is created, switched to and cleared before its first node, even
    // though s.target itself asks for load.
    ASSERT_EQ(kinds(r.nodes), (std::vector<K>{K::createTempTarget, K::setRenderTarget, K::clear, K::composite}));
    // The handle passed in is the one the create node fills, so the caller can reach the result
    // through it.
    EXPECT_EQ(r.nodes[0].as<CreateTempTargetNode>().textureHandle, root);
    EXPECT_EQ(r.stats.numberOfTemporaryRenderTargets, 1);

    // An empty nested segment on a texture that needs making: made, switched to, cleared.
    auto future = std::make_shared<SizedFutureTextureHandle>(Int2{16, 16}, TexturePixelFormat::bgra8);
    auto futureTarget = std::make_shared<FutureRenderTarget>(future, gpu::LoadAction::clear);
    const BeginDisplaySegmentNode begin(futureTarget, Int2{16, 16}, TexturePixelFormat::bgra8, future);
    // Its nodes come ahead of the segment's own, which draw into another target.
    const auto nested = s.optimize({composite("A"), begin, EndDisplaySegmentNode(), composite("B")});
    // A and B share one root pass although the nested segment stood between them, so the root is
    // entered once, after the nested target is ready.
    ASSERT_EQ(kinds(nested.nodes), (std::vector<K>{K::createTempTarget, K::setRenderTarget, K::clear,
                                                   K::setRenderTarget, K::composite, K::composite}));
    // The target asked for clear, but the clear node that follows does that work, so the switch
    // itself need not.
    EXPECT_EQ(nested.nodes[1].as<SetRenderTargetNode>().loadAction, gpu::LoadAction::dontCare);
    EXPECT_EQ(nested.nodes[1].as<SetRenderTargetNode>().target->texture, future);
    // The texture made for an empty segment is not counted, whereas the segment with a node below
    // counts as 1.
    EXPECT_EQ(nested.stats.numberOfTemporaryRenderTargets, 0);

    // A nested segment with nodes draws them into its own target, ahead of what follows.
    const auto filled = s.optimize({begin, composite("X"), EndDisplaySegmentNode(), composite("B")});
    ASSERT_EQ(kinds(filled.nodes), (std::vector<K>{K::createTempTarget, K::setRenderTarget, K::clear, K::composite,
                                                   K::setRenderTarget, K::composite}));
    EXPECT_EQ(filled.nodes[1].as<SetRenderTargetNode>().target->texture, future);
    // B must not land in the nested target, so ending the segment brings a switch back to the
    // root.
    EXPECT_EQ(filled.nodes[4].as<SetRenderTargetNode>().target->texture, s.target->texture);
    EXPECT_EQ(filled.stats.numberOfTemporaryRenderTargets, 1);
}

TEST(DisplaySegmentOptimizer, MasksExpandIntoAMaskTexture) {
    const Segment s;
    // The first flag shows the mask beneath the content, the second inverts it.
    const std::vector<AnyRenderNode> masked = {BeginDefiningMaskNode(true, true), composite("M"), BeginMaskingNode(),
                                               composite("X"), EndMaskingNode()};
    const auto r = s.optimize(masked);
    // In order: enter the root, save it as the current target, make, enter and clear the mask
    // texture, draw M, return to the saved target, lay the mask down, draw X, apply the mask,
    // release its texture. The release has to be last because both the shown mask and the
    // alphaMask node read that texture.
    ASSERT_EQ(kinds(r.nodes), (std::vector<K>{K::setRenderTarget, K::getRenderTarget, K::createTempTarget,
                                              K::setRenderTarget, K::clear, K::composite, K::setRenderTarget,
                                              K::composite, K::composite, K::alphaMask, K::releaseTempTarget}));
    const auto& mask = r.nodes[2].as<CreateTempTargetNode>().textureHandle;
    // One handle object is shared: the get node fills it during the render and the later switch
    // reads it, so masking resumes on whatever target was current when the mask was opened.
    EXPECT_EQ(r.nodes[1].as<GetRenderTargetNode>().handle, r.nodes[6].as<SetRenderTargetNode>().target);
    const auto& shown = r.nodes[7].as<CompositeNode>();
    EXPECT_EQ(shown.blendMode, BlendMode::ignoreAlpha);
    EXPECT_EQ(*shown.texture.unsizedFutureTextureHandle(), mask);
    EXPECT_TRUE(r.nodes[9].as<AlphaMaskNode>().inverted);
    EXPECT_EQ(r.stats.numberOfTemporaryRenderTargetsForMasking, 1);

    // Markers without an open mask are dropped.
    std::vector<AnyRenderNode> stray = masked;
    // An end with no mask open, then a begin with no mask defined: neither may add a node or
    // disturb the expansion before it.
    stray.push_back(EndMaskingNode());
    stray.push_back(BeginMaskingNode());
    EXPECT_EQ(kinds(s.optimize(stray).nodes), kinds(r.nodes));
}

TEST(DisplaySegmentOptimizer, MaskInsideAGroupRedirectsTheGroupsSwitches) {
    const Segment s;
    // Two nested groups drawn through targets of their own: after the second, drawing returns
    // to the outer group's target, which while the mask is defined is the mask texture.
    CompositeGroupNode g = group({BeginDefiningMaskNode(false, false), composite("M"),
                                  group({composite("A")}, 0.5f, false), composite("M2"),
                                  group({composite("B")}, 0.5f, false), BeginMaskingNode(), composite("X"),
                                  EndMaskingNode()},
                                 0.5f, false);
    const auto r = s.optimize({g});
    std::shared_ptr<SizedFutureTextureHandle> mask;
    std::shared_ptr<FutureRenderTarget> saved;
    bool defining = false, returned = false;
    int intoMask = 0;
    // Walks the output with a small state: getRenderTarget opens the definition, the next
    // createTempTarget is the mask texture, and a switch to the saved target closes it. Switches
    // into the mask are counted only while it is open.
    for (const auto& n : r.nodes) {
        if (n.type() == K::getRenderTarget) {
            defining = true;
            saved = n.as<GetRenderTargetNode>().handle;
            continue;
        }
        if (defining && !mask && n.type() == K::createTempTarget) mask = n.as<CreateTempTargetNode>().textureHandle;
        if (const auto* set = n.tryAs<SetRenderTargetNode>(); set && mask) {
            if (defining && set->target->texture == mask) ++intoMask;
            // Compares the target object, not its texture, because the saved target is the very
            // object that the get node was given.
            if (set->target == saved) {
                defining = false;
                returned = true;
            }
        }
    }
    ASSERT_TRUE(mask);
    // The first nested group's target is filled ahead of the definition, so M, its composite and
    // M2 share one pass into the mask. Only the second group breaks that pass and needs a return.
    EXPECT_EQ(intoMask, 2) << "the mask's own switch and the return after the second nested group";
    EXPECT_TRUE(returned) << "masking returns to the target saved at the definition";
    EXPECT_EQ(r.stats.unoptimizedGroupsCount, 3);
    // Three groups with a target each, plus the mask texture.
    EXPECT_EQ(r.stats.numberOfTemporaryRenderTargets, 4);
}

TEST(DisplaySegmentOptimizer, MaskOnTheRootKeepsItsContentAcrossNestedTargets) {
    const Segment s;
    // A group drawn through a target and a nested segment while the root defines a mask: the
    // switches back to the root that follow them go to the mask texture until masking begins.
    auto future = std::make_shared<SizedFutureTextureHandle>(Int2{16, 16}, TexturePixelFormat::bgra8);
    auto futureTarget = std::make_shared<FutureRenderTarget>(future, gpu::LoadAction::clear);
    const auto r = s.optimize({BeginDefiningMaskNode(false, false), composite("M"), group({composite("A")}, 0.5f, false),
                               composite("M2"), BeginDisplaySegmentNode(futureTarget, Int2{16, 16}, TexturePixelFormat::bgra8, future),
                               composite("N"), EndDisplaySegmentNode(), composite("M3"), BeginMaskingNode(),
                               composite("X"), EndMaskingNode()});
    std::shared_ptr<SizedFutureTextureHandle> mask;
    std::shared_ptr<const UnsizedFutureTextureHandle> current;
    bool defining = false;
    // Replays the list as a renderer would: current is the texture of the latest switch, which is
    // where the next composite lands. Composites are recognised by label, so the checks do not
    // depend on positions in the list.
    for (const auto& n : r.nodes) {
        if (n.type() == K::getRenderTarget) defining = true;
        // The first target created after the definition opens is the mask; later ones belong to
        // groups or nested segments and must not replace it.
        if (n.type() == K::createTempTarget && defining && !mask) mask = n.as<CreateTempTargetNode>().textureHandle;
        if (const auto* set = n.tryAs<SetRenderTargetNode>()) current = set->target->texture;
        const std::string id = textureOf(n);
        if (id == "M" || id == "M2" || id == "M3") {
            SCOPED_TRACE(id);
            ASSERT_TRUE(mask);
            // M follows the mask's own switch, M2 follows the group and M3 the nested segment, so
            // each return to the root is covered.
            EXPECT_EQ(current, mask);
        }
        if (id == "N") {
            EXPECT_EQ(current, future) << "the nested segment keeps its own target";
        }
        if (id == "X") {
            // Masked content goes back to the real target; drawn into the mask it would alter the
            // coverage it is limited by.
            EXPECT_NE(current, mask);
        }
    }
}

// Unlike optimizeDisplaySegment, this expands a graph in input order and reports through its
// result whether it met a vector node.
TEST(DisplaySegmentOptimizer, Linearisation) {
    const Segment s;
    RenderGraph graph;
    // The inner segment is empty and needs no texture made, so it yields nothing. The third end
    // marker has no segment to close and is dropped, and "after" is still output.
    graph.nodes = {composite("before"), BeginDisplaySegmentNode(s.target, SIZE, TexturePixelFormat::bgra8, nullptr),
                   composite("inside"), BeginDisplaySegmentNode(s.target, SIZE, TexturePixelFormat::bgra8, nullptr),
                   EndDisplaySegmentNode(), EndDisplaySegmentNode(), EndDisplaySegmentNode(), composite("after")};
    std::vector<AnyRenderNode> out;
    EXPECT_FALSE(linearizeRenderGraph(graph, out));
    // The single switch belongs to the outer segment. Nodes outside any segment pass through as
    // they are, and no switch is added before "after".
    ASSERT_EQ(kinds(out), (std::vector<K>{K::composite, K::setRenderTarget, K::composite, K::composite}));
    EXPECT_EQ(textureOf(out[0]), "before");
    EXPECT_EQ(textureOf(out[2]), "inside");
    EXPECT_EQ(textureOf(out[3]), "after");

    RenderGraph withVectors;
    withVectors.nodes = {GPUVectorNode(), BeginDisplaySegmentNode(s.target, SIZE, TexturePixelFormat::bgra8, nullptr)};
    // The vector still holds the nodes of the first call; emptied here, its size counts the second
    // graph alone.
    out.clear();
    // True because of the GPUVectorNode, which is also the one node left in the output.
    EXPECT_TRUE(linearizeRenderGraph(withVectors, out));
    EXPECT_EQ(out.size(), 1u) << "a segment whose end never comes outputs nothing";
}

}  // namespace
}  // namespace pemlark
