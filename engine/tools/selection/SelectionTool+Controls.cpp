// The selection tool's toolbar: add and subtract, the area shape, deselect, and the more button
// with copy, cut, paste, invert, soft edge and create mask; the soft edge in a small slider popover.
#include "engine/tools/selection/SelectionTool.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/CopyPasteType.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/tools/ToolModes.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"

namespace pemlark {
namespace {

// Common look of the toolbar's two dropdowns; createControls uses it as it stands for the area
// shapes and adjusts a copy for the more menu.
ActionsPopover::Options modeMenuOptions() {
    ActionsPopover::Options o;
    o.actionHeight = 38;
    o.separatorHeight = 1;
    o.separatorPadding = 4;
    o.width = 230;
    o.topInset = 8;
    o.bottomInset = 8;
    o.titleInset = 15;
    o.title = localizedWithEnglishFallback("tools.path.mode");
    o.showTitleSeparator = false;
    return o;
}

}  // namespace

// Works out the entries from the editor's state at the moment of the call. createControls hands it
// over inside a callback, so the list is not fixed when the toolbar is built.
std::vector<ActionsPopover::Group> SelectionTool::moreActions() {
    const std::weak_ptr<SelectionTool> weak = weak_from_this();
    Editor& ed = editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    std::vector<ActionsPopover::Action> group;
    // Wraps an action so that it looks up the animation editor again when it runs. The menu may
    // still be open after the tool or that editor has gone; the action then does nothing.
    const auto withEditor = [weak](auto body) {
        return [weak, body] {
            const auto self = weak.lock();
            if (!self) return;
            if (const std::shared_ptr<AnimationEditor> a = self->editor().animationEditor()) body(*a);
        };
    };
    // Offered without a condition, unlike the entries below.
    group.push_back({localizedWithEnglishFallback("editor.copy"), Icon::actions_copy.image(),
                     withEditor([](AnimationEditor& a) { copyWhatIsSelected(a); })});
    if (ae) {
        const std::optional<CopyPasteType> target = selectionTarget(*ae, ed.selectedLayer());
        // Any target starts out as cuttable. The check below can withdraw that just for a raster
        // target while a selection exists: it then needs a layer, and that layer must be a pixel
        // layer.
        bool cuttable = target.has_value();
        // Other kinds drawn to pixels can be copied with a selection but not cut.
        if (const auto* raster = target ? std::get_if<CopyPasteType::Raster>(&target->value) : nullptr; raster && selection(ed))
            cuttable = raster->layerToCopyOrCut && raster->layerToCopyOrCut->type() == LayerType::pixel;
        if (cuttable)
            group.push_back({localizedWithEnglishFallback("editor.cut"), Icon::actions_cut.image(),
                             withEditor([](AnimationEditor& a) { cutWhatIsSelected(a); })});
        // Independent of the target: pasting is offered even when nothing can be copied or cut.
        if (canPasteContentLayers(*ae))
            group.push_back({localizedWithEnglishFallback("editor.paste"), Icon::actions_paste.image(),
                             withEditor([](AnimationEditor& a) { pasteContentLayers(a); })});
    }
    // A selection may exist without areas; these three entries need at least one, so both are
    // tested.
    if (selection(ed) && !selection(ed)->areas.empty()) {
        group.push_back({localizedWithEnglishFallback("tools.selection.invert"), Icon::tool_controls_invert.image(), [weak] {
                             if (const auto self = weak.lock()) self->invertSelection();
                         }});
        group.push_back({localizedWithEnglishFallback("tools.selection.soft_edge"), Icon::tool_controls_feather.image(), [weak] {
                             if (const auto self = weak.lock()) self->showSoftEdgePopover();
                         }});
        group.push_back({localizedWithEnglishFallback("tools.selection.create_mask"), Icon::tool_controls_mask.image(), [weak] {
                             if (const auto self = weak.lock()) self->createMask();
                         }});
    }
    return {ActionsPopover::Group{std::move(group)}};
}

// Builds the popover's content with fixed frames inside 300 × 80 points. The slider starts at 14
// and is 300 - 28 = 272 wide, which leaves 14 points on either side.
std::shared_ptr<ui::ViewController> SelectionTool::makeSoftEdgePopoverContent() {
    auto content = std::make_shared<ui::ViewController>();
    content->setPreferredContentSize({300, 80});
    const std::shared_ptr<ui::View>& view = content->view();
    view->setFrame(graphics::Rect{{0, 0}, {300, 80}});
    auto title = std::make_shared<ui::Label>(graphics::Rect{{14, 14}, {300, 25}});
    title->setText(localizedWithEnglishFallback("tools.selection.soft_edge"));
    // If the theme has no such font, the label keeps its default one.
    if (const auto& font = theme::fontPrimarySemibold()) title->setFont(font->withSize(20));
    title->setTextAlignment(ui::TextAlignment::left);
    view->addSubview(title);

    auto slider = LabelledSlider::make(graphics::Rect{{14, 31}, {300 - 28, 35}});
    // Connected only when the canvas delegate has an edit history; the slider is set up the same
    // way without one.
    if (const std::shared_ptr<EditHistory> history = editor().canvasDelegate()->editHistory()) slider->slider()->connect(history);
    slider->valueFormat = std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 1, .suffix = "px"});
    slider->slider()->minimumValue = 0;
    slider->slider()->maximumValue = Selection::maxSoftEdge;
    const std::weak_ptr<SelectionTool> weak = weak_from_this();
    // Passes on the current value of each change the slider reports, so the soft edge follows the
    // thumb during a drag.
    slider->onValueChanged = [weak](const ContinuousValue<float>& value) {
        if (const auto self = weak.lock()) self->setSoftEdge(value.currentValue);
    };
    // Reads the value from the editor's selection rather than from a stored copy, so a refresh
    // shows what is really set. With the tool or the selection gone it reads 0, the slider's
    // minimum.
    slider->getValue = [weak] {
        const auto self = weak.lock();
        return self && selection(self->editor()) ? selection(self->editor())->softEdge : 0.0f;
    };
    // Comes after the range, the format and getValue, so that the first display has them in place.
    slider->refresh();
    view->addSubview(slider);
    return content;
}

// Without a screen to present on, nothing is shown.
void SelectionTool::showSoftEdgePopover() {
    const std::shared_ptr<EditorScreen>& presenter = editor().viewController();
    if (!presenter) return;
    auto popover = std::make_shared<Popover>(makeSoftEdgePopoverContent());
    popover->sourceView = presenter->view();
    // The anchor is a point without size, centred across the screen's view and 60 points down:
    // (512, 60) at a width of 1024. The arrow has size 0, so its direction just serves to place
    // the popover.
    popover->sourceRect = graphics::Rect{{presenter->view()->bounds().size.width / 2, 60}, {0, 0}};
    popover->options.permittedArrowDirections = {PopoverArrowDirection::up};
    popover->options.arrowSize = 0;
    present(*presenter, popover, true);
}

// Builds the buttons with callbacks that read mState when asked, so their look follows later state
// changes. The callbacks hold the tool weakly: a button that outlives it falls back to a default
// or does nothing.
std::vector<ToolControls> SelectionTool::createControls() {
    const std::weak_ptr<SelectionTool> weak = weak_from_this();
    // Changes a copy and stores it through setState instead of writing to mState, so the change
    // takes the tool's normal path and the area shape is kept.
    const auto setSubtract = [weak](bool subtract) {
        const auto self = weak.lock();
        if (!self) return;
        SelectionToolState s = self->mState;
        s.subtractNewAreas = subtract;
        self->setState(s);
    };
    const auto add = SingleToolbarButton::create(Icon::tool_controls_add, localizedWithEnglishFallback("tools.selection.modes.add"), 100);
    // Add and subtract read the same flag with opposite sense, so exactly one of the pair is
    // tinted. Should the tool be gone, add counts as the active one, matching the false that
    // subtract returns.
    add->tintCondition = [weak] {
        const auto self = weak.lock();
        return !self || !self->mState.subtractNewAreas;
    };
    add->set([setSubtract] { setSubtract(false); });
    const auto subtract =
        SingleToolbarButton::create(Icon::tool_controls_subtract, localizedWithEnglishFallback("tools.selection.modes.subtract"), 100);
    subtract->tintCondition = [weak] {
        const auto self = weak.lock();
        return self && self->mState.subtractNewAreas;
    };
    subtract->set([setSubtract] { setSubtract(true); });

    using Mode = SelectionToolState::SelectionMode;
    // The dropdown gets the choices, a getter and a setter. The getter answers freehand once the
    // tool is gone; the setter copies the state as setSubtract does, so the add or subtract choice
    // survives a change of shape.
    const auto mode = SingleToolbarButton::createDropdown<Mode>(
        {Mode::freehand, Mode::rect, Mode::ellipse},
        [weak] {
            const auto self = weak.lock();
            return self ? self->mState.selectionMode : Mode::freehand;
        },
        [weak](const Mode& m) {
            const auto self = weak.lock();
            if (!self) return;
            SelectionToolState s = self->mState;
            s.selectionMode = m;
            self->setState(s);
        },
        editor().viewController(), modeMenuOptions());

    const auto deselect =
        SingleToolbarButton::create(Icon::tool_controls_clear_selection, localizedWithEnglishFallback("editor.deselect"), 100);
    deselect->set([weak] {
        // The namespace must be spelled out: the local variable deselect hides the function of the
        // same name.
        if (const auto self = weak.lock()) pemlark::deselect(self->editor());
    });

    // Starts from the shape menu's options, then makes the rows taller, 44 instead of 38, narrows
    // the menu to 200 and removes the title.
    ActionsPopover::Options moreOptions = modeMenuOptions();
    moreOptions.actionHeight = 44;
    moreOptions.width = 200;
    moreOptions.title.reset();
    const auto more = SingleToolbarButton::createDropdown(
        Icon::tool_controls_more.image(), localizedWithEnglishFallback("editor.more"),
        [weak]() -> std::vector<ActionsPopover::Group> {
            // An expired tool gives an empty list of groups, so the menu has no entries that act
            // on it.
            const auto self = weak.lock();
            return self ? self->moreActions() : std::vector<ActionsPopover::Group>{};
        },
        editor().viewController(), moreOptions);
    // One of three conditions is enough. With no selection and no selected layer, the button still
    // works when there are content layers to paste; that last test needs an animation editor,
    // hence the null check before it is dereferenced.
    more->enabledCondition = [weak] {
        const auto self = weak.lock();
        if (!self) return false;
        Editor& ed = self->editor();
        const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
        return selection(ed).has_value() || ed.selectedLayer().has_value() || (ae && canPasteContentLayers(*ae));
    };

    ToolControls controls;
    controls.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{add, subtract, mode, deselect, more};
    controls.spacings = std::unordered_map<int64_t, double>{{0, 0}};
    return {controls};
}

}  // namespace pemlark
