// Merging all visible layers, the automatic merge after a drawing tool and the drawing-layer
// helpers the tools use.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "tests/editor/MergeDownTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::mergedowntest {
namespace {

// The drawing starts as a, hidden, b, g. The anchor b is at index 2, so the merged layer goes in
// there and pushes b to index 3. Invisible layers count towards the position but give no shapes.
TEST_F(MergeDownTest, MergeAllVisibleMakesOneVectorLayerAtTheAnchorsPlaceAndKeepsTheSources) {
    const auto a = vector("a", {{0, 0}, {1, 1}});
    const auto hidden = vector("hidden", {{50, 0}, {1, 1}});
    hidden->visible = false;
    const auto b = path("b", {{10, 0}, {1, 1}});
    const auto g = group("g");
    vector("g.child", {{20, 0}, {1, 1}}, g.get());
    const auto before = record();
    // Taken just before the merge, because building the layers may have added steps of its own.
    // Exactly one more step means that a single undo takes the whole merge back.
    const size_t stepsBefore = steps();
    mergeAllVisibleLayers(editor(), MergeAll{b->id()});
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.merge_all_visible");
    ASSERT_EQ(drawing->layers.size(), 5u);
    const auto merged = layer<VectorLayer>(drawing->layers[2]);
    ASSERT_TRUE(merged);
    EXPECT_EQ(drawing->layers[3], b->id());
    EXPECT_EQ(merged->name, "b");
    EXPECT_EQ(ed().selectedLayer(), merged->id());
    // Shapes follow the drawing order from bottom to top: a at x 0, b at 10, the group's child at
    // 20. The hidden layer's 50 must not appear. The path layer and the nested child both end up
    // as shapes of the one vector layer.
    EXPECT_EQ(firstPoints(*merged), (std::vector<Float2>{{0, 0}, {10, 0}, {20, 0}}));
    for (const auto& source : {a->id(), hidden->id(), b->id(), g->id()}) EXPECT_TRUE(clip().layers[source]);
    expectUndoRedo(before);
}

// Merging all visible vector layers adds one layer that draws what they drew: the frame is as
// before with the sources shown, with them hidden (the new layer alone), and after the undo. A
// hidden source contributes nothing.
TEST_F(MergeDownTest, MergeAllVisibleMakesALayerThatDrawsTheFrameOfTheVisibleLayers) {
    // Each source differs in position, scale, stroke or nesting, so a transform dropped or applied
    // twice in the merge would move pixels and break the frame comparison.
    const auto a = vector("a", {{10, 8}, {40, 30}});
    a->transform = placedAt({6, 4});
    a->shapes[0].strokeWidth = 2;
    a->shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
    const auto hidden = vector("hidden", {{100, 70}, {10, 10}});
    hidden->visible = false;
    const auto b = path("b", {{0, 0}, {16, 12}});
    b->transform = placedAt({30, 20}, 2);
    const auto g = group("g");
    g->transform = placedAt({-4, 40}, 2);
    const auto child = vector("g.child", {{10, 0}, {8, 8}}, g.get());
    child->transform = placedAt({2, 1});
    child->shapes[0].strokeWidth = 1;
    child->shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
    path("g.path", {{14, 4}, {8, 8}}, {1, 1, 0, 1}, g.get());
    // The layers were changed directly rather than through an edit, so everything is marked dirty
    // by hand before the reference frame is drawn.
    clip().refreshFlags.allAreDirty = true;
    const auto before = frame();
    // Without this floor, a blank reference frame would match a blank result and the comparisons
    // below would prove nothing.
    ASSERT_GT(paintedPixels(before), 1000);

    mergeAllVisibleLayers(editor(), MergeAll{b->id()});

    ASSERT_EQ(drawing->layers.size(), 5u);
    const auto merged = layer<VectorLayer>(drawing->layers[2]);
    ASSERT_TRUE(merged);
    expectFrame(before, "after the merge");
    // Switches only the three top-level sources. The group's children follow their group, and the
    // hidden layer is left out so that it stays invisible in every comparison.
    const auto showSources = [&](bool shown) {
        for (const auto& source : {a->id(), b->id(), g->id()}) {
            clip().layers[source]->visible = shown;
            clip().markLayerAsUpdated(source);
        }
        clip().refreshFlags.allAreDirty = true;
    };
    // With the sources still shown, they could cover for something the merged layer lacks. Hiding
    // them makes the new layer account for the whole frame.
    showSources(false);
    expectFrame(before, "the merged layer alone");
    // The visibility was changed outside the history, so the undo would not bring it back. It is
    // restored by hand first.
    showSources(true);
    pemlark::undo(ed());
    lookUpAgain();
    EXPECT_FALSE(clip().layers[merged->id()]);
    expectFrame(before, "after its undo");
}

TEST_F(MergeDownTest, MergeAllVisibleChoosesAGroupOrNothingWhenVectorsCannotHoldTheLayers) {
    // Only invisible layers: an empty vector layer.
    vector("hidden", {{0, 0}, {1, 1}})->visible = false;
    mergeAllVisibleLayers(editor(), MergeAll{drawing->layers[0]});
    // Even with nothing to merge a layer is made: it takes index 0, and the hidden anchor moves up
    // to index 1.
    ASSERT_EQ(drawing->layers.size(), 2u);
    EXPECT_TRUE(layer<VectorLayer>(drawing->layers[0])->shapes.empty());

    // A group whose path child is trimmed cannot become one vector layer: the result is a group
    // holding copies of its children, which stay where they are.
    drawing->layers.clear();
    const auto g = group("g");
    const auto child = path("g.child", {{3, 0}, {1, 1}}, {0, 0, 1, 1}, g.get());
    // The trim is the only thing that sets this path apart from the mergeable ones above, so it
    // alone decides between a vector layer and a group.
    child->endTrim = 0.5f;
    const auto before = record();
    mergeAllVisibleLayers(editor(), MergeAll{g->id()});
    ASSERT_EQ(drawing->layers.size(), 2u);
    const auto made = layer<GroupLayer>(drawing->layers[0]);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->collapsed);
    ASSERT_EQ(made->children.size(), 1u);
    const auto copy = layer<PathLayer>(made->children[0]);
    ASSERT_TRUE(copy);
    // A new id with an equal path shows a real copy. Sharing the child's id would put one layer
    // into two groups.
    EXPECT_NE(copy->id(), child->id());
    EXPECT_EQ(copy->path, child->path);
    EXPECT_EQ(copy->parentGroupId, made->id());
    EXPECT_EQ(g->children, (std::vector<GUID>{child->id()}));
    expectUndoRedo(before);

    // A visible text layer calls for pixels: one pixel layer of everything visible at the
    // anchor's place, the sources kept.
    drawing->layers.clear();
    const auto v = vector("v", {{10, 8}, {20, 16}});
    const auto text = add<TextLayer>("t");
    const auto textBefore = record();
    const size_t stepsBefore = steps();
    mergeAllVisibleLayers(editor(), MergeAll{text->id()});
    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.merge_all_visible");
    // The order is now v, the pixel layer, the text layer: the result takes the anchor's index 1
    // and moves the text to index 2.
    ASSERT_EQ(drawing->layers.size(), 3u);
    EXPECT_EQ(drawing->layers[0], v->id());
    EXPECT_EQ(drawing->layers[2], text->id());
    const auto pixels = layer<PixelLayer>(drawing->layers[1]);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->name, "t");
    EXPECT_EQ(ed().selectedLayer(), pixels->id());
    const auto image = ownedPixels(pixels->id());
    ASSERT_TRUE(image);
    // The image is cropped to what was painted. That is exactly v's rectangle, at 10,8 and 20 by
    // 16 in size, so the text layer adds no pixels here and all 320 pixels carry the one colour
    // counted below.
    EXPECT_EQ(image->area, IntRect(10, 8, 20, 16));
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0xFFFF0000u), 20 * 16);
    expectRasterUndoRedo(textBefore, pixels->id());
}

TEST_F(MergeDownTest, APendingAutomaticMergeRunsOnlyWhileActiveAndEnabled) {
    const auto lower = path("lower", {{0, 0}, {1, 1}});
    const auto upper = path("upper", {{5, 0}, {1, 1}});
    ASSERT_TRUE(ed().active());

    setLayerToBeAutoMerged(ed(), upper->id());
    setLayerAutoMergeEnabled(ed(), false);
    // While merging is disabled the call does nothing and also keeps the pending id, so the
    // request is postponed, not dropped.
    performPendingAutoMerge(ed());
    EXPECT_TRUE(clip().layers[upper->id()]);
    EXPECT_EQ(layerToBeAutoMerged(ed()), upper->id());

    setLayerAutoMergeEnabled(ed(), true);
    // Now the other condition is tested alone: merging is enabled but the editor is inactive. The
    // request has to survive this too, since the selection change below still carries it out.
    setActiveFlag(ed(), false);
    performPendingAutoMerge(ed());
    EXPECT_TRUE(clip().layers[upper->id()]);

    // Selecting another layer runs it.
    setActiveFlag(ed(), true);
    const auto before = record();
    // The pending layer is upper and the selection moves to lower. Upper's subpath joins lower's,
    // giving two, and the pending id is cleared so that the merge cannot run twice.
    ed().setSelectedLayer(lower->id());
    EXPECT_FALSE(layerToBeAutoMerged(ed()));
    EXPECT_FALSE(clip().layers[upper->id()]);
    EXPECT_EQ(lower->path.subpaths.size(), 2u);
    expectUndoRedo(before);
}

TEST_F(MergeDownTest, AFreshPathJoinsAMatchingNeighbourOnly) {
    const auto below = path("below", {{0, 0}, {1, 1}});
    const auto fresh = path("fresh", {{5, 0}, {1, 1}});
    const auto above = path("above", {{9, 0}, {1, 1}}, {1, 0, 0, 1});
    // The last argument is an offset from the fresh layer's own place, index 1 of 0 to 2: 1 means
    // the layer above, -1 the one below, and 5 points past the end. A refused merge leaves the
    // fresh layer in the clip, so the same layer serves all three calls.
    autoMergeLayer(ed(), *fresh, 1);  // a different fill above
    EXPECT_TRUE(clip().layers[fresh->id()]);
    autoMergeLayer(ed(), *fresh, 5);  // past the end
    EXPECT_TRUE(clip().layers[fresh->id()]);
    autoMergeLayer(ed(), *fresh, -1);
    EXPECT_FALSE(clip().layers[fresh->id()]);
    EXPECT_EQ(below->path.subpaths.size(), 2u);
    EXPECT_EQ(above->path.subpaths.size(), 1u);
}

TEST_F(MergeDownTest, TheSelectedFrameByFrameLayerTakesDrawingsOnlyInGaps) {
    addDrawing(clip(), *film, "film.6", 6, 8);
    struct Case {
        int64_t frame;
        bool ignoring, accepts;
    };
    // The added drawing covers 6 to 8 with its end included, so 8 is refused and 9 accepted. Frame
    // 5 lies in the gap before it. Frame 2 is occupied and is accepted only when the flag says to
    // ignore that.
    for (const Case c : {Case{2, false, false}, Case{5, false, true}, Case{8, false, false}, Case{9, false, true},
                         Case{2, true, true}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(selectedAnimationLayerAcceptsDrawing(editor(), c.frame, c.ignoring), c.accepts);
    }
    // Frame 5 is a gap and the flag is set, so the lock alone can cause the refusal. It is taken
    // off again below so that the audio case also stands alone.
    film->locked = true;
    EXPECT_FALSE(selectedAnimationLayerAcceptsDrawing(editor(), 5, true));
    film->locked = false;
    film->isAudioLayer = true;
    EXPECT_FALSE(selectedAnimationLayerAcceptsDrawing(editor(), 5, true));
}

TEST_F(MergeDownTest, NewFrameByFrameLayersGoAboveTheSelection) {
    const auto other = addTimelineLayer(clip(), "other");
    selectLayer(editor(), film->id(), true);
    ed().setSelectedTool(std::nullopt);
    const auto above = addAnimationLayerAboveSelection(editor(), false, nullptr);
    ASSERT_TRUE(above);
    const std::vector<GUID>& order = clip().data.animationLayerOrder;
    const auto at = std::find(order.begin(), order.end(), film->id());
    ASSERT_LT(at + 2, order.end() + 1);
    // The new layer lands between film and other, which tells "directly above the selection" apart
    // from "at the top of the timeline".
    EXPECT_EQ(std::vector<GUID>(at, at + 3), (std::vector<GUID>{film->id(), *above, other->id()}));
    EXPECT_EQ(state().selectedAnimationLayer, *above) << "the new layer is chosen";

    // Inside an open group: at the top of its children.
    const auto groupId = addLayer(editor(), AddLayerAction{LayerType::group, {}, {}, {}, 99, false});
    ASSERT_TRUE(groupId);
    const auto g = layer<GroupLayer>(*groupId);
    // The group gets a child first, so that being last among the children differs from being the
    // only child.
    addLayer(editor(), AddLayerAction{LayerType::standard, {}, {}, g->id(), 0, false});
    selectLayer(editor(), g->id(), true);
    const auto inside = addAnimationLayerAboveSelection(editor(), false, nullptr);
    ASSERT_TRUE(inside);
    EXPECT_EQ(g->children.back(), *inside);

    // A frame-by-frame layer selected needs none; a group selected gets one.
    selectLayer(editor(), film->id(), true);
    // A new layer could land in the timeline order or in the group's children. Summing both sizes
    // catches it in either place.
    const size_t count = clip().data.animationLayerOrder.size() + g->children.size();
    ensureDrawingLayerSelected(editor());
    EXPECT_EQ(clip().data.animationLayerOrder.size() + g->children.size(), count);
    selectLayer(editor(), g->id(), true);
    ensureDrawingLayerSelected(editor());
    EXPECT_EQ(clip().data.animationLayerOrder.size() + g->children.size(), count + 1);
    EXPECT_EQ(state().selectedAnimationLayer, g->children.back()) << "the group's new layer is chosen";
}

}  // namespace
}  // namespace pemlark::mergedowntest
