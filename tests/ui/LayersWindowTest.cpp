// The layer list of a real project on a real window under a virtual X server: xdotool presses a
// layer's row, holds it, drags it onto a group and lets go; the layer is the group's child, in
// one undo step, and Ctrl+Z puts it back.
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/ui/LayersTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "platform/ui/InteractiveWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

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

// The window's root: Ctrl+Z undoes.
class UndoingRoot final : public ui::ViewController {
public:
    std::function<void()> undo;
    std::vector<ui::KeyCommand> keyCommands() override {
        std::vector<ui::KeyCommand> commands;
        for (const uint32_t m : {ui::KEY_MODIFIER_COMMAND, ui::KEY_MODIFIER_CONTROL}) {
            ui::KeyCommand c;
            c.input = "z";
            c.modifierFlags = m;
            c.handler = [this] {
                if (undo) undo();
            };
            c.wantsPriorityOverSystemBehavior = true;
            commands.push_back(std::move(c));
        }
        return commands;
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

    auto root = std::make_shared<UndoingRoot>();
    root->undo = [this] { ed().undo(); };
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
    const auto turn = [&](int n) {
        for (int i = 0; i < n; ++i) {
            window.turn(0.01);
            testkit::advanceAndDrainSeconds(clock, 0.02);
        }
    };
    turn(10);

    const auto centreOf = [&](const GUID& id) {
        const auto cell = list->collectionView()->cell(id);
        EXPECT_TRUE(cell);
        const graphics::Point p = cell->convertToView(graphics::Point{150, 25}, nullptr);
        return std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y));
    };
    const std::string xdotool = "DISPLAY=" + display.name() + " xdotool ";
    const std::string windowId = std::to_string(window.nativeWindowId());
    const auto run = [&](const std::string& command) {
        std::string output;
        ASSERT_EQ(pemlark::test::runShell(xdotool + command, &output), 0) << output;
        turn(5);
    };
    const size_t steps = this->steps();
    run("mousemove --sync --window " + windowId + " " + centreOf(ink->id()) + " mousedown 1");
    turn(40);  // held: the row lifts
    run("mousemove --sync --window " + windowId + " 150 20");  // the drag begins; the rows below close up
    turn(20);
    // Rows move aside as the placeholder follows the finger: aim at the group's middle until the
    // drop would go into it.
    for (int k = 0; k < 8; ++k) {
        run("mousemove --sync --window " + windowId + " " + centreOf(group->id()));
        const auto* session = list->collectionView()->dragSession();
        if (session && session->currentDropTarget && session->currentDropTarget->id == group->id() &&
            session->currentDropIntent == CollectionViewDropProposalIntent::insertInto)
            break;
    }
    EXPECT_TRUE(list->hasActiveDrag());
    pemlark::testing::TempDirectory temp;
    test::writeWindowPicture(*window.window(), test::pictureFolder(temp.path()), "layers-window-drag");
    run("mouseup 1");
    turn(80);
    EXPECT_EQ(group->children, std::vector<GUID>{ink->id()}) << "the layer is the group's";
    EXPECT_EQ(this->steps(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.move_layer");

    run("key --window " + windowId + " ctrl+z");
    turn(10);
    EXPECT_TRUE(group->children.empty());
    EXPECT_EQ(clip().data.animationLayerOrder.back(), ink->id());
    window.window()->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark
