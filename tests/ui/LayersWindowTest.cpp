// The layer list of a real project on a real window under a virtual X server, driven by xdotool
// through a window session: it presses a layer's row, holds it, drags it onto a group and lets
// go; the layer is the group's child, in one undo step, and Ctrl+Z puts it back.
#include "UndoingRoot.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"
#include "tests/ui/LayersTestSupport.hpp"

#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace pemlark {
namespace {

// The clip's layers as the layers panel lists them; a drop is one move command.
class WindowHost final : public LayerRowActions, public LayerCellConfigurationDelegate {
public:
    explicit WindowHost(AnimationEditor& editor) : editor(editor) {}
    AnimationEditor& editor;
    std::weak_ptr<LayersView> list;
    LayerRows rows() {
        LayerRowsQuery query;
        query.canHaveChildren = [this](const GUID& id, const BaseLayer*) {
            return layerAs<GroupLayer>(editor.currentClip()->layers[id]) != nullptr;
        };
        query.abilities = {.lock = true, .duplicate = true, .swipe = true, .emptySelection = false};
        return makeLayerRows(std::make_shared<FlattenedHierarchy>(
                                 std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                 nullptr, FlattenedHierarchy::Order::bottomToTop, true),
                             query);
    }
    void move(const std::vector<LayersViewMoveItem>& items) override {
        MoveLayerAction action;
        for (const auto& i : items) action.items.push_back({i.layer, i.fromParent, i.intoParent, i.toIndex});
        moveLayer(editor, action);
        if (const auto l = list.lock()) l->reloadData(false);
    }
    void configure(LayersView&, LayerCell& cell, const GUID& id) override {
        const auto layer = editor.currentClip()->layers[id];
        cell.setName(layer ? layer->name : id.text());
        cell.set(false, layerAs<GroupLayer>(layer) != nullptr, false, false);
    }
};

class LayersWindowTest : public test::EditorEditsFixture {};

TEST_F(LayersWindowTest, XdotoolDragsALayerIntoAGroupAndCtrlZPutsItBack) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    ui::test::VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    auto opened = ui::test::openWindowOn(display, {"layers", {300, 400}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;

    const auto group = addLayer<GroupLayer>("group");
    group->name = "Group";
    clip().data.animationLayerOrder.push_back(group->id());
    const auto ink = addLayer<VectorLayer>("ink");
    ink->name = "Ink";
    clip().data.animationLayerOrder.push_back(ink->id());

    auto root = std::make_shared<test::UndoingRoot>();
    window.window()->setRootViewController(root);
    auto host = std::make_shared<WindowHost>(editor());
    auto list = LayersView::create({.showToolbar = false});
    list->setFrame({{0, 0}, {300, 400}});
    root->view()->addSubview(list);
    LayersView::Host links;
    links.rows = [host] { return host->rows(); };
    links.actions = host;
    links.cells = host;
    list->setHost(std::move(links));
    host->list = list;
    list->setDragAndDropHistory(history().editHistory());
    list->reloadData(false);
    // The list follows the undo as its owner reloads it on a change.
    root->undo = [this, shown = std::weak_ptr<LayersView>(list)] {
        pemlark::undo(ed());
        if (const auto l = shown.lock()) l->reloadData(false);
    };
    // A turn of the app's loop: the window's events, the main queue's work, and the stepped clock.
    const ui::test::WindowSession session(display.name(), window, [&] {
        window.turn(0.01);
        testkit::advanceAndDrainSeconds(clock, 0.02);
    });
    ASSERT_TRUE(session.waitForSettledMap());

    const auto centreOf = [&](const GUID& id) {
        const auto frame = session.waitForFrame("layers.row." + id.text(), [](const auto&) { return true; });
        EXPECT_TRUE(frame) << id.text();
        return frame ? ui::test::WindowSession::centreOf(*frame) : graphics::Point{};
    };
    const auto& rows = *list->collectionView();
    const size_t steps = this->steps();
    // Held: the row lifts.
    ASSERT_TRUE(session.hold(centreOf(ink->id()), [&] { return rows.dragController().state() == DragState::didBeginLift; }));
    // The drag begins; the rows below close up.
    ASSERT_TRUE(session.moveTo({150, 20}));
    ASSERT_TRUE(session.waitUntil([&] { return rows.hasDragSessionAndDragHasBegun(); }));
    EXPECT_TRUE(session.waitForSettledMap());
    // Rows move aside as the placeholder follows the finger: aim at the group's middle until the
    // drop would go into it.
    const auto intoGroup = [&] {
        const auto* drag = rows.dragSession();
        return drag && drag->currentDropTarget && drag->currentDropTarget->id == group->id() &&
               drag->currentDropIntent == CollectionViewDropProposalIntent::insertInto;
    };
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(session.moveTo(centreOf(group->id())));
        if (session.waitUntil(intoGroup, std::chrono::seconds(2))) break;
    }
    EXPECT_TRUE(list->hasActiveDrag());
    EXPECT_TRUE(session.waitForSettledMap());
    pemlark::testing::TempDirectory temp;
    test::writeWindowPicture(*window.window(), test::pictureFolder(temp.path()), "layers-window-drag");
    ASSERT_TRUE(session.release());
    EXPECT_TRUE(session.waitUntil([&] {
        return this->steps() > steps && rows.dragController().state() == DragState::idle && !rows.hasDragSession();
    }));
    EXPECT_TRUE(session.waitForSettledMap());
    EXPECT_EQ(group->children, std::vector<GUID>{ink->id()}) << "the layer is the group's";
    EXPECT_EQ(this->steps(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.move_layer");

    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    EXPECT_TRUE(session.waitUntil([&] { return group->children.empty(); }));
    EXPECT_TRUE(group->children.empty());
    EXPECT_EQ(clip().data.animationLayerOrder.back(), ink->id());
    EXPECT_TRUE(session.waitForSettledMap());
    test::writeWindowPicture(*window.window(), test::pictureFolder(temp.path()), "layers-window-undone");
    window.window()->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark
