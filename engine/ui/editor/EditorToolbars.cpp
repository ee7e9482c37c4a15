// EditorToolbars: the top toolbar and its corner, the tool toolbar and the right toolbar with the
// colour swatch, the panel toggles, delete, clear selection and undo and redo.
#include "engine/ui/editor/EditorToolbars.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/EditorShapePresets.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"
#include "engine/tools/mesh/MeshToolForPanels.hpp"
#include "engine/tools/selection/SelectionToolForPanels.hpp"
#include "engine/tools/toolbox/ToolboxToolForPanels.hpp"
#include "engine/tools/transform/TransformToolForPanels.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/popovers/ShapePresetPopover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

// The kinds the expanding top toolbar collects option buttons from, in order.
constexpr ToolType EXPANDING_ITEM_TOOLS[] = {ToolType::brush,    ToolType::eraser, ToolType::selection, ToolType::transform,
                                             ToolType::fill,     ToolType::pipette, ToolType::text,     ToolType::path,
                                             ToolType::gradient, ToolType::smudge, ToolType::crop,      ToolType::bone,
                                             ToolType::mesh,     ToolType::toolbox};

constexpr uint8_t FEATURE_TOOL_TOOLBAR = 2;

// The constant is a mask, so the feature bits beside it don't matter: a raw value of 3 gives 3 & 2
// = 2 and the toolbar is wanted, while 1 gives 0 and build leaves mLeftToolbar null.
bool hasToolToolbar(const Editor& editor) { return (editor.options().features.rawValue & FEATURE_TOOL_TOOLBAR) != 0; }

// A tool button: highlighted while its tool is selected; pressing it selects the tool, or runs
// the re-selection action when the tool is selected already.
std::shared_ptr<ToolbarItem> toolItem(const Icon& icon, ToolType tool, std::weak_ptr<EditorViewController> controller,
                                      std::function<void(Button&)> reselect = {}) {
    // Locked here just for the tool tip set below. The closures take the weak pointer and lock it
    // again when they run, so an item kept by its toolbar does not keep the screen alive.
    const auto c = controller.lock();
    ToolbarItem::ButtonOptions options;
    options.highlighted = [controller, tool] {
        const auto c = controller.lock();
        const auto editor = c ? c->editor() : nullptr;
        return ToolbarItem::HighlightStyleConditionResult::highlightedIf(editor && editor->selectedTool() == tool);
    };
    options.action = [controller, tool, reselect](Button& button) {
        const auto c = controller.lock();
        const auto editor = c ? c->editor() : nullptr;
        if (!editor) return;
        // A press on the selected tool ends here whether or not it has a reselect action, so
        // chooseTool is not run a second time for a tool that is already active.
        if (editor->selectedTool() == tool) {
            if (reselect) reselect(button);
            return;
        }
        c->editorKeyCommands().chooseTool(tool);
    };
    auto item = ToolbarItem::image(icon.image(), std::move(options));
    // The identifier takes the part of the asset name after its first slash, so "tools/brush"
    // would give "editor/tool/brush". For a name without a slash, find returns npos, adding 1
    // wraps to 0 and the whole name is used.
    item->accessibilityId = "editor/tool/" + std::string(icon.asset.substr(icon.asset.find('/') + 1));
    if (item->type.button) {
        item->type.button->setAccessibilityIdentifier(*item->accessibilityId);
        if (c) item->type.button->setToolTip(c->editorKeyCommands().toolTip(tool));
    }
    return item;
}

// For items that are not a plain choice of tool: the caller supplies highlight, action and
// conditions in the options. The id is moved into the item first and read back from there for the
// button, since the parameter is empty after the move.
std::shared_ptr<ToolbarItem> plainItem(const Icon& icon, std::string id, ToolbarItem::ButtonOptions options) {
    auto item = ToolbarItem::image(icon.image(), std::move(options));
    item->accessibilityId = std::move(id);
    if (item->type.button) item->type.button->setAccessibilityIdentifier(*item->accessibilityId);
    return item;
}

// Whether the selected effect is of the kind and belongs to the selected layer or animation layer.
bool effectModeOn(const Editor& editor, LayerType kind) {
    const auto animationEditor = editor.animationEditor();
    const ProjectEditState state = animationEditor ? animationEditor->editState() : ProjectEditState{};
    if (!state.selectedEffect) return false;
    const std::shared_ptr<BaseLayer> effect = editor.layerResolver()->getLayer(*state.selectedEffect);
    if (!effect || effect->type() != kind) return false;
    // The answer decides which group of the tool toolbar shows. An effect that stays selected
    // while its target is neither the selected layer nor the selected animation layer gives false,
    // which brings the ordinary tools back.
    return effect->effectTargetId == editor.selectedLayer() || effect->effectTargetId == state.selectedAnimationLayer;
}

}  // namespace

// Needs the screen's view and editor. Without an editor it returns before making anything, so the
// toolbar getters give null. The order counts: the corner's bottom edge is tied to the top
// toolbar, which must exist and be in the view by then, and the top toolbar's items are filled in
// last.
void EditorToolbars::build() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    const Editor::Options& options = editor->options();
    const std::shared_ptr<ui::View>& view = mScreen.view();
    ui::Color tint = theme::colors().foreground_70;
    // The default is set on the Toolbar class, not on one toolbar, so it comes before the toolbars
    // made below.
    Toolbar::setDefaultTintColor(tint);

    mTopToolbar = EditorTopToolbar::make({{0, 0}, {view->bounds().size.width, EditorLayout::TOP_TOOLBAR_HEIGHT}});
    mTopToolbar->setAccessibilityIdentifier("editor/topToolbar");
    view->addSubview(mTopToolbar);
    // The top toolbar reaches the Editor through this link when its expanding part opens or
    // closes; without it no layout refresh would be asked for.
    mTopToolbar->editorViewController = mScreen.self();
    // The comparison in isCompact is strict: with the fallback of 1000, a toolbar 999 wide is
    // compact and one 1000 wide is not.
    mTopToolbar->compactModeWidthThreshold = options.topToolbarCompactWidthThreshold.value_or(1000);
    mTopToolbar->expandingToolbar()->expandable = options.topToolbarIsExpandable;
    mTopToolbar->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activate({mTopToolbar->leftAnchor().constraint(view->leftAnchor()),
                                    mTopToolbar->rightAnchor().constraint(view->rightAnchor()),
                                    mTopToolbar->topAnchor().constraint(view->safeAreaLayoutGuide()->topAnchor()),
                                    mTopToolbar->heightAnchor().constraintEqualToConstant(EditorLayout::TOP_TOOLBAR_HEIGHT)});

    if (options.showColorButtonInTopCorner) {
        Toolbar::Options toolbarOptions;
        toolbarOptions.groups = {ToolbarItemGroup::make({}, {makeColorButtonItem()})};
        mColorButtonToolbar = Toolbar::make(Toolbar::Direction::horizontal, std::move(toolbarOptions));
        mColorButtonToolbar->layoutMargins = {};
        const std::shared_ptr<ui::View>& corner = mColorButtonToolbar->view();
        corner->setBackgroundColor(theme::colors().layersViewBackground);
        corner->setAccessibilityLabel("Color Button Toolbar");
        corner->setTranslatesAutoresizingMaskIntoConstraints(false);
        view->addSubview(corner);
        // The corner starts at the view's own top, while the top toolbar starts at the safe area.
        // Tying its bottom to the toolbar's bottom makes it taller by the inset: with an inset of
        // 20 it is TOP_TOOLBAR_HEIGHT + 20 high, and the two still end on one line.
        ui::LayoutConstraint::activate({corner->rightAnchor().constraint(view->rightAnchor()),
                                        corner->topAnchor().constraint(view->topAnchor()),
                                        corner->bottomAnchor().constraint(mTopToolbar->bottomAnchor()),
                                        corner->widthAnchor().constraintEqualToConstant(EditorLayout::TOOLBAR_WIDTH)});
    }
    if (hasToolToolbar(*editor)) {
        mLeftToolbar = makeLeftToolbar();
        mLeftToolbar->view()->setAccessibilityIdentifier("editor/leftToolbar");
        // Placed by its frame (the layout's side toolbars): its scroll view's constraints fill that.
        mLeftToolbar->view()->setTranslatesAutoresizingMaskIntoConstraints(true);
        view->addSubview(mLeftToolbar->view());
    }
    // With the option off mRightToolbar stays null, so users of rightToolbar() must check it, as
    // with leftToolbar() and colorButtonToolbar().
    if (options.showRightToolbar) {
        mRightToolbar = makeRightToolbar();
        mRightToolbar->view()->setAccessibilityIdentifier("editor/rightToolbar");
        view->addSubview(mRightToolbar->view());
    }
    buildTopToolbarItems();
}

// Makes the option buttons of the listed tools once, up front. Choosing another tool later builds
// nothing: the top toolbar's refresh asks the conditions again and shows the buttons of the tool
// that is now selected.
void EditorToolbars::buildTopToolbarItems() {
    const auto editor = mScreen.editor();
    std::vector<std::shared_ptr<ToolbarItemGroup>> groups;
    if (mCustomToolbarGroup) groups.push_back(mCustomToolbarGroup);
    // The flexible space follows the custom group and takes up the rest of the row, so that group
    // stays at the leading end. It is added without a custom group too, so the list is not empty.
    groups.push_back(ToolbarItemGroup::make({}, {ToolbarItem::flexibleSpace()}));
    std::vector<EditorTopToolbar::ExpandingTopToolbarItem> items;
    const std::weak_ptr<Editor> weakEditor = editor;
    for (const ToolType type : EXPANDING_ITEM_TOOLS) {
        // An editor may lack some of the listed tools; those give null and are passed over, as are
        // all of them when there is no editor.
        const std::shared_ptr<Tool> tool = editor ? editor->getTool(type) : nullptr;
        if (!tool) continue;
        // One tool can return several sets of controls. Each set with expanding buttons becomes an
        // item of its own, so its enabledIf can hide that set while the tool's other sets stay.
        for (ToolControls& controls : tool->createControls()) {
            if (!controls.expandingToolbarButtons) continue;
            // Copied out because the controls are a temporary of this loop, while the condition
            // lives on in the toolbar. An empty enabledIf counts as true, leaving the selected
            // tool to decide.
            std::function<bool()> enabledIf = controls.enabledIf;
            items.push_back({[weakEditor, type, enabledIf] {
                                 const auto e = weakEditor.lock();
                                 return e && e->selectedTool() == type && (!enabledIf || enabledIf());
                             },
                             *controls.expandingToolbarButtons, controls.spacings});
        }
    }
    mTopToolbar->mainToolbar()->setGroups(std::move(groups));
    mTopToolbar->setExpandingToolbarItems(std::move(items));
    mTopToolbar->refresh();
    mTopToolbar->refresh();
}

// There is one selected effect and it has one type, so this and isInMeshMode cannot both be true
// for the same state. The groups of the tool toolbar rely on that to show one set of tools at a
// time.
bool EditorToolbars::isInBoneMode() const {
    const auto editor = mScreen.editor();
    return editor && effectModeOn(*editor, LayerType::boneEffect);
}

bool EditorToolbars::isInMeshMode() const {
    const auto editor = mScreen.editor();
    return editor && effectModeOn(*editor, LayerType::meshEffect);
}

// Makes a new swatch and a new observer on every call, one for the corner and one for the right
// toolbar when both are wanted. mColorButton follows the last one made: build makes the corner
// first, so with both options on colorButton() gives the right toolbar's swatch.
std::shared_ptr<ToolbarItem> EditorToolbars::makeColorButtonItem() {
    const auto editor = mScreen.editor();
    auto swatch = std::make_shared<ColorButtonView>(graphics::Rect{{10, 10}, {30, 30}});
    const RGBColor primary = editor ? editor->colors().primary : RGBColor{Float3{0, 0, 0}};
    swatch->colorView()->setBackgroundColor(ui::Color{primary.r(), primary.g(), primary.b(), 1});
    swatch->setAccessibilityIdentifier("editor/colorButton");
    // Held weakly: the item returned below keeps the swatch, so colorButton() gives null once that
    // item is gone.
    mColorButton = swatch;
    ToolbarItem::ButtonOptions options;
    options.highlighted = &ToolbarItem::NotHighlighted;
    options.if_ = &ToolbarItem::True;
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    // The popover hook serves as the press handler here. The panels open or close the picker
    // themselves, and the empty result leaves the toolbar with no content of its own to present.
    options.popover = [weak]() -> std::optional<ToolbarItem::PopoverContent> {
        const auto controller = weak.lock();
        if (!controller) return std::nullopt;
        controller->panels().toggleColorPicker();
        return std::nullopt;
    };
    auto item = ToolbarItem::buttonView(swatch, std::move(options));
    // Its own height down a short column: its swatch does not shrink with the squeezed buttons.
    item->type.size.height = ToolbarItem::DimensionSource::ownFrame;
    if (editor) {
        const std::weak_ptr<ui::View> weakSwatch = swatch;
        const std::weak_ptr<Editor> weakEditor = editor;
        // The observer is stored in mObservations and captures weak pointers, so it keeps neither
        // the swatch nor the editor alive. It reads the colour when the notification arrives
        // instead of capturing one, so it shows the current primary colour.
        mObservations.add(editor->notifications().on(std::string(EditorNotifications::DID_CHANGE_COLORS), [weakSwatch, weakEditor] {
            const auto view = std::static_pointer_cast<ColorButtonView>(weakSwatch.lock());
            const auto e = weakEditor.lock();
            if (!view || !e) return;
            const RGBColor color = e->colors().primary;
            view->colorView()->setBackgroundColor(ui::Color{color.r(), color.g(), color.b(), 1});
        }));
    }
    return item;
}

// Puts the groups for ordinary tools, the toolbox, bone mode and mesh mode into one toolbar, where
// their conditions decide what shows. A change of mode therefore needs a refresh and not a
// rebuild.
std::shared_ptr<Toolbar> EditorToolbars::makeLeftToolbar() {
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    const std::weak_ptr<Editor> weakEditor = mScreen.editor();
    // This one item goes into both the ordinary group and the bone group. That works because their
    // conditions exclude each other, so it is not shown in two places at once.
    const auto transform = toolItem(Icon::tools_pointer, ToolType::transform, weak, [weakEditor](Button&) {
        const auto e = weakEditor.lock();
        if (!e) return;
        const auto tool = transformToolOf(*e);
        const auto selection = selectionToolOf(*e);
        // The second press acts on the selection only if the transform tool's state asks for it;
        // otherwise pressing the selected tool changes nothing.
        if (!tool || !selection || !tool->state().createSelectionWithSecondToolTap) return;
        // A toggle: with a selection the press clears it, without one it selects all. The function
        // needs its namespace here because the local variable selection hides it.
        if (pemlark::selection(*e))
            deselect(*e);
        else
            selection->selectAll();
    });
    // A tool's popover on its pressed button, within the editor's margins and 20 above the bottom.
    const auto presentOnButton = [](EditorViewController& c, const std::shared_ptr<ui::ViewController>& content,
                                    Button& button) {
        auto popover = std::make_shared<Popover>(content);
        popover->sourceView = button.shared_from_this();
        popover->options.popoverLayoutMargins = c.colorPickerPopoverMargins();
        // Set after the margins are copied, since the copy would overwrite it. The other three
        // sides keep the colour picker's margins.
        popover->options.popoverLayoutMargins.bottom = 20;
        pemlark::present(c, popover, true);
    };
    // The brush library of the pressed item's tool.
    const auto brushLibrary = [weak, weakEditor, presentOnButton](ToolType tool) {
        // Returns a handler for one tool, with the tool captured by value, so the brush, eraser
        // and smudge items share this code and each opens the library for its own tool.
        return [weak, weakEditor, presentOnButton, tool](Button& button) {
            const auto c = weak.lock();
            if (!c || !weakEditor.lock()) return;
            auto library = std::make_shared<BrushLibraryViewController>();
            library->engine = c->screensEngine();
            library->editor = weakEditor;
            library->brushToolType = tool;
            presentOnButton(*c, library, button);
        };
    };
    // The ready-made shapes, two columns of five; a choice inserts its shape through the editor.
    const auto shapePresets = [weak, weakEditor, presentOnButton](Button& button) {
        const auto c = weak.lock();
        const auto e = weakEditor.lock();
        // Both are needed at the moment of the press: the editor supplies the delegate that
        // receives the chosen shape, and the screen presents the popover.
        if (!c || !e) return;
        auto shapes = std::make_shared<ShapePresetPopover>();
        shapes->columnCount = 2;
        shapes->rowCount = 5;
        shapes->setTitle(localized("editor.add_shape"));
        shapes->delegate = e->shapePresetPopoverDelegate();
        presentOnButton(*c, shapes, button);
    };
    // Exactly one of the ordinary, bone and mesh groups passes its condition at a time. When the
    // screen is gone this one answers true and the other two false, so the ordinary tools are the
    // fallback.
    auto tools = ToolbarItemGroup::make(
        [weak] {
            const auto c = weak.lock();
            return !c || (!c->toolbars().isInBoneMode() && !c->toolbars().isInMeshMode());
        },
        {transform, toolItem(Icon::tools_selection, ToolType::selection, weak),
         toolItem(Icon::tools_brush, ToolType::brush, weak, brushLibrary(ToolType::brush)),
         toolItem(Icon::tools_eraser, ToolType::eraser, weak, brushLibrary(ToolType::eraser)),
         toolItem(Icon::tools_smudge, ToolType::smudge, weak, brushLibrary(ToolType::smudge)),
         toolItem(Icon::tools_fill, ToolType::fill, weak), toolItem(Icon::tools_pipette, ToolType::pipette, weak),
         toolItem(Icon::tools_text, ToolType::text, weak), toolItem(Icon::tools_path, ToolType::path, weak, shapePresets),
         toolItem(Icon::tool_controls_crop, ToolType::crop, weak),
         toolItem(Icon::tools_gradient, ToolType::gradient, weak)});
    auto toolbox = ToolbarItemGroup::make(&ToolbarItem::False, {toolItem(Icon::tools_toolbox, ToolType::toolbox, weak, [weakEditor](Button&) {
        const auto e = weakEditor.lock();
        const auto tool = e ? toolboxToolOf(*e) : nullptr;
        if (!tool) return;
        // The tool's state is copied, changed and handed back whole through setState; editing the
        // copy alone would have no effect. The refresh is asked for after that, so it finds the
        // new state.
        ToolboxToolState state = tool->state();
        state.optionsExpanded = !state.optionsExpanded;
        tool->setState(state);
        e->setNeedsRefresh(RefreshFlags::changeToolState);
    })});

    ToolbarItem::ButtonOptions backOptions;
    backOptions.highlighted = &ToolbarItem::NotHighlighted;
    backOptions.action = [weakEditor](Button&) {
        const auto e = weakEditor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        if (!animationEditor) return;
        // Deselecting the effect is what ends bone or mesh mode, because isInBoneMode and
        // isInMeshMode look at the selected effect.
        deselectEffects(*animationEditor, false);
        // The bone and mesh tools have no button in the ordinary group that now returns. Leaving
        // one of them selected would leave that group with nothing highlighted, so the transform
        // tool takes over.
        e->setSelectedTool(ToolType::transform);
        e->setNeedsRefresh(RefreshFlags::changeSelection);
        e->setNeedsRefresh(RefreshFlags::changeEffect);
        e->canvas()->setNeedsRender(std::nullopt, true, true);
    };
    // A function and not a single item: the bone and the mesh group each get a back button of
    // their own, with a copy of the same options.
    const auto back = [&] { return plainItem(Icon::tools_back, "editor/tool/back", backOptions); };

    // Several buttons stand for the one bone tool and differ by edit mode. The highlight therefore
    // needs both the tool and the mode to match; the tool alone would light the add and the
    // transform button together.
    const auto boneItem = [&](const Icon& icon, BoneToolState::EditMode mode, const char* name) {
        ToolbarItem::ButtonOptions options;
        options.highlighted = [weakEditor, mode] {
            const auto e = weakEditor.lock();
            const auto tool = e ? boneToolOf(*e) : nullptr;
            return ToolbarItem::HighlightStyleConditionResult::highlightedIf(
                tool && e->selectedTool() == ToolType::bone && tool->state().editMode == mode);
        };
        options.action = [weak, weakEditor, mode, name = std::string(name)](Button&) {
            const auto e = weakEditor.lock();
            const auto c = weak.lock();
            const auto tool = e ? boneToolOf(*e) : nullptr;
            if (!tool || !c) return;
            // The press is ignored only when both match. In the bone group the transform tool can
            // be selected while the bone tool still remembers addBones: pressing the add button
            // then finds the mode equal but the tool different, and goes on to select the bone
            // tool.
            if (tool->state().editMode == mode && e->selectedTool() == ToolType::bone) return;
            BoneToolState state = tool->state();
            state.editMode = mode;
            // The mode is stored before the tool is selected, so the bone tool is already in the
            // requested mode when it becomes active.
            tool->setState(state);
            c->editorKeyCommands().selectTool(ToolType::bone, localized(name));
            e->setNeedsRefresh(RefreshFlags::changeTool);
        };
        // Drops exactly six characters, the length of "tools/", where toolItem looks for the
        // slash. An icon passed here needs a folder prefix of that length, or its identifier comes
        // out cut in the wrong place; a name shorter than six characters makes substr throw.
        auto item = plainItem(icon, "editor/tool/" + std::string(icon.asset.substr(6)), std::move(options));
        if (item->type.button) item->type.button->setToolTip(localized(name) + "\n" + localized("tool.bone.help"));
        return item;
    };
    auto bone = ToolbarItemGroup::make([weak] {
        const auto c = weak.lock();
        return c && c->toolbars().isInBoneMode();
    },
                                       {back(), transform,
                                        boneItem(Icon::tools_add_bone, BoneToolState::EditMode::addBones, "tool.bone_add"),
                                        boneItem(Icon::tools_transform_bone, BoneToolState::EditMode::transform,
                                                 "tool.bone_transform")});

    // The mesh counterpart of boneItem, with the same rules: highlight by tool and mode together,
    // mode stored before the tool is selected, and a six character prefix on the icon's asset
    // name.
    const auto meshItem = [&](const Icon& icon, MeshToolState::EditMode mode, const char* name) {
        ToolbarItem::ButtonOptions options;
        options.highlighted = [weakEditor, mode] {
            const auto e = weakEditor.lock();
            const auto tool = e ? meshToolOf(*e) : nullptr;
            return ToolbarItem::HighlightStyleConditionResult::highlightedIf(
                tool && e->selectedTool() == ToolType::mesh && tool->state().editMode == mode);
        };
        options.action = [weak, weakEditor, mode, name = std::string(name)](Button&) {
            const auto e = weakEditor.lock();
            const auto c = weak.lock();
            const auto tool = e ? meshToolOf(*e) : nullptr;
            if (!tool || !c) return;
            // After another tool was chosen, for instance by key, the stored mode may already be
            // the wanted one. Testing the selected tool as well lets the press bring the mesh tool
            // back.
            if (tool->state().editMode == mode && e->selectedTool() == ToolType::mesh) return;
            MeshToolState state = tool->state();
            state.editMode = mode;
            tool->setState(state);
            c->editorKeyCommands().selectTool(ToolType::mesh, localized(name));
            e->setNeedsRefresh(RefreshFlags::changeTool);
        };
        auto item = plainItem(icon, "editor/tool/" + std::string(icon.asset.substr(6)), std::move(options));
        if (item->type.button) item->type.button->setToolTip(localized(name) + "\n" + localized("tool.mesh.help"));
        return item;
    };
    // Unlike the bone group it does not offer the ordinary transform tool: its transform button is
    // an edit mode of the mesh tool. Back is the button here that leaves the mode.
    auto mesh = ToolbarItemGroup::make([weak] {
        const auto c = weak.lock();
        return c && c->toolbars().isInMeshMode();
    },
                                       {back(), meshItem(Icon::tools_mesh_add, MeshToolState::EditMode::add, "tool.mesh_add"),
                                        meshItem(Icon::tools_mesh_cut, MeshToolState::EditMode::cut, "tool.mesh_cut"),
                                        meshItem(Icon::tools_mesh_transform, MeshToolState::EditMode::transform,
                                                 "tool.mesh_transform")});

    Toolbar::Options options;
    options.groups = {tools, toolbox, bone, mesh};
    // Above an open timeline in a short window even squeezed buttons may not all fit: the wheel
    // brings the rest.
    options.scrollable = true;
    auto toolbar = Toolbar::make(Toolbar::Direction::vertical, std::move(options));
    toolbar->layoutMargins = {};
    toolbar->view()->setBackgroundColor(theme::colors().background_2);
    return toolbar;
}

// Works out once per refresh what several items of the right toolbar need, so that the delete
// button and the space standing in for it read the same answer. makeRightToolbar hooks it in as
// the toolbar's refreshContext.
void EditorToolbars::refreshRightToolbarContext() {
    const auto editor = mScreen.editor();
    // Must be set first, as the last branch below reads it.
    mRightToolbarContext.shouldShowLayersPanel = mScreen.panels().canShowLayersContainer();
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (preferences && preferences->quickDeleteBehaviour() == Preferences::QuickDeleteBehaviour::animationLayer) {
        // Empty both when nothing is selected and when there is no animation editor, so past the
        // check below animationEditor is known to be non-null.
        const std::optional<GUID> selected = animationEditor ? animationEditor->editState().selectedAnimationLayer : std::nullopt;
        if (!selected) {
            mRightToolbarContext.hideDeleteButton = true;
        } else {
            // The background cannot be removed with quick delete, so its selection hides the
            // button. If the lookup gives a null layer the test is false and the button stays.
            const std::shared_ptr<BaseLayer> layer = animationEditor->currentClip()->layers[*selected];
            mRightToolbarContext.hideDeleteButton = layer && layer->type() == LayerType::background;
        }
    } else {
        // In the other delete behaviours, or without preferences, the button needs both a layers
        // panel that can be shown and a selected layer. A layer selected while the panel cannot be
        // shown still hides it.
        mRightToolbarContext.hideDeleteButton =
            !mRightToolbarContext.shouldShowLayersPanel || !editor || !editor->selectedLayer();
    }
}

std::shared_ptr<Toolbar> EditorToolbars::makeRightToolbar() {
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    const std::weak_ptr<Editor> weakEditor = mScreen.editor();
    const auto hasSelection = [weakEditor] {
        const auto e = weakEditor.lock();
        return e && pemlark::selection(*e).has_value();
    };

    ToolbarItem::ButtonOptions layers;
    layers.highlighted = [weak] {
        const auto c = weak.lock();
        return ToolbarItem::HighlightStyleConditionResult::highlightedIf(c && c->panels().layersContainerExpanded());
    };
    // Reads the stored context, so the answer is as fresh as the last refreshRightToolbarContext.
    // The properties item below asks the panels directly instead.
    layers.enabledIf = [weak] {
        const auto c = weak.lock();
        return c && c->toolbars().rightToolbarContext().shouldShowLayersPanel;
    };
    layers.action = [weak](Button&) {
        // The first two flags pick the panel: true, false for layers here and false, true for
        // properties below.
        if (const auto c = weak.lock()) c->panels().togglePanels(true, false, true);
    };
    ToolbarItem::ButtonOptions properties;
    properties.highlighted = [weak] {
        const auto c = weak.lock();
        return ToolbarItem::HighlightStyleConditionResult::highlightedIf(c && c->panels().propertiesContainerExpanded());
    };
    properties.enabledIf = [weak] {
        const auto c = weak.lock();
        return c && c->panels().canShowPropertiesContainer();
    };
    properties.action = [weak](Button&) {
        if (const auto c = weak.lock()) c->panels().togglePanels(false, true, true);
    };
    ToolbarItem::ButtonOptions remove;
    remove.highlighted = &ToolbarItem::NotHighlighted;
    remove.hiddenIf = [weak] {
        const auto c = weak.lock();
        return c && c->toolbars().rightToolbarContext().hideDeleteButton;
    };
    remove.action = [weakEditor](Button&) {
        const auto e = weakEditor.lock();
        if (const auto animationEditor = e ? e->animationEditor() : nullptr) quickLayerDelete(*animationEditor);
    };
    ToolbarItem::ButtonOptions clearSelection;
    clearSelection.highlighted = &ToolbarItem::NotHighlighted;
    clearSelection.hiddenIf = [hasSelection] { return !hasSelection(); };
    clearSelection.action = [weakEditor](Button&) {
        const auto e = weakEditor.lock();
        // Asked again at the press, because the button's visibility dates from the last refresh
        // and the selection may have gone since.
        if (e && pemlark::selection(*e)) deselect(*e);
    };
    // The space at the end takes the delete button's place: its condition hides it while delete is
    // shown, and it fills 50 when delete is hidden. The length of the group then stays the same
    // and the items below do not jump.
    auto main = ToolbarItemGroup::make(
        {}, {makeColorButtonItem(), plainItem(Icon::features_layers, "editor/layers", std::move(layers)),
             plainItem(Icon::features_properties, "editor/properties", std::move(properties)),
             plainItem(Icon::layer_controls_delete, "editor/delete", std::move(remove)),
             plainItem(Icon::actions_clear_selection, "editor/clearSelection", std::move(clearSelection)),
             ToolbarItem::space(50, [weak] {
                 const auto c = weak.lock();
                 return !c || !c->toolbars().rightToolbarContext().hideDeleteButton;
             })});

    const auto historyOf = [weakEditor] {
        const auto e = weakEditor.lock();
        return e ? e->history() : nullptr;
    };
    ToolbarItem::ButtonOptions undo;
    undo.highlighted = &ToolbarItem::NotHighlighted;
    undo.enabledIf = [historyOf] {
        const auto history = historyOf();
        return history && !history->undoStack().empty();
    };
    undo.action = [weakEditor](Button&) {
        // The namespace is needed, since the local options variable undo hides the function of
        // that name; redo below is the same case.
        if (const auto e = weakEditor.lock()) pemlark::undo(*e);
    };
    ToolbarItem::ButtonOptions redo;
    redo.highlighted = &ToolbarItem::NotHighlighted;
    redo.enabledIf = [historyOf] {
        const auto history = historyOf();
        return history && !history->redoStack().empty();
    };
    redo.action = [weakEditor](Button&) {
        if (const auto e = weakEditor.lock()) pemlark::redo(*e);
    };
    // The group shows only with a history. Its two spaces keep undo and redo in place as clear
    // selection comes and goes: their conditions hide them, so without a selection the 142 space
    // stands, and with one the 92 space plus the 50 of the clear selection button, again 142.
    auto history = ToolbarItemGroup::make([historyOf] { return historyOf() != nullptr; },
                                          {ToolbarItem::space(142, hasSelection),
                                           ToolbarItem::space(92, [hasSelection] { return !hasSelection(); }),
                                           plainItem(Icon::features_undo, "editor/undo", std::move(undo)),
                                           plainItem(Icon::features_redo, "editor/redo", std::move(redo)),
                                           ToolbarItem::flexibleSpace()});

    Toolbar::Options options;
    options.groups = {main, history};
    // Refills the context that the conditions of layers, delete and the 50 space read. Without
    // this hook they would keep seeing the struct's initial values.
    options.refreshContext = [weak] {
        if (const auto c = weak.lock()) c->toolbars().refreshRightToolbarContext();
    };
    auto toolbar = Toolbar::make(Toolbar::Direction::vertical, std::move(options));
    toolbar->layoutMargins = {};
    toolbar->view()->setBackgroundColor(theme::colors().background_2);
    return toolbar;
}

}  // namespace pemlark
