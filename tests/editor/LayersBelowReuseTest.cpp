// The editor's frame putting back the pixels an earlier frame drew for the layers below the
// selected one: over seeded edits of layers below, in and above the selected one (undoable edits
// of vector layers, pixel edits in place, visibility and clipping, live edits without a record),
// frame and selection changes, undo and redo, whole and scissored frames, every frame is the one
// drawn with every layer, bit for bit.
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <functional>
#include <random>

namespace pemlark::test {
namespace {

class LayersBelowReuseTest : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        showWorldAsCanvasPixels();
        // Bottom to top: paint (the fixture's, with a pixel layer), a, the group g of g.c0 and
        // g.c1, b (with a pixel layer), c clipping to b, d and e.
        pixels.push_back(painted(*drawing, "paint.px", 1, IntRect{{6, 8}, {70, 50}}));
        vectors.push_back(addSquare(clip(), *drawing, "paint.v", Rect{{30, 20}, {40, 30}}));
        timeline("a");
        auto g = std::make_shared<GroupLayer>(GUID("g"));
        clip().layers.add(g);
        clip().data.animationLayerOrder.push_back(g->id());
        clip().markLayerAsAdded(g->id());
        for (const char* child : {"g.c0", "g.c1"}) {
            timeline(child);
            std::erase(clip().data.animationLayerOrder, GUID(child));
            clip().layers[GUID(child)]->parentGroupId = g->id();
            g->children.push_back(GUID(child));
        }
        timeline("b");
        pixels.push_back(painted(*clip().drawings[GUID("b.1")], "b.px", 2, IntRect{{40, 30}, {60, 50}}));
        timeline("c")->maskingData.clipping = true;
        timeline("d");
        timeline("e");
        selectable = {"paint", "a", "g", "g.c0", "g.c1", "b", "c", "d", "e"};
        editor().setCurrentFrame(1);
        ed().setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
        ed().refresh();
        size = canvas->size();
        for (auto* t : {&reused, &drawn}) {
            *t = getAndCaptureTexture(manager(), TextureDescriptor::create(size, canvas->pixelFormat()));
            const std::vector<std::byte> zero(Texture::getPixelData(**t, std::nullopt, 0).size());
            Texture::write(zero, **t, std::nullopt, 0);
        }
    }
    void TearDown() override {
        for (auto* t : {&reused, &drawn})
            if (*t) manager().release(**t);
        vectors.clear();
        pixels.clear();
        PixelTextureFixture::TearDown();
    }

    // A frame-by-frame layer on top with drawings on frames 1-2 and 3-4, two squares each in
    // colours that let some of what lies below show through.
    std::shared_ptr<StandardAnimationLayer> timeline(const std::string& name) {
        auto layer = addTimelineLayer(clip(), name, {{1, 2}, {3, 4}});
        for (const int64_t start : {1, 3})
            for (int i = 0; i < 2; ++i) {
                const float k = float(vectors.size());
                auto v = addSquare(clip(), *clip().drawings[GUID(name + "." + std::to_string(start))],
                                   name + "." + std::to_string(start) + ".v" + std::to_string(i),
                                   Rect{{std::fmod(k * 23, 90.0f), std::fmod(k * 17, 60.0f)}, {30 + 3 * float(i), 26}});
                v->shapes.front().fill = Fill::color({0.2f + std::fmod(k * 0.13f, 0.8f), 0.5f, 0.9f - 0.1f * float(i), 0.6f});
                vectors.push_back(v);
            }
        return layer;
    }

    // The editor's frame into the texture within the scissor rectangle, over a clear colour, as
    // the canvas records it; the texture's pixels afterwards.
    std::vector<std::byte> frame(const std::shared_ptr<Texture>& into, const std::optional<IntRect>& scissor,
                                 bool reuse) {
        setReusesLayersBelow(editor(), reuse);
        RenderQueue queue;
        queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(into, gpu::LoadAction::load, scissor)));
        queue.push(SetRenderTargetNode(into->handle(), gpu::LoadAction::load, scissor));
        queue.push(ClearColorNode(RGBAColor({0.1f, 0.2f, 0.3f}, 1)));
        (void)editorRender(editor(), *canvas, queue, std::nullopt);
        queue.push(EndDisplaySegmentNode());
        engine->renderer()->render(queue.graph(), RenderTarget(into, gpu::LoadAction::load), RenderMode::editing, false);
        return Texture::getPixelData(*into, std::nullopt, 0);
    }

    // The reusing frame and the frame drawn with every layer, compared byte for byte; the count of
    // frames that put the layers below back in between.
    int64_t reusedFramesAndCompare(const std::optional<IntRect>& region, const std::string& what) {
        const std::vector<std::byte> expected = frame(drawn, region, false);
        const int64_t before = framesReusingLayersBelow(editor());
        const std::vector<std::byte> actual = frame(reused, region, true);
        EXPECT_EQ(differingBytes(actual, expected), 0u) << what;
        return framesReusingLayersBelow(editor()) - before;
    }
    static size_t differingBytes(const std::vector<std::byte>& a, const std::vector<std::byte>& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
        return differing;
    }

    template <class T>
    T& pick(std::vector<T>& list) {
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
    }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // One seeded change of the clip, the selection or the frame, and the refresh after it.
    void change() {
        const auto& v = vectorLayerProperties();
        switch (below(11)) {
        case 0:
            // Half the time d or e, above the clipping run (a mask above keeps the layers below
            // from being put back).
            selectLayer(editor(), GUID(below(2) ? pick(selectable) : std::string(below(2) ? "d" : "e")), true);
            break;
        case 1:
            editor().setCurrentFrame(1 + below(4));
            break;
        case 2: {
            // A vector layer below 1 draws through a group, which keeps the layers below from being
            // put back while it lies above: most go back to 1.
            VectorLayer& layer = *pick(vectors);
            edit(ed(), "", layer, v.opacity, below(4) ? 1.0f : 0.3f + 0.1f * float(below(7)));
            break;
        }
        case 3: {
            VectorLayer& layer = *pick(vectors);
            std::vector<VectorLayerShape> shapes = layer.shapes;
            shapes.front() = squareShape(Rect{{float(below(100)), float(below(70))}, {float(10 + below(30)), 20}});
            shapes.front().fill = Fill::color({0.9f, 0.4f, 0.1f, 0.7f});
            edit(ed(), "", layer, v.shapes, std::move(shapes));
            break;
        }
        case 4: {
            BaseLayer& layer = *clip().layers[GUID(pick(selectable))];
            edit(ed(), "", layer, baseLayerProperties().visible, !layer.visible);
            break;
        }
        case 5: {
            PixelLayer& layer = *pick(pixels);
            const IntRect area = textureOf(layer)->contentArea;
            const IntRect region{area.origin + Int2{below(10), below(10)}, {10 + below(20), 10 + below(20)}};
            paint(layer, Paint{region.intersect(area), area, uint32_t(3 + below(50))});
            break;
        }
        case 6: {
            // A tool's live edit: the layer changed and marked, no record.
            VectorLayer& layer = *pick(vectors);
            layer.shapes.front() = squareShape(Rect{{float(below(100)), float(below(70))}, {25, float(10 + below(30))}});
            clip().markLayerAsUpdated(layer.id());
            ed().setNeedsRefresh(RefreshFlags::changeToolState);
            break;
        }
        case 7: {
            BaseLayer& layer = *clip().layers[GUID(below(2) ? "c" : "d")];
            LayerMaskingData masking = layer.maskingData;
            masking.clipping = !masking.clipping;
            edit(ed(), "", layer, baseLayerProperties().maskingData, masking);
            break;
        }
        case 8:
            if (!history().undoStack().empty()) pemlark::undo(ed());
            break;
        case 9:
            if (!history().redoStack().empty()) pemlark::redo(ed());
            break;
        default:
            break;  // the same frame again
        }
        ed().refresh();
    }

    std::optional<IntRect> scissor() {
        if (below(2)) return std::nullopt;
        const Int2 origin{below(int(size.x) - 8), below(int(size.y) - 8)};
        return IntRect{origin, {8 + below(int(size.x - origin.x) - 7), 8 + below(int(size.y - origin.y) - 7)}};
    }

    // Every kind of change below the selected layer d draws the layers below again in the next frame,
    // and the frame after puts them back; changes of d and of what lies above keep them. Every frame
    // is the one drawn with every layer, whole and scissored.
    void checkEveryKindOfChange(const std::optional<IntRect>& region) {
        const auto& v = vectorLayerProperties();
        const auto& p = pixelLayerProperties();
        const auto vector = [&](const char* id) -> VectorLayer& {
            return *std::dynamic_pointer_cast<VectorLayer>(clip().layers[GUID(id)]);
        };
        const auto moveToIndex = [&](const char* id, int64_t index) {
            moveLayer(editor(), {{{GUID(id), std::nullopt, std::nullopt, index}}});
        };
        struct Case {
            const char* what;
            bool drawsBelowAgain;
            std::function<void()> change;
            std::function<void()> before = {};  // an edit before the cache is filled
            bool reusesInTheFrameAfter = true;
        };
        // Cases that move layers come late, the frame change last: what lies below d changes with them.
        const Case cases[] = {
            {"an edit of the selected layer's shapes", false,
             [&] { edit(ed(), "", vector("d.1.v0"), v.shapes, {squareShape(Rect{{5, 5}, {40, 40}})}); }},
            {"a live edit of the selected layer", false,
             [&] {
                 vector("d.1.v1").shapes.front() = squareShape(Rect{{50, 10}, {20, 60}});
                 clip().markLayerAsUpdated(GUID("d.1.v1"));
                 ed().setNeedsRefresh(RefreshFlags::changeToolState);
             }},
            {"an edit of a layer above", false,
             [&] { edit(ed(), "", vector("e.1.v0"), v.shapes, {squareShape(Rect{{70, 8}, {25, 25}})}); }},
            // A change of visibility anywhere drops the kept pixels: the render data does not mark it.
            {"a layer above hidden", true, [&] { changeLayerVisibility(editor(), {GUID("e"), false}); }},
            {"an undoable edit of shapes below", true,
             [&] { edit(ed(), "", vector("a.1.v0"), v.shapes, {squareShape(Rect{{12, 40}, {50, 20}})}); }},
            // The clip keeps the marks of a live edit until the tool records its step: until then
            // every frame draws the layers below again.
            {"a live edit below without a record", true,
             [&] {
                 vector("g.c1.1.v0").shapes.front() = squareShape(Rect{{60, 50}, {30, 30}});
                 clip().markLayerAsUpdated(GUID("g.c1.1.v0"));
                 ed().setNeedsRefresh(RefreshFlags::changeToolState);
             },
             {}, false},
            {"a pixel edit below", true,
             [&] { paint(*pixels[1], Paint{IntRect{{45, 35}, {20, 20}}, textureOf(*pixels[1])->contentArea, 77}); }},
            {"a layer below hidden", true, [&] { changeLayerVisibility(editor(), {GUID("a"), false}); }},
            {"a layer below shown", true, [&] { changeLayerVisibility(editor(), {GUID("a"), true}); }},
            {"a content layer below hidden", true,
             [&] { edit(ed(), "", *clip().layers[GUID("b.1.v1")], baseLayerProperties().visible, false); }},
            {"the opacity of a vector layer below", true,
             [&] { edit(ed(), "", vector("b.1.v0"), v.opacity, 0.35f); }},
            {"the opacity of a pixel layer below", true, [&] { edit(ed(), "", *pixels[0], p.opacity, 0.5f); }},
            {"the blend mode of a pixel layer below", true,
             [&] { edit(ed(), "", *pixels[1], p.blendMode, BlendMode::multiply); }},
            {"the blend mode of a group below", true,
             [&] {
                 auto& group = *std::dynamic_pointer_cast<GroupLayer>(clip().layers[GUID("g")]);
                 edit(ed(), "", group, groupLayerProperties().blendMode, BlendMode::screen);
             }},
            {"clipping below turned off", true,
             [&] {
                 LayerMaskingData masking = clip().layers[GUID("c")]->maskingData;
                 masking.clipping = false;
                 edit(ed(), "", *clip().layers[GUID("c")], baseLayerProperties().maskingData, masking);
             }},
            {"an undo of an edit above", true, [&] { pemlark::undo(ed()); },
             [&] { edit(ed(), "", vector("e.1.v1"), v.shapes, {squareShape(Rect{{60, 30}, {20, 20}})}); }},
            {"layers below reordered", true, [&] { moveToIndex("a", 5); }},
            {"a layer below moved above", true, [&] { moveToIndex("a", 99); }},
            {"a layer above moved below", true, [&] { moveToIndex("e", 3); }},
            {"the frame", true, [&] { editor().setCurrentFrame(3); }},
        };
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (region ? ", scissored" : ", whole");
            if (c.before) {
                c.before();
                ed().refresh();
            }
            selectLayer(editor(), GUID("d"), true);
            ed().refresh();
            (void)reusedFramesAndCompare(region, what + ": the frame that fills the cache");
            ASSERT_EQ(reusedFramesAndCompare(region, what + ": the frame before the change"), 1) << what;
            c.change();
            ed().refresh();
            EXPECT_EQ(reusedFramesAndCompare(region, what + ": the frame after the change"), c.drawsBelowAgain ? 0 : 1)
                << what;
            EXPECT_EQ(reusedFramesAndCompare(region, what + ": the frame after that"), c.reusesInTheFrameAfter ? 1 : 0)
                << what;
            if (!c.reusesInTheFrameAfter) {
                ed().setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
                ed().refresh();
                (void)reusedFramesAndCompare(region, what);
            }
            if (HasFailure()) return;
        }
    }

    std::mt19937 rng;
    std::vector<std::shared_ptr<VectorLayer>> vectors;
    std::vector<std::shared_ptr<PixelLayer>> pixels;
    std::vector<std::string> selectable;
    Int2 size;
    std::shared_ptr<Texture> reused, drawn;
};

TEST_F(LayersBelowReuseTest, EveryFrameIsTheOneDrawnWithEveryLayerOverSeededEditsAndUndo) {
    constexpr int STEPS = 150;
    for (const uint32_t seed : {1u, 2u}) {
        rng.seed(seed);
        const int64_t before = framesReusingLayersBelow(editor());
        for (int step = 0; step < STEPS; ++step) {
            change();
            const std::optional<IntRect> region = scissor();
            (void)reusedFramesAndCompare(
                region, "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ", selected " +
                            (state().selectedAnimationLayer ? state().selectedAnimationLayer->text() : "none") +
                            ", frame " + std::to_string(editor().currentFrame()));
            if (HasFailure()) return;
        }
        // The layers below were put back in some of the frames, scissored ones among them: not where
        // the frame's region lies outside the kept one.
        EXPECT_GE(framesReusingLayersBelow(editor()) - before, STEPS / 30) << "seed " << seed;
    }
}

TEST_F(LayersBelowReuseTest, AFrameAfterAnEditBelowOrAnUndoDrawsTheLayersBelowAgain) {
    selectLayer(editor(), GUID("d"), true);
    ed().refresh();
    (void)frame(reused, std::nullopt, true);
    (void)frame(reused, std::nullopt, true);
    EXPECT_EQ(framesReusingLayersBelow(editor()), 1);

    // An edit of the selected layer keeps them; one of a layer below does not.
    edit(ed(), "", *std::dynamic_pointer_cast<VectorLayer>(clip().layers[GUID("d.1.v0")]), vectorLayerProperties().shapes,
              {squareShape(Rect{{20, 20}, {30, 30}})});
    ed().refresh();
    (void)frame(reused, std::nullopt, true);
    EXPECT_EQ(framesReusingLayersBelow(editor()), 2);
    edit(ed(), "", *clip().layers[GUID("a.1.v0")], vectorLayerProperties().opacity, 0.5f);
    ed().refresh();
    (void)frame(reused, std::nullopt, true);
    EXPECT_EQ(framesReusingLayersBelow(editor()), 2);
    (void)frame(reused, std::nullopt, true);
    EXPECT_EQ(framesReusingLayersBelow(editor()), 3);

    // An undo, whatever it changed.
    pemlark::undo(ed());
    ed().refresh();
    (void)frame(reused, std::nullopt, true);
    EXPECT_EQ(framesReusingLayersBelow(editor()), 3);

    // A region larger than the one kept.
    (void)frame(reused, IntRect{{0, 0}, {20, 20}}, true);
    EXPECT_EQ(framesReusingLayersBelow(editor()), 4);
    edit(ed(), "", *clip().layers[GUID("a.1.v0")], vectorLayerProperties().opacity, 0.25f);
    ed().refresh();
    (void)frame(reused, IntRect{{0, 0}, {20, 20}}, true);
    (void)frame(reused, std::nullopt, true);
    EXPECT_EQ(framesReusingLayersBelow(editor()), 4);
}

TEST_F(LayersBelowReuseTest, EachKindOfChangeBelowDrawsTheLayersBelowAgainAndChangesAboveDoNot) {
    checkEveryKindOfChange(std::nullopt);
}

TEST_F(LayersBelowReuseTest, EachKindOfChangeBelowDrawsTheLayersBelowAgainInAScissoredFrame) {
    checkEveryKindOfChange(IntRect{{10, 12}, {70, 44}});
}

// A vector layer of fill and stroke above at an opacity below 1 is drawn through a group, which
// the renderer draws ahead of the rest of the frame where the layers below are put back and in
// place where they are drawn: the frames differ in where their passes end, and are the same.
TEST_F(LayersBelowReuseTest, AGroupAboveDrawnThroughATemporaryTargetKeepsTheLayersBelow) {
    selectLayer(editor(), GUID("d"), true);
    ed().refresh();
    (void)reusedFramesAndCompare(std::nullopt, "the frame that fills the cache");
    EXPECT_EQ(reusedFramesAndCompare(std::nullopt, "plain layers above"), 1);
    auto& above = *std::dynamic_pointer_cast<VectorLayer>(clip().layers[GUID("e.1.v1")]);
    edit(ed(), "", above, vectorLayerProperties().opacity, 0.7f);
    ed().refresh();
    EXPECT_EQ(reusedFramesAndCompare(std::nullopt, "a group above"), 1);
    EXPECT_EQ(reusedFramesAndCompare(std::nullopt, "a group above, the frame after"), 1);
    edit(ed(), "", above, vectorLayerProperties().opacity, 1.0f);
    ed().refresh();
    EXPECT_EQ(reusedFramesAndCompare(std::nullopt, "plain layers above again"), 1);
}

}  // namespace
}  // namespace pemlark::test
