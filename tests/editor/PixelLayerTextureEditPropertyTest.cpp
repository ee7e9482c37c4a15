// Random pixel edits on a real project, checked against the images the CPU expects: strokes that
// grow, shrink and empty a layer's content area, on textures shared with a duplicate or not, with
// the brush sub-tool holding the layer or not. Undoing everything gives back the first images,
// redoing everything the last, the duplicate never changes, and once the history is gone no
// texture keeps a capture.
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <random>

namespace pemlark {
namespace {

using test::LayerImage;

class PixelLayerTextureEditPropertyTest : public test::PixelTextureFixture {};

TEST_F(PixelLayerTextureEditPropertyTest, RandomEditsUndoAndRedoToTheImagesOfEachStep) {
    constexpr int SEEDS = 8;
    constexpr int EDITS = 10;
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
        const std::string name = "layer " + std::to_string(seed);
        auto layer = pixelLayer(name, filled(IntRect{0, 0, 6, 5}, [&](Int2 p) { return paintColour(p, seed); }));
        auto duplicate = pixelLayer(name + " duplicate");
        auto subTool = std::make_shared<test::HoldingSubTool>(ed(), [this](const GUID& id) { return imageOf(id); });
        setPixelLayerEditDelegate(ed(), subTool);

        std::vector<LayerImage> images{imageOf(layer->id())};
        LayerImage duplicated;
        std::vector<std::shared_ptr<PixelLayerTextureEditAction>> records;
        for (int i = 0; i < EDITS; ++i) {
            const LayerImage& now = images.back();
            // Sometimes a duplicate shares the layer's texture before the stroke.
            if (uniform(0, 2) == 0 && test::hasPixels(now.area) && !textureOf(*duplicate)) {
                resources().addSharedOwner(*textureOf(*layer), layer->owner(), duplicate->owner());
                duplicated = now;
            }
            IntRect region{uniform(-4, 8), uniform(-4, 8), uniform(1, 6), uniform(1, 6)};
            const IntRect grown = now.area.unionWith(region);
            IntRect newArea = grown;
            const int64_t kind = uniform(0, 5);
            if (kind == 0) newArea = IntRect{};  // emptied
            if (kind == 1) {                      // shrunk on three sides
                newArea = IntRect(grown.origin + Int2{1, 0}, grown.size - Int2{2, 1});
                if (!test::hasPixels(newArea)) newArea = IntRect{};
            }
            // What leaves the area was changed too: the region of the edit covers it.
            if (kind <= 1) region = grown;
            records.push_back(paint(*layer, {region, newArea, uint32_t(seed * 100 + i)}));
            images.push_back(imageOf(layer->id()));
            ASSERT_EQ(images.back().area, newArea);
        }

        // Undo all, redo all and undo all again, the sub-tool holding the layer on every other step.
        auto check = [&](size_t step) {
            subTool->holding.reset();
            EXPECT_EQ(imageOf(layer->id()), images[step]) << "after reaching step " << step;
            if (textureOf(*duplicate)) {
                EXPECT_EQ(imageOf(duplicate->id()), duplicated) << "the duplicate keeps its pixels";
            }
        };
        auto hold = [&](size_t step) {
            if (step % 2) subTool->holding = layer->id();
        };
        for (size_t step = EDITS; step-- > 0;) {
            hold(step);
            pemlark::undo(ed());
            check(step);
        }
        for (size_t step = 1; step <= EDITS; ++step) {
            hold(step);
            pemlark::redo(ed());
            check(step);
        }
        for (size_t step = EDITS; step-- > 0;) {
            hold(step + 1);
            pemlark::undo(ed());
            check(step);
        }
        EXPECT_GT(subTool->applied, 0);

        for (const auto& r : records) {
            if (r->oldContent) made.insert(r->oldContent->id());
            if (r->newContent) made.insert(r->newContent->id());
        }
        setPixelLayerEditDelegate(ed(), {});
        history().reset();
        for (const auto& r : records) EXPECT_TRUE(r->isDisposed);
        EXPECT_TRUE(engine->projectManager()->library().historyTextures.value().empty());
    }
    expectNoCaptureLeft();
}

}  // namespace
}  // namespace pemlark
