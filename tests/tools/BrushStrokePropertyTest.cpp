// Random brush, eraser and smudge strokes on one layer, seeded: with the alpha lock, a selection
// mask, content growing past the layer's area, shrinking and emptying, and the layer's texture
// shared with another. Against an image model of the layer kept from the pixels read back after
// each stroke: each kept stroke is one step named by its kind, its record's region lies within
// the touched area plus the mark size and holds every changed pixel; undoing them all gives the
// start's pixels and area byte for byte, redoing them all the end's, both shown at once while the
// tool holds the layer and in the layer's own texture after a flush.
#include "tests/tools/BrushToolTestSupport.hpp"

#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/editor/toolhost/Selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace pemlark {
namespace {

using test::holds;
using test::LayerImage;

std::string_view keyOf(ToolType kind) {
    switch (kind) {
        case ToolType::eraser: return "action.eraser_stroke";
        case ToolType::smudge: return "action.smudge_stroke";
        default: return "action.brush_stroke";
    }
}

IntRect expanded(const IntRect& r, int64_t by) { return {r.origin - Int2{by, by}, r.size + Int2{2 * by, 2 * by}}; }
bool within(const IntRect& inner, const IntRect& outer) {
    return inner.size.x == 0 || inner.size.y == 0 ||
           (inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
            inner.maxPoint().x <= outer.maxPoint().x && inner.maxPoint().y <= outer.maxPoint().y);
}

class BrushStrokeProperty : public test::BrushToolFixture {
protected:
    // One seeded run of eight strokes, then every step undone and redone.
    void run(uint32_t seed) {
        std::mt19937 rng(seed);
        const auto coin = [&](double p) { return std::bernoulli_distribution(p)(rng); };
        const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        const std::string id = "paint" + std::to_string(seed);

        // A layer that starts empty or with a patch of the seed's colours.
        LayerImage initial;
        if (coin(0.7)) {
            const IntRect area(int64_t(uniform(0, 60)), int64_t(uniform(0, 40)), int64_t(uniform(8, 60)),
                               int64_t(uniform(8, 50)));
            initial = filled(area, [seed](Int2 p) { return paintColour(p, seed); });
        }
        const auto layer = pixelLayer(id, initial);
        const IntRect maxArea({0, 0}, ed().options().pixelLayerSize);
        use(ToolType::brush, layer->id());
        const LayerImage start = flushedImage(layer->id());
        ASSERT_EQ(start, initial);

        std::vector<LayerImage> states{start};
        std::optional<SharedTexture::Owner> sharer;
        LayerImage sharerImage;
        for (int k = 0; k < 8; ++k) {
            const ToolType kind = std::array{ToolType::brush, ToolType::brush, ToolType::eraser, ToolType::smudge}[rng() % 4];
            SCOPED_TRACE(::testing::Message() << "stroke " << k << " with tool " << int64_t(kind));
            layer->alphaLock = coin(0.25);
            std::optional<IntRect> mask;
            if (coin(0.25)) {
                mask = IntRect(int64_t(uniform(0, 70)), int64_t(uniform(0, 50)), int64_t(uniform(20, 60)),
                               int64_t(uniform(20, 50)));
                Selection selection;
                selection.areas = {SelectionRect{true, Rect(*mask)}};
                setSelection(ed(), selection);
            } else {
                setSelection(ed(), std::nullopt);
            }
            ed().setNeedsRefresh(RefreshFlags::changeSelectionArea);
            if (!sharer && coin(0.3)) {
                // Another layer starts to share the layer's texture: the stroke copies it first.
                flush(ed());
                if (const std::optional<SharedTexture> texture = textureOf(*layer)) {
                    sharer = SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, GUID(id + ".sharer")};
                    resources().addSharedOwner(*texture, layer->owner(), *sharer);
                    sharerImage = imageOf(*sharer);
                }
            }
            BrushTool& tool = use(kind, layer->id());
            const int64_t size = kind == ToolType::eraser && coin(0.3) ? 160 : int64_t(uniform(3, 30));
            tool.controls().setBrushSize(size);
            ed().setColors({RGBColor(Float3{uniform(0, 1), uniform(0, 1), uniform(0, 1)}),
                            RGBColor(Float3{uniform(0, 1), uniform(0, 1), uniform(0, 1)})});
            ed().refresh();

            std::vector<Float2> points;
            const int n = 6 + int(rng() % 30);
            Float2 p{uniform(-20, 140), uniform(-20, 110)};
            for (int i = 0; i < n; ++i) {
                points.push_back(p);
                p = p + Float2{uniform(-9, 9), uniform(-9, 9)};
            }
            const LayerImage before = heldImage();
            ASSERT_EQ(before, states.back()) << "the tool holds the model's pixels";
            const size_t stepsBefore = steps();
            stroke(points);
            const LayerImage after = heldImage();
            EXPECT_TRUE(heldIsClearOutsideItsArea());

            if (steps() == stepsBefore) {
                EXPECT_EQ(after, before) << "a stroke that left no step changed nothing";
                continue;
            }
            ASSERT_EQ(steps(), stepsBefore + 1) << "one step per stroke";
            EXPECT_EQ(lastStepName(), keyOf(kind));
            std::shared_ptr<PixelLayerTextureEditAction> record;
            for (const auto& action : history().undoStack().back().actions)
                if (auto r = std::dynamic_pointer_cast<PixelLayerTextureEditAction>(action)) record = r;
            ASSERT_TRUE(record);
            EXPECT_EQ(record->key, keyOf(kind));
            EXPECT_EQ(record->oldLayerContentArea, before.area);
            const IntRect region = record->modifiedRegionInNewSpace;

            // Within the touched area plus the mark size, and within the layer's area.
            float minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
            for (const Float2 q : points) {
                minX = std::min(minX, q.x), minY = std::min(minY, q.y);
                maxX = std::max(maxX, q.x), maxY = std::max(maxY, q.y);
            }
            const IntRect touched = expanded(IntRect::containing(Rect::fromMinMax({minX, minY}, {maxX, maxY})),
                                             size + 4);
            EXPECT_TRUE(within(region, touched)) << region.description() << " in " << touched.description();
            EXPECT_TRUE(within(region, maxArea));
            if (kind == ToolType::eraser || layer->alphaLock) {
                EXPECT_TRUE(within(region, before.area)) << "erasing and the alpha lock grow nothing";
                EXPECT_TRUE(within(after.area, before.area));
            } else {
                EXPECT_EQ(record->newLayerContentAreaInNewSpace, after.area);
            }
            // Every changed pixel lies in the region, and inside the mask when there was one.
            const IntRect all = before.area.unionWith(after.area);
            for (int64_t y = all.origin.y; y < all.maxPoint().y; ++y)
                for (int64_t x = all.origin.x; x < all.maxPoint().x; ++x) {
                    if (before.at({x, y}) == after.at({x, y})) continue;
                    EXPECT_TRUE(holds(region, {x, y})) << "pixel " << x << "," << y << " changed outside the region";
                    if (mask) { EXPECT_TRUE(holds(expanded(*mask, 1), {x, y})) << "pixel " << x << "," << y << " outside the mask"; }
                    if (HasFailure()) return;
                }
            states.push_back(after);
        }
        setSelection(ed(), std::nullopt);
        ed().setNeedsRefresh(RefreshFlags::changeSelectionArea);
        use(ToolType::brush, layer->id());

        // Undo all: each step shown at once from the surfaces, every other one checked in the
        // layer's texture after a flush.
        for (size_t i = states.size() - 1; i > 0; --i) {
            SCOPED_TRACE(::testing::Message() << "undo to state " << i - 1);
            pemlark::undo(ed());
            EXPECT_EQ(heldImage(), states[i - 1]);
            if (i % 2 == 0) { EXPECT_EQ(flushedImage(layer->id()), states[i - 1]); }
        }
        EXPECT_EQ(flushedImage(layer->id()), start) << "undo all restores the start byte for byte";
        for (size_t i = 1; i < states.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "redo to state " << i);
            pemlark::redo(ed());
            EXPECT_EQ(heldImage(), states[i]);
            if (i % 2 == 1) { EXPECT_EQ(flushedImage(layer->id()), states[i]); }
        }
        EXPECT_EQ(flushedImage(layer->id()), states.back()) << "redo all gives the end";
        if (sharer) { EXPECT_EQ(imageOf(*sharer), sharerImage) << "the sharing layer never changes"; }
        history().reset();
    }
};

TEST_F(BrushStrokeProperty, SeededStrokesUndoToTheStartAndRedoToTheEnd) {
    // PEMLARK_BRUSH_SEEDS runs more seeds (120 pass).
    const char* more = std::getenv("PEMLARK_BRUSH_SEEDS");
    const uint32_t seeds = more ? uint32_t(std::max(1, std::atoi(more))) : 12u;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        run(seed);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace pemlark
