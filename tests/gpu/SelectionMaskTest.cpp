// The render nodes of selection masks, recorded by a node list standing in for the renderer's
// render queue (the renderer draws them).
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "engine/gpu/SelectionMask.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

namespace pemlark {
namespace {

// The recorded nodes hold the arguments of one append call each, so a test can check both their
// values and their order.
struct SetTarget {
    std::shared_ptr<FutureRenderTarget> target;
    gpu::LoadAction loadAction;
};
struct GetTarget {
    std::shared_ptr<FutureRenderTarget> target;
};
struct Clear {};
// Also serves as the expected value in the soft-edge table, where the boxes are left empty and
// checked separately.
struct Blur {
    float radius;
    int64_t taps;
    std::vector<IntRect> within;
};
struct Release {
    ResourceHandlePtr handle;
};
using RecordedNode = std::variant<SetTarget, GetTarget, Clear, MaskShapesNode, Blur, Release>;

// Keeps the nodes in the order they were appended and executes none of them. Targets that the
// queue would fill in stay unresolved, and captures that a release node would give back stay held
// until the test releases them itself.
struct RecordingNodes final : MaskRenderNodeList {
    std::vector<RecordedNode> nodes;
    void appendSetRenderTarget(const std::shared_ptr<FutureRenderTarget>& t, gpu::LoadAction a) override {
        nodes.emplace_back(SetTarget{t, a});
    }
    void appendGetRenderTarget(const std::shared_ptr<FutureRenderTarget>& t) override { nodes.emplace_back(GetTarget{t}); }
    void appendClear() override { nodes.emplace_back(Clear{}); }
    void appendVectorShapes(MaskShapesNode n) override { nodes.emplace_back(std::move(n)); }
    void appendGaussianBlur(float radius, int64_t taps, std::vector<IntRect> within) override {
        nodes.emplace_back(Blur{radius, taps, std::move(within)});
    }
    void appendReleaseResource(ResourceHandlePtr h) override { nodes.emplace_back(Release{std::move(h)}); }
    // Finds the first vector-shape node wherever it stands in the list. The reference points into
    // the vector, so it must not be used after another append. A list without such a node throws,
    // which fails the test with a message.
    [[nodiscard]] const MaskShapesNode& shapes() const {
        for (const RecordedNode& n : nodes)
            if (const auto* s = std::get_if<MaskShapesNode>(&n))
                return *s;
        throw std::runtime_error("no vector-shape node");
    }
};

graphics::Path rectangle(double x, double y, double w, double h) {
    graphics::Path p;
    p.moveTo({x, y});
    p.addLineTo({x + w, y});
    p.addLineTo({x + w, y + h});
    p.addLineTo({x, y + h});
    p.closeSubpath();
    return p;
}

// The view only scales, with no offset, so expected pixel positions are path coordinates times s.
// The 64 by 32 canvas sets the size of a newly made mask. No resource manager is set here; a test
// that makes textures adds its own.
OverlayRenderContext contextScaledBy(float s) {
    OverlayRenderContext c;
    c.viewMat = AffineTransform(s, 0, 0, s, 0, 0);
    c.canvasSize = {64, 32};
    return c;
}

TEST(SelectionMask, FillsAndBackgroundFollowTheAreasAndInversion) {
    // Reduces each shape to its fill and blend mode, the two things the table varies. Paths and
    // strokes are checked separately below.
    const auto fills = [](const MaskShapesNode& n) {
        std::vector<std::pair<std::optional<RGBAColor>, VectorShapeBlendMode>> out;
        for (const auto& s : n.shapes)
            out.emplace_back(s.fill, s.blendMode);
        return out;
    };
    using F = std::vector<std::pair<std::optional<RGBAColor>, VectorShapeBlendMode>>;
    const auto black = RGBAColor::black, clear = RGBAColor::clear;
    const auto normal = VectorShapeBlendMode::normal, subtract = VectorShapeBlendMode::subtract;
    struct Case {
        const char* label;
        bool inverted;
        std::vector<bool> additive;
        RGBAColor background;
        F shapes;
    };
    // The background is black when there are no areas or the selection is inverted, and clear
    // otherwise. An area adds black when its additive flag differs from the inversion, and cuts
    // with a clear subtract when they are equal: additive and inverted gives a hole, subtractive
    // and inverted gives a fill.
    const Case cases[] = {
        {"no areas selects everything", false, {}, black, {}},
        {"no areas inverted", true, {}, black, {}},
        {"one rectangle", false, {true}, clear, {{black, normal}}},
        {"inverted rectangle cuts a hole", true, {true}, black, {{clear, subtract}}},
        {"second area subtracts the overlap", false, {true, false}, clear, {{black, normal}, {clear, subtract}}},
        {"inverted subtractive area selects", true, {false}, black, {{black, normal}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SelectionMaskSource selection;
        selection.inverted = c.inverted;
        // Area i starts at x = 5i and is 10 wide, so the second covers 5 to 15 and overlaps the
        // first. Their paths differ, which lets the path check below notice a swapped order.
        for (size_t i = 0; i < c.additive.size(); ++i)
            selection.areas.push_back({c.additive[i], rectangle(double(i) * 5, 0, 10, 10)});
        RecordingNodes nodes;
        appendSelectionMaskNodes(selection, nodes, contextScaledBy(1), true);
        ASSERT_EQ(nodes.nodes.size(), 1u);
        const MaskShapesNode& n = nodes.shapes();
        EXPECT_EQ(n.clearColor, c.background);
        EXPECT_EQ(fills(n), c.shapes);
        for (size_t i = 0; i < n.shapes.size(); ++i) {
            EXPECT_EQ(n.shapes[i].path, selection.areas[i].path);
            EXPECT_FALSE(n.shapes[i].stroke);
        }
    }
}

TEST(SelectionMask, SoftEdgesBlurInTargetPixels) {
    struct Case {
        const char* label;
        float softEdge, scale;
        bool fullQuality;
        std::optional<Blur> blur;
    };
    // The radius is half the soft edge times the view scale: 10 × 2 / 2 = 10, and 3 × 1 / 2 = 1.5.
    // Full quality passes 0 taps, the overlay passes 10.
    const Case cases[] = {
        {"no soft edge", 0, 2, true, std::nullopt},
        {"full quality", 10, 2, true, Blur{10, 0}},
        {"overlay quality", 10, 2, false, Blur{10, 10}},
        {"unscaled", 3, 1, true, Blur{1.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SelectionMaskSource selection;
        selection.softEdge = c.softEdge;
        selection.areas.push_back({true, rectangle(0, 0, 4, 4)});
        RecordingNodes nodes;
        appendSelectionMaskNodes(selection, nodes, contextScaledBy(c.scale), c.fullQuality);
        // The blur works on drawn shapes, so it must come after their node; without a soft edge it
        // is left out altogether.
        ASSERT_EQ(nodes.nodes.size(), c.blur ? 2u : 1u);
        if (c.blur) {
            const auto* blur = std::get_if<Blur>(&nodes.nodes[1]);
            ASSERT_TRUE(blur);
            EXPECT_FLOAT_EQ(blur->radius, c.blur->radius);
            EXPECT_EQ(blur->taps, c.blur->taps);
            // The square's outline, scaled, held in boxes of a few pixels.
            ASSERT_FALSE(blur->within.empty());
            // Joins the boxes to see what they cover together. The result must be exactly the
            // scaled square, 8 pixels a side at scale 2 and 4 at scale 1, so the boxes are not
            // widened by the blur radius.
            IntRect all = blur->within[0];
            for (const IntRect& r : blur->within) {
                EXPECT_LE(std::max(r.width(), r.height()), 17);
                all = all.unionWith(r);
            }
            const int64_t side = int64_t(4 * c.scale);
            EXPECT_EQ(all, IntRect(0, 0, side, side));
        }
    }
}

TEST(SelectionMask, TheAreaBeingDrawnGetsAMarchingOutline) {
    SelectionMaskSource selection;
    selection.areas.push_back({true, rectangle(0, 0, 4, 4)});
    // Together with the view scale of 2 this makes a total scale of 4. The offset of 5 shows in
    // the matrix but must not affect the stroke lengths.
    selection.selectionToWorld = AffineTransform(2, 0, 0, 2, 5, 5);
    selection.unfinishedArea = rectangle(1, 1, 2, 2);
    RecordingNodes nodes;
    appendSelectionMaskNodes(selection, nodes, contextScaledBy(2), true);
    const MaskShapesNode& n = nodes.shapes();
    // The order matters: selection coordinates go to world first and then through the view, so the
    // offset is scaled by the view as well.
    EXPECT_EQ(n.mv, AffineTransform(2, 0, 0, 2, 0, 0) * AffineTransform(2, 0, 0, 2, 5, 5));
    ASSERT_EQ(n.shapes.size(), 2u);
    // The unfinished area comes after the finished one and is only stroked, never filled.
    const MaskShape& outline = n.shapes[1];
    EXPECT_EQ(outline.path, *selection.unfinishedArea);
    EXPECT_FALSE(outline.fill);
    ASSERT_TRUE(outline.stroke);
    EXPECT_EQ(outline.stroke->color, RGBAColor(1, 0, 0, 1));
    // Screen lengths through the inverse of a scale of 4.
    EXPECT_FLOAT_EQ(outline.stroke->width, 0.5f);
    // Dividing by 4 keeps the outline the same on screen at any zoom: a width of 0.5 shows as 2,
    // and each dash of 2 shows as 8.
    EXPECT_FLOAT_EQ(outline.stroke->dashLengths[0], 2.0f);
    EXPECT_FLOAT_EQ(outline.stroke->dashLengths[1], 2.0f);
    // The phase is held to a range rather than to one value.
    EXPECT_GE(outline.stroke->dashPhase, -800.0f);
    EXPECT_LE(outline.stroke->dashPhase, 800.0f);
    EXPECT_EQ(outline.blendMode, VectorShapeBlendMode::normal);
}

TEST(SelectionMask, RenderingDrawsIntoTheMaskAndRestoresTheTarget) {
    test::TextureManager tm;
    OverlayRenderContext context = contextScaledBy(1);
    context.resourceManager = tm.manager;
    SelectionMaskSource selection;
    selection.areas.push_back({true, rectangle(0, 0, 8, 8)});

    RecordingNodes queue;
    // Passing no existing mask makes the function create one from the manager.
    const TextureHandle mask =
        renderSelectionMask(selection, queue, context, std::nullopt, TexturePixelFormat::rgba16, true);
    // The mask covers the whole canvas, not just the 8 by 8 area.
    EXPECT_EQ(mask.size(), (Int2{64, 32}));
    EXPECT_EQ(mask.pixelFormat(), TexturePixelFormat::rgba16);
    // The caller's capture and the queue's.
    EXPECT_EQ(tm.manager->captureCount(mask.id()), 2u);
    const int64_t usage = tm.manager->memoryUsage(ResourceType::texture);
    // rgba16 takes 8 bytes a pixel, so the one mask accounts for all 16384 bytes in use.
    EXPECT_EQ(usage, 64 * 32 * 8);

    // Expected order: get the current target, set the mask, clear, draw the shapes, release the
    // mask, restore the target. There is no blur node, as the selection has no soft edge.
    ASSERT_EQ(queue.nodes.size(), 6u);
    const auto* previous = std::get_if<GetTarget>(&queue.nodes[0]);
    const auto* toMask = std::get_if<SetTarget>(&queue.nodes[1]);
    const auto* restore = std::get_if<SetTarget>(&queue.nodes[5]);
    const auto* release = std::get_if<Release>(&queue.nodes[4]);
    // get_if gives null for a node of another kind, so this must pass before the pointers are
    // used.
    ASSERT_TRUE(previous && toMask && restore && release);
    EXPECT_TRUE(std::holds_alternative<Clear>(queue.nodes[2]));
    EXPECT_TRUE(std::holds_alternative<MaskShapesNode>(queue.nodes[3]));
    EXPECT_EQ(toMask->loadAction, gpu::LoadAction::clear);
    EXPECT_EQ(toMask->target->loadAction, gpu::LoadAction::clear);
    EXPECT_FALSE(toMask->target->scissorRect);
    EXPECT_FALSE(toMask->target->resolveTexture);
    EXPECT_EQ(toMask->target->texture->resolvedHandle(), mask);
    // Both nodes must share one object: the target that the first node stores when the queue runs
    // is the one the last node sets again.
    EXPECT_EQ(restore->target, previous->target);
    // Loading keeps what was already drawn in the caller's target; clearing would wipe it.
    EXPECT_EQ(restore->loadAction, gpu::LoadAction::load);
    EXPECT_FALSE(previous->target->texture->isInitialized());  // the queue resolves it when it runs
    EXPECT_EQ(release->handle->id(), mask.id());

    // Drawing again into the same mask makes no new texture.
    RecordingNodes again;
    // The given mask wins over the requested bgra8 format, so the handle keeps rgba16. The capture
    // count rises only from 2 to 3: the new release node needs its own capture, and the caller
    // keeps the one it had.
    const TextureHandle reused = renderSelectionMask(selection, again, context, mask, TexturePixelFormat::bgra8, false);
    EXPECT_EQ(reused, mask);
    EXPECT_EQ(reused.pixelFormat(), TexturePixelFormat::rgba16);
    EXPECT_EQ(tm.manager->captureCount(mask.id()), 3u);
    EXPECT_EQ(tm.manager->memoryUsage(ResourceType::texture), usage);
    EXPECT_EQ(std::get<SetTarget>(again.nodes[1]).target->texture->resolvedHandle(), mask);

    // The two release nodes run.
    tm.manager->release(*release->handle);
    // Each recorded release gives back one capture, 3 down to 1. What remains is the caller's,
    // released last.
    tm.manager->release(*std::get<Release>(again.nodes[4]).handle);
    EXPECT_EQ(tm.manager->captureCount(mask.id()), 1u);
    tm.manager->release(mask);
}

}  // namespace
}  // namespace pemlark
