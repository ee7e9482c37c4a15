// The colour panel on a real window under a virtual X server, driven by xdotool through a window
// session: it drags along the wheel's hue ring (the path layer's stroke changes in one undo step
// and Ctrl+Z gives it back), then drags the current palette's first swatch to another slot; the
// saved palette file, read by python3, holds the new order.
#include "UndoingRoot.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/ui/color/ColorPaletteView.hpp"
#include "engine/ui/color/ColorPickerGeometry.hpp"
#include "engine/ui/color/ColorPickerLayout.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/color/WheelColorPickerView.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

namespace pemlark::test {
namespace {

class ColorPickerWindowTest : public PixelTextureFixture {};

// The window, the panel and the stepped clock are driven together: each wait on the session runs
// the turn lambda until its condition holds. The ring part comes first because its undo check
// needs a history whose last step is the drag. The swatch part then works on the palette strip of
// the same panel.
TEST_F(ColorPickerWindowTest, XdotoolDragsTheHueRingUndoesItAndMovesASwatch) {
    // Declared before the display and the window, so it is destroyed after them and spans their
    // whole lives.
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    ui::test::VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    // The defaults go to disk before load() runs. The swatch part depends on this, as it needs a
    // current palette with colours in its first two slots.
    ColorPaletteManager::copyDefaultColorPaletteResourcesToDisk();
    ::testing::internal::CaptureStdout();
    engine->colorPaletteManager()->load(*engine->resourceManager());
    (void)::testing::internal::GetCapturedStdout();
    // Set before the panel is built, which is expected to open on the wheel tab; the ring used
    // below belongs to that tab.
    engine->preferences()->setColorPickerTab(Preferences::ColorPickerTab::wheel);

    // The window has to hold the whole panel: its frame ends at 50 + 400 = 450 across and 40 + 718
    // = 758 down, inside 500 by 800.
    auto opened = ui::test::openWindowOn(display, {"colour", {500, 800}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;

    auto layer = contentLayer<PathLayer>("shape");
    const RGBAColor red(1, 0, 0, 1);
    // Red has hue 0, so the quarter turn dragged below gives a clearly different colour, and the
    // undo has a known value to come back to.
    layer->strokeColor = Fill::color(red);
    const auto proxy = PathTool::makeColorSelectionProxy(layer->id(), editor().editor()->weak_from_this());
    auto root = std::make_shared<UndoingRoot>();
    root->undo = [this] { pemlark::undo(*editor().editor()); };
    window.window()->setRootViewController(root);
    auto panel = std::make_shared<ColorPickerViewController>(proxy, screen->editContext, engine);
    panel->editor = editor().editor()->weak_from_this();
    root->addChild(panel);
    root->view()->addSubview(panel->view());
    panel->view()->setFrame({{50, 40}, {400, 718}});
    panel->didMoveToParent(root.get());
    // A turn of the app's loop: the window's events, the main queue's work, and the stepped clock.
    const ui::test::WindowSession session(display.name(), window, [&] {
        window.turn(0.01);
        testkit::advanceAndDrainSeconds(clock, 0.02);
    });
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_EQ(panel->currentTab(), ColorPickerViewController::Tab::wheel);

    // Along the ring from 3 o'clock to 6 o'clock: hue 0 to a quarter turn.
    const auto ring = panel->layout().wheelColorPickerView()->ring();
    const graphics::Rect b = ring->bounds();
    const double r = colorpicker::ringHandleRadius(std::min(b.width(), b.height()));
    // A point at the given angle on the handle's circle, converted to window coordinates. With y
    // growing downwards, larger angles run clockwise, so pi / 2 is 6 o'clock.
    const auto ringPoint = [&](double angle) {
        return ring->convertToView(graphics::Point{(b.minX() + b.width() / 2) + r * std::cos(angle), (b.minY() + b.height() / 2) + r * std::sin(angle)}, nullptr);
    };
    const auto ringTracks = [&] {
        const auto state = ring->dragRec()->state();
        return state == ui::GestureRecognizer::State::began || state == ui::GestureRecognizer::State::changed;
    };
    const size_t before = history().undoStack().size();
    ASSERT_TRUE(session.hold(ringPoint(0.05), ringTracks));
    // Ten moves of 0.15 rad take the pointer from 0.05 to 1.55 rad, just short of pi / 2 (about
    // 1.571).
    for (int k = 1; k <= 10; ++k) ASSERT_TRUE(session.moveTo(ringPoint(0.05 + k * 0.15)));
    ASSERT_TRUE(session.release());
    // The step may arrive some turns after the release, so the test waits for it. It then settles
    // before the exact count, so that a second step arriving late would be noticed.
    EXPECT_TRUE(session.waitUntil([&] { return history().undoStack().size() > before; }));
    EXPECT_TRUE(session.waitForSettledMap());
    EXPECT_EQ(history().undoStack().size(), before + 1) << "one drag, one step";
    const RGBAColor* dragged = layer->strokeColor.asColor();
    ASSERT_TRUE(dragged);
    // Hue is a fraction of a full turn: 1.55 / 6.283 is about 0.247. The tolerance of 0.02 is
    // roughly 7 degrees, room for pointer positions rounded to pixels.
    EXPECT_NEAR(dragged->rgb.toHSV().h(), float((0.05 + 1.5) / (2 * std::numbers::pi)), 0.02f);

    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    EXPECT_TRUE(session.waitUntil([&] { return layer->strokeColor == Fill::color(red); }));
    EXPECT_EQ(layer->strokeColor, Fill::color(red)) << "Ctrl+Z gives the stroke back";

    // The current palette's first swatch, held and dragged three slots on.
    const auto strip = panel->layout().currentPaletteView();
    ASSERT_FALSE(strip->isHidden());
    const auto palette = strip->palette();
    ASSERT_TRUE(palette);
    // Both colours are copied before the drag, since the drag rearranges the palette they come
    // from.
    const ColorPaletteColor first = *palette->colorAt(0);
    const ColorPaletteColor second = *palette->colorAt(1);
    const auto swatchCentre = [&](int64_t slot) {
        const graphics::Rect f = palettestrip::frameAt(slot, strip->collectionView()->bounds().width());
        return strip->collectionView()->convertToView(graphics::Point{f.minX() + f.width() / 2, f.minY() + f.height() / 2}, nullptr);
    };
    const auto& swatches = *strip->collectionView();
    // Held: the swatch lifts.
    ASSERT_TRUE(session.hold(swatchCentre(0), [&] { return swatches.dragController().state() == DragState::didBeginLift; }));
    // Six equal steps from slot 0 to slot 3, each 8 points further right. At k = 3 the pointer is
    // halfway plus 8, and at k = 6 it is 8 points right of slot 3's centre.
    for (int k = 1; k <= 6; ++k) {
        const graphics::Point from = swatchCentre(0), to = swatchCentre(3);
        ASSERT_TRUE(session.moveTo({from.x + (to.x - from.x) * k / 6 + 8, from.y + (to.y - from.y) * k / 6}));
    }
    EXPECT_TRUE(session.waitUntil([&] { return swatches.hasDragSessionAndDragHasBegun(); }));
    EXPECT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.release());
    // Both conditions are needed: the controller has to be idle and the session gone before the
    // palette's order is read.
    EXPECT_TRUE(session.waitUntil([&] { return swatches.dragController().state() == DragState::idle && !swatches.hasDragSession(); }));
    EXPECT_TRUE(session.waitForSettledMap());
    EXPECT_FALSE(palette->colorAt(0)) << "the dragged swatch leaves its slot empty";
    EXPECT_EQ(palette->colorAt(1), second);
    // Stays -1 if the colour is found in no slot, which then fails the lower bound of 2.
    int64_t movedTo = -1;
    for (int64_t i = 0; i < palette->count(); ++i)
        if (palette->colorAt(i) == first) movedTo = i;
    EXPECT_GE(movedTo, 2);
    EXPECT_LE(movedTo, 3);

    // What the window shows now, for a look.
    pemlark::testing::TempDirectory temporary;
    writeWindowPicture(*window.window(), pictureFolder(temporary.path()), "color-panel-window-after-drags");

    // Saved, the file holds the new order.
    engine->resourceManager()->saveLoadedResources();
    // The save tasks have to finish before python3 opens the file, or it could read an old or
    // partial one.
    engine->resourceManager()->waitForAllResourceSaveTasks();
    const std::filesystem::path file = ColorPaletteManager::palettesDir() / (palette->id().text() + ".palette");
    ASSERT_TRUE(first.rgba);
    // The script exits with a non-zero status when an assertion fails, which std::system passes
    // on. std::to_string writes six decimals, well within the tolerance of 1e-3.
    const std::string command = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); c=d['colors'][" +
                                std::to_string(movedTo) + "]['rgba']; assert abs(c['r']-" + std::to_string(first.rgba->r()) +
                                ")<1e-3 and abs(c['g']-" + std::to_string(first.rgba->g()) + ")<1e-3, c; assert 'hex' not in d['colors'][" +
                                std::to_string(movedTo) + "]\" '" + file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    window.window()->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark::test
