// The effects list row of the inspector over a real project's Editor: its height from the layer's
// effects, the rows it shows (stored order, names, lock marker, visibility switch), and what the
// rows do: select and deselect, rename (merged), reorder (one step, undone), hide and delete, the
// action popover only for an attached effect. Pictured in light and dark.
#include "EditorInspectorTestSupport.hpp"
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/ui/inspector/EffectsListControlCell.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

// Gives each test one layer, path, whose effect list holds the blurs A, B and C, and a host of 360
// by 640 to show the list row in. The tests call the callbacks LayersView hands out through
// actions() and then read the outcome in three places: the model (path->effects and the effect
// layers), the editor's selection state, and the undo stack through steps().
class EffectsList : public inspectortest::EditorInspectorFixture {
protected:
    void SetUp() override {
        // Named in full, this runs the setup of EditorEditsFixture and not an override in the
        // direct base EditorInspectorFixture; the host is therefore made explicitly by the last
        // line, once the effects exist.
        EditorEditsFixture::SetUp();
        test::useProgramLook();
        for (const char* id : {"A", "B", "C"}) {
            auto effect = addLayer<GaussianBlurEffect>(id);
            effect->name = std::string("Blur ") + id;
            // The link is stored on both sides: each effect names its layer here, and the layer
            // lists its effects below.
            effect->effectTargetId = path->id();
        }
        // Only B is locked, so a test can tell a marker that follows its effect from one shown on
        // every row.
        effect("B").locked = true;
        path->effects = std::vector<GUID>{GUID("A"), GUID("B"), GUID("C")};
        makeHost({360, 640});
    }
    // Dereferences the lookup unchecked, so the id must be that of a layer in the clip.
    [[nodiscard]] BaseLayer& effect(const char* id) const { return *clip().layers[GUID(id)]; }
    // Builds a new control on each call. Its id comes from the layer's id alone, so two calls give
    // controls with the same id, which show() relies on to find the cell of the control it has
    // just shown.
    [[nodiscard]] EffectsListControl control() const {
        return EffectsListControl{GUID("effects_" + path->id().text()), path->id(), editor().editor()};
    }
    std::shared_ptr<EffectsListControlCell> show() {
        host->show({InspectorControlGroup(std::vector<AnyInspectorControl>{control()})});
        auto row = host->cell<EffectsListControlCell>(control().id);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value; callers
        // assert the returned row before they use it.
        EXPECT_TRUE(row);
        return row;
    }
    // The names of the list's rows, top first.
    static std::vector<std::string> rowNames(EffectsListControlCell& row) {
        std::vector<std::string> names;
        const auto list = row.effectList();
        const int64_t count = list->collectionViewProNumberOfItemsInSection(*list->collectionView(), 0);
        // Goes from index to id through the list's own data source and from id to cell through the
        // collection view. A row whose cell is missing or is no LayerCell is skipped, so it shows
        // up as a name too few in the comparison.
        for (int64_t i = 0; i < count; ++i)
            if (const auto cell = std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(
                    list->collectionViewProIdForItemAt(*list->collectionView(), PMIndexPath{i, 0}))))
                names.push_back(cell->name());
        return names;
    }
    // No list and an empty list both come back as an empty vector; a test that must tell them
    // apart reads path->effects itself.
    [[nodiscard]] std::vector<GUID> effects() const { return path->effects.value_or(std::vector<GUID>{}); }
};

TEST_F(EffectsList, TheRowIsFortyPointsAnEffectAndFourMore) {
    auto gone = std::make_shared<int>();
    struct Case {
        const char* what;
        std::optional<std::vector<GUID>> effects;
        bool withEditor;
        bool resolves;
        double height;
    };
    // Three effects give 3 × 40 + 4 = 124 and one gives 44, while an empty list and no list both
    // keep the bare 4. The last two cases leave A in the list and still expect 0, so that zero
    // comes from the failed lookup and not from the count.
    const Case cases[] = {
        {"three effects", std::vector<GUID>{GUID("A"), GUID("B"), GUID("C")}, true, true, 124},
        {"one effect", std::vector<GUID>{GUID("A")}, true, true, 44},
        {"an empty list", std::vector<GUID>{}, true, true, 4},
        {"no effect list", std::nullopt, true, true, 4},
        {"the editor gone", std::vector<GUID>{GUID("A")}, false, true, 0},
        {"the layer gone", std::vector<GUID>{GUID("A")}, true, false, 0},
    };
    for (const Case& c : cases) {
        path->effects = c.effects;
        EffectsListControl row = control();
        // Only this copy of the control loses its editor or its layer id; the fixture's project
        // stays whole for the next case.
        if (!c.withEditor) row.editor.reset();
        if (!c.resolves) row.layerId = GUID("no such layer");
        EXPECT_EQ(AnyInspectorControl(row).cellHeight(), c.height) << c.what;
    }
}

TEST_F(EffectsList, RowsShowTheEffectsInStoredOrderWithTheirMarkers) {
    const auto row = show();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->bounds().height(), 124);
    EXPECT_EQ(rowNames(*row), (std::vector<std::string>{"Blur A", "Blur B", "Blur C"}));
    const auto list = row->effectList();
    // Inset by 9 on the left and the right, hence 18 off the width, and starting 4 down, which
    // leaves 124 - 4 = 120 for the three rows of 40.
    EXPECT_EQ(list->frame(), (graphics::Rect{{9, 4}, {row->bounds().width() - 18, 120}}));
    EXPECT_FALSE(list->options().showToolbar);
    for (const char* id : {"A", "B", "C"}) {
        const auto cell = std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID(id)));
        ASSERT_TRUE(cell) << id;
        EXPECT_EQ(cell->primaryThumbnail().style(), LayerCell::Thumbnail::Style::typeIndicator);
        EXPECT_TRUE(cell->secondaryThumbnail().isHidden());
        ASSERT_TRUE(cell->quickAction().toggle()) << id;
        EXPECT_TRUE(cell->quickAction().toggle()->value()) << id;
        // Counts the icons that are showing, since a hidden icon may also be among the views.
        const size_t lockIcons = std::count_if(cell->badges().icons(0).begin(), cell->badges().icons(0).end(),
                                               [](const auto& v) { return !v->isHidden(); });
        EXPECT_EQ(lockIcons, std::string(id) == "B" ? 1u : 0u) << id;
    }
    // The switch hides the effect through the visibility command, one undo step.
    const size_t before = steps();
    // Runs the switch's handler directly, without a touch. The chain of pointers is not checked
    // again because the loop above has asserted the cell and the toggle for C.
    std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID("C")))->quickAction().toggle()->onValueChanged(false);
    EXPECT_FALSE(effect("C").visible);
    EXPECT_EQ(steps(), before + 1);
    undo();
    EXPECT_TRUE(effect("C").visible);
}

TEST_F(EffectsList, SelectingSetsThePrimaryOrAddsASecondaryAndDeselectingClears) {
    const auto row = show();
    ASSERT_TRUE(row);
    LayersView& list = *row->effectList();
    ProjectEditState& s = state();
    // C is put into the state by hand so that the next select has a secondary selection to clear.
    s.secondarySelectedEffects = {GUID("C")};
    // With false the effect becomes the primary selection and the secondary set is emptied; with
    // true, as for B below, it joins the secondary set and the primary one stays.
    list.actions()->select(GUID("A"), false);
    EXPECT_EQ(s.selectedEffect, GUID("A"));
    EXPECT_TRUE(s.secondarySelectedEffects.empty()) << "a new primary clears the secondary ones";
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::changeSecondarySelection));
    list.actions()->select(GUID("B"), true);
    EXPECT_EQ(s.selectedEffect, GUID("A"));
    EXPECT_EQ(s.secondarySelectedEffects, std::unordered_set<GUID>{GUID("B")});
    // No refresh is asked for between the select and these reads, so rows() has to follow the
    // state by itself.
    EXPECT_EQ(list.rows().primary, GUID("A"));
    EXPECT_EQ(list.rows().secondary, std::unordered_set<GUID>{GUID("B")});
    // Deselecting takes out just the id it is given: B leaves the secondary set while A stays
    // primary, and only the second call clears the primary one.
    list.actions()->deselect(GUID("B"));
    EXPECT_TRUE(s.secondarySelectedEffects.empty());
    EXPECT_EQ(s.selectedEffect, GUID("A"));
    list.actions()->deselect(GUID("A"));
    EXPECT_FALSE(s.selectedEffect);
    EXPECT_FALSE(list.rows().abilities.lock);
    EXPECT_FALSE(list.rows().abilities.duplicate);
    EXPECT_TRUE(list.rows().abilities.emptySelection);
    const LayerRows rows = list.rows();
    ASSERT_TRUE(rows.row(GUID("A")));
    EXPECT_FALSE(rows.row(GUID("A"))->canHaveChildren);
}

TEST_F(EffectsList, DraggingTheTopEffectDownIsOneUndoStep) {
    const auto row = show();
    ASSERT_TRUE(row);
    const size_t before = steps();
    // Over the reversed list [C, B, A]: A goes to index 1.
    row->effectList()->actions()->move({LayersViewMoveItem{GUID("A"), std::nullopt, std::nullopt, 1}});
    // In the reversed list A starts at index 2. Moved to 1 it gives C, A, B, which read backwards
    // is the stored order B, A, C.
    EXPECT_EQ(effects(), (std::vector<GUID>{GUID("B"), GUID("A"), GUID("C")}));
    // An ASSERT, because the next line reads the back of the undo stack, which must not be empty.
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.change_effect_order"));
    EXPECT_TRUE(markedForSaving(path->id()));
    // The move has changed the model; the refresh and the update bring the host's views up to it
    // before the names are read from the cells.
    host->root().refresh();
    host->update();
    EXPECT_EQ(rowNames(*row), (std::vector<std::string>{"Blur B", "Blur A", "Blur C"}));
    undo();
    EXPECT_EQ(effects(), (std::vector<GUID>{GUID("A"), GUID("B"), GUID("C")}));
    redo();
    EXPECT_EQ(effects(), (std::vector<GUID>{GUID("B"), GUID("A"), GUID("C")}));

    // Without an effect list nothing is recorded.
    path->effects.reset();
    row->effectList()->actions()->move({LayersViewMoveItem{GUID("A"), std::nullopt, std::nullopt, 0}});
    EXPECT_FALSE(path->effects);
    // Still the one step of the move above, which was undone and redone since.
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(EffectsList, DropsOfTheListLandWhereTheRowWasDropped) {
    using Intent = CollectionViewDropIntent;
    const auto row = show();
    ASSERT_TRUE(row);
    LayersView& list = *row->effectList();
    struct Case {
        const char* what;
        const char* dragged;
        const char* onto;
        Intent intent;
        std::vector<GUID> result;
    };
    // The drop is described in rows as seen, top first, and the result in stored order, which is
    // the same order. A dropped after B gives B, A, C; C dropped at B takes B's place and pushes
    // it down, giving A, C, B.
    const Case cases[] = {
        {"the top one below the second", "A", "B", Intent::insertAfter, {GUID("B"), GUID("A"), GUID("C")}},
        {"the bottom one above the second", "C", "B", Intent::insertAt, {GUID("A"), GUID("C"), GUID("B")}},
        {"the top one below the last", "A", "C", Intent::insertAfter, {GUID("B"), GUID("C"), GUID("A")}},
        {"the bottom one above the first", "C", "A", Intent::insertAt, {GUID("C"), GUID("A"), GUID("B")}},
    };
    for (const Case& c : cases) {
        path->effects = std::vector<GUID>{GUID("A"), GUID("B"), GUID("C")};
        // The list was reset straight in the model, so the row and its cells must be brought up to
        // date before the dragged cell is looked up.
        row->refresh();
        host->update();
        const auto cell = list.collectionView()->cell(GUID(c.dragged));
        ASSERT_TRUE(cell) << c.what;
        // Builds by hand what a drag would carry: the row's id, index path and size, and the drag
        // data the list itself gives for that cell.
        const std::vector<std::shared_ptr<CollectionDragItem>> items{std::make_shared<CollectionDragItem>(
            GUID(c.dragged), cell->indexPath, cell->bounds().size, true,
            list.dragAndDrop().collectionViewProDragDataFor(*list.collectionView(), *cell, {}))};
        const size_t before = steps();
        // The list turns the drop target and intent into move items, and these go to the same move
        // action as in the test before. Here the index into the reversed list is therefore worked
        // out by the code and not written by the test.
        list.actions()->move(list.dragAndDrop().moveItemsForDrop(items, GUID(c.onto), c.intent));
        EXPECT_EQ(effects(), c.result) << c.what;
        EXPECT_EQ(steps(), before + 1) << c.what;
    }
}

TEST_F(EffectsList, MovesAreAppliedToTheReversedListClampedAndOnlyForItsOwnIds) {
    const std::vector<GUID> abc{GUID("A"), GUID("B"), GUID("C")};
    const auto move = [](const char* id, int64_t to) { return LayersViewMoveItem{GUID(id), std::nullopt, std::nullopt, to}; };
    struct Case {
        const char* what;
        std::vector<LayersViewMoveItem> items;
        std::vector<GUID> result;
    };
    // An index counts in the reversed list C, B, A after the moved row is taken out: C to 2 leaves
    // B, A and gives B, A, C, stored as C, A, B. Index 99 acts like the end and -4 like 0. For two
    // at once, A and then B go to the front, giving B, A, C and again C, A, B.
    const Case cases[] = {
        {"top one down", {move("A", 1)}, {GUID("B"), GUID("A"), GUID("C")}},
        {"bottom to top", {move("C", 2)}, {GUID("C"), GUID("A"), GUID("B")}},
        {"top to bottom", {move("A", 0)}, {GUID("B"), GUID("C"), GUID("A")}},
        {"two at once", {move("A", 0), move("B", 0)}, {GUID("C"), GUID("A"), GUID("B")}},
        {"index past the end", {move("C", 99)}, {GUID("C"), GUID("A"), GUID("B")}},
        {"negative index", {move("A", -4)}, {GUID("B"), GUID("C"), GUID("A")}},
        {"an id of no effect here", {move("Z", 0)}, abc},
        {"nothing", {}, abc},
    };
    for (const Case& c : cases) EXPECT_EQ(reorderedEffects(abc, c.items), c.result) << c.what;
}

TEST_F(EffectsList, RenamesOfOneEffectMergeIntoOneRecord) {
    const auto row = show();
    ASSERT_TRUE(row);
    const size_t before = steps();
    // Within one open group (an editing session) the renames fold into one record.
    begin();
    row->effectList()->actions()->rename(GUID("B"), "Soft");
    row->effectList()->actions()->rename(GUID("B"), "Softer");
    end();
    EXPECT_EQ(effect("B").name, "Softer");
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepRecords(), 1u);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.rename_effect"));
    undo();
    // One undo goes back past "Soft" to the first name, so the merged record has to keep the old
    // name of the first rename.
    EXPECT_EQ(effect("B").name, "Blur B");
    // On its own each rename is its step.
    row->effectList()->actions()->rename(GUID("A"), "One");
    // The undo took the merged step off the stack, so the count starts from before again.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.rename_effect"));
    undo();
    EXPECT_EQ(effect("A").name, "Blur A");
    // An effect that does not resolve records nothing.
    row->effectList()->actions()->rename(GUID("gone"), "X");
    EXPECT_EQ(steps(), before);
}

TEST_F(EffectsList, DeletingRemovesTheEffectAndPopoversNeedATarget) {
    const auto row = show();
    ASSERT_TRUE(row);
    // C was the last entry, and the undo has to bring it back to that place, not merely into the
    // list.
    row->effectList()->actions()->remove(GUID("C"), std::nullopt);
    EXPECT_EQ(effects(), (std::vector<GUID>{GUID("A"), GUID("B")}));
    undo();
    EXPECT_EQ(effects(), (std::vector<GUID>{GUID("A"), GUID("B"), GUID("C")}));
    // No screen here presents popovers, and an effect without a target asks for none: no crash.
    effect("A").effectTargetId.reset();
    const auto cell = std::dynamic_pointer_cast<LayerCell>(row->effectList()->collectionView()->cell(GUID("A")));
    ASSERT_TRUE(cell);
    // No result is checked for this call; the test passes if it returns.
    row->effectList()->actions()->presentActions(*row->effectList(), *cell, GUID("A"));
    EXPECT_TRUE(row->allowsScrolling()) << "no drag in progress";
}

TEST_F(EffectsList, PicturedInLightAndDark) {
    pemlark::testing::TempDirectory temp;
    for (const Theme t : THEME_ALL_CASES) {
        // Set before the host is built, because the background colour below is read from the
        // current theme.
        setCurrentTheme(t);
        host = std::make_unique<InspectorHost>(graphics::Size{360, 260}, PropertyInspectorView::Options{}, 1, &clock);
        // This host is built here and not by makeHost, so its screen is given the editor and the
        // engine by hand.
        host->screen->editor = editor().editor();
        host->screen->engine = engine;
        host->window->setOverrideUserInterfaceStyle(uiStyle(t));
        host->window->setBackgroundColor(theme::colors().background_2);
        InspectorControlGroup group(std::vector<AnyInspectorControl>{control()});
        group.title = "Effects";
        host->show({std::move(group)});
        // The selection is made after the row is shown, so a refresh and an update are needed
        // before the picture is taken.
        state().selectedEffect = GUID("A");
        host->root().refresh();
        host->update();
        test::expectWindowGolden(*host->window, test::pictureFolder(temp.path()), "inspector",
                                 std::string("inspector-effects-list") + (t == Theme::dark ? "-dark" : "-light"));
    }
}

}  // namespace
}  // namespace pemlark
