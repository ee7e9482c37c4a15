// Symbols made from layers and from a drawing on a real project: the picture rendered before and
// after, the new clip in the project's resources and clip files, undo, redo and the disposal of
// dropped records; and a symbol pointed at another clip with its pivot carried along.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/commands/SymbolRecords.hpp"
#include "engine/editor/commands/Symbols.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Turns layers or a drawing into symbols in an open editor and checks the result both as pixels
// and as data. Red squares are put into the edited clip, a command moves them into a new clip and
// leaves a symbol layer in their place, and the returned action tells the tests the new clip's
// handle. The tests then follow the same ids through both clips across undo and redo. Pictures are
// compared only after picture() has let the view draw, and a check for enough red comes first
// where an empty picture could pass for an equal one.
class AnimationEditorSymbolsTest : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since the editor is opened on the project it prepares.
        AnimationEditorFixture::SetUp();
        open();
        showWorldAsCanvasPixels();
    }

    [[nodiscard]] ProjectResources& resources() const {
        return *project->resources();
    }
    // Being registered is not the same as being in use: after an undo the new clip's handle is
    // marked as deleted yet still in this set, until its record is dropped.
    [[nodiscard]] bool registered(const AnimationClipHandle& handle) const {
        return resources().animations.read([&](const auto& set) { return set.contains(handle); });
    }
    [[nodiscard]] std::shared_ptr<AnimationClip> clipOf(const AnimationClipHandle& handle) const {
        return engine->animationClips()->get(handle, project->id());
    }
    // A frame-by-frame layer with one drawing over the frames, holding a red square.
    std::shared_ptr<StandardAnimationLayer> squareLayer(const std::string& name, Rect square, int64_t start = 1,
                                                        int64_t end = 1) {
        auto layer = addTimelineLayer(clip(), name, {{start, end}});
        // Ids are built from the name so tests can look things up directly: layer "high" starting
        // at frame 1 has the drawing "high.1" and the square "high.square".
        addSquare(clip(), *clip().getDrawing(layer->drawings[0]), name + ".square", square);
        return layer;
    }
    // Wraps the ids in an action and returns the one the command hands back, from which the tests
    // read the new clip's handle and the id of the layer that took the old ones' place.
    std::shared_ptr<CreateSymbolFromLayersAction> symbolOf(std::unordered_set<GUID> layers) {
        return createSymbolFromLayers(editor(), std::make_shared<CreateSymbolFromLayersAction>(std::move(layers)));
    }
    // The picture on screen once the frames asked for have been drawn.
    image::Image picture() {
        editor().setNeedsRender();
        // Twelve steps of a sixtieth of a second, 0.2 seconds in all, let the requested render
        // reach the view before its image is taken.
        for (int i = 0; i < 12; ++i) wait(1.0 / 60);
        return view->presentedImage();
    }
    // Counts pixels, not channels: the first channel that is off by more than 2 counts the pixel
    // and ends its check. A difference of 2 passes as rounding, 3 does not. The walk goes by the
    // size of a, so b must be at least as large; both come from the same view here.
    static int64_t differingPixels(const image::Image& a, const image::Image& b) {
        int64_t count = 0;
        for (size_t i = 0; i + 3 < a.pixels.size(); i += 4)
            for (size_t c = 0; c < 4; ++c)
                if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 2) {
                    ++count;
                    break;
                }
        return count;
    }
    // Takes byte 2 of a pixel as red and byte 1 as green. Asking for little green as well as much
    // red keeps white from being counted.
    static int64_t redPixels(const image::Image& image) {
        int64_t count = 0;
        for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
            if (int(image.pixels[i + 2]) > 200 && int(image.pixels[i + 1]) < 60) ++count;
        return count;
    }
    // The namespace has to be written out: inside the class the plain name finds this member,
    // which hides the free function.
    void undo() { pemlark::undo(*editor().editor()); }
    void redo() { pemlark::redo(*editor().editor()); }
};

TEST_F(AnimationEditorSymbolsTest, LayersBecomeASymbolThatKeepsThePictureAndUndoesAndRedoes) {
    // The squares span 10-40 by 10-30 and 60-80 by 40-70, and the drawings differ in length, 12
    // and 30 frames. The expected centre and the host's end frame come from these numbers.
    const auto low = squareLayer("low", Rect({10, 10}, {30, 20}), 1, 12);
    const auto high = squareLayer("high", Rect({60, 40}, {20, 30}), 1, 30);
    const auto top = squareLayer("top", Rect({100, 70}, {10, 10}));
    const std::vector<GUID> orderBefore = clip().data.animationLayerOrder;
    const image::Image before = picture();
    // Two blank pictures would also differ by nothing, so the comparisons below mean something
    // only if red is on screen first.
    ASSERT_GT(redPixels(before), 500) << "the squares are drawn";

    const auto action = symbolOf({low->id(), high->id()});
    ASSERT_TRUE(action->newClipHandle && action->symbolLayerId);
    EXPECT_EQ(differingPixels(before, picture()), 0) << "the symbol shows the same picture";

    // The host takes the place of the top-most moved layer; its drawing runs to the longest content.
    std::vector<GUID> expectedOrder = orderBefore;
    // The expected order is built from the old one: low drops out, the host takes high's slot, and
    // top stays after it.
    std::erase(expectedOrder, low->id());
    *std::find(expectedOrder.begin(), expectedOrder.end(), high->id()) = *action->symbolLayerId;
    EXPECT_EQ(clip().data.animationLayerOrder, expectedOrder);
    const auto host = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[*action->symbolLayerId]);
    ASSERT_TRUE(host);
    const std::string name = localized("symbol") + " 1";
    EXPECT_EQ(host->name, name);
    ASSERT_EQ(host->drawings.size(), 1u);
    const auto hostDrawing = clip().getDrawing(host->drawings[0]);
    EXPECT_EQ(hostDrawing->start, 1);
    EXPECT_EQ(hostDrawing->end, 30);
    ASSERT_EQ(hostDrawing->layers.size(), 1u);
    const auto symbol = std::dynamic_pointer_cast<SymbolLayer>(clip().layers[hostDrawing->layers[0]]);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->clip, *action->newClipHandle);
    // Together the squares cover 10-80 by 10-70, so the centre is (45, 40). Position and pivot are
    // equal, which leaves the content where it was drawn.
    EXPECT_EQ(symbol->transform.position, (Float2{45, 40})) << "the centre of the two squares";
    EXPECT_EQ(symbol->transform.pivot, (std::optional<Float2>{Float2{45, 40}}));
    // Both the timeline layers and the squares inside their drawings must have left the edited
    // clip.
    EXPECT_FALSE(clip().layers[low->id()] || clip().layers[GUID("high.square")]);
    EXPECT_EQ(state().selectedAnimationLayer, action->symbolLayerId);

    // The new clip holds the layers over its own background, visible, infinite, not in symbols.
    const auto symbolClip = clipOf(*action->newClipHandle);
    // This pointer is kept through the undo and redo below, to watch the same clip object being
    // emptied and filled again.
    ASSERT_TRUE(symbolClip);
    EXPECT_TRUE(registered(*action->newClipHandle));
    EXPECT_EQ(symbolClip->name(), name);
    // The background comes first, then low and high. The layers were passed as an unordered set,
    // so their order has to be taken from the timeline and not from the call.
    ASSERT_EQ(symbolClip->data.animationLayerOrder.size(), 3u);
    EXPECT_EQ(symbolClip->data.animationLayerOrder[1], low->id());
    EXPECT_EQ(symbolClip->data.animationLayerOrder[2], high->id());
    const auto background =
        std::dynamic_pointer_cast<BackgroundLayer>(symbolClip->layers[symbolClip->data.animationLayerOrder[0]]);
    ASSERT_TRUE(background);
    EXPECT_TRUE(background->visible && background->infinite && !background->includeInSymbols);
    // Layers and drawings keep their ids when they move, so the same lookups work in either clip.
    EXPECT_TRUE(symbolClip->layers[GUID("high.square")] && symbolClip->getDrawing(GUID("low.1")));
    ASSERT_EQ(history().undoStack().size(), 1u);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.createSymbol");

    undo();
    EXPECT_EQ(clip().data.animationLayerOrder, orderBefore);
    EXPECT_FALSE(clip().layers[*action->symbolLayerId] || clip().layers[symbol->id()]);
    EXPECT_FALSE(clip().getDrawing(hostDrawing->id()));
    EXPECT_TRUE(clip().layers[low->id()] && clip().layers[GUID("high.square")] && clip().getDrawing(GUID("high.1")));
    // Undo only marks the clip as deleted. The handle must stay usable, because a redo puts the
    // layers back into this very clip.
    EXPECT_TRUE(resources().isMarkedAsDeleted(*action->newClipHandle));
    EXPECT_EQ(symbolClip->layers.count(), 1) << "the new clip keeps only its background";
    EXPECT_TRUE(symbolClip->drawings.empty());
    EXPECT_EQ(differingPixels(before, picture()), 0);

    redo();
    // The expected order holds the host's id from the first run, so a redo that made a new host
    // would fail here.
    EXPECT_EQ(clip().data.animationLayerOrder, expectedOrder) << "the same host again";
    EXPECT_TRUE(clip().layers[symbol->id()]);
    EXPECT_FALSE(resources().isMarkedAsDeleted(*action->newClipHandle));
    EXPECT_EQ(symbolClip->data.animationLayerOrder.size(), 3u);
    EXPECT_TRUE(symbolClip->layers[GUID("low.square")]);
    EXPECT_EQ(differingPixels(before, picture()), 0);

    // Saved, the symbol and its clip open again from the project's files.
    reopen();
    // From here on things are looked up by id again, since the pointers taken earlier belong to
    // the clips from before the project was reopened.
    open();
    EXPECT_TRUE(clip().layers[*action->symbolLayerId]);
    const auto stored = clipOf(*action->newClipHandle);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), name);
    EXPECT_TRUE(stored->layers[GUID("high.square")] && stored->getDrawing(GUID("low.1")));
}

TEST_F(AnimationEditorSymbolsTest, NamesGroupsHierarchyBackgroundAndCamera) {
    // One layer names the symbol; a second symbol counts the first clip.
    const auto one = squareLayer("Tree", Rect({10, 10}, {10, 10}));
    const auto single = symbolOf({one->id()});
    EXPECT_EQ(clipOf(*single->newClipHandle)->name(), "Tree");
    EXPECT_EQ(clip().layers[*single->symbolLayerId]->name, "Tree");
    const auto a = squareLayer("a", Rect({10, 10}, {10, 10}));
    const auto b = squareLayer("b", Rect({10, 10}, {10, 10}));
    // The number comes from how many symbol clips there are, not from the names in use: the first
    // is called "Tree", yet this one gets 2.
    EXPECT_EQ(clipOf(*symbolOf({a->id(), b->id()})->newClipHandle)->name(), localized("symbol") + " 2");

    // A layer taken out of a group that stays: the host sits in the group, the layer leaves it.
    auto group = std::make_shared<GroupLayer>(GUID("group"));
    clip().layers.add(group);
    clip().data.animationLayerOrder.push_back(group->id());
    const auto inner = squareLayer("inner", Rect({0, 0}, {4, 4}));
    const auto sibling = squareLayer("sibling", Rect({0, 0}, {4, 4}));
    // Membership of a group is stored in three places that must agree: the layer leaves the
    // top-level order, joins the group's children and names the group as its parent.
    for (const auto& layer : {inner, sibling}) {
        std::erase(clip().data.animationLayerOrder, layer->id());
        group->children.push_back(layer->id());
        layer->parentGroupId = group->id();
    }
    // The inner layer hangs under the sibling in the transform hierarchy; a child stays behind.
    const auto child = squareLayer("child", Rect({0, 0}, {4, 4}));
    clip().data.transformHierarchy.roots = {sibling->id()};
    // Makes the chain sibling, inner, child. Only the middle link is turned into a symbol, so the
    // links on both sides have to be joined up again.
    clip().data.transformHierarchy.children = {{sibling->id(), {inner->id()}}, {inner->id(), {child->id()}}};
    const auto grouped = symbolOf({inner->id()});
    const auto groupNow = std::dynamic_pointer_cast<GroupLayer>(clip().layers[group->id()]);
    // The host takes inner's exact place, ahead of the sibling, instead of being added at the end
    // of the group.
    EXPECT_EQ(groupNow->children, (std::vector<GUID>{*grouped->symbolLayerId, sibling->id()}));
    EXPECT_EQ(clip().layers[*grouped->symbolLayerId]->parentGroupId, (std::optional<GUID>{group->id()}));
    const auto groupedClip = clipOf(*grouped->newClipHandle);
    EXPECT_FALSE(groupedClip->layers[inner->id()]->parentGroupId) << "a top-level layer of the new clip";
    const TransformHierarchy& hierarchy = clip().data.transformHierarchy;
    // The host replaces inner as a link of the chain: it hangs under the sibling and takes over
    // the child left behind.
    EXPECT_EQ(hierarchy.children.at(sibling->id()), (std::vector<GUID>{*grouped->symbolLayerId}));
    EXPECT_EQ(hierarchy.children.at(*grouped->symbolLayerId), (std::vector<GUID>{child->id()}));
    // Inner arrives in the new clip with an empty list of children rather than no entry, as at()
    // would throw for a missing one. Its old child is not in that clip.
    EXPECT_EQ(groupedClip->data.transformHierarchy.children.at(inner->id()), (std::vector<GUID>{}));
    undo();
    EXPECT_EQ(clip().layers[inner->id()]->parentGroupId, (std::optional<GUID>{group->id()})) << "undo restores it";
    EXPECT_EQ(std::dynamic_pointer_cast<GroupLayer>(clip().layers[group->id()])->children,
              (std::vector<GUID>{inner->id(), sibling->id()}));
    EXPECT_EQ(clip().data.transformHierarchy.children.at(inner->id()), (std::vector<GUID>{child->id()}));

    // The background and the camera go into the symbol; the clip gets a default background.
    auto camera = std::make_shared<CameraLayer>(GUID("camera"));
    clip().layers.add(camera);
    clip().data.animationLayerOrder.push_back(camera->id());
    // The camera must be named here too; being in the layers and in the order does not make it the
    // clip's camera.
    clip().data.cameraLayer = camera->id();
    const GUID oldBackground = clip().data.animationLayerOrder[0];
    ASSERT_EQ(clip().layers[oldBackground]->type(), LayerType::background);
    const auto special = symbolOf({oldBackground, camera->id()});
    EXPECT_TRUE(special->movedBackgroundLayer);
    EXPECT_EQ(special->movedCameraLayerId, (std::optional<GUID>{camera->id()}));
    const auto specialClip = clipOf(*special->newClipHandle);
    // Only the two moved layers are listed: with a background moved in, the new clip gets none of
    // its own.
    EXPECT_EQ(specialClip->data.animationLayerOrder, (std::vector<GUID>{oldBackground, camera->id()}));
    EXPECT_EQ(specialClip->data.cameraLayer, (std::optional<GUID>{camera->id()}));
    EXPECT_FALSE(clip().data.cameraLayer);
    const auto fresh = std::dynamic_pointer_cast<BackgroundLayer>(clip().layers[clip().data.animationLayerOrder[0]]);
    ASSERT_TRUE(fresh);
    // The replacement is a new layer with its own id, and it is not infinite, unlike the
    // background made for a symbol's clip.
    EXPECT_NE(fresh->id(), oldBackground);
    EXPECT_FALSE(fresh->infinite);
    undo();
    // Undo has to bring back the old background and also remove the substitute, or the clip would
    // hold two.
    EXPECT_EQ(clip().data.animationLayerOrder[0], oldBackground);
    EXPECT_EQ(clip().data.cameraLayer, (std::optional<GUID>{camera->id()}));
    EXPECT_FALSE(clip().layers[fresh->id()]);
    EXPECT_TRUE(specialClip->layers.empty()) << "a moved background leaves nothing behind in the new clip";

    // An empty selection leaves the history untouched.
    const size_t steps = history().undoStack().size();
    symbolOf({});
    EXPECT_EQ(history().undoStack().size(), steps);
}

// What happens to the clip depends on the state of the record when it is dropped: an undone one
// takes its clip along, while one in effect leaves it, since a symbol layer still shows it.
TEST_F(AnimationEditorSymbolsTest, ADroppedRecordDeletesItsClipOnlyWhenUndone) {
    const auto kept = symbolOf({squareLayer("kept", Rect({0, 0}, {4, 4}))->id()});
    const auto undone = symbolOf({squareLayer("undone", Rect({0, 0}, {4, 4}))->id()});
    undo();
    // Undoing alone must not remove the clip, as the step could still be redone.
    ASSERT_TRUE(registered(*undone->newClipHandle));
    // A new step drops the undone one for good.
    symbolOf({squareLayer("later", Rect({0, 0}, {4, 4}))->id()});
    EXPECT_FALSE(registered(*undone->newClipHandle)) << "the undone symbol's clip leaves the project";
    EXPECT_TRUE(registered(*kept->newClipHandle));
    // Dropping the whole history leaves the clips of symbols in effect.
    history().reset();
    EXPECT_TRUE(registered(*kept->newClipHandle));
    EXPECT_TRUE(clip().layers[*kept->symbolLayerId]);
}

TEST_F(AnimationEditorSymbolsTest, ADrawingBecomesASymbolOverTheSameFrames) {
    const auto layer = addTimelineLayer(clip(), "ink", {{1, 10}, {25, 36}, {40, 41}});
    // The middle drawing is used so that there are neighbours on both sides to stay untouched, and
    // a start other than 1 to shift.
    const auto drawing = clip().getDrawing(GUID("ink.25"));
    const auto left = addSquare(clip(), *drawing, "left", Rect({10, 10}, {20, 20}));
    const auto right = addSquare(clip(), *drawing, "right", Rect({70, 50}, {20, 20}));
    auto blur = std::make_shared<GaussianBlurEffect>(GUID("blur"));
    clip().layers.add(blur);
    // The drawing does not list the blur. It hangs on the square by this target id and by the
    // square's own effects list, so the move has to follow that link.
    blur->effectTargetId = right->id();
    blur->radius = 20;  // moved with its target; grown bounds must not stretch the square
    right->effects = std::vector<GUID>{blur->id()};
    // The symbol's clip draws its effects; the editor then draws them too.
    enableEffects(*editor().editor());
    const std::vector<GUID> drawingsBefore = layer->drawings;
    // The playhead must lie within 25-36, or the drawing would not be on screen and both pictures
    // would be blank.
    editor().setCurrentFrame(30);
    const image::Image before = picture();
    // One bare 20 by 20 square has 400 pixels, so the unblurred one alone meets this.
    ASSERT_GE(redPixels(before), 400) << "the sharp square is drawn";

    const auto action =
        createSymbolFromDrawing(editor(), std::make_shared<CreateSymbolFromDrawingAction>(drawing->id()));
    ASSERT_TRUE(action->newClipHandle);
    const image::Image after = picture();
    EXPECT_EQ(differingPixels(before, after), 0) << "the symbol shows the same picture";
    EXPECT_EQ(redPixels(before), redPixels(after));

    const auto currentLayer = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[layer->id()]);
    ASSERT_EQ(currentLayer->drawings.size(), 3u);
    EXPECT_EQ(currentLayer->drawings[0], drawingsBefore[0]);
    // The replacement sits in the middle slot, where the old drawing was, so the layer's time
    // order holds.
    const auto replacement = clip().getDrawing(currentLayer->drawings[1]);
    ASSERT_TRUE(replacement);
    EXPECT_NE(replacement->id(), drawing->id());
    EXPECT_EQ(replacement->start, 25);
    EXPECT_EQ(replacement->end, 36);
    ASSERT_EQ(replacement->layers.size(), 1u);
    const auto symbol = std::dynamic_pointer_cast<SymbolLayer>(clip().layers[replacement->layers[0]]);
    ASSERT_TRUE(symbol);
    // The bare squares cover 10-90 by 10-70, which gives (50, 40). Counting the blur's reach
    // around the right square would move this centre.
    EXPECT_EQ(symbol->transform.pivot, (std::optional<Float2>{Float2{50, 40}}));
    EXPECT_EQ(symbol->transform.position, (Float2{50, 40}));
    EXPECT_FALSE(clip().getDrawing(drawing->id()) || clip().layers[left->id()] || clip().layers[blur->id()]);

    const auto symbolClip = clipOf(*action->newClipHandle);
    // The background and one frame-by-frame layer, made to receive the drawing because a drawing
    // needs a layer to belong to.
    ASSERT_EQ(symbolClip->data.animationLayerOrder.size(), 2u);
    const auto receiver =
        std::dynamic_pointer_cast<StandardAnimationLayer>(symbolClip->layers[symbolClip->data.animationLayerOrder[1]]);
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->drawings, (std::vector<GUID>{drawing->id()}));
    const auto moved = symbolClip->getDrawing(drawing->id());
    ASSERT_TRUE(moved);
    // The drawing is shifted to begin at frame 1 of its new clip: 25-36 less 24 gives 1-12, with
    // the length of 12 frames kept.
    EXPECT_EQ(moved->start, 1);
    EXPECT_EQ(moved->end, 12);
    EXPECT_EQ(moved->layerId, (std::optional<GUID>{receiver->id()}));
    EXPECT_TRUE(symbolClip->layers[left->id()] && symbolClip->layers[right->id()] && symbolClip->layers[blur->id()]);
    EXPECT_EQ(symbolClip->name(), localized("symbol") + " 1") << "numbered, even for one drawing";

    undo();
    const auto restoredLayer = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[layer->id()]);
    EXPECT_EQ(restoredLayer->drawings, drawingsBefore);
    const auto restored = clip().getDrawing(drawing->id());
    ASSERT_TRUE(restored);
    // The shift has to be taken back as well: the drawing returns to 25-36 and to its old layer,
    // not merely to the clip.
    EXPECT_EQ(restored->start, 25);
    EXPECT_EQ(restored->end, 36);
    EXPECT_EQ(restored->layerId, (std::optional<GUID>{layer->id()}));
    EXPECT_TRUE(clip().layers[left->id()] && clip().layers[blur->id()]);
    EXPECT_FALSE(clip().layers[symbol->id()] || clip().getDrawing(replacement->id()));
    EXPECT_TRUE(resources().isMarkedAsDeleted(*action->newClipHandle));
    EXPECT_EQ(symbolClip->layers.count(), 2) << "its background and its frame-by-frame layer stay";
    // Read through the pointer taken before the undo: the receiving layer itself stays, ready for
    // the redo, and only its list is emptied.
    EXPECT_TRUE(receiver->drawings.empty());
    EXPECT_EQ(differingPixels(before, picture()), 0);

    // Redo must bring back the same replacement and symbol ids, and shift the drawing to frame 1 a
    // second time.
    redo();
    EXPECT_EQ(std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[layer->id()])->drawings[1],
              replacement->id());
    EXPECT_TRUE(clip().layers[symbol->id()]);
    EXPECT_EQ(symbolClip->getDrawing(drawing->id())->start, 1);
    EXPECT_TRUE(symbolClip->layers[right->id()]);
    EXPECT_FALSE(resources().isMarkedAsDeleted(*action->newClipHandle));
    EXPECT_EQ(differingPixels(before, picture()), 0);

    // A drawing that is missing does nothing.
    const size_t steps = history().undoStack().size();
    createSymbolFromDrawing(editor(), std::make_shared<CreateSymbolFromDrawingAction>(GUID("missing")));
    EXPECT_EQ(history().undoStack().size(), steps);
}

TEST_F(AnimationEditorSymbolsTest, ReplacingTheClipCarriesThePivotToTheSameRelativePlace) {
    const auto small = symbolOf({squareLayer("small", Rect({10, 10}, {20, 20}))->id()});
    const auto large = symbolOf({squareLayer("large", Rect({40, 30}, {40, 20}))->id()});
    // Walks from the host layer to its first drawing and on to that drawing's first layer, the
    // symbol itself. The action's symbolLayerId names the host, not the symbol.
    const auto symbolIn = [&](const CreateSymbolFromLayersAction& action) {
        const auto host = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[*action.symbolLayerId]);
        return std::dynamic_pointer_cast<SymbolLayer>(clip().layers[clip().getDrawing(host->drawings[0])->layers[0]]);
    };
    const auto symbol = symbolIn(*small);
    ASSERT_EQ(symbol->transform.pivot, (std::optional<Float2>{Float2{20, 20}}));
    const size_t steps = history().undoStack().size();

    // The old content spans 10-30 both ways, so the pivot (20, 20) lies halfway. Halfway into
    // 40-80 by 30-50 is (60, 40).
    replaceSymbolClip(editor(), {symbol->id(), *large->newClipHandle});
    EXPECT_EQ(symbol->clip, *large->newClipHandle);
    EXPECT_EQ(symbol->transform.pivot, (std::optional<Float2>{Float2{60, 40}})) << "the centre of the new content";
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_clip");

    // A pivot at the origin of the old bounds goes to the origin of the new ones.
    symbol->transform.pivot = Float2{40, 30};
    // The pivot was set by hand without a history step. It lies at 0 of the old bounds on both
    // axes, so it lands on (10, 10), where the small content begins.
    replaceSymbolClip(editor(), {symbol->id(), *small->newClipHandle});
    EXPECT_EQ(symbol->transform.pivot, (std::optional<Float2>{Float2{10, 10}}));
    undo();
    EXPECT_EQ(symbol->clip, *large->newClipHandle);
    // The step holds the pivot as it stood just before the replacement, so undo gives the hand-set
    // (40, 30) and not the (60, 40) worked out earlier.
    EXPECT_EQ(symbol->transform.pivot, (std::optional<Float2>{Float2{40, 30}}));
    undo();
    EXPECT_EQ(symbol->clip, *small->newClipHandle) << "one step restores both";
    EXPECT_EQ(symbol->transform.pivot, (std::optional<Float2>{Float2{20, 20}}));

    // An old clip empty at frame 1 changes only the clip; a layer of another kind nothing.
    const auto empty = symbolOf({addTimelineLayer(clip(), "empty")->id()});
    const auto emptySymbol = symbolIn(*empty);
    // Without old bounds there is no relative place to carry over, so the pivot must stay as it
    // is, whatever its value.
    const std::optional<Float2> pivot = emptySymbol->transform.pivot;
    replaceSymbolClip(editor(), {emptySymbol->id(), *large->newClipHandle});
    EXPECT_EQ(emptySymbol->clip, *large->newClipHandle);
    EXPECT_EQ(emptySymbol->transform.pivot, pivot);
    const size_t before = history().undoStack().size();
    // This id belongs to the frame-by-frame host rather than to a symbol layer, so the call must
    // change nothing and add no step to the history.
    replaceSymbolClip(editor(), {*empty->symbolLayerId, *small->newClipHandle});
    EXPECT_EQ(history().undoStack().size(), before);
}

}  // namespace
}  // namespace pemlark
