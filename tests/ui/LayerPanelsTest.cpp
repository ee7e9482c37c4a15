// The side panel and the bone, binding and transform hierarchy panels on a real project: the
// shared height of the list and the inspector, toggles sliding the panel, the bone tree picked
// and re-parented as one undo step, layers bound and unbound with undo, and the transform
// hierarchy's two lists.
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/ui/LayersTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/panels/BoneBindingsListViewController.hpp"
#include "engine/ui/panels/BoneHierarchyViewController.hpp"
#include "engine/ui/panels/LayerPanelsHost.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "engine/ui/panels/TransformHierarchyViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Tests the side panel's height split as a pure function, then runs the panels in a small window
// over a real project. A stub host stands in for the editor screen, and the panels are driven
// through their lists' actions, as taps and drags would, with the results read from the model, the
// rows and the undo history. A page needs its editor, engine and effect id before it is shown. The
// bone panels also depend on the selected tool and on the bone index it holds, so the order in
// which a test selects them matters.
TEST(LayersPanelHeights, TheListTakesItsRowsAtMostHalfWhenBothAreOpen) {
    using H = LayersPanelView::ContainerHeights;
    struct Case {
        const char* label;
        int64_t rows;
        bool layers, properties;
        H expected;
    };
    // The last two arguments of the call, 300 and 40, are the heights the containers have now.
    // They matter only when both are closed: 300 is kept and 40 is raised to 100. With 20 rows the
    // list stops at half of 1000, and with 3 rows it takes 200 and leaves 800. A closed container
    // next to an open one gets 100.
    const Case cases[] = {
        {"both, 3 rows", 3, true, true, {200, 800}},
        {"both, 20 rows", 20, true, true, {500, 500}},
        {"only the list", 3, true, false, {1000, 100}},
        {"only the properties", 3, false, true, {100, 1000}},
        {"neither: the heights kept, at least 100", 3, false, false, {300, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayersPanelView::containerHeights(1000, c.rows, c.layers, c.properties, 300, 40), c.expected) << c.label;
}

// The editor screen as the panels see it.
class TestPanelsHost : public LayerPanelsHost {
public:
    // Weak, so the host does not keep the editor alive after the fixture has let go of it.
    std::weak_ptr<Editor> editor;
    std::shared_ptr<FlattenedHierarchy> hierarchy = std::make_shared<FlattenedHierarchy>();
    SlidingState properties = SlidingState::expanded;
    // A log of the rows set up, with a prefix telling which of the two row methods was called.
    std::vector<std::string> configured;
    [[nodiscard]] std::shared_ptr<Editor> layerPanelsEditor() const override { return editor.lock(); }
    [[nodiscard]] std::shared_ptr<FlattenedHierarchy> layerHierarchy() const override { return hierarchy; }
    [[nodiscard]] SlidingState propertiesContainerSlidingState() const override { return properties; }
    // Names the cell after the id, so a row can be recognised without the editor screen's own row
    // set-up.
    void configureLayersPanelRow(LayersView&, LayerCell& cell, const GUID& id) override {
        configured.push_back("panel " + id.text());
        cell.setName(id.text());
    }
    void configureTimelineRow(LayersView&, LayerCell& cell, const GUID& id) override {
        configured.push_back("timeline " + id.text());
        cell.setName(id.text());
    }
};

class LayerPanelsTest : public test::EditorEditsFixture {
protected:
    // The base set-up comes first because the host takes its editor from it. The window of 400 by
    // 1000 is the basis of the heights and insets the tests expect.
    void SetUp() override {
        EditorEditsFixture::SetUp();
        test::useProgramLook();
        host = std::make_shared<TestPanelsHost>();
        host->editor = editor().editor();
        panelWindow = std::make_shared<ui::Window>(graphics::Size{400, 1000}, 1);
    }
    // Taken down in the reverse order: the page leaves the window first, then the window and host
    // go, and only then the project the page was working on.
    void TearDown() override {
        if (panelWindow) panelWindow->setRootViewController(nullptr);
        panelWindow.reset();
        host.reset();
        EditorEditsFixture::TearDown();
    }
    // Makes the page the window's root and lets it settle. One pass may queue work on the main
    // queue that asks for another layout, so updating and draining are repeated three times.
    void show(const std::shared_ptr<ui::ViewController>& page) {
        panelWindow->setRootViewController(page);
        for (int i = 0; i < 3; ++i) {
            panelWindow->update();
            dispatch::drainMainQueue();
        }
    }
    // Selects the tool before fetching it. The cast gives null if the editor hands back something
    // that is not a BoneTool.
    std::shared_ptr<BoneTool> selectBoneTool() {
        ed().setSelectedTool(ToolType::bone);
        return std::dynamic_pointer_cast<BoneTool>(ed().getTool(ToolType::bone));
    }
    template <class T>
    std::shared_ptr<T> topLevel(const std::string& id) {
        // A layer from addLayer is then listed in the clip's own order. The layers of groups and
        // drawings are added with addLayer alone and linked through their parent instead.
        auto layer = addLayer<T>(id);
        layer->name = id;
        clip().data.animationLayerOrder.push_back(layer->id());
        return layer;
    }
    // Whether the list's row of the id takes drops into it.
    static bool takesChildren(const LayersView& list, const GUID& id) {
        // Kept in a local because the row pointer below points into it.
        const LayerRows rows = list.rows();
        const LayerRow* row = rows.row(id);
        // An id without a row counts as taking no children.
        return row && row->canHaveChildren;
    }
    // The ids in the order the flattened tree shows them, from top to bottom. Depth is not
    // included, so a test that cares about nesting checks it separately.
    static std::vector<std::string> rows(const std::shared_ptr<FlattenedHierarchy>& h) {
        std::vector<std::string> out;
        for (const auto& n : h->nodes()) out.push_back(n.id.text());
        return out;
    }
    // A rig of four bones: 0 a root, 1 under 0, 2 with a parent past the bones, 3 under 1.
    void rig() {
        // Starts from no bones, so that the indices used as row ids are exactly 0 to 3.
        bones->bones.clear();
        // The 99 points past the four bones, which makes "free" a root just as -1 does for "hip".
        for (const auto& [name, parent] : {std::pair{"hip", -1}, {"knee", 0}, {"free", 99}, {"foot", 1}}) {
            Bone b;
            b.name = name;
            b.parentIndex = parent;
            b.bindPose.scale = 10;
            bones->bones.push_back(b);
        }
    }

    std::shared_ptr<TestPanelsHost> host;
    std::shared_ptr<ui::Window> panelWindow;
};

TEST_F(LayerPanelsTest, TogglingTheContainersSlidesThePanelAndSharesItsHeight) {
    auto root = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {400, 1000}});
    panelWindow->addSubview(root);
    SlidingPanelView::Options options;
    options.fixedDimension = LayersPanelView::WIDTH;
    options.slideOutDirection = SlidingDirection::right;
    const auto panel = LayersPanelView::add(root, options);
    std::vector<LayersPanelView::Panel> changes;
    panel->onPanelStateWillChange = [&](LayersPanelView::Panel p) { changes.push_back(p); };
    // The host is given before setUp runs, and the panel is laid out once before the first toggle.
    panel->setEditorViewController(host);
    panel->setUp(std::make_shared<ui::ViewController>());
    panelWindow->update();

    EXPECT_EQ(panel->slidingState(), SlidingState::collapsed);
    panel->toggle(LayersPanelView::Panel::layers);
    EXPECT_EQ(panel->slidingState(), SlidingState::expanded);
    EXPECT_EQ(panel->layersContainer()->slidingState(), SlidingState::expanded);
    panel->toggle(LayersPanelView::Panel::properties);
    // The containers slide with an animation, so the clock is moved on by a second and the queued
    // work run before any height is read.
    testkit::advanceAndDrainSeconds(clock, 1);
    panelWindow->update();
    EXPECT_EQ(changes, (std::vector<LayersPanelView::Panel>{LayersPanelView::Panel::layers, LayersPanelView::Panel::properties}));
    // Both open with no listed rows: the list gets one row's worth and its toolbar.
    EXPECT_EQ(panel->layersContainer()->options().fixedDimension, 50);
    // The properties take what the list leaves: 1000 - 50 = 950.
    EXPECT_EQ(panel->propertiesContainer()->options().fixedDimension, 950);
    ASSERT_TRUE(panel->inspector());
    EXPECT_GE(panel->inspector()->refreshCount(), 1);

    panel->toggle(LayersPanelView::Panel::layers);
    EXPECT_EQ(panel->slidingState(), SlidingState::expanded) << "the properties stay open";
    EXPECT_EQ(panel->propertiesContainer()->options().fixedDimension, 1000);
    panel->collapse(LayersPanelView::Panel::properties);
    EXPECT_EQ(panel->slidingState(), SlidingState::collapsed) << "both closed: the panel slides away";
    EXPECT_GE(panel->inspector()->hiddenRefreshCount(), 0);

    panel->setLeadingInset(60);
    panel->setTrailingInset(40);
    EXPECT_EQ(panel->leadingConstraint()->constant(), 60);
    // The trailing inset is a distance inwards from the far edge, so the constraint stores it
    // negated.
    EXPECT_EQ(panel->trailingConstraint()->constant(), -40);
    panelWindow->update();
    EXPECT_EQ(panel->frame().size.height, 1000 - 60 - 40) << "kept below the toolbars and above the timeline";

    panel->positionTrailingGapFillView(true);
    // The flag decides on which side the view lies: at -50 with true and at 300 with false.
    EXPECT_EQ(panel->trailingGapFillView()->frame().origin.x, -50);
    panel->positionTrailingGapFillView(false);
    EXPECT_EQ(panel->trailingGapFillView()->frame().origin.x, 300);

    // A tap on the list with a layer selected offers nothing.
    ed().setSelectedLayer(path->id());
    panel->showBackgroundActions({10, 10});
    EXPECT_FALSE(panel->backgroundActionsPopover());

    // With none selected and layers copied: one paste action beside the tap point, one step.
    const auto film = addTimelineLayer(clip(), "film", {{1, 4}});
    const auto ink = addLayer<VectorLayer>("ink");
    // The link is kept on both sides: the layer names its drawing, and the drawing lists the
    // layer.
    ink->drawingId = GUID("film.1");
    clip().getDrawing(GUID("film.1"))->layers.push_back(ink->id());
    // Layer and drawing tell the paste where to go. The content selection is then cleared, because
    // a selected layer keeps the menu from opening, as checked just above.
    state().selectedAnimationLayer = film->id();
    state().selectedDrawing = GUID("film.1");
    ed().setSelectedLayer(std::nullopt);
    copyContentLayers(editor(), {ink->id()});
    ASSERT_TRUE(canPasteContentLayers(editor()));
    panel->showBackgroundActions({10, 30});
    const auto popover = panel->backgroundActionsPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView.lock(), panel->layersView());
    // A rectangle without size in the list's own coordinates, so the popover points at the tap and
    // not at a row.
    EXPECT_EQ(popover->sourceRect, (graphics::Rect{{10, 30}, {0, 0}}));
    EXPECT_EQ(popover->options.permittedArrowDirections,
              (std::vector<PopoverArrowDirection>{PopoverArrowDirection::right, PopoverArrowDirection::left}));
    const auto menu = std::dynamic_pointer_cast<ActionsPopover>(popover->viewController);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions.size(), 1u);
    ASSERT_EQ(menu->actions[0].actions.size(), 1u);
    EXPECT_EQ(menu->options.accessibilityId, "editor/layers/actions");
    const int64_t layersBefore = clip().layers.count();
    const size_t before = steps();
    // Runs the only action of the only section. The paste must add one layer and count as one
    // step.
    menu->tap(0, 0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.paste_layer");
    EXPECT_EQ(clip().layers.count(), layersBefore + 1);
}

// The row ids are bone indices written as text, so a move that reorders the bones also changes
// which bone an id stands for. That is why the later part looks the knee up by name, and why the
// tool's selection has to be translated on the move, the undo and the redo.
TEST_F(LayerPanelsTest, TheBoneTreeFollowsTheBoneToolAndADragIsOneStep) {
    rig();
    auto page = std::make_shared<BoneHierarchyViewController>();
    page->editor = editor().shared_from_this();
    page->engine = engine;
    page->boneEffectId = bones->id();
    show(page);
    const auto list = page->hierarchyLayersView();
    ASSERT_TRUE(list);
    // Roots 0 and 2 (its parent lies past the bones); the last root first.
    EXPECT_EQ(rows(list->rows().tree), (std::vector<std::string>{"2", "0", "1", "3"}));
    EXPECT_FALSE(list->rows().primary) << "no bone tool";
    // Must do nothing here, since the selection belongs to the bone tool and that tool is not
    // selected.
    list->actions()->select(GUID("1"), false);

    const auto tool = selectBoneTool();
    ASSERT_TRUE(tool);
    RenderTimer& canvasTimer = *ed().canvas()->renderTimer();
    // Cleared first, so that the flag found set below can only come from the selection.
    canvasTimer.setForceRender(false);
    list->actions()->select(GUID("1"), false);
    EXPECT_EQ(tool->selectedBoneIndex(), 1);
    EXPECT_TRUE(canvasTimer.forceRender()) << "the canvas draws the bone selected at its next display update";
    EXPECT_EQ(list->rows().primary, GUID("1"));
    // The rows give the new primary bone right after the tap; the selection in the collection view
    // is compared after a refresh.
    page->refresh();
    EXPECT_EQ(list->collectionView()->primarySelection(), GUID("1"));

    // Another tool: a tap changes nothing.
    ed().setSelectedTool(ToolType::brush);
    list->actions()->select(GUID("3"), false);
    // Back to the bone tool to read its index, which must still be 1 and not the 3 tapped while
    // the brush was selected.
    ed().setSelectedTool(ToolType::bone);
    EXPECT_EQ(tool->selectedBoneIndex(), 1);

    const size_t before = steps();
    // A move names the row, its old parent, its new parent and the position there. The foot goes
    // from the knee to "free", and the knee leaves the hip to become a root, both in one step.
    list->actions()->move({{GUID("3"), GUID("1"), GUID("2"), 0}, {GUID("1"), GUID("0"), std::nullopt, 0}});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.edit_bone_hierarchy");
    EXPECT_EQ(bones->bones.size(), 4u);
    EXPECT_EQ(bones->bones[3].parentIndex, 2);
    EXPECT_EQ(bones->bones[1].parentIndex, -1);
    // Bones 2 and 3 are now "free" with the foot below it. The knee became the first root and the
    // hip the second, so their indices swap to 0 and 1, and with the last root shown first the
    // knee ends up at the bottom.
    EXPECT_EQ(rows(list->rows().tree), (std::vector<std::string>{"2", "3", "1", "0"}));
    // The list shows the new tree at once, with no disclosure arrows.
    const auto foot = std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID("3")));
    ASSERT_TRUE(foot);
    EXPECT_EQ(foot->hierarchyDepth(), 1);
    EXPECT_TRUE(foot->disclosureArrow()->isHidden());
    // The selection followed the knee to its new index, and goes back and forth with the step.
    const auto indexOf = [&](std::string_view name) {
        for (size_t i = 0; i < bones->bones.size(); ++i)
            if (bones->bones[i].name == name) return int64_t(i);
        return int64_t(-1);
    };
    const int64_t knee = indexOf("knee");
    ASSERT_NE(knee, 1) << "the reorder moved the knee";
    EXPECT_EQ(tool->selectedBoneIndex(), knee);
    // Undo, redo and undo again: the selection must go with the bone in both directions, not only
    // after the first change.
    undo();
    EXPECT_EQ(rows(list->rows().tree), (std::vector<std::string>{"2", "0", "1", "3"}));
    EXPECT_EQ(tool->selectedBoneIndex(), 1) << "the knee again, not the bone now at its later index";
    EXPECT_EQ(bones->bones[1].name, "knee");
    redo();
    EXPECT_EQ(tool->selectedBoneIndex(), knee);
    EXPECT_EQ(bones->bones[size_t(knee)].name, "knee");
    undo();
    EXPECT_EQ(tool->selectedBoneIndex(), 1);

    auto none = std::make_shared<BoneHierarchyViewController>();
    none->editor = editor().shared_from_this();
    none->engine = engine;
    // The id of a layer where an effect is expected leads to an empty tree and no failure.
    none->boneEffectId = path->id();
    EXPECT_TRUE(none->rows().tree->nodes().empty()) << "not a bone effect";
}

// Follows the bindings page from no bone selected, through binding, unbinding and reset, to the
// ways it is closed. A tap toggles the layer on the selected bone, and the page tells the tool
// which bone is being bound for as long as it is on screen.
TEST_F(LayerPanelsTest, LayersAreBoundAndUnboundWithUndoAndTheResetRecordsNothingWhenEmpty) {
    rig();
    const auto group = topLevel<GroupLayer>("arm");
    for (const char* child : {"upper", "lower"}) {
        auto layer = addLayer<VectorLayer>(child);
        // Set on both sides, the child's parent id and the group's list of children.
        layer->parentGroupId = group->id();
        group->children.push_back(layer->id());
    }
    bones->effectTargetId = group->id();
    // The rig is selected with its target, as the layer panel selects it: the bone tool lets go
    // of an effect whose target is not selected.
    state().selectedAnimationLayer = group->id();
    state().selectedEffect = bones->id();
    const auto screen = std::dynamic_pointer_cast<EditorViewController>(ed().viewController());
    ASSERT_TRUE(screen);
    // Installed before the refresh below, so that the editor gets a recording timeline in place of
    // a real one; the check after it makes sure there is one.
    screen->timelineFactory = [](AnimationEditor&) { return std::make_shared<test::RecordingTimeline>(); };
    ed().setNeedsRefresh(RefreshFlags::changeSelection);
    ed().refresh();
    ASSERT_TRUE(editor().timeline());

    auto page = std::make_shared<BoneBindingsListViewController>();
    page->editor = editor().shared_from_this();
    page->engine = engine;
    page->boneEffectId = bones->id();
    page->host = host;
    show(page);
    EXPECT_TRUE(page->hierarchy()->nodes().empty()) << "no bone selected";
    EXPECT_FALSE(page->instructionsLabel()->isHidden());

    const auto tool = selectBoneTool();
    tool->setSelectedBoneIndex(1);
    // The bone was set directly on the tool, so the page is told to read it again.
    page->reloadData(false);
    // Children are shown last first: "upper" was added before "lower" and comes below it.
    EXPECT_EQ(rows(page->hierarchy()), (std::vector<std::string>{"arm", "lower", "upper"}));
    EXPECT_TRUE(page->instructionsLabel()->isHidden());
    EXPECT_EQ(page->boneLabel()->text(), "knee");
    ASSERT_TRUE(tool->boneLayerBindingContext());
    EXPECT_EQ(tool->boneLayerBindingContext()->boneIndex, 1);
    const auto list = page->layersView();
    // How a row looks: selected, and in the secondary colour.
    const auto look = [&](const char* id) -> std::pair<bool, bool> {
        panelWindow->update();
        const auto cell = std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID(id)));
        if (!cell) ADD_FAILURE() << "no live row " << id;
        if (!cell) return {false, false};
        return {cell->isSelected(), cell->container()->backgroundColor() == theme::colors().accent_4};
    };
    // While no bone binds a layer every row looks selected and secondary, at the first reload too.
    for (const char* id : {"arm", "lower", "upper"}) EXPECT_EQ(look(id), std::pair(true, true)) << id;
    // The second reload meets cells that already exist, so this covers rows being updated as well
    // as rows being made.
    page->reloadData(false);
    for (const char* id : {"arm", "lower", "upper"}) EXPECT_EQ(look(id), std::pair(true, true)) << id;

    const size_t before = steps();
    list->actions()->select(GUID("upper"), false);
    EXPECT_TRUE(bones->bones[1].boundLayers.contains(GUID("upper")));
    EXPECT_EQ(look("upper"), std::pair(true, false)) << "bound: the primary look";
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.effect_bones");
    // The same tap again takes the binding away, as a step of its own.
    list->actions()->select(GUID("upper"), false);
    EXPECT_FALSE(bones->bones[1].boundLayers.contains(GUID("upper")));
    EXPECT_EQ(steps(), before + 2);
    // Takes back the unbinding, which leaves one step and the layer bound, so the reset below has
    // something to remove.
    undo();
    EXPECT_TRUE(bones->bones[1].boundLayers.contains(GUID("upper")));
    page->resetBindings();
    EXPECT_TRUE(bones->bones[1].boundLayers.empty());
    // One step was left after the undo and the reset adds one, which gives the same count as
    // before it.
    EXPECT_EQ(steps(), before + 2) << "the redo branch went with the new step";
    page->resetBindings();
    EXPECT_EQ(steps(), before + 2) << "a reset without bindings records nothing";

    // Collapsing the group hides its two layers and leaves its own row.
    list->actions()->setCollapsed(group->id(), true);
    EXPECT_EQ(rows(page->hierarchy()), (std::vector<std::string>{"arm"}));
    EXPECT_FALSE(host->configured.empty());

    // Called directly, as when the page leaves the screen: the tool must not go on with a binding
    // context whose page is gone.
    page->viewWillDisappear(false);
    EXPECT_FALSE(tool->boneLayerBindingContext());

    // Inside the inspector the page closes once the bone tool is no longer selected.
    const auto screenOfInspector = std::make_shared<ui::ViewController>();
    auto inspector = PropertyInspectorView::create({}, screenOfInspector);
    auto pushed = std::make_shared<BoneBindingsListViewController>();
    pushed->editor = editor().shared_from_this();
    pushed->engine = engine;
    pushed->boneEffectId = bones->id();
    pushed->host = host;
    inspector->push(pushed, false);
    EXPECT_EQ(pushed->inspector.lock(), inspector);
    // Two controllers: the inspector's own first page and the one pushed.
    EXPECT_EQ(inspector->navigationController()->viewControllers().size(), 2u);
    // Effect and tool both still match the page, so the reload must leave it on the stack.
    state().selectedEffect = bones->id();
    pushed->reloadData(false);
    EXPECT_EQ(inspector->navigationController()->viewControllers().size(), 2u);
    // The change of tool alone does not close the page here; the inspector's refresh does it.
    ed().setSelectedTool(ToolType::brush);
    inspector->refresh();
    EXPECT_EQ(inspector->navigationController()->viewControllers().size(), 1u);

    // Refreshed while hidden, the inspector closes the page, which asks for it.
    tool->setSelectedBoneIndex(1);
    // The bone tool is back, so the new page applies again and would stay through an ordinary
    // refresh.
    ed().setSelectedTool(ToolType::bone);
    auto again = std::make_shared<BoneBindingsListViewController>();
    again->editor = editor().shared_from_this();
    again->engine = engine;
    again->boneEffectId = bones->id();
    again->host = host;
    inspector->push(again, false);
    inspector->refresh();
    EXPECT_EQ(inspector->navigationController()->viewControllers().size(), 2u) << "still applies: stays";
    // Nothing has changed since the refresh that kept the page, so it is closed only because the
    // inspector is hidden.
    inspector->refreshWhileHidden();
    EXPECT_EQ(inspector->navigationController()->viewControllers().size(), 1u);
}

TEST_F(LayerPanelsTest, AFrameByFrameTargetListsTheLayersOfItsDrawingAtTheCurrentFrame) {
    rig();
    // Two spans with gaps around them: frames 3 to 4 show "film.3" and frames 6 to 8 show
    // "film.6".
    const auto film = addTimelineLayer(clip(), "film", {{3, 4}, {6, 8}});
    for (const auto& [drawing, layer] : {std::pair{"film.3", "early"}, {"film.6", "late"}}) {
        auto content = addLayer<VectorLayer>(layer);
        content->drawingId = GUID(drawing);
        clip().getDrawing(GUID(drawing))->layers.push_back(content->id());
    }
    bones->effectTargetId = film->id();
    const auto tool = selectBoneTool();
    // A bone has to be selected, or the resolver returns no roots, as the end of the test shows.
    tool->setSelectedBoneIndex(0);
    auto page = std::make_shared<BoneBindingsListViewController>();
    // The resolver is asked directly and its page is never shown, so no list or cell takes part.
    BoneBindingsLayerHierarchyResolver tree(editor().shared_from_this(), page, bones);
    // Frames 3 and 4 share the first drawing and 7 lies inside the second. Frame 1 before the
    // spans, 5 between them and 9 after them have no drawing and so no children.
    const std::pair<int64_t, std::vector<GUID>> cases[] = {
        {1, {}}, {3, {GUID("early")}}, {4, {GUID("early")}}, {5, {}}, {7, {GUID("late")}}, {9, {}}};
    for (const auto& [frame, children] : cases) {
        // One resolver serves all the frames, so it must look at the current frame at each call
        // and keep no earlier answer.
        state().currentFrame = frame;
        EXPECT_EQ(tree.getChildren(film->id()), children) << "frame " << frame;
    }
    EXPECT_EQ(tree.getRootIds(), std::vector<GUID>{film->id()});
    tool->setSelectedBoneIndex(-1);
    EXPECT_TRUE(tree.getRootIds().empty()) << "no bone selected: no rows";
}

// The left list shows the layers that are not in the transform hierarchy, the right one the tree
// of those that are. Moves on either list change the same hierarchy, so both lists are compared
// after a move.
TEST_F(LayerPanelsTest, TheTransformPanelListsTheLayersOutsideTheHierarchyAndMovesThemInAndOut) {
    const auto a = topLevel<VectorLayer>("a");
    const auto b = topLevel<VectorLayer>("b");
    const auto c = topLevel<VectorLayer>("c");
    // A hidden group with its layers, and the paper.
    const auto g = topLevel<GroupLayer>("g");
    // Hidden, yet the group and its two layers must be listed: visibility plays no part in what
    // can be added.
    g->visible = false;
    for (const char* child : {"g1", "g2"}) {
        auto layer = addLayer<VectorLayer>(child);
        layer->parentGroupId = g->id();
        g->children.push_back(layer->id());
    }
    (void)topLevel<BackgroundLayer>("paper");
    {
        // The page lives in a block of its own, so that it can be destroyed before the open flag
        // is checked again.
        auto page = std::make_shared<TransformHierarchyViewController>();
        page->editor = editor().shared_from_this();
        page->engine = engine;
        show(page);
        EXPECT_TRUE(TransformHierarchyViewController::isOpen);
        const auto left = page->allLayersView(), right = page->hierarchyLayersView();
        const auto listed = rows(left->rows().tree);
        for (const char* id : {"a", "b", "c", "g", "g1", "g2"})
            EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id;
        EXPECT_EQ(std::find(listed.begin(), listed.end(), "paper"), listed.end()) << "no background layer";
        // Checked by type over the whole list, so a background layer the project had before this
        // test is caught too.
        for (const auto& id : listed) EXPECT_NE(clip().layers[GUID(id)]->type(), LayerType::background);
        EXPECT_FALSE(page->instructionsView()->isHidden()) << "an empty hierarchy shows the tip";
        EXPECT_FALSE(takesChildren(*left, a->id()));

        const size_t before = steps();
        // The order matters: the first move brings "a" in as a root, so the second can put "b"
        // below it. Both together are one step.
        right->actions()->move({{a->id(), std::nullopt, std::nullopt, 0}, {b->id(), std::nullopt, a->id(), 0}});
        EXPECT_EQ(steps(), before + 1);
        EXPECT_TRUE(takesChildren(*right, a->id()));
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.edit_transform_hierarchy");
        EXPECT_EQ(rows(right->rows().tree), (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(page->instructionsView()->isHidden());
        const auto remaining = rows(left->rows().tree);
        EXPECT_EQ(std::find(remaining.begin(), remaining.end(), "a"), remaining.end()) << "members leave the left list";
        EXPECT_EQ(std::find(remaining.begin(), remaining.end(), "b"), remaining.end());

        // The old parent is "a" and there is no new one. On the left list that means leaving the
        // hierarchy, whereas on the right list no new parent means becoming a root.
        left->actions()->move({{b->id(), a->id(), std::nullopt, 0}});
        EXPECT_EQ(rows(right->rows().tree), (std::vector<std::string>{"a"})) << "dropped on the left: out";

        // An undo elsewhere shows at the panel's next move only.
        panelWindow->update();
        const auto shownBefore = right->collectionView()->cells().size();
        // Brings "b" back into the model, but the panel is not told, so its cells must stay as
        // they were. Only the reload shows both members.
        undo();
        panelWindow->update();
        EXPECT_EQ(right->collectionView()->cells().size(), shownBefore);
        page->reloadData(false);
        panelWindow->update();
        EXPECT_EQ(right->collectionView()->cells().size(), 2u);
        (void)c;
        // The window also holds the page, so it must let go of it before the end of the block can
        // destroy it.
        panelWindow->setRootViewController(nullptr);
    }
    // Work still queued may hold on to the page, so it is run before the flag is read.
    dispatch::drainMainQueue();
    EXPECT_FALSE(TransformHierarchyViewController::isOpen);

    // Two panels made one after the other: closing the last leaves none open.
    {
        auto first = std::make_shared<TransformHierarchyViewController>();
        first->editor = editor().shared_from_this();
        first->engine = engine;
        show(first);
        auto second = std::make_shared<TransformHierarchyViewController>();
        second->editor = editor().shared_from_this();
        second->engine = engine;
        show(second);
        // Showing the second page took the first out of the window, so this drops the last owner
        // named here. The flag is one bool for all panels and not a count, so it goes false while
        // the second is still shown.
        first.reset();
        EXPECT_FALSE(TransformHierarchyViewController::isOpen) << "a panel's end closes the flag";
        panelWindow->setRootViewController(nullptr);
    }
    dispatch::drainMainQueue();
    EXPECT_FALSE(TransformHierarchyViewController::isOpen);
}

}  // namespace
}  // namespace pemlark
