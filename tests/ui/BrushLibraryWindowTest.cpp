// The brush library on the editor screen of a real project in a real window under a virtual X
// server, driven by xdotool as a user would: the brush button pressed twice opens it, a
// collection and a brush are picked and drawn with, "+" makes a collection whose name is typed,
// a brush is dragged onto it, and the collection is shared as a copy that unzip tests clean.
// Pictures of each step in light and dark. Then Edit opens the brush editor: three strokes on
// the pad, the spacing slider dragged (the pad drawn again), Vector Stroke picked and a stroke
// drawn as a path, back to Pixel, the dual brush switched on and off, Cancel; reopened, a typed
// name, Done.
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/EditorWindowTestSupport.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorTabColumn.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/inspector/ToggleControlCells.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

class BrushLibraryWindowTest : public EditorWindowFixture {
protected:
    BrushLibraryWindowTest() : EditorWindowFixture("brushes", SIZE, "brush-library-") {}
    void SetUp() override {
        EditorWindowFixture::SetUp();
        BrushManager::copyDefaultBrushResourcesToDisk();
        engine->brushManager()->load();
        chooser = std::make_shared<ui::ScriptedFileChooser>();
        ui::FileChooser::setCurrent(chooser);
    }
    void TearDown() override {
        ui::FileChooser::setCurrent(nullptr);
        EditorWindowFixture::TearDown();
    }
    // The session's waits turn the loop on the stepped clock, as the app's loop would.
    void steppedSession() {
        session.emplace(display.name(), interactive->nativeWindowId(), [this] {
            interactive->turn(0.005);
            testkit::advanceAndDrain(clock, clockHeld ? std::chrono::milliseconds(0) : std::chrono::milliseconds(17));
            engine->renderer()->waitForLastCommandBuffer();
        }, [this] { return ui::test::WindowSession::framesOf(*window); });
    }
    // Press and release in one command, the stepped clock held while the session waits on
    // xdotool: on a busy machine xdotool can be held up between the two, and a clock that ran
    // meanwhile would pass a hold's delay and start a drag, not a tap.
    void click(graphics::Point p) {
        clockHeld = true;
        xdotool("mousemove --sync " + windowArgument() + coordinates(p) + " mousedown 1 mouseup 1");
        clockHeld = false;
        turn(6);
    }
    // Clicks the view of the identifier; false when it is not shown.
    bool clickView(const std::string& id) {
        const ui::View* view = find(id);
        if (!view) return false;
        click(centreOf(*view));
        return true;
    }
    void drag(graphics::Point from, graphics::Point to) {
        xdotool("mousemove --sync " + windowArgument() + coordinates(from) + " mousedown 1");
        for (int k = 1; k <= 8; ++k)
            xdotool("mousemove --sync " + windowArgument() +
                    coordinates({from.x + (to.x - from.x) * k / 8.0, from.y + (to.y - from.y) * k / 8.0 + (k % 2)}));
        xdotool("mouseup 1");
        turn(6);
    }
    [[nodiscard]] std::shared_ptr<BrushLibraryViewController> shownLibrary() const {
        for (const auto& child : view().children())
            if (auto found = std::dynamic_pointer_cast<BrushLibraryViewController>(child)) return found;
        return nullptr;
    }
    [[nodiscard]] BrushToolState brushState() const { return brushToolOf(ed(), ToolType::brush)->state(); }
    [[nodiscard]] std::vector<GUID> brushesOf(const GUID& collection) const {
        std::vector<GUID> ids;
        ResourceManager& resources = *engine->resourceManager();
        const auto c = resources.tryGetAndCapture(std::make_shared<BrushCollectionHandle>(collection), false);
        if (!c) return ids;
        for (const auto& h : c->brushes().value()) ids.push_back(h.id());
        resources.release(*c);
        return ids;
    }
    [[nodiscard]] std::string nameOf(const GUID& collection) const {
        ResourceManager& resources = *engine->resourceManager();
        const auto c = resources.tryGetAndCapture(std::make_shared<BrushCollectionHandle>(collection), false);
        if (!c) return {};
        std::string name = c->name().value();
        resources.release(*c);
        return name;
    }

    [[nodiscard]] std::shared_ptr<BrushEditorViewController> shownBrushEditor() const {
        const auto library = shownLibrary();
        return library ? std::dynamic_pointer_cast<BrushEditorViewController>(library->presentedViewController()) : nullptr;
    }
    // The library opened from the brush button and its Edit clicked: the brush editor shown.
    std::shared_ptr<BrushEditorViewController> openBrushEditor() {
        if (!shownLibrary()) {
            EXPECT_TRUE(clickView("editor/tool/brush"));
            EXPECT_TRUE(turnUntil([&] { return shownLibrary() && find("brush_library/edit"); })) << "the library opens";
            turn(10);
        }
        EXPECT_TRUE(clickView("brush_library/edit"));
        EXPECT_TRUE(turnUntil([&] { return shownBrushEditor() && find("brush_editor/done"); })) << "the brush editor opens";
        turn(20);
        return shownBrushEditor();
    }
    // The id of the tab's row of that label.
    [[nodiscard]] static std::string rowId(BrushEditorViewController& brushEditor, Preferences::BrushEditorTab tab,
                                           const std::string& label) {
        for (const auto& g : brushEditor.tabbedInspector()->tabs.at(brushEditorTabId(tab)))
            for (const auto& c : g.controls)
                if (const auto* slider = c.as<SliderControl>(); slider && slider->label == label) return c.id().text();
        return {};
    }
    // Clicks the view until the one it opens shows: on a loaded machine a click can land while
    // the screen still moves. It clicks again only while nothing opened.
    bool clickUntilShown(const std::string& id, const std::string& opened) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!turnUntil([&] { return find(id) != nullptr; })) return false;
            turn(4);
            if (!clickView(id)) return false;
            if (turnUntil([&] { return find(opened) != nullptr; })) return true;
        }
        return false;
    }
    // The Brush Mode row's list opened and the mode's item clicked; the list closed again.
    bool pickBrushMode(BrushEditorViewController& brushEditor, const char* key, BrushMode mode) {
        const std::string item = "dropdown.item." + localized(key);
        if (!clickUntilShown("inspector.brush_mode", item)) return false;
        turn(6);
        if (!clickView(item)) return false;
        if (!turnUntil([&] { return brushEditor.settings()->settingsValue().brushMode == mode; })) return false;
        turn(6);
        if (find("dropdown.list") && !clickView("navigation.back")) return false;
        return turnUntil([&] { return !find("dropdown.list") && find("brush_editor/done"); });
    }
    // Clicks the switch of the Dual Brush row.
    bool clickDualBrushSwitch() {
        if (!turnUntil([&] { return find("inspector.dual_brush_enabled") != nullptr; })) return false;
        turn(4);
        const auto* cell = dynamic_cast<const ToggleControlCell*>(find("inspector.dual_brush_enabled"));
        if (!cell || !cell->toggle()) return false;
        click(centreOf(*cell->toggle()));
        return true;
    }
    [[nodiscard]] std::string brushName(const GUID& brush) const {
        ResourceManager& resources = *engine->resourceManager();
        const auto b = resources.tryGetAndCapture(std::make_shared<BrushSettingsHandle>(brush), false);
        if (!b) return {};
        std::string name = b->settingsValue().name;
        resources.release(*b);
        return name;
    }

    // The editor on the display in the program's look, time stepped by the test, the brush
    // tool chosen by its button after the pointer's.
    void openWithTheBrushTool() {
        test::useProgramLook();
        ASSERT_TRUE(openOnDisplay());
        steppedSession();
        ASSERT_TRUE(clickView("editor/tool/pointer"));
        ASSERT_TRUE(clickView("editor/tool/brush"));
        ASSERT_EQ(ed().selectedTool(), ToolType::brush);
    }

    static constexpr graphics::Size SIZE{1200, 780};
    std::shared_ptr<ui::ScriptedFileChooser> chooser;
    bool clockHeld = false;  // the session's turns leave the stepped clock where it is
};

TEST_F(BrushLibraryWindowTest, XdotoolPicksDrawsMakesACollectionDragsABrushOntoItAndSharesIt) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    // The brush button twice: the tool, then its library.
    ASSERT_NO_FATAL_FAILURE(openWithTheBrushTool());
    ASSERT_TRUE(clickView("editor/tool/brush"));
    ASSERT_TRUE(turnUntil([&] { return shownLibrary() && find("brush_library/collections"); })) << "the library opens";
    turn(20);
    picture("1-opened");

    // A collection, then one of its brushes.
    const GUID sketching("pemlark.brushes.sketching");
    ASSERT_TRUE(clickView("brush_library/collection/" + sketching.text()));
    ASSERT_TRUE(turnUntil([&] { return brushState().selectedBrushCollection.id() == sketching; }));
    const std::vector<GUID> sketches = brushesOf(sketching);
    ASSERT_GE(sketches.size(), 2u);
    const GUID picked = sketches[1];
    ASSERT_TRUE(turnUntil([&] { return find("brush_library/brush/" + picked.text()) != nullptr; }));
    ASSERT_TRUE(clickView("brush_library/brush/" + picked.text()));
    ASSERT_TRUE(turnUntil([&] { return brushState().selectedBrush.id() == picked; }));
    picture("2-picked");

    // Away from the popover, a stroke with the picked brush; the saved tool state names it.
    // (The popover is closed directly: its tap-outside check compares the X event's time with
    // the stepped clock's.)
    if (const auto shown = shownLibrary()) dismissPopover(*shown, false);
    ASSERT_TRUE(turnUntil([&] { return !shownLibrary(); }));
    const size_t steps = screen->editContext()->history->undoStack().size();
    drag({SIZE.width * 0.55, SIZE.height * 0.4}, {SIZE.width * 0.75, SIZE.height * 0.5});
    turn(20);
    EXPECT_GT(screen->editContext()->history->undoStack().size(), steps) << "the stroke is one edit";
    EXPECT_EQ(ed().getState().brushToolState.selectedBrush.id(), picked);
    picture("3-drawn");

    // "+", New Collection, a typed name.
    ASSERT_TRUE(clickView("editor/tool/brush"));
    ASSERT_TRUE(turnUntil([&] { return shownLibrary() && find("brush_library/add"); }));
    turn(10);
    ASSERT_TRUE(clickView("brush_library/add"));
    const std::string newCollection = "actions." + localized("brush.new_collection");
    ASSERT_TRUE(turnUntil([&] { return find(newCollection) != nullptr; })) << "the add menu";
    turn(10);
    ASSERT_TRUE(clickView(newCollection));
    ASSERT_TRUE(turnUntil([&] { return nameOf(brushState().selectedBrushCollection.id()) == "Unnamed"; }));
    const GUID mine = brushState().selectedBrushCollection.id();
    turn(10);
    xdotool("key " + windowArgument() + "ctrl+a");
    xdotool("type " + windowArgument() + "Inks");
    xdotool("key " + windowArgument() + "Return");
    ASSERT_TRUE(turnUntil([&] { return nameOf(mine) == "Inks"; })) << "the typed name is stored";
    picture("4-named");

    // A brush of the painting collection held and dragged onto the new collection.
    const GUID painting("pemlark.brushes.painting");
    ASSERT_TRUE(clickView("brush_library/collection/" + painting.text()));
    ASSERT_TRUE(turnUntil([&] { return brushState().selectedBrushCollection.id() == painting; }));
    turn(20);
    const GUID moved = brushesOf(painting).back();
    const ui::View* source = find("brush_library/brush/" + moved.text());
    const ui::View* target = find("brush_library/collection/" + mine.text());
    ASSERT_TRUE(source && target);
    const auto library = shownLibrary();
    const CollectionViewPro& brushesPane = *library->brushSelectionView();
    ASSERT_TRUE(session->hold(centreOf(*source), [&] { return brushesPane.dragController().state() == DragState::didBeginLift; }));
    ASSERT_TRUE(session->moveTo({centreOf(*source).x - 40, centreOf(*source).y}));
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(session->moveTo(centreOf(*target)));
        turn(4);
    }
    picture("5-dragging");
    ASSERT_TRUE(session->release());
    ASSERT_TRUE(turnUntil([&] { return brushesOf(mine) == std::vector<GUID>{moved}; })) << "the brush went into it";
    EXPECT_EQ(brushesOf(painting).size(), 4u) << "and out of the shown collection";

    // The new collection's menu: Share, saved as a copy.
    const std::filesystem::path saved = pictures.path() / "Inks.fmbrushes";
    chooser->answers = {std::vector<std::filesystem::path>{saved}};
    ASSERT_TRUE(clickView("brush_library/collection/" + mine.text()));
    ASSERT_TRUE(turnUntil([&] { return brushState().selectedBrushCollection.id() == mine; }));
    turn(10);
    ASSERT_TRUE(clickView("brush_library/collection/" + mine.text()));
    const std::string share = "actions." + localized("share");
    ASSERT_TRUE(turnUntil([&] { return find(share) != nullptr; })) << "the collection's menu";
    turn(10);
    picture("6-menu");
    ASSERT_TRUE(clickView(share));
    ASSERT_TRUE(turnUntil([&] { return std::filesystem::exists(saved); })) << "the copy is saved";
    turn(10);
    const std::string out = test::standardOutput("unzip -t '" + saved.string() + "'");
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
}

TEST_F(BrushLibraryWindowTest, XdotoolEditsABrushDrawsOnThePadCancelsThenRenamesItAndIsDone) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    ASSERT_NO_FATAL_FAILURE(openWithTheBrushTool());

    auto brushEditor = openBrushEditor();
    ASSERT_TRUE(brushEditor && brushEditor->pad() && brushEditor->settings());
    const GUID brush = brushEditor->settings()->handle().id();
    const BrushSettings original = brushEditor->settings()->settingsValue();
    const std::string originalName = brushName(brush);

    // Three strokes across the pad.
    const ui::View* pad = find("brush_editor/pad");
    ASSERT_TRUE(pad);
    const graphics::Point c = centreOf(*pad);
    for (int k = 0; k < 3; ++k) drag({c.x - 200, c.y - 150 + 150.0 * k}, {c.x + 200, c.y - 100 + 150.0 * k});
    ASSERT_TRUE(turnUntil([&] { return brushEditor->pad()->currentStrokeInputPaths().size() == 3; })) << "three strokes recorded";
    picture("7-pad-drawn");

    // The spacing slider's thumb dragged to the right: the pad's strokes drawn again.
    const std::string spacing = rowId(*brushEditor, Preferences::BrushEditorTab::stroke, "Spacing");
    ASSERT_FALSE(spacing.empty());
    ASSERT_TRUE(turnUntil([&] { return find("inspector." + spacing) != nullptr; }));
    const auto spacingCell = dynamic_cast<const SliderControlCell*>(find("inspector." + spacing));
    ASSERT_TRUE(spacingCell);
    const ui::View& thumb = *spacingCell->slider()->slider()->thumb();
    const int64_t replays = brushEditor->pad()->pixelReplayCount();
    ASSERT_TRUE(session->hold(centreOf(thumb), [] { return true; }));
    ASSERT_TRUE(session->moveTo({centreOf(thumb).x + 60, centreOf(thumb).y}));
    ASSERT_TRUE(session->moveTo({centreOf(thumb).x + 60, centreOf(thumb).y}));
    ASSERT_TRUE(session->release());
    ASSERT_TRUE(turnUntil([&] { return brushEditor->settings()->settingsValue().spacing != original.spacing; }))
        << "the drag changed the spacing";
    ASSERT_TRUE(turnUntil([&] { return brushEditor->pad()->pixelReplayCount() > replays; })) << "the pad drawn again";
    turn(10);
    picture("8-spacing-dragged");

    // Vector Stroke picked from the mode's list: a stroke on the pad becomes a path of its own.
    ASSERT_TRUE(pickBrushMode(*brushEditor, "brush.mode.vector_stroke", BrushMode::vectorStroke)) << "the mode's list";
    const size_t recorded = brushEditor->pad()->currentStrokeInputPaths().size();
    drag({c.x - 200, c.y + 260}, {c.x + 200, c.y + 220});
    ASSERT_TRUE(turnUntil([&] {
        const auto& layers = brushEditor->pad()->sketchPathLayers();
        return brushEditor->pad()->currentStrokeInputPaths().size() == recorded + 1 &&
               std::any_of(layers.begin(), layers.end(), [](const auto& l) { return !l->path.subpaths.empty(); });
    })) << "the vector stroke landed in a path layer";
    turn(10);
    picture("9-vector-stroke");

    // Back to a pixel brush; on the Dual Brush tab the dual brush switched on, then off again.
    ASSERT_TRUE(pickBrushMode(*brushEditor, "brush.mode.pixel", BrushMode::pixel));
    const std::string dualTab = "tabbedViewController.tab." + BrushEditorTabColumn::dualBrushTabId().text();
    ASSERT_TRUE(clickUntilShown(dualTab, "inspector.dual_brush_enabled")) << "the dual brush tab";
    ASSERT_TRUE(clickDualBrushSwitch());
    ASSERT_TRUE(turnUntil([&] { return brushEditor->settings()->hasDualBrushSettings(); })) << "the dual brush on";
    ASSERT_TRUE(turnUntil([&] { return find("brush_editor/dual_brush_selector") != nullptr; })) << "with its selector";
    turn(20);
    picture("10-dual-brush-on");
    ASSERT_TRUE(clickDualBrushSwitch());
    ASSERT_TRUE(turnUntil([&] { return !brushEditor->settings()->hasDualBrushSettings(); })) << "the dual brush off";
    turn(10);
    picture("11-dual-brush-off");

    // Cancel: the brush as it was, the editor gone.
    ASSERT_TRUE(clickView("brush_editor/cancel"));
    ASSERT_TRUE(turnUntil([&] { return !shownBrushEditor(); })) << "Cancel closes the editor";
    EXPECT_EQ(brushEditor->settings()->settingsValue().spacing, original.spacing) << "Cancel gives the spacing back";
    EXPECT_EQ(brushEditor->settings()->settingsValue().brushMode, original.brushMode);
    EXPECT_EQ(brushEditor->settings()->hasDualBrushSettings(), brushEditor->oldDualBrushSettings().has_value());
    brushEditor.reset();
    turn(10);
    picture("12-cancelled");

    // Reopened: the General tab's name typed, Done.
    brushEditor = openBrushEditor();
    ASSERT_TRUE(brushEditor);
    brushEditor->tabbedViewController()->selectTab(brushEditorTabId(Preferences::BrushEditorTab::general));
    ASSERT_TRUE(turnUntil([&] { return find("inspector.brush_name") != nullptr; }));
    turn(10);
    const ui::View* nameCell = find("inspector.brush_name");
    ASSERT_TRUE(nameCell);
    const graphics::Rect b = nameCell->bounds();
    click(nameCell->convertToView(graphics::Point{b.size.width * 0.8, b.size.height / 2}, nullptr));
    xdotool("key " + windowArgument() + "ctrl+a");
    xdotool("type " + windowArgument() + "InkedPencil");
    xdotool("key " + windowArgument() + "Return");
    turn(10);
    const bool stored = turnUntil([&] { return brushName(brush) == "InkedPencil"; });
    picture("13-renamed");
    ASSERT_TRUE(stored) << "the typed name is stored";
    ASSERT_TRUE(clickView("brush_editor/done"));
    ASSERT_TRUE(turnUntil([&] { return !shownBrushEditor(); })) << "Done closes the editor";
    EXPECT_EQ(brushName(brush), "InkedPencil") << "Done keeps the name";
    EXPECT_NE(originalName, "InkedPencil");
    brushEditor.reset();
    turn(10);
    ASSERT_TRUE(turnUntil([&] { return find("brush_library/brush/" + brush.text()) != nullptr; }));
    picture("14-done");
}

}  // namespace
}  // namespace pemlark::editorscreentest
