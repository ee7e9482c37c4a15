// The editor's commands reached through each of their doors (the main menu, the keys, the
// toolbars' buttons, the popovers' rows, the canvas's taps), on one project in the app shell:
// every door of a command leaves the same project and the same undo steps.
#include "tests/app/AppTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/tools/ToolModes.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorKeyCommands.hpp"
#include "engine/ui/editor/EditorProjectActions.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"
#include "engine/ui/timeline/TimelineFrameActions.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <functional>
#include <sstream>

namespace pemlark::apptest {
namespace {

using A = KeyboardShortcutEditorAction;

// A pixel layer's pixels where its texture lies on the canvas.
struct Pixels {
    IntRect area;
    std::vector<uint32_t> values;
    bool operator==(const Pixels&) const = default;
    [[nodiscard]] uint32_t at(Int2 p) const {
        const Int2 local = p - area.origin;
        if (local.x < 0 || local.y < 0 || local.x >= area.size.x || local.y >= area.size.y) return 0;
        return values[size_t(local.y * area.size.x + local.x)];
    }
};

std::ostream& operator<<(std::ostream& os, const Pixels& p) {
    return os << "pixels over " << p.area.description() << " (" << p.values.size() << ")";
}

// An opaque colour that differs from pixel to pixel.
uint32_t colourAt(Int2 p) { return 0xFF000000u | (uint32_t(p.x * 73856093) ^ uint32_t(p.y * 19349663)) & 0x00FFFFFFu; }

class AppCommandDoorsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ui::MenuSystem::main().setNeedsRebuild();
        launch();
        connect();
        startScreen()->didSelect(listedIds().front());
        settle();
        screen = AppDelegate::presentedEditorScreen();
        ASSERT_TRUE(screen);
        ui::Pasteboard::general().setImages({});
    }
    void TearDown() override {
        ui::Pasteboard::general().setImages({});
        screen.reset();
        AppFixture::TearDown();
    }
    [[nodiscard]] AnimationEditor& ae() const { return *screen->editor(); }
    [[nodiscard]] Editor& ed() const { return *ae().editor(); }
    [[nodiscard]] EditorViewController& view() const {
        return *std::dynamic_pointer_cast<EditorViewController>(ed().viewController());
    }
    [[nodiscard]] HistoryManager& history() const { return *screen->editContext()->history; }
    [[nodiscard]] TimelineViewController& timeline() const {
        return *std::dynamic_pointer_cast<TimelineViewController>(ae().timeline());
    }
    // The names of the undo steps, oldest first.
    [[nodiscard]] std::vector<std::string> undoSteps() const {
        std::vector<std::string> names;
        for (const auto& group : history().undoStack()) names.push_back(HistoryManager::getEditName(group));
        return names;
    }
    // A key pressed and let go over the editor, with the modifiers held.
    void press(std::string_view input, uint32_t modifiers = ui::KEY_MODIFIER_NONE) {
        ui::Key key;
        key.characters = key.charactersIgnoringModifiers = std::string(input);
        // Shift gives a letter's capital, as the keyboard does.
        if ((modifiers & ui::KEY_MODIFIER_SHIFT) && input.size() == 1 && input[0] >= 'a' && input[0] <= 'z')
            key.characters = std::string(1, char(input[0] - 'a' + 'A'));
        key.modifierFlags = modifiers;
        window->sendKey(ui::PressPhase::began, key, false, ui::mediaTime());
        window->sendKey(ui::PressPhase::ended, key, false, ui::mediaTime());
        settle(0.5);
    }
    // The editor's key of the action, pressed.
    void pressShortcut(A action) {
        const auto shortcut = KeyboardShortcut::shortcut(action, {});
        ASSERT_TRUE(shortcut);
        press(shortcut->charactersIgnoringModifiers, shortcut->modifiers.toUIKeyModifierFlags().rawValue);
    }
    bool tapAt(graphics::Point p) {
        ui::test::sendTap(*window, ++mTouch, p, ui::mediaTime());
        settle(0.5);
        return true;
    }
    // A tap on the centre of the view of the identifier; false when none shows.
    bool tap(std::string_view id) {
        ui::View* found = ui::test::findViewByAccessibilityIdentifier(*window, id);
        if (!found || found->isHidden()) return false;
        const graphics::Rect b = found->bounds();
        return tapAt(found->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr));
    }
    // Fingers together on the canvas's centre and lifted together.
    // Slid down by the distance in a few steps a frame apart when it is not 0, and asked what
    // the editor shows before they lift.
    void fingersTap(int fingers, double slide = 0, const std::function<void()>& beforeLift = {}) {
        const std::shared_ptr<ui::MetalView>& canvasView = ed().canvas()->view();
        const graphics::Rect b = canvasView->bounds();
        const graphics::Point c = canvasView->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr);
        const uint64_t first = mTouch + 1;
        mTouch += uint64_t(fingers);
        double t = ui::mediaTime();
        const auto send = [&](ui::TouchPhase phase, double dy) {
            std::vector<ui::TouchInput> inputs;
            for (int i = 0; i < fingers; ++i) {
                const graphics::Point p{c.x + 30.0 * (i - 1), c.y + 10.0 * i + dy};
                inputs.push_back({first + uint64_t(i), phase, {ui::test::touchSample(p, t)}, std::nullopt});
            }
            window->sendTouches(t, inputs);
            t += 1.0 / 60;
        };
        send(ui::TouchPhase::began, 0);
        const int steps = slide == 0 ? 0 : 8;
        for (int step = 1; step <= steps; ++step) send(ui::TouchPhase::moved, slide * step / steps);
        if (beforeLift) {
            settle(0.1);
            beforeLift();
        }
        send(ui::TouchPhase::ended, slide);
        settle(0.5);
    }
    // The button of the running tool's toolbar titled with the key's text; none when none shows.
    ui::View* toolButton(std::string_view titleKey) const {
        const std::string title = localizedWithEnglishFallback(titleKey);
        std::function<ui::View*(ui::View&)> walk = [&](ui::View& v) -> ui::View* {
            if (const auto* b = dynamic_cast<SingleToolbarButton*>(&v); b && !b->isHidden() && b->label()->text() == title)
                return &v;
            for (const auto& child : v.subviews())
                if (ui::View* found = walk(*child)) return found;
            return nullptr;
        };
        return walk(*window);
    }
    bool tapToolButton(std::string_view titleKey) {
        ui::View* found = toolButton(titleKey);
        if (!found) return false;
        const graphics::Rect b = found->bounds();
        return tapAt(found->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr));
    }

    // A new pixel layer of the current drawing on a frame-by-frame layer of its own, holding the
    // area's pixels, selected.
    GUID paintedLayer(IntRect area) {
        EXPECT_TRUE(addAnimationLayerAboveSelection(ae(), false, nullptr));
        const std::optional<GUID> id = addLayer(ae(), AddLayerInDrawingAction{LayerType::pixel, {}, std::nullopt, 0, true});
        EXPECT_TRUE(id);
        if (!id) return GUID();
        ResourceManager& manager = *app->engine->resourceManager();
        const auto texture = getAndCaptureTexture(manager, TextureDescriptor::create(area.size, TexturePixelFormat::bgra8));
        std::vector<uint32_t> values;
        for (int64_t y = 0; y < area.size.y; ++y)
            for (int64_t x = 0; x < area.size.x; ++x) values.push_back(colourAt(area.origin + Int2{x, y}));
        texture->setReleasePolicy(ResourceReleasePolicy::cache);
        Texture::write(std::as_bytes(std::span(values)), *texture, std::nullopt, 0);
        const auto layer = layerAs<PixelLayer>(ae().currentClip()->layers[*id]);
        ae().projectResources()->addSharedOwner({texture->handle(), area}, std::nullopt, layer->owner());
        manager.release(*texture);
        ed().setSelectedLayer(*id);
        settle();
        return *id;
    }
    // The layer's pixels as the GPU holds them; empty for a layer without any.
    Pixels pixelsOf(const GUID& id) {
        ed().canvas()->flush();
        const auto layer = layerAs<PixelLayer>(ae().currentClip()->layers[id]);
        const auto shared = layer ? layer->getTexture(*ae().projectResources()) : std::nullopt;
        if (!shared) return {};
        ResourceManager& manager = *app->engine->resourceManager();
        const auto texture = manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
        if (!texture) return {};
        Pixels out{shared->contentArea, std::vector<uint32_t>(size_t(texture->size().x * texture->size().y))};
        Texture::getPixelData(*texture, std::nullopt, 0, std::as_writable_bytes(std::span(out.values)));
        manager.release(*texture);
        return out;
    }
    // A stroke of the selection tool through the world points, a sample each 20 ms, as the
    // canvas's recogniser brackets it; the outline stays open.
    void lasso(const std::vector<Float2>& points) {
        PencilInputGestureRecognizer& pencil = *ed().canvas()->pencilInputRecognizer();
        const AffineTransform toScreen = ed().canvas()->canvasToScreen() * ed().canvas()->worldToCanvas();
        pencil.beginStroke();
        double time = ui::mediaTime();
        for (const Float2 p : points) {
            PencilInputSet set;
            PencilInput input;
            input.position = p;
            input.screenPosition = toScreen * p;
            input.force = 0.5f;
            input.type = ui::TouchType::pencil;
            input.timestamp = time += 0.02;
            set.inputs.push_back(input);
            if (const auto d = pencil.pencilDelegate.lock()) d->didReceive(set);
        }
        pencil.endStroke(false);
        settle(0.5);
    }
    // The selection's finished areas, and whether one is still being drawn.
    [[nodiscard]] std::string selectionText() const {
        const std::optional<Selection>& s = selection(ed());
        if (!s) return "none";
        return std::to_string(s->areas.size()) + (s->unfinishedArea() ? " + open" : "");
    }

    std::shared_ptr<AnimationEditorViewController> screen;
    uint64_t mTouch = 0;
};

// Undo and redo take the same step back and forth through the Edit menu, Ctrl+Z and
// Ctrl+Shift+Z, the right toolbar's buttons and the canvas's two- and three-finger taps.
TEST_F(AppCommandDoorsTest, UndoAndRedoTakeOneStepThroughEveryDoor) {
    struct Door {
        const char* name;
        std::function<void()> undo, redo;
    };
    const Door doors[] = {
        {"the Edit menu", [&] { ASSERT_TRUE(choose("undoFromMenu")); }, [&] { ASSERT_TRUE(choose("redoFromMenu")); }},
        {"the keys", [&] { pressShortcut(A::undo); }, [&] { pressShortcut(A::redo); }},
        {"the toolbar", [&] { ASSERT_TRUE(tap("editor/undo")); }, [&] { ASSERT_TRUE(tap("editor/redo")); }},
        {"the fingers", [&] { fingersTap(2); }, [&] { fingersTap(3); }},
    };
    ASSERT_TRUE(addAnimationLayerAboveSelection(ae(), false, nullptr));
    ASSERT_TRUE(addAnimationLayerAboveSelection(ae(), false, nullptr));
    settle();
    const int64_t layers = ae().currentClip()->layers.count();
    const std::vector<std::string> steps = undoSteps();
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        door.undo();
        EXPECT_EQ(ae().currentClip()->layers.count(), layers - 1);
        EXPECT_EQ(undoSteps(), std::vector<std::string>(steps.begin(), steps.end() - 1));
        EXPECT_EQ(history().redoStack().size(), 1u);
        door.redo();
        EXPECT_EQ(ae().currentClip()->layers.count(), layers);
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_TRUE(history().redoStack().empty());
    }
    // Three fingers slid down flip the frames once the tap has failed, and redo nothing.
    ASSERT_TRUE(choose("undoFromMenu"));
    const int64_t frame = ae().currentFrame();
    int64_t flipped = frame;
    fingersTap(3, 200, [&] { flipped = ae().currentFrame(); });
    EXPECT_NE(flipped, frame) << "the page flip shows another frame";
    EXPECT_EQ(history().redoStack().size(), 1u);
}

// Delete through the Edit menu, the key and the right toolbar's button: the selected layer goes,
// and with a selection the selected pixels go and the layer stays; each as one step of one name.
TEST_F(AppCommandDoorsTest, DeleteTakesTheSameThroughTheMenuTheKeyAndTheToolbar) {
    struct Door {
        const char* name;
        std::function<void()> run;
    };
    const Door doors[] = {
        {"the Edit menu", [&] { ASSERT_TRUE(choose("deleteFromMenu")); }},
        {"the key", [&] { pressShortcut(A::delete_); }},
        {"the toolbar", [&] { ASSERT_TRUE(tap("editor/delete")); }},
    };
    const IntRect area(100, 100, 40, 20);
    for (const bool withSelection : {false, true}) {
        std::optional<Pixels> first;
        std::optional<std::string> firstStep;
        for (const Door& door : doors) {
            SCOPED_TRACE(std::string(door.name) + (withSelection ? ", with a selection" : ""));
            const GUID layer = paintedLayer(area);
            if (withSelection) {
                ASSERT_TRUE(tap("editor/tool/selection"));
                Selection s;
                s.areas.push_back(SelectionRect{true, Rect(100, 100, 20, 20)});
                setSelection(ed(), s);
                settle();
            }
            const size_t before = history().undoStack().size();
            door.run();
            EXPECT_EQ(history().undoStack().size(), before + 1);
            const bool kept = ae().currentClip()->layers[layer] != nullptr;
            EXPECT_EQ(kept, withSelection);
            const Pixels after = kept ? pixelsOf(layer) : Pixels{};
            if (withSelection) {
                EXPECT_EQ(after.at({110, 110}), 0u) << "the selected pixels went";
                EXPECT_EQ(after.at({130, 110}), colourAt({130, 110})) << "the others stay";
            }
            if (!first) {
                first = after;
                firstStep = undoSteps().back();
            } else {
                EXPECT_EQ(after, *first);
                EXPECT_EQ(undoSteps().back(), *firstStep);
            }
            setSelection(ed(), std::nullopt);
        }
    }
}

// The selected half of a layer moved down by the keys with the transform tool, then deselected
// through the right toolbar or a second tap on the transform tool: the moved pixels stay where
// they were put, the other half where it was. An outline still open with the selection tool goes
// as one step through the right toolbar and the tool's own button, and its undo brings back the
// finished areas only.
TEST_F(AppCommandDoorsTest, DeselectGivesTheSameThroughEveryDoor) {
    struct Door {
        const char* name;
        std::function<bool()> run;
    };
    const Door movedDoors[] = {
        {"the right toolbar", [&] { return tap("editor/clearSelection"); }},
        {"the transform tool's second tap", [&] { return tap("editor/tool/pointer"); }},
    };
    const IntRect area(100, 100, 40, 20);
    for (const Door& door : movedDoors) {
        SCOPED_TRACE(door.name);
        const GUID layer = paintedLayer(area);
        Selection s;
        s.areas.push_back(SelectionRect{true, Rect(100, 100, 20, 20)});
        setSelection(ed(), s);
        ASSERT_TRUE(tap("editor/tool/pointer"));
        ASSERT_EQ(ed().selectedTool(), ToolType::transform);
        for (int i = 0; i < 3; ++i) press(ui::KEY_INPUT_DOWN_ARROW, ui::KEY_MODIFIER_SHIFT);
        ASSERT_TRUE(door.run());
        EXPECT_FALSE(selection(ed()));
        pressShortcut(A::brushTool);
        const Pixels after = pixelsOf(layer);
        EXPECT_EQ(after.at({110, 140}), colourAt({110, 110})) << "the selected half moved down 30";
        EXPECT_EQ(after.at({110, 110}), 0u) << "and left its place";
        EXPECT_EQ(after.at({130, 110}), colourAt({130, 110})) << "the other half stayed";
        EXPECT_EQ(after.at({130, 140}), 0u);
    }

    const Door openDoors[] = {
        {"the right toolbar", [&] { return tap("editor/clearSelection"); }},
        {"the selection tool's button", [&] { return tapToolButton("editor.deselect"); }},
    };
    for (const Door& door : openDoors) {
        SCOPED_TRACE(door.name);
        (void)paintedLayer(area);
        ASSERT_TRUE(tap("editor/tool/selection"));
        Selection s;
        s.areas.push_back(SelectionRect{true, Rect(100, 100, 20, 20)});
        setSelection(ed(), s);
        const size_t before = history().undoStack().size();
        lasso({{120, 100}, {140, 100}, {140, 120}, {125, 125}});
        ASSERT_EQ(selectionText(), "1 + open");
        ASSERT_TRUE(door.run());
        EXPECT_EQ(selectionText(), "none");
        EXPECT_EQ(history().undoStack().size(), before + 1) << "the open outline's steps gone, the deselect one";
        ASSERT_TRUE(choose("undoFromMenu"));
        EXPECT_EQ(selectionText(), "1") << "the finished area, without the open outline";
        setSelection(ed(), std::nullopt);
    }
}

// With copied keyframes and a picture on the desktop's clipboard, a paste through the Edit menu or
// Ctrl+V gives the keyframes back and no picture, and the timeline's frame popover offers no
// paste; with nothing copied in the editor each door pastes the picture as one layer.
TEST_F(AppCommandDoorsTest, PasteGivesTheNewestCopyThroughEveryDoor) {
    const GUID layer = paintedLayer(IntRect(100, 100, 40, 20));
    const KeyframeTrack track{layer, KeyframeChannel::channel("op")};
    image::Image picture;
    picture.width = 4;
    picture.height = 3;
    picture.pixels.assign(size_t(4 * 3 * 4), std::byte{0xFF});
    struct Door {
        const char* name;
        std::function<bool()> run;
    };
    const auto frameMenuPaste = [&]() -> bool {
        const GUID drawing = *ae().currentClip()->layers[layer]->drawingId;
        const auto menu = timeline().frameActions().makeFrameActions(ae().currentClip()->drawings[drawing]);
        for (const auto& group : menu->actions)
            for (const auto& action : group.actions)
                if (action.title == "editor.paste") {
                    action.onPress();
                    settle();
                    return true;
                }
        return false;
    };
    const Door doors[] = {
        {"the Edit menu", [&] { return choose("pasteFromMenu"); }},
        {"Ctrl+V", [&] {
             pressShortcut(A::paste);
             return true;
         }},
        {"the frame popover", frameMenuPaste},
    };
    const auto pixelLayers = [&] {
        int64_t n = 0;
        for (const auto& [id, l] : ae().currentClip()->layers) n += l->type() == LayerType::pixel;
        return n;
    };
    const auto opacityKeyframes = [&] {
        const auto l = ae().currentClip()->layers[layer];
        const KeyframeChannelData* channel = l && l->keyframes ? l->keyframes->get(track.channel) : nullptr;
        return channel ? size_t(channel->count()) : size_t(0);
    };

    // Two opacity keyframes copied and then deleted, their row selected.
    ae().mutableEditState().selectedDrawingLayer = layer;
    addChannelKeyframes(ae(), {track}, 0);
    addChannelKeyframes(ae(), {track}, 4);
    ASSERT_EQ(opacityKeyframes(), 2u);
    copyKeyframes(ae(), {track}, std::nullopt);
    deleteChannelKeyframes(ae(), {track}, {1, 1000}, std::nullopt);
    ae().mutableEditState().selectedChannelsOrGroups = {track};
    ASSERT_EQ(opacityKeyframes(), 0u);
    ui::Pasteboard::general().setImages({picture});
    settle();
    for (const Door& door : doors) {
        SCOPED_TRACE(std::string(door.name) + ", copied keyframes");
        const int64_t layersBefore = pixelLayers();
        const size_t stepsBefore = history().undoStack().size();
        const bool offered = door.run();
        if (std::string_view(door.name) == "the frame popover") {
            EXPECT_FALSE(offered) << "no paste of drawings or layers is offered";
            continue;
        }
        ASSERT_TRUE(offered);
        EXPECT_EQ(pixelLayers(), layersBefore) << "no picture pasted";
        EXPECT_EQ(opacityKeyframes(), 2u) << "the keyframes are back";
        EXPECT_EQ(history().undoStack().size(), stepsBefore + 1);
        EXPECT_EQ(undoSteps().back(), "action.paste_keyframes");
        ASSERT_TRUE(choose("undoFromMenu"));
        ASSERT_EQ(opacityKeyframes(), 0u);
    }

    ae().editContext()->clipboard = Clipboard{};
    ae().mutableEditState().selectedChannelsOrGroups.clear();
    for (const Door& door : doors) {
        SCOPED_TRACE(std::string(door.name) + ", a picture alone");
        ed().setSelectedLayer(layer);
        settle();
        const int64_t layersBefore = pixelLayers();
        ASSERT_TRUE(door.run());
        EXPECT_EQ(pixelLayers(), layersBefore + 1) << "the picture as a layer";
        EXPECT_EQ(undoSteps().back(), "action.paste_layer");
        ASSERT_TRUE(choose("undoFromMenu"));
    }
}

// A key rebound in the settings takes its command in the menu too: the Tools menu shows the new
// key, the new key chooses the tool and the old one no longer does, through either door.
TEST_F(AppCommandDoorsTest, AKeyReboundInTheSettingsMovesInTheMenu) {
    const auto toolsMenuRow = [&] {
        const std::shared_ptr<ui::Command> command =
            ui::MenuBuilder(ui::MenuSystem::main(), ui::MenuSystem::main().menu()).command("selectToolFromMenu.0");
        return command ? command->keyEquivalentText() : std::string("none");
    };
    ASSERT_EQ(toolsMenuRow(), "B");
    ASSERT_TRUE(choose("openSettingsFromMenu"));
    const auto sheet = std::dynamic_pointer_cast<SettingsViewController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    const KeyboardShortcutControl* row = nullptr;
    for (const InspectorControlGroup& g :
         sheet->tabbedInspector()->tabs.at(SettingsViewController::tabId(Preferences::SettingsTab::keyboard)))
        for (const AnyInspectorControl& c : g.controls)
            if (const auto* typed = c.as<KeyboardShortcutControl>(); typed && typed->label == localized("tool.brush"))
                row = typed;
    ASSERT_TRUE(row);
    row->onValueChange(KeyboardShortcut{{}, "n"});
    screen->dismiss(false);
    settle();
    EXPECT_EQ(toolsMenuRow(), "N");

    ed().setSelectedTool(ToolType::transform);
    press("b");
    EXPECT_EQ(ed().selectedTool(), ToolType::transform) << "the old key chooses nothing";
    press("n");
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
    ed().setSelectedTool(ToolType::transform);
    ASSERT_TRUE(choose("selectToolFromMenu.0"));
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
}

}  // namespace
}  // namespace pemlark::apptest
