// Clearing layers through the animation editor on a real project: each kind emptied in its own
// way as one step, pixel textures handed to the history and given back byte for byte, refusals,
// selection areas and the tools' selected points and strokes.
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using Owner = SharedTexture::Owner;

// Adds layer builders, a lookup of who holds a texture, and a count of the alerts raised when an
// edit is refused.
class ClearLayerTest : public test::PixelTextureFixture {
protected:
    // A content layer of the drawing, on top.
    template <class L>
    std::shared_ptr<L> put(std::shared_ptr<L> layer) {
        // The layer goes into the drawing and also into the clip's table, where it is found by id.
        // The typed pointer comes back so that a test can fill and inspect the content.
        drawing->add(*layer);
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    void clear(const std::string& id) { clearLayer(editor(), {GUID(id)}); }
    // The owners of the texture, of every type.
    [[nodiscard]] std::vector<Owner> ownersOf(const GUID& texture) const {
        // The table is keyed by owner, so one texture can appear under several owners and the
        // whole table has to be searched.
        std::vector<Owner> out;
        for (const auto& [owner, shared] : resources().sharedTextures.value())
            if (shared.id() == texture) out.push_back(owner);
        return out;
    }
    // A closed subpath of four points followed by an open one of two, so that deleting points can
    // be checked on both sorts.
    static Path square() {
        Path p;
        p.subpaths.push_back({{{{0, 0}, {}, {}}, {{10, 0}, {}, {}}, {{10, 10}, {}, {}}, {{0, 10}, {}, {}}}, true});
        p.subpaths.push_back({{{{20, 0}, {}, {}}, {{30, 0}, {}, {}}}, false});
        return p;
    }
    static Selection rectSelection() {
        Selection s;
        s.areas.push_back(SelectionRect{true, Rect{{0, 0}, {8, 8}}});
        return s;
    }

    // Counts up over the whole test, so a check on one clear has to compare against the value
    // before it.
    int alerts = 0;
    NotificationManager::Remover countAlerts =
        Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this] { ++alerts; });
    // The listener captures this, so it must be removed before the fixture's members are gone.
    ~ClearLayerTest() override { countAlerts(); }
};

TEST_F(ClearLayerTest, PixelClearHandsTheTextureToTheStepAndUndoGivesBackTheSamePixels) {
    const IntRect area{{3, 2}, {9, 7}};
    const test::LayerImage image = filled(area, [](Int2 p) { return paintColour(p, 7); });
    const auto layer = pixelLayer("px", image);
    // Taken before the clear, since afterwards the layer no longer has a texture to ask for its
    // id.
    const SharedTexture original = *textureOf(*layer);

    clear("px");
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.clear_layer");
    EXPECT_FALSE(textureOf(*layer)) << "the layer renders empty";
    // Exactly one owner of history type means that the layer has let go and the undo step alone
    // keeps the pixels.
    const std::vector<Owner> held = ownersOf(original.id());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].type, Owner::OwnerType::history);

    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), image);
    EXPECT_EQ(textureOf(*layer)->id(), original.id()) << "the same texture, not a copy";
    // Ownership has passed back in full: the layer is the sole owner again and the step holds
    // nothing.
    EXPECT_EQ(ownersOf(original.id()), std::vector<Owner>{layer->owner()});

    pemlark::redo(ed());
    EXPECT_FALSE(textureOf(*layer));
    const std::vector<Owner> again = ownersOf(original.id());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].type, Owner::OwnerType::history);
    // Redo runs the clear again under a new owner, so owners must not be remembered across an undo
    // and redo.
    EXPECT_NE(again[0], held[0]) << "each clear makes an owner of its own";

    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), image);
    expectNoCaptureLeft();
}

TEST_F(ClearLayerTest, DroppingADoneClearReleasesTheTextureAndAnUndoneOneReleasesNothing) {
    const IntRect area{{0, 0}, {4, 4}};
    const auto done = pixelLayer("done", filled(area, [](Int2 p) { return paintColour(p, 1); }));
    const auto undone = pixelLayer("undone", filled(area, [](Int2 p) { return paintColour(p, 2); }));
    const GUID doneTexture = textureOf(*done)->id();
    clear("done");
    clear("undone");
    // Undo takes back the newest clear, so the history now has one done step, which holds a
    // texture, and one undone step, whose texture is back in its layer.
    pemlark::undo(ed());
    // Drops both steps at once, which must release what the done one holds without touching the
    // layer of the other.
    history().reset();
    EXPECT_TRUE(ownersOf(doneTexture).empty()) << "the done step's owner let go";
    EXPECT_TRUE(textureOf(*undone)) << "the layer keeps what the undone step gave back";
}

TEST_F(ClearLayerTest, EachKindIsEmptiedAsOneStepThatUndoRestores) {
    auto vector = put(std::make_shared<VectorLayer>(GUID("vec")));
    vector->shapes.push_back(squareShape(Rect{{0, 0}, {5, 5}}));
    auto text = put(std::make_shared<TextLayer>(GUID("txt")));
    text->text = "hello";
    auto path = put(std::make_shared<PathLayer>(GUID("pth")));
    path->path = square();
    auto group = put(std::make_shared<GroupLayer>(GUID("grp")));
    // The child is entered in the clip's table and the group's list but not put on the drawing,
    // because it belongs to the group.
    auto child = std::make_shared<VectorLayer>(GUID("child"));
    child->drawingId = drawing->id();
    clip().layers.add(child);
    group->children.push_back(child->id());

    struct Case {
        std::string id;
        // Reads the live layer at each call, so the same check serves after the clear, the undo
        // and the redo. For the group it also asks that the child has left the clip while the
        // group itself remains.
        std::function<bool()> emptied;
    };
    const std::vector<Case> cases = {
        {"vec", [&] { return vector->shapes.empty(); }},
        {"txt", [&] { return text->text.empty(); }},
        {"pth", [&] { return path->path.subpaths.empty() && path->path.cornerRadius.empty(); }},
        {"grp", [&] { return group->children.empty() && !clip().layers[GUID("child")] && clip().layers[GUID("grp")]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Steps pile up from case to case, so the count is compared with the one before this
        // clear.
        const size_t before = steps();
        clear(c.id);
        EXPECT_TRUE(c.emptied());
        ASSERT_EQ(steps(), before + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.clear_layer");
        pemlark::undo(ed());
        EXPECT_FALSE(c.emptied());
        pemlark::redo(ed());
        EXPECT_TRUE(c.emptied());
    }
    // The loop ended by redoing the group's clear, so this undo takes back that one.
    pemlark::undo(ed());
    EXPECT_TRUE(clip().layers[GUID("child")]) << "undo brings the group's children back";
    EXPECT_EQ(std::static_pointer_cast<GroupLayer>(clip().layers[GUID("grp")])->children, std::vector<GUID>{GUID("child")});
}

TEST_F(ClearLayerTest, KindsWithoutContentAndRefusedLayersLeaveNoStep) {
    put(std::make_shared<CameraLayer>(GUID("cam")));
    const IntRect area{{0, 0}, {3, 3}};
    const auto locked = pixelLayer("locked", filled(area, [](Int2 p) { return paintColour(p, 3); }));
    // Locked after its pixels are filled in, as the hidden layer is hidden afterwards, so both
    // have content that a clear could remove.
    locked->locked = true;
    const auto hidden = pixelLayer("hidden", filled(area, [](Int2 p) { return paintColour(p, 4); }));
    hidden->visible = false;

    struct Case {
        std::string id;
        int alerts;
    };
    // The first three ids leave nothing to clear and stay silent; a locked or hidden layer is
    // refused with one alert.
    const std::vector<Case> cases = {{"cam", 0}, {"paint", 0}, {"missing", 0}, {"locked", 1}, {"hidden", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int alertsBefore = alerts;
        clear(c.id);
        EXPECT_EQ(steps(), 0u);
        EXPECT_EQ(alerts - alertsBefore, c.alerts);
    }
    // An unchanged step count would not show a texture lost without a step, so the pixels are
    // checked too.
    EXPECT_TRUE(textureOf(*locked));
    EXPECT_TRUE(textureOf(*hidden));
}

TEST_F(ClearLayerTest, TextIsClearedWhateverTheSelectionWhileASelectionAreaSparesOtherKinds) {
    auto text = put(std::make_shared<TextLayer>(GUID("txt")));
    text->text = "hello";
    auto vector = put(std::make_shared<VectorLayer>(GUID("vec")));
    vector->shapes.push_back(squareShape(Rect{{0, 0}, {5, 5}}));
    // The 8 by 8 area covers the whole 5 by 5 square, yet that must not turn the clear of the
    // vector layer into emptying it.
    setSelection(ed(), rectSelection());
    clear("txt");
    EXPECT_EQ(text->text, "");
    clear("vec");
    EXPECT_EQ(vector->shapes.size(), 1u) << "the area is cut out, never the whole layer";
}

TEST_F(ClearLayerTest, SelectedPathPointsGoWithTheSelectionAreaInOneStep) {
    auto path = put(std::make_shared<PathLayer>(GUID("pth")));
    path->path = square();
    // The key is subpath and point, so this rounds the last corner of the closed square.
    path->path.cornerRadius[{0, 3}] = 2;
    ed().setSelectedLayer(path->id());
    ed().setSelectedTool(ToolType::path);
    setSelection(ed(), rectSelection());
    // Picks the corner (10, 0) of the square and the first end of the open line. An area is set as
    // well, and the point selection is what decides the result.
    state().selectedPathControlPoints = {{0, 1}, {1, 0}};

    clear("pth");
    // As the path tool deletes points: only an emptied subpath goes.
    ASSERT_EQ(path->path.subpaths.size(), 2u) << "the open subpath left with one point stays";
    EXPECT_EQ(path->path.subpaths[1].controlPoints.size(), 1u);
    ASSERT_EQ(path->path.subpaths[0].controlPoints.size(), 3u);
    // With (10, 0) gone, the points after it move down by one: (10, 10) is now at 1, and the
    // rounded corner at 2 instead of 3.
    EXPECT_EQ(path->path.subpaths[0].controlPoints[1].position, (Float2{10, 10}));
    EXPECT_EQ(path->path.cornerRadius.at({0, 2}), 2) << "radii follow their points";
    // The area is dropped together with the points, within the same single step.
    EXPECT_FALSE(selection(ed()));
    EXPECT_EQ(steps(), 1u);
    pemlark::undo(ed());
    EXPECT_EQ(path->path.subpaths.size(), 2u);
    EXPECT_EQ(path->path.subpaths[1].controlPoints.size(), 2u);
    EXPECT_EQ(path->path.subpaths[0].controlPoints.size(), 4u);
}

TEST_F(ClearLayerTest, TransformToolPathEditingLeavesUnsplitStrokesToTheSelectionCut) {
    auto vector = put(std::make_shared<VectorLayer>(GUID("vec")));
    // Squares 5 wide at x 0, 10 and 20, leaving gaps so that an area can take in one whole square
    // without touching the next.
    for (float x : {0.0f, 10.0f, 20.0f}) vector->shapes.push_back(squareShape(Rect{{x, 0}, {5, 5}}));
    state().selectedAnimationLayer = GUID("paint");
    state().selectedDrawingLayer = vector->id();
    ed().setSelectedLayer(vector->id());
    ed().setSelectedTool(ToolType::transform);
    // The first and the last square picked up whole: nothing was split, so the cut clears them.
    Selection both;
    // The areas span x from -1 to 6 and from 19 to 26, one unit clear of the outer squares; the
    // middle one, from 10 to 15, lies outside both.
    both.areas.push_back(SelectionRect{true, Rect{{-1, -1}, {7, 7}}});
    both.areas.push_back(SelectionRect{true, Rect{{19, -1}, {7, 7}}});
    setSelection(ed(), both);
    // The tool picks its sub-tool during a refresh, so the flags and the refresh must come before
    // the sub-tool is read.
    ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeSelectionArea);
    ed().refresh();
    auto& transform = ed().toolOf<TransformTool>(ToolType::transform);
    ASSERT_TRUE(transform.currentSubTool());
    EXPECT_EQ(transform.currentSubTool()->type(), TransformSubToolType::pathEdit);

    clear("vec");
    ASSERT_EQ(vector->shapes.size(), 1u);
    // The survivor is the middle square, still at its full size, so the cut did not nibble at it.
    EXPECT_EQ(vector->shapes[0].path.calculateControlPointBounds(), (Rect{{10, 0}, {5, 5}}));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.clear_layer");

    // Without a selection left, the layer is emptied.
    setSelection(ed(), std::nullopt);
    // The tool has to learn that the area is gone before the next clear.
    ed().setNeedsRefresh(RefreshFlags::changeSelectionArea);
    ed().refresh();
    clear("vec");
    EXPECT_TRUE(vector->shapes.empty());
}

}  // namespace
}  // namespace pemlark
