// The brush library on the editor screen of a real project in a real window under a virtual X
// server, driven by xdotool as a user would: the brush button pressed twice opens it, a
// collection and a brush are picked and drawn with, "+" makes a collection whose name is typed,
// a brush is dragged onto it, and the collection is shared as a copy that unzip tests clean.
// Pictures of each step in light and dark.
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
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"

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
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(17));
            engine->renderer()->waitForLastCommandBuffer();
        }, [this] { return ui::test::WindowSession::framesOf(*window); });
    }
    void click(graphics::Point p) {
        xdotool("mousemove --sync " + windowArgument() + coordinates(p) + " mousedown 1");
        xdotool("mouseup 1");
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

    static constexpr graphics::Size SIZE{1200, 780};
    std::shared_ptr<ui::ScriptedFileChooser> chooser;
};

TEST_F(BrushLibraryWindowTest, XdotoolPicksDrawsMakesACollectionDragsABrushOntoItAndSharesIt) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    ASSERT_TRUE(openOnDisplay());
    steppedSession();

    // The brush button twice: the tool, then its library.
    ASSERT_TRUE(clickView("editor/tool/pointer"));
    ASSERT_TRUE(clickView("editor/tool/brush"));
    ASSERT_EQ(ed().selectedTool(), ToolType::brush);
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
    std::string out;
    if (FILE* pipe = popen(("unzip -t '" + saved.string() + "'").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
}

}  // namespace
}  // namespace pemlark::editorscreentest
