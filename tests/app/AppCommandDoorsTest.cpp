// The editor's commands reached through each of their doors (the main menu, the keys, the
// toolbars' buttons, the popovers' rows, the canvas's taps), on one project in the app shell:
// every door of a command leaves the same project and the same undo steps.
#include "tests/app/AppTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/tools/ToolModes.hpp"
#include "engine/tools/text/TextGizmo.hpp"
#include "engine/tools/text/TextTool.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorKeyCommands.hpp"
#include "engine/ui/editor/EditorProjectActions.hpp"
#include "engine/ui/editor/EditorBanner.hpp"
#include "engine/ui/editor/EditorPanels.hpp"
#include "engine/ui/editor/EditorPopovers.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"
#include "engine/ui/timeline/DrawingRetimingHandles.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "engine/ui/timeline/TimelineFrameActions.hpp"
#include "engine/ui/timeline/TimelineLayerActions.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <functional>
#include <set>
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

// A layer's content, without what differs between copies (ids, name, dates): its record and,
// for a pixel layer, its pixels.
struct Content {
    std::string record;
    Pixels pixels;
    bool operator==(const Content&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Content& c) { return os << c.record << " " << c.pixels; }

// What the clipboard holds: the kind of its entry and each copied layer's content, in order.
struct ClipboardContent {
    std::string kind;
    std::vector<Content> layers;
    bool operator==(const ClipboardContent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ClipboardContent& c) {
    os << c.kind << ":";
    for (const Content& l : c.layers) os << " [" << l << "]";
    return os;
}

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
        return addContentOfKind(LayerType::pixel, area);
    }
    // The layer's pixels as the GPU holds them; empty for a layer without any.
    Pixels pixelsOf(const GUID& id) {
        const auto layer = layerAs<PixelLayer>(ae().currentClip()->layers[id]);
        return layer ? pixelsOwnedBy(layer->owner()) : Pixels{};
    }
    // The pixels of the shared texture the owner holds; empty when it holds none.
    Pixels pixelsOwnedBy(const SharedTexture::Owner& owner) {
        ed().canvas()->flush();
        const auto shared = ae().projectResources()->sharedTextures.read([&](const auto& map) {
            const auto found = map.find(owner);
            return found == map.end() ? std::optional<SharedTexture>() : std::optional<SharedTexture>(found->second);
        });
        if (!shared) return {};
        ResourceManager& manager = *app->engine->resourceManager();
        const auto texture = manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
        if (!texture) return {};
        Pixels out{shared->contentArea, std::vector<uint32_t>(size_t(texture->size().x * texture->size().y))};
        Texture::getPixelData(*texture, std::nullopt, 0, std::as_writable_bytes(std::span(out.values)));
        manager.release(*texture);
        return out;
    }
    // The content of a layer of the project, or of a copy the clipboard holds.
    Content contentOf(const BaseLayer& layer, bool onClipboard) {
        const json::Value whole = layer.toJson();
        json::Value record = json::Value::object();
        for (const auto& [key, value] : whole.members())
            if (key != "Id" && key != "DI" && key != "PI" && key != "Na" && key != "LD" && key != "lMD")
                record.set(key, value);
        Content c{record.dump(), {}};
        if (layer.type() == LayerType::pixel)
            c.pixels = pixelsOwnedBy(onClipboard ? SharedTexture::Owner{SharedTexture::Owner::OwnerType::clipboard, layer.id()}
                                                 : static_cast<const PixelLayer&>(layer).owner());
        return c;
    }
    // The box round a vector layer's shapes or a path layer's path, in its own space; none for
    // another kind.
    static std::optional<Rect> outlineBounds(const BaseLayer& layer) {
        if (const auto* path = layerAs<PathLayer>(&layer)) return path->path.calculateBounds();
        const auto* vector = layerAs<VectorLayer>(&layer);
        if (!vector) return std::nullopt;
        std::optional<Rect> box;
        for (const VectorLayerShape& shape : vector->shapes) {
            const Rect r = shape.path.calculateBounds();
            box = box ? box->unionWith(r) : r;
        }
        return box;
    }
    // The outline's box of the first layer the clipboard holds.
    std::optional<Rect> clipboardOutlineBounds() const {
        const Clipboard& c = ae().editContext()->clipboard;
        if (!c.copiedContentLayers || c.copiedContentLayers->layers.empty()) return std::nullopt;
        const DuplicationResult& copied = c.copiedContentLayers->layers.front().duplicationData;
        const auto layer = copied.getLayer(copied.id);
        return layer ? outlineBounds(*layer) : std::nullopt;
    }
    // The current drawing's layers, in its order.
    std::vector<Content> drawingContent() {
        std::vector<Content> out;
        const auto drawing = ed().delegate()->getDrawing(ed());
        if (!drawing) return out;
        for (const GUID& id : drawing->layers)
            if (const auto layer = ae().currentClip()->layers[id]) out.push_back(contentOf(*layer, false));
        return out;
    }
    ClipboardContent clipboardContent() {
        const Clipboard& c = ae().editContext()->clipboard;
        ClipboardContent out;
        const auto add = [&](const DuplicationResult& copied) {
            if (const auto layer = copied.getLayer(copied.id)) out.layers.push_back(contentOf(*layer, true));
        };
        if (c.copiedContentLayers) {
            out.kind = "content layers";
            for (const auto& entry : c.copiedContentLayers->layers) add(entry.duplicationData);
        } else if (c.copiedAnimationLayers) {
            out.kind = "animation layers";
            for (const auto& entry : c.copiedAnimationLayers->layers) add(entry.copyData);
        } else if (!c.isEmpty()) {
            out.kind = "other";
        }
        return out;
    }
    // A new content layer of the kind in the current drawing on a frame-by-frame layer of its
    // own, selected: a pixel layer holding the area's pixels, a vector layer with a filled
    // rectangle over it, a path layer drawing its outline and fill.
    GUID layerOfKind(LayerType kind, IntRect area) {
        EXPECT_TRUE(addAnimationLayerAboveSelection(ae(), false, nullptr));
        return addContentOfKind(kind, area);
    }
    // The same in the current drawing.
    GUID addContentOfKind(LayerType kind, IntRect area) {
        const Rect r(area);
        const auto configure = [&](BaseLayer& layer) {
            if (auto* vector = layerAs<VectorLayer>(&layer)) {
                VectorLayerShape shape;
                shape.path = test::rectanglePath(r);
                shape.fill = Fill::color(RGBAColor{1, 0, 0, 1});
                vector->shapes = {shape};
            }
            if (auto* path = layerAs<PathLayer>(&layer)) {
                path->path = test::rectanglePath(r);
                path->fill = Fill::color(RGBAColor{0, 0, 1, 1});
                path->strokeColor = Fill::color(RGBAColor{1, 0, 0, 1});
                path->strokeWidth = 2;
            }
        };
        const std::optional<GUID> id = addLayer(ae(), AddLayerInDrawingAction{kind, configure, std::nullopt, 0, true});
        EXPECT_TRUE(id);
        if (!id) return GUID();
        if (kind == LayerType::pixel) {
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
        }
        ed().setSelectedLayer(*id);
        settle();
        return *id;
    }
    // The row of the selection tool's more-actions popover, pressed; false when it is not offered.
    bool selectionToolRow(std::string_view titleKey) {
        if (!tapToolButton("editor.more")) return false;
        const bool pressed = tap("actions." + localizedWithEnglishFallback(titleKey));
        if (!pressed) dismissPopovers();
        return pressed;
    }
    // The popover's row of the title, pressed; false when the popover offers none.
    bool pressRow(const std::shared_ptr<ActionsPopover>& popover, std::string_view title) {
        for (const auto& group : popover ? popover->actions : std::vector<ActionsPopover::Group>{})
            for (const auto& action : group.actions)
                if (action.title == title) {
                    action.onPress();
                    settle();
                    return true;
                }
        return false;
    }
    // The row of the layer's own actions popover in the layers list, pressed.
    bool layerRow(const GUID& id, std::string_view titleKey) {
        const auto panel = view().panels().layersPanel();
        if (!panel) return false;
        LayersView& list = *panel->layersView();
        const auto cell = [&] { return dynamic_cast<LayerCell*>(list.collectionView()->cell(id).get()); };
        if (!cell()) {
            // The list shows its rows once its panel is open.
            view().panels().togglePanels(true, false, false);
            settle();
        }
        const auto layer = ae().currentClip()->layers[id];
        if (!cell() || !layer) return false;
        return pressRow(view().panels().popovers().makeLayerActionsPopover(list, *cell(), *layer), titleKey);
    }
    void dismissPopovers() {
        view().dismissPopoversAndKeyboard();
        settle();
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

// Copy and Cut through the Edit menu, the keys and the selection tool's more-actions popover,
// with and without a selection area, on pixel, vector and path layers: every door leaves the same
// clipboard and the same drawing. With an area the clipboard holds what lies inside it; without
// one, every selected layer of the drawing (the selected one and the others selected with it).
// Ctrl+D gives what Edit > Copy and Edit > Paste give.
TEST_F(AppCommandDoorsTest, CopyCutAndDuplicateGiveTheSameThroughEveryDoor) {
    struct Door {
        const char* name;
        std::function<bool()> run;
    };
    const Door copyDoors[] = {
        {"Edit > Copy", [&] { return choose("copyFromMenu"); }},
        {"Ctrl+C", [&] {
             pressShortcut(A::copy);
             return true;
         }},
        {"the selection tool's Copy", [&] { return selectionToolRow("editor.copy"); }},
    };
    const Door cutDoors[] = {
        {"Edit > Cut", [&] { return choose("cutFromMenu"); }},
        {"the selection tool's Cut", [&] { return selectionToolRow("editor.cut"); }},
    };
    const Door duplicateDoors[] = {
        {"Edit > Copy, Edit > Paste", [&] { return choose("copyFromMenu") && choose("pasteFromMenu"); }},
        {"Ctrl+D", [&] {
             pressShortcut(A::duplicate);
             return true;
         }},
    };
    struct Case {
        const char* name;
        LayerType kind;
        bool area;
    };
    const Case cases[] = {
        {"a pixel layer, an area", LayerType::pixel, true},
        {"a vector layer, an area", LayerType::vector, true},
        {"a path layer, an area", LayerType::path, true},
        {"two pixel layers, no area", LayerType::pixel, false},
        {"two path layers, no area", LayerType::path, false},
    };
    const IntRect area(100, 100, 40, 20);
    const Rect selected(100, 96, 20, 28);
    // The case's layers on a row of their own, the selection tool current, the area selected.
    const auto stage = [&](const Case& c) {
        const GUID layer = layerOfKind(c.kind, area);
        if (!c.area) {
            const GUID other = addContentOfKind(c.kind, IntRect(200, 200, 10, 10));
            ed().setSelectedLayer(layer);
            setSecondarySelection(ae(), SecondarySelectionList::drawingLayers, {other});
        }
        EXPECT_TRUE(tap("editor/tool/selection"));
        if (c.area) {
            Selection s;
            s.areas.push_back(SelectionRect{true, selected});
            setSelection(ed(), s);
        }
        settle();
        ae().editContext()->clipboard = Clipboard{};
        return layer;
    };
    const auto tidy = [&] {
        setSelection(ed(), std::nullopt);
        setSecondarySelection(ae(), SecondarySelectionList::drawingLayers, {});
        settle();
    };

    for (const Case& c : cases) {
        for (const bool cutting : {false, true}) {
            std::optional<ClipboardContent> firstClipboard;
            std::optional<std::vector<Content>> firstDrawing;
            for (const Door& door : cutting ? std::span<const Door>(cutDoors) : std::span<const Door>(copyDoors)) {
                SCOPED_TRACE(std::string(c.name) + ", " + door.name);
                const GUID layer = stage(c);
                const std::vector<Content> before = drawingContent();
                ASSERT_TRUE(door.run());
                const ClipboardContent clipboard = clipboardContent();
                const std::vector<Content> after = drawingContent();
                EXPECT_EQ(clipboard.kind, "content layers");
                EXPECT_EQ(clipboard.layers.size(), c.area ? 1u : 2u);
                if (!cutting) {
                    EXPECT_EQ(after, before) << "a copy leaves the drawing";
                } else if (!c.area) {
                    EXPECT_TRUE(after.empty()) << "both selected layers went";
                }
                if (cutting && c.area) {
                    ASSERT_EQ(after.size(), 1u) << "the layer stays, with what lay outside";
                    EXPECT_NE(after, before);
                }
                if (c.area && c.kind == LayerType::pixel && clipboard.layers.size() == 1) {
                    const Pixels& copied = clipboard.layers[0].pixels;
                    EXPECT_EQ(copied.area, IntRect(100, 100, 20, 20)) << "what lies inside the area";
                    EXPECT_EQ(copied.at({110, 110}), colourAt({110, 110}));
                    if (cutting) {
                        EXPECT_EQ(pixelsOf(layer).area, IntRect(120, 100, 20, 20));
                    }
                }
                // A shape's or a path's outline cut at the area's edge: the left half copied, the
                // right half left.
                if (c.area && c.kind != LayerType::pixel) {
                    const std::optional<Rect> copied = clipboardOutlineBounds();
                    ASSERT_TRUE(copied);
                    EXPECT_NEAR(copied->minX(), 100, 0.5f);
                    EXPECT_NEAR(copied->maxX(), 120, 0.5f) << "what lies inside the area";
                    const auto kept = ae().currentClip()->layers[layer];
                    const std::optional<Rect> left = kept ? outlineBounds(*kept) : std::nullopt;
                    ASSERT_TRUE(left);
                    EXPECT_NEAR(left->minX(), cutting ? 120 : 100, 0.5f);
                    EXPECT_NEAR(left->maxX(), 140, 0.5f);
                }
                if (!firstClipboard) {
                    firstClipboard = clipboard;
                    firstDrawing = after;
                } else {
                    EXPECT_EQ(clipboard, *firstClipboard);
                    EXPECT_EQ(after, *firstDrawing);
                }
                tidy();
            }
        }
        std::optional<std::vector<Content>> firstDrawing;
        for (const Door& door : duplicateDoors) {
            SCOPED_TRACE(std::string(c.name) + ", " + door.name);
            (void)stage(c);
            const size_t layers = drawingContent().size();
            ASSERT_TRUE(door.run());
            const std::vector<Content> after = drawingContent();
            EXPECT_EQ(after.size(), layers + (c.area ? 1 : 2)) << "the copies pasted";
            if (!firstDrawing) {
                firstDrawing = after;
            } else {
                EXPECT_EQ(after, *firstDrawing);
            }
            tidy();
        }
    }
}

// The transform tool moving the selected half of a pixel layer, then Delete through the key, the
// Edit menu and the right toolbar, the layer popover's Clear, or a cut through Edit > Cut: only
// the moved pixels go, the rest of the layer stays where it was (also where the moved half lies
// over it), in one undo step that brings back the layer as it was before the move. A cut and
// every copy door (the Edit menu, Ctrl+C) put the moved pixels on the clipboard as they show; a
// copy lets go of them where they were moved, and Ctrl+D pastes them there.
TEST_F(AppCommandDoorsTest, EveryDoorTakesOnlyThePixelsTheTransformToolMoves) {
    struct Door {
        const char* name;
        std::function<bool(const GUID&)> run;
        bool removes, copies;
    };
    const Door doors[] = {
        {"the Delete key", [&](const GUID&) {
             pressShortcut(A::delete_);
             return true;
         }, true, false},
        {"Edit > Delete", [&](const GUID&) { return choose("deleteFromMenu"); }, true, false},
        {"the right toolbar's delete", [&](const GUID&) { return tap("editor/delete"); }, true, false},
        {"the layer popover's Clear", [&](const GUID& layer) { return layerRow(layer, "layer.action.clear"); }, true,
         false},
        {"Edit > Cut", [&](const GUID&) { return choose("cutFromMenu"); }, true, true},
        {"Edit > Copy", [&](const GUID&) { return choose("copyFromMenu"); }, false, true},
        {"Ctrl+C", [&](const GUID&) {
             pressShortcut(A::copy);
             return true;
         }, false, true},
        {"Ctrl+D", [&](const GUID&) {
             pressShortcut(A::duplicate);
             return true;
         }, false, true},
    };
    struct Move {
        const char* name;
        std::string_view key;
        int presses;
        Int2 by;
    };
    const Move moves[] = {
        {"down, off the layer's pixels", ui::KEY_INPUT_DOWN_ARROW, 3, {0, 30}},
        {"right, over the other half", ui::KEY_INPUT_RIGHT_ARROW, 2, {20, 0}},
    };
    const IntRect area(100, 100, 40, 20);
    for (const Move& move : moves) {
        for (const Door& door : doors) {
            SCOPED_TRACE(std::string(door.name) + ", moved " + move.name);
            const GUID layer = paintedLayer(area);
            const Pixels original = pixelsOf(layer);
            Selection s;
            s.areas.push_back(SelectionRect{true, Rect(100, 100, 20, 20)});
            setSelection(ed(), s);
            ASSERT_TRUE(tap("editor/tool/pointer"));
            ASSERT_EQ(ed().selectedTool(), ToolType::transform);
            ae().editContext()->clipboard = Clipboard{};
            const std::vector<std::string> steps = undoSteps();
            for (int i = 0; i < move.presses; ++i) press(move.key, ui::KEY_MODIFIER_SHIFT);
            const size_t layers = drawingContent().size();
            ASSERT_TRUE(door.run(layer));

            const ClipboardContent clipboard = clipboardContent();
            if (door.copies) {
                ASSERT_EQ(clipboard.layers.size(), 1u) << "the moved pixels are on the clipboard";
                const Pixels& copied = clipboard.layers[0].pixels;
                EXPECT_EQ(copied.area, IntRect(IntRect(100, 100, 20, 20).origin + move.by, {20, 20}));
                EXPECT_EQ(copied.at(Int2{110, 110} + move.by), colourAt({110, 110})) << "as they show";
            } else {
                EXPECT_EQ(clipboard, ClipboardContent{});
            }
            const Pixels after = pixelsOf(layer);
            if (door.removes) {
                EXPECT_EQ(after.area, IntRect(120, 100, 20, 20)) << "only the other half is left";
                EXPECT_EQ(after.at({130, 110}), colourAt({130, 110})) << "where it was";
                EXPECT_EQ(undoSteps().size(), steps.size() + 1) << "one step";
                ASSERT_TRUE(choose("undoFromMenu"));
                EXPECT_EQ(pixelsOf(layer), original) << "undone as before the move";
                EXPECT_TRUE(selection(ed())) << "with the area selected";
            } else {
                EXPECT_EQ(after.at(Int2{110, 110} + move.by), colourAt({110, 110})) << "let go of where moved";
                EXPECT_EQ(after.at({110, 110}), 0u);
                if (std::string_view(door.name) == "Ctrl+D") {
                    const std::vector<Content> now = drawingContent();
                    ASSERT_EQ(now.size(), layers + 1) << "the moved pixels pasted as a layer";
                    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const Content& c) {
                        return c.pixels == clipboard.layers[0].pixels;
                    }));
                }
            }
            pressShortcut(A::brushTool);
            setSelection(ed(), std::nullopt);
        }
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
        return pressRow(timeline().frameActions().makeFrameActions(ae().currentClip()->drawings[drawing]), "editor.paste");
    };
    const Door doors[] = {
        {"the Edit menu", [&] { return choose("pasteFromMenu"); }},
        {"Ctrl+V", [&] {
             pressShortcut(A::paste);
             return true;
         }},
        {"the frame popover", frameMenuPaste},
    };
    const auto pixelLayerIds = [&] {
        std::set<GUID> ids;
        for (const auto& [id, l] : ae().currentClip()->layers)
            if (l->type() == LayerType::pixel) ids.insert(id);
        return ids;
    };
    const auto pixelLayers = [&] { return int64_t(pixelLayerIds().size()); };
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
        const std::set<GUID> before = pixelLayerIds();
        ASSERT_TRUE(door.run());
        std::vector<GUID> added;
        for (const GUID& id : pixelLayerIds())
            if (!before.contains(id)) added.push_back(id);
        ASSERT_EQ(added.size(), 1u) << "the picture as a layer";
        const Pixels pasted = pixelsOf(added.front());
        EXPECT_EQ(pasted.area.size, (Int2{4, 3}));
        EXPECT_EQ(pasted.values, std::vector<uint32_t>(12, 0xFFFFFFFFu)) << "the picture's white pixels";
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

// Each tool chosen through the Tools menu, its key and its button of the tool toolbar: the same
// tool and the same banner naming it.
TEST_F(AppCommandDoorsTest, EveryToolIsChosenAlikeThroughTheMenuItsKeyAndItsButton) {
    struct Tool {
        ToolType tool;
        A action;
        const char* asset;
    };
    const Tool tools[] = {{ToolType::transform, A::transformTool, "pointer"}, {ToolType::selection, A::selectionTool, "selection"},
                          {ToolType::brush, A::brushTool, "brush"},         {ToolType::eraser, A::eraserTool, "eraser"},
                          {ToolType::smudge, A::smudgeTool, "smudge"},      {ToolType::fill, A::fillTool, "fill"},
                          {ToolType::pipette, A::pipetteTool, "pipette"},   {ToolType::text, A::textTool, "text"},
                          {ToolType::path, A::pathTool, "path"}};
    const auto banner = [&] { return view().banner().notificationView()->label()->text(); };
    for (const Tool& t : tools) {
        const std::function<void()> doors[] = {
            [&] { ASSERT_TRUE(choose("selectToolFromMenu." + std::to_string(static_cast<int>(t.tool)))); },
            [&] { pressShortcut(t.action); },
            [&] { ASSERT_TRUE(tap(std::string("editor/tool/") + t.asset)); },
        };
        for (size_t door = 0; door < std::size(doors); ++door) {
            SCOPED_TRACE(std::string(t.asset) + ", door " + std::to_string(door));
            ed().setSelectedTool(t.tool == ToolType::brush ? ToolType::eraser : ToolType::brush);
            settle(0.5);
            view().banner().notificationView()->label()->setText("");
            doors[door]();
            EXPECT_EQ(ed().selectedTool(), t.tool);
            EXPECT_EQ(banner(), formatted(localized("tools.name"), description(t.tool)));
        }
    }
}

// Zoom in, zoom out and the fit through the View menu and their keys, each from the same view:
// the same view after either door.
TEST_F(AppCommandDoorsTest, TheViewMenuAndTheKeysZoomAndFitAlike) {
    struct Step {
        const char* action;
        A key;
    };
    const Step steps[] = {{"zoomInFromMenu", A::canvasZoomIn}, {"zoomOutFromMenu", A::canvasZoomOut},
                          {"zoomToFitFromMenu", A::canvasZoomToFit}};
    Canvas& canvas = *ed().canvas();
    Transform start = canvas.worldFlipToCanvasTransform();
    start.position = start.position + Float2{37, -21};
    start.scale = start.scale * 1.3f;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        canvas.setWorldFlipToCanvas(start, false, 0);
        settle(0.5);
        ASSERT_TRUE(choose(step.action));
        const Transform byMenu = canvas.worldFlipToCanvasTransform();
        canvas.setWorldFlipToCanvas(start, false, 0);
        settle(0.5);
        pressShortcut(step.key);
        const Transform byKey = canvas.worldFlipToCanvasTransform();
        EXPECT_NE(byMenu.scale.x, start.scale.x) << "the step changed the view";
        EXPECT_EQ(byKey.position, byMenu.position);
        EXPECT_EQ(byKey.scale, byMenu.scale);
        EXPECT_EQ(byKey.rotation, byMenu.rotation);
    }
}

// The canvas flipped through its keys and through the actions popover's rows: the same flags and
// the same view, and back again.
TEST_F(AppCommandDoorsTest, TheKeysAndTheActionsPopoverFlipTheCanvasAlike) {
    Canvas& canvas = *ed().canvas();
    const auto popoverRow = [&](const std::string& title) {
        return pressRow(screen->projectActions().makeActionsPopover(false), title);
    };
    struct Axis {
        const char* name;
        A key;
        const char* row;
    };
    const Axis axes[] = {{"horizontally", A::flipCanvasX, "editor.flip_canvas_x"}, {"vertically", A::flipCanvasY, "editor.flip_canvas_y"}};
    Preferences& preferences = *app->engine->preferences();
    for (const Axis& axis : axes) {
        SCOPED_TRACE(axis.name);
        const Transform before = canvas.worldFlipToCanvasTransform();
        pressShortcut(axis.key);
        const auto byKey = std::tuple(canvas.flipX(), canvas.flipY(), preferences.flipCanvasX(), preferences.flipCanvasY(),
                                      canvas.worldFlipToCanvasTransform().position);
        pressShortcut(axis.key);
        EXPECT_EQ(canvas.worldFlipToCanvasTransform().position, before.position) << "flipped back";
        ASSERT_TRUE(popoverRow(axis.row));
        EXPECT_EQ(std::tuple(canvas.flipX(), canvas.flipY(), preferences.flipCanvasX(), preferences.flipCanvasY(),
                             canvas.worldFlipToCanvasTransform().position),
                  byKey);
        EXPECT_NE(canvas.flipX() || canvas.flipY(), false);
        ASSERT_TRUE(popoverRow(axis.row));
        EXPECT_FALSE(canvas.flipX() || canvas.flipY());
    }
}

// Add, duplicate and extend a drawing through the keys and the timeline's buttons, each on a new
// layer of its own with one drawing over frames 1 to 3 and the play cursor on frame 2: the
// drawings, current frame and undo step the command gives, the same through either door.
TEST_F(AppCommandDoorsTest, TheKeysAndTheTimelinesButtonsAddDuplicateAndExtendDrawingsAlike) {
    struct Command {
        const char* name;
        A key;
        const char* button;
        const char* outcome;
    };
    // Add and Duplicate start a drawing at the play cursor, Extend lengthens the one there.
    const Command commands[] = {
        {"add", A::addDrawing, "timeline.addDrawing", "1-1 2-3 at 2, action.add_drawing"},
        {"duplicate", A::duplicateDrawing, "timeline.duplicateDrawing", "1-1 2-3 at 2, action.split_drawing"},
        {"extend", A::extendDrawing, "timeline.extendDrawing", "1-4 at 2, action.extend_drawing"}};
    // The layer's drawings as their spans, then the current frame and the last undo step.
    const auto outcome = [&](const GUID& layer) {
        std::ostringstream out;
        const auto standard = layerAs<StandardAnimationLayer>(ae().currentClip()->layers[layer]);
        for (const GUID& id : standard->drawings) {
            const auto drawing = ae().currentClip()->drawings[id];
            out << drawing->start << "-" << drawing->end << " ";
        }
        out << "at " << ae().currentFrame() << ", " << undoSteps().back();
        return out.str();
    };
    const auto freshLayer = [&] {
        const std::optional<GUID> layer = addAnimationLayerAboveSelection(ae(), false, nullptr);
        EXPECT_TRUE(layer);
        ae().setCurrentFrame(1);
        addDrawing(ae());
        extendDrawing(ae());
        extendDrawing(ae());
        ae().setCurrentFrame(2);
        settle();
        return layer.value_or(GUID());
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const GUID byKey = freshLayer();
        pressShortcut(command.key);
        const std::string keyed = outcome(byKey);
        EXPECT_EQ(keyed, command.outcome);
        const GUID byButton = freshLayer();
        ASSERT_TRUE(tap(command.button));
        EXPECT_EQ(outcome(byButton), keyed);
    }
}

// Every door of a command that changes a frame-by-frame layer's drawings, frames or keyframes, on a
// layer locked from its row's actions: "Animation Layer Is Locked" with Cancel and Unlock, nothing
// changed and no undo step; Unlock is one step, after which the same door goes ahead. A paste of
// drawings is not offered onto a locked layer (the menu's Paste disabled, the drawing's actions
// without it) and its key does nothing; the row's Unlock then lets it through.
TEST_F(AppCommandDoorsTest, EveryDoorOfADrawingCommandRefusesALockedLayerUntilItsAlertUnlocksIt) {
    const KeyframeChannel x = KeyframeChannel::channel("x");
    GUID layer, content;
    const auto drawingAt = [&](int64_t frame) -> std::shared_ptr<AnimationDrawing> {
        for (const GUID& id : layerAs<StandardAnimationLayer>(ae().currentClip()->layers[layer])->drawings)
            if (const auto d = ae().currentClip()->drawings[id]; d && d->start <= frame && frame <= d->end) return d;
        return nullptr;
    };
    const auto rowActions = [&](std::string_view row) {
        return pressRow(timeline().layerActions().makeLayerActions(layer, nullptr), row);
    };
    const auto frameActions = [&](std::string_view row) {
        return pressRow(timeline().frameActions().makeFrameActions(drawingAt(ae().currentFrame())), row);
    };
    const auto keyframeActions = [&](std::string_view row) {
        return pressRow(timeline().frameActions().makeKeyframeActions({{content, x}}, true, {2, 2}, true), row);
    };
    // The other drawing of 1-3 and 4 selected with the one under the play cursor.
    const auto withTheNext = [&] {
        ae().mutableEditState().secondarySelectedAnimationDrawings = {drawingAt(4)->id()};
    };
    // Keyframes of the content's x shown, both of them selected.
    const auto keyframeRows = [&] {
        PerClipEditState perClip = ae().perClipEditState();
        perClip.timelineMode = TimelineMode::keyframes;
        ae().setPerClipEditState(perClip);
        ae().mutableEditState().selectedChannelsOrGroups = {{content, x}};
        ed().setSelectedLayer(content);
        ed().setNeedsRefresh(RefreshFlags::changeKeyframingMode | RefreshFlags::changeUILayout |
                             RefreshFlags::changeSelection | RefreshFlags::modifyAnimation);
        settle();
        ae().mutableEditState().selectedKeyframeIndices = {{{content, x}, {0, 1}}};
    };
    struct Door {
        const char* name;
        std::function<bool()> run;  // false when the door is not there
        bool alerts = true;
        bool offeredWhileLocked = true;
        std::function<void()> prepare = {};  // before the layer is locked
    };
    // A timeline group of the scene beside the layer, made by prepare.
    GUID group;
    const auto makeGroup = [&] {
        auto made = std::make_shared<GroupLayer>(GUID());
        group = made->id();
        ae().currentClip()->layers.add(made);
        ae().currentClip()->data.animationLayerOrder.push_back(group);
        ae().currentClip()->markLayerAsAdded(group);
    };
    const Door doors[] = {
        {"Extend by its key", [&] { pressShortcut(A::extendDrawing); return true; }},
        {"Extend by the timeline's button", [&] { return tap("timeline.extendDrawing"); }},
        {"Add Drawing by its key", [&] { pressShortcut(A::addDrawing); return true; }},
        {"Add Drawing by the timeline's button", [&] { return tap("timeline.addDrawing"); }},
        {"Add Drawing from the drawing's actions", [&] { return frameActions("editor.add_drawing"); }},
        {"Duplicate by its key", [&] { pressShortcut(A::duplicateDrawing); return true; }},
        {"Duplicate by the timeline's button", [&] { return tap("timeline.duplicateDrawing"); }},
        {"Duplicate two drawings",
         [&] {
             withTheNext();
             return tap("timeline.duplicateDrawing");
         }},
        {"Split from the drawing's actions", [&] { return frameActions("editor.split_drawing"); }},
        {"Reverse from the drawing's actions",
         [&] {
             withTheNext();
             return frameActions("editor.reverse_drawings");
         }},
        {"Loop from the drawing's actions",
         [&] {
             withTheNext();
             return frameActions("editor.loop_drawings");
         }},
        {"Delete from the drawing's actions", [&] { return frameActions("editor.delete"); }},
        {"Delete from the drawing's actions with a group selected too",
         [&] {
             ae().mutableEditState().secondarySelectedAnimationLayers = {group};
             return frameActions("editor.delete");
         },
         true, true, makeGroup},
        {"Delete by its key", [&] { pressShortcut(A::delete_); return true; }},
        {"Delete from the Edit menu", [&] { return choose("deleteFromMenu"); }},
        {"Delete from the right toolbar", [&] { return tap("editor/delete"); }},
        {"Clear from the drawing's actions", [&] { return frameActions("layer.action.clear"); }},
        {"Clear from the row's actions", [&] { return rowActions("layer.action.clear"); }},
        {"the drawing's end handle dragged",
         [&] {
             const auto cell = std::dynamic_pointer_cast<AnimationDrawingCell>(timeline().rows()->cell(drawingAt(2)->id()));
             if (!cell || !cell->retimingHandles()) return false;
             auto& right = *cell->retimingHandles()->rightHandle;
             const double w = timeline().singleFrameWidth(), l = timelineLeftInset(timeline());
             const auto rec = right.dragRec();
             if (!rec) return false;
             rec->continuousGestureHistoryContext.beginEditsIfNeeded();
             right.handleDrag(l + 3 * w, ui::GestureRecognizer::State::began);
             right.handleDrag(l + 4 * w, ui::GestureRecognizer::State::changed);
             right.handleDrag(l + 4 * w, ui::GestureRecognizer::State::ended);
             rec->continuousGestureHistoryContext.endEditsIfBegun();
             settle();
             return true;
         }},
        {"Add Keyframe by the timeline's button",
         [&] {
             keyframeRows();
             ae().setCurrentFrame(3);
             settle();
             return tap("timeline.addKeyframe");
         }},
        {"Delete Keyframe by the timeline's button",
         [&] {
             keyframeRows();
             return tap("timeline.deleteKeyframe");
         }},
        {"Delete from the keyframe's actions", [&] { return keyframeActions("editor.delete"); }},
        {"Loop from the keyframe's actions",
         [&] {
             keyframeRows();
             return keyframeActions("editor.loop");
         }},
        {"Paste from the keyframe's actions",
         [&] {
             keyframeRows();
             copyKeyframes(ae(), {{content, x}}, std::nullopt);
             return keyframeActions("editor.paste");
         }},
        {"Paste of keyframes by its key",
         [&] {
             keyframeRows();
             copyKeyframes(ae(), {{content, x}}, std::pair<int64_t, int64_t>{1, 1});
             ae().setCurrentFrame(3);
             pressShortcut(A::paste);
             return true;
         }},
        {"Paste of drawings by its key",
         [&] {
             copyDrawings(ae(), {drawingAt(4)->id()});
             pressShortcut(A::paste);
             return true;
         },
         false},
        {"Paste of drawings from the Edit menu",
         [&] {
             copyDrawings(ae(), {drawingAt(4)->id()});
             return choose("pasteFromMenu");
         },
         false, false},
        {"Paste of drawings from the drawing's actions",
         [&] {
             copyDrawings(ae(), {drawingAt(4)->id()});
             return frameActions("editor.paste");
         },
         false, false},
    };
    // What the doors change: the layer's drawings with their content, the number of the clip's
    // layers, the selected layer's keyframes and the steps.
    const auto outcome = [&] {
        std::ostringstream out;
        for (const GUID& id : layerAs<StandardAnimationLayer>(ae().currentClip()->layers[layer])->drawings) {
            const auto d = ae().currentClip()->drawings[id];
            out << d->start << "-" << d->end << " [";
            for (const GUID& l : d->layers)
                if (const auto held = ae().currentClip()->layers[l]) out << contentOf(*held, false).record << " ";
            out << "] ";
        }
        out << ae().currentClip()->layers.count() << " layers, " << undoSteps().size() << " steps";
        return out.str();
    };
    const auto locked = [&] { return ae().currentClip()->layers[layer]->locked; };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const size_t start = history().undoStack().size();
        // A layer of its own with drawings over 1-3, 4 and 5, a vector with x keyed at frames 1 and
        // 2 in the first, the play cursor on frame 2; locked from its row's actions.
        const std::optional<GUID> added = addAnimationLayerAboveSelection(ae(), false, nullptr);
        ASSERT_TRUE(added);
        layer = *added;
        ae().setCurrentFrame(1);
        addDrawing(ae());
        extendDrawing(ae());
        extendDrawing(ae());
        for (const int64_t frame : {4, 5}) {
            ae().setCurrentFrame(frame);
            addDrawing(ae());
        }
        ae().setCurrentFrame(2);
        settle();
        content = addContentOfKind(LayerType::vector, IntRect(100, 100, 40, 20));
        for (const int64_t frame : {0, 1}) addChannelKeyframes(ae(), {{content, x}}, frame);
        ed().setSelectedLayer(content);
        if (door.prepare) door.prepare();
        settle();
        ASSERT_TRUE(rowActions("layer.action.lock"));
        ASSERT_TRUE(locked());
        const std::string before = outcome();
        ASSERT_EQ(before.substr(0, 4), "1-3 ") << before;
        alerts.clear();

        EXPECT_EQ(door.run(), door.offeredWhileLocked);
        settle();
        EXPECT_EQ(outcome(), before);
        if (door.alerts) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), "Animation Layer Is Locked");
            ASSERT_EQ(alerts[0]->actions().size(), 2u);
            EXPECT_EQ(alerts[0]->actions()[0].title, "Cancel");
            EXPECT_EQ(alerts[0]->actions()[1].title, "Unlock");
            alerts[0]->performAction(1);
        } else {
            EXPECT_TRUE(alerts.empty());
            ASSERT_TRUE(rowActions("layer.action.unlock"));
        }
        settle();
        EXPECT_FALSE(locked());
        ASSERT_EQ(undoSteps().back(), "action.layer_toggle_lock");
        const size_t unlocked = undoSteps().size();
        alerts.clear();
        EXPECT_TRUE(door.run());
        settle();
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(undoSteps().size(), unlocked + 1) << "the same door goes ahead";
        // Back to the frame-by-frame rows for the next layer.
        PerClipEditState perClip = ae().perClipEditState();
        perClip.timelineMode = TimelineMode::frameByFrame;
        ae().setPerClipEditState(perClip);
        ae().mutableEditState().selectedChannelsOrGroups.clear();
        ae().mutableEditState().selectedKeyframeIndices.clear();
        ae().mutableEditState().secondarySelectedAnimationDrawings.clear();
        ae().mutableEditState().secondarySelectedAnimationLayers.clear();
        dismissPopovers();
        // Undone back to the scene it started from, which the next door's layer joins.
        while (history().undoStack().size() > start) pemlark::undo(ed());
        settle();
    }
}

// The frame steps, play and pause through the keys and the timeline's buttons: the same frame
// and the same playing state.
TEST_F(AppCommandDoorsTest, TheKeysAndTheTimelinesButtonsStepAndPlayAlike) {
    struct Step {
        const char* name;
        A key;
        const char* button;
        int64_t frame;
    };
    const Step steps[] = {{"previous", A::goToPreviousFrame, "timeline.previousFrame", 4},
                          {"next", A::goToNextFrame, "timeline.nextFrame", 6}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ae().setCurrentFrame(5);
        settle(0.5);
        pressShortcut(step.key);
        EXPECT_EQ(ae().currentFrame(), step.frame);
        ae().setCurrentFrame(5);
        settle(0.5);
        ASSERT_TRUE(tap(step.button));
        EXPECT_EQ(ae().currentFrame(), step.frame);
    }
    // Looped, so that playing goes on past the scene's end.
    PerClipEditState looped = ae().perClipEditState();
    looped.loop.enabled = true;
    ae().setPerClipEditState(looped);
    pressShortcut(A::playPause);
    EXPECT_TRUE(isPlaying(ae())) << "the space plays";
    pressShortcut(A::playPause);
    EXPECT_FALSE(isPlaying(ae())) << "and pauses";
    ASSERT_TRUE(tap("timeline.play"));
    EXPECT_TRUE(isPlaying(ae())) << "the play button";
    ASSERT_TRUE(tap("timeline.pause"));
    EXPECT_FALSE(isPlaying(ae())) << "the pause button";
}

// The export screen opened through the File menu, Ctrl+E and the actions popover's row: the same
// screen on the clip being edited, playback stopped.
TEST_F(AppCommandDoorsTest, TheMenuTheKeyAndThePopoverOpenTheSameExport) {
    const std::function<void()> doors[] = {
        [&] { ASSERT_TRUE(choose("exportProjectFromMenu")); },
        [&] { pressShortcut(A::export_); },
        [&] {
            const auto popover = screen->projectActions().makeActionsPopover(false);
            for (const auto& group : popover->actions)
                for (const auto& action : group.actions)
                    if (action.title == "export") action.onPress();
            settle();
        },
    };
    for (size_t door = 0; door < std::size(doors); ++door) {
        SCOPED_TRACE(door);
        startPlayback(ae());
        const int64_t opened = screen->projectActions().exportRequests();
        doors[door]();
        EXPECT_EQ(screen->projectActions().exportRequests(), opened + 1);
        EXPECT_EQ(screen->projectActions().lastExportClip(), ae().currentClip()->id());
        EXPECT_TRUE(std::dynamic_pointer_cast<ExportViewController>(screen->presentedViewController()));
        EXPECT_FALSE(isPlaying(ae()));
        screen->dismiss(false);
        settle();
    }
}

// What an edited text and the editor round it show after a door: the text, its selection, the
// pasteboard, and what the editor has gained since the text was first edited.
struct EditedTextState {
    std::string text;
    std::pair<int64_t, int64_t> selection;
    std::optional<std::string> pasteboard;
    int64_t layersAdded = 0;
    std::vector<std::string> stepsAdded;
    bool operator==(const EditedTextState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const EditedTextState& s) {
    os << "\"" << s.text << "\" selected " << s.selection.first << ".." << s.selection.second << ", pasteboard "
       << s.pasteboard.value_or("(none)") << ", " << s.layersAdded << " layers added, steps";
    for (const std::string& step : s.stepsAdded) os << " " << step;
    return os;
}

// While a text is edited, a field of the editor or a text typed on the canvas, each row of the
// Edit menu acts on its letters as its key does (Delete, Ctrl+X, C, V, Z and Shift+Z), from a
// selection made by Shift+Left and from a caret, and leaves the editor's layers and history as
// the key does; a row the text cannot take is disabled, and its key changes nothing there. Delete
// deleted the text layer and Undo and Redo took the editor's steps under a field.
TEST_F(AppCommandDoorsTest, WhileATextIsEditedEachEditMenuRowActsOnItAsItsKeyDoes) {
    using Keys = std::vector<std::pair<std::string, uint32_t>>;
    constexpr uint32_t CTRL = ui::KEY_MODIFIER_COMMAND, SHIFT = ui::KEY_MODIFIER_SHIFT;
    const std::pair<std::string, uint32_t> shiftLeft{ui::KEY_INPUT_LEFT_ARROW, SHIFT}, left{ui::KEY_INPUT_LEFT_ARROW, 0};
    const Keys lastThree{shiftLeft, shiftLeft, shiftLeft}, afterHello{left, left, left, left, left};
    struct Row {
        const char* label;
        Keys before;
        const char* action;
        std::string_view key;
        uint32_t modifiers;
        // The text after the key; none where the field's and the canvas's differ (the canvas's
        // typing is the editor's step to undo, the field was given its text).
        const char* expected;
    };
    const Row rows[] = {
        {"Delete over the last three letters", lastThree, "deleteFromMenu", ui::KEY_INPUT_DELETE, 0, "Hello th"},
        {"Delete after a caret", afterHello, "deleteFromMenu", ui::KEY_INPUT_DELETE, 0, "Hello here"},
        {"Delete at the end", {}, "deleteFromMenu", ui::KEY_INPUT_DELETE, 0, "Hello there"},
        {"Cut", lastThree, "cutFromMenu", "x", CTRL, "Hello th"},
        {"Copy", lastThree, "copyFromMenu", "c", CTRL, "Hello there"},
        {"Paste over the last three letters", lastThree, "pasteFromMenu", "v", CTRL, "Hello thpasted"},
        {"Paste at a caret", afterHello, "pasteFromMenu", "v", CTRL, "Hello pastedthere"},
        {"Undo of a Backspace", {{"\b", 0}}, "undoFromMenu", "z", CTRL, "Hello there"},
        {"Redo of an undone Backspace", {{"\b", 0}, {"z", CTRL}}, "redoFromMenu", "z", CTRL | SHIFT, "Hello ther"},
        {"Undo with no Backspace before it", {}, "undoFromMenu", "z", CTRL, nullptr},
        {"Redo with nothing undone", {}, "redoFromMenu", "z", CTRL | SHIFT, "Hello there"},
    };
    // A step of the editor's own, which Undo under a field took.
    ASSERT_TRUE(addAnimationLayerAboveSelection(ae(), false, nullptr));
    settle();
    std::shared_ptr<ui::TextField> field;
    const auto gizmo = [&]() -> TextGizmo* { return ed().toolOf<TextTool>(ToolType::text).textGizmo().get(); };
    struct Target {
        const char* name;
        // The layers the text adds: the canvas's text is a layer.
        int64_t ownLayers;
        // Makes the text "Hello there" edited with the caret at its end; false when it is not.
        std::function<bool()> begin;
        std::function<std::string()> text;
        std::function<std::pair<int64_t, int64_t>()> selection;
        std::function<void()> end;
    };
    const Target targets[] = {
        {"a field of the editor", 0,
         [&] {
             field = std::make_shared<ui::TextField>(graphics::Rect{{100, 100}, {200, 30}});
             view().view()->addSubview(field);
             field->setText("Hello there");
             const bool editing = field->becomeFirstResponder();
             settle();
             return editing;
         },
         [&] { return field->text(); },
         [&] {
             const ui::Utf16Range r = field->selectedRange();
             return std::pair{r.location, r.location + r.length};
         },
         [&] {
             field->resignFirstResponder();
             field->removeFromSuperview();
             field.reset();
             settle();
         }},
        {"the text typed on the canvas", 1,
         [&] {
             view().editorKeyCommands().chooseTool(ToolType::text);
             settle();
             const std::shared_ptr<ui::MetalView>& canvasView = ed().canvas()->view();
             const graphics::Rect b = canvasView->bounds();
             tapAt(canvasView->convertToView(graphics::Point{b.width() * 0.3, b.height() * 0.3}, nullptr));
             if (!gizmo() || !gizmo()->isFirstResponder()) return false;
             window->sendText("Hello there");
             settle();
             return true;
         },
         [&] { return gizmo() ? std::string(gizmo()->text()) : std::string(); },
         [&] {
             const TextEditingContext::Selection& s = gizmo()->context().selection();
             return std::pair{s.startIndex, s.endIndex};
         },
         [&] {
             press(ui::KEY_INPUT_ESCAPE);
             view().editorKeyCommands().chooseTool(ToolType::brush);
             settle();
         }},
    };
    for (const Target& target : targets)
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.label) + " in " + target.name);
            // The row's door, after the keys before it, from the text just edited; then the
            // editor taken back to where it was.
            const auto through = [&](const std::function<void()>& door, EditedTextState* prepared) {
                const int64_t layers = ae().currentClip()->layers.count();
                const size_t steps = history().undoStack().size();
                EditedTextState state;
                if (!target.begin()) {
                    ADD_FAILURE() << "the text is not edited";
                    return state;
                }
                for (const auto& [input, modifiers] : row.before) press(input, modifiers);
                const auto now = [&] {
                    const std::vector<std::string> names = undoSteps();
                    return EditedTextState{target.text(), target.selection(), ui::Pasteboard::general().string(),
                                           ae().currentClip()->layers.count() - layers,
                                           std::vector<std::string>(names.begin() + int64_t(std::min(steps, names.size())),
                                                                    names.end())};
                };
                ui::Pasteboard::general().setString("pasted");
                if (prepared) *prepared = now();
                door();
                state = now();
                target.end();
                while (history().undoStack().size() > steps) pemlark::undo(ed());
                settle();
                return state;
            };
            EditedTextState prepared;
            const EditedTextState keyed = through([&] { press(row.key, row.modifiers); }, &prepared);
            bool offered = false;
            const EditedTextState chosen = through([&] {
                offered = !validated(row.action).command->isDisabled();
                if (offered) {
                    EXPECT_TRUE(choose(row.action));
                }
            }, nullptr);
            if (row.expected) {
                EXPECT_EQ(keyed.text, row.expected);
            }
            EXPECT_EQ(keyed.layersAdded, target.ownLayers) << "the layers stay as the text found them";
            EXPECT_EQ(chosen, keyed) << (offered ? "chosen" : "disabled");
            if (!offered) {
                EXPECT_EQ(keyed, prepared) << "a row the text cannot take: its key changes nothing";
            }
        }
}


}  // namespace
}  // namespace pemlark::apptest
