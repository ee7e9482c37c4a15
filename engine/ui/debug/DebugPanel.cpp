/*
 * Builds the debug panel: a column of tabs beside one inspector that all tabs share. On load,
 * controlGroups is asked once per tab for its groups, and these are filed under the same id as the
 * tab. Controls hold closures instead of values, so a refresh reads the current state, while a
 * press or an edit calls into the debugactions functions. Most closures hold the panel or the
 * animation editor weakly and do nothing, or give an empty value, once it is gone. The printing
 * and random number helpers that the actions use are here as well.
 */
#include "engine/ui/debug/DebugPanel.hpp"

#include "engine/brush/BrushDebugValues.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"
#include "engine/ui/debug/DebugContentActions.hpp"
#include "engine/ui/debug/DebugEditorStateActions.hpp"
#include "engine/ui/debug/DebugInspectionActions.hpp"
#include "engine/ui/debug/DebugMemoryActions.hpp"
#include "engine/ui/debug/DebugProjectActions.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/random/RandomSource.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <any>
#include <cstdio>
#include <cmath>
#include <functional>
#include <utility>

namespace pemlark {
namespace {

// The tab column's rows and title, the inspector's insets and fonts.
constexpr double DEBUG_TAB_HEIGHT = 40;
constexpr double DEBUG_TAB_HORIZONTAL_INSET = 19;
constexpr double DEBUG_TAB_FONT_SIZE = 19;
constexpr double DEBUG_TAB_ICON_SIZE = 50;
constexpr double DEBUG_TAB_LABEL_LEFT_MARGIN = 5;
constexpr double DEBUG_TAB_CORNER_RADIUS = 8;
constexpr double DEBUG_TAB_DIMMED_OPACITY = 0.5;
constexpr double DEBUG_TITLE_FONT_SIZE = 34;
constexpr double DEBUG_TITLE_LEFT_INSET = 19;
constexpr double DEBUG_INSPECTOR_TOP_INSET = 15;
constexpr double DEBUG_SECTION_INSET = 7;
constexpr double DEBUG_DISABLED_ALPHA = 0.3;
constexpr double DEBUG_SECTION_TITLE_FONT_SIZE = 16;
constexpr double DEBUG_LABEL_FONT_SIZE = 14;
// A full turn in radians, the upper end of the rotation slider, whose format shows it in degrees.
constexpr float DEBUG_TWO_PI = 6.2831855f;

// The order here is the order of the column. A new tab needs an entry in this list and a case in
// both rawValue and controlGroups, or it ends in fatalError there.
constexpr DebugTab DEBUG_TABS[] = {DebugTab::general, DebugTab::memory,  DebugTab::contentGen, DebugTab::history,
                                   DebugTab::symbols, DebugTab::vector,  DebugTab::bones,      DebugTab::canvas,
                                   DebugTab::brush,   DebugTab::testSetup, DebugTab::recovery};

using Controls = std::vector<AnyInspectorControl>;

// Fills in the group arguments that are the same for the whole panel; without a title the group
// has no heading.
InspectorControlGroup debugGroup(std::optional<std::string> title, Controls controls) {
    return InspectorControlGroup(std::move(title), nullptr, 0, {}, std::move(controls));
}

// Label and handler are moved in, so whatever the handler captures lives as long as the button's
// copies do.
ButtonControl debugButton(std::string label, std::function<void()> onPress, GUID id = GUID()) {
    ButtonControl b;
    b.id = std::move(id);
    b.label = std::move(label);
    b.onPress = std::move(onPress);
    return b;
}

// A button that prints a notice and does nothing else.
ButtonControl debugNoticeButton(std::string label, std::string notice) {
    return debugButton(std::move(label), [notice = std::move(notice)] { debugactions::printLine(notice); });
}

// Takes a function instead of a text, so the field can be read anew at each refresh. No change
// handler is set here; a caller that wants one adds it to the returned control.
InputControl<std::string> debugTextField(std::string label, std::function<std::string()> value, GUID id = GUID()) {
    InputControl<std::string> input;
    input.id = std::move(id);
    input.label = std::move(label);
    input.value = std::move(value);
    return input;
}

// The current and set functions are the slider's link to its value; the slider itself gets no
// starting value here.
SliderControl debugSlider(std::string id, std::string label, float min, float max,
                          std::shared_ptr<const ValueFormat<float>> format, std::function<float()> current,
                          std::function<void(float)> set) {
    SliderControl s;
    s.id = GUID(std::move(id));
    s.label = std::move(label);
    s.min = min;
    s.max = max;
    s.format = std::move(format);
    s.current = std::move(current);
    // Passes on just the current number, so the setters can take a plain float.
    s.onChange = [set = std::move(set)](const ContinuousValue<float>& v) { set(v.currentValue); };
    return s;
}

// "Factor" and "Factor 2": whole numbers from 1 to 1000 in the panel's field; 0 once it is gone.
SliderControl factorSlider(const std::weak_ptr<DebugViewController>& weak, std::string id, std::string label,
                           int64_t DebugViewController::*field) {
    // The member pointer lets one function serve both factors. The "factor_slider" of the Memory
    // tab and that of the Content Gen tab share the same panel field, so a value set in one is
    // what the other reads.
    return debugSlider(
        std::move(id), std::move(label), 1, DebugViewController::FACTOR_MAX, std::make_shared<IntFloatFormat>(),
        [weak, field] {
            const auto panel = weak.lock();
            return panel ? float((*panel).*field) : 0.0f;
        },
        [weak, field](float value) {
            // The slider hands over a float, and clamping on the way in keeps the field a whole
            // number of at least 1 for the actions that read it.
            if (const auto panel = weak.lock()) (*panel).*field = DebugViewController::clampedFactor(value);
        });
}

// One builder for the two tabs that offer this button, Memory and History.
ButtonControl releaseHistoryButton(const std::weak_ptr<AnimationEditor>& weakEditor) {
    return debugButton("Try to release history memory", [weakEditor] {
        if (const auto ae = weakEditor.lock()) debugactions::releaseHistoryMemory(*ae);
    });
}

}  // namespace

// Writes by length, because a string_view need not end in a zero byte. The flush makes the line
// appear at once even when standard output is buffered, so it is not lost if a stress action ends
// the process.
void debugactions::printLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Both ends can come out: randomInt(0, 3) draws below 4 and gives 0, 1, 2 or 3. The distance from
// lo to hi must fit in an int64_t.
int64_t debugactions::randomInt(int64_t lo, int64_t hi) {
    // An empty or reversed range gives lo without drawing any random bits, and it keeps the
    // subtraction below from being negative.
    if (hi <= lo) return lo;
    return lo + int64_t(uniformBelow(uint64_t(hi - lo) + 1, systemRandomBits));
}

float debugactions::randomFloat(float lo, float hi) {
    // 2^24 + 1 steps, so both ends can come out.
    constexpr uint32_t TOP = uint32_t{1} << 24;
    // The draw runs from 0 up to and including TOP. A float holds each whole number up to 2^24
    // exactly, so the cast below loses nothing.
    const uint32_t r = uniformBelow(uint64_t{TOP} + 1, systemRandomBits);
    // The top step returns hi itself, free of rounding. For lo = -1 and hi = 1, a draw of 2^23
    // gives -1 + 2 * 0.5 = 0.
    return r == TOP ? hi : lo + (hi - lo) * static_cast<float>(r) * 0x1p-24f;
}

// The span looks at an array with static lifetime, so callers may keep it.
std::span<const DebugTab> allDebugTabs() { return DEBUG_TABS; }

// The text is both the tab's label and the source of its id, so two tabs must not share one.
std::string_view rawValue(DebugTab tab) {
    switch (tab) {
    case DebugTab::general: return "General";
    case DebugTab::memory: return "Memory";
    case DebugTab::contentGen: return "Content Gen";
    case DebugTab::history: return "History";
    case DebugTab::symbols: return "Symbols";
    case DebugTab::vector: return "Vector";
    case DebugTab::bones: return "Bones";
    case DebugTab::canvas: return "Canvas";
    case DebugTab::brush: return "Brush";
    case DebugTab::testSetup: return "Test Setup";
    case DebugTab::recovery: return "Recovery";
    }
    // Stands after the switch instead of in a default branch, so the compiler can still warn about
    // an enumerator without a case. Only a value outside the listed cases gets here.
    fatalError("DebugTab without a case");
}

// Built from the text and not generated, so separate calls for one tab give matching ids. The load
// step relies on that when it files the groups under the ids of the column's tabs.
GUID debugTabId(DebugTab tab) { return GUID(std::string(rawValue(tab))); }

DebugViewController::DebugViewController() {
    // Takes the types whose number is above that of video, so the numbering of LayerType decides
    // what the effect dropdown offers. A type added after video appears there without a change
    // here.
    for (const LayerType type : allLayerTypes())
        if (static_cast<int64_t>(type) > static_cast<int64_t>(LayerType::video)) allEffectTypes.push_back(type);
}

DebugViewController::~DebugViewController() = default;

// The panel must already be owned by a shared_ptr, otherwise shared_from_this throws; that rules
// out a call from the constructor. The cast is needed because the base class supplies the shared
// pointer.
std::weak_ptr<DebugViewController> DebugViewController::weakSelf() {
    return std::static_pointer_cast<DebugViewController>(shared_from_this());
}

// Cuts the fraction off and does not round: 12.9 gives 12, 0.4 gives 1, and a value above
// FACTOR_MAX gives FACTOR_MAX.
int64_t DebugViewController::clampedFactor(float value) {
    // Written as a negated comparison so that NaN also ends up as 1; a plain value < 1 would let
    // it through to the integer cast.
    if (!(value >= 1)) return 1;
    return static_cast<int64_t>(std::trunc(std::min(value, FACTOR_MAX)));
}

// Works in a fixed order: tab column, its tabs, the inspector made for that column, the groups,
// and last the link from each tab to the inspector. Editor and panel state that the group builders
// read must be in place before this runs.
void DebugViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setPreferredContentSize({PANEL_WIDTH, PANEL_HEIGHT});
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("debug");
    root->setBackgroundColor(theme::colors().panelBackground);

    auto tabs = std::make_shared<TabbedViewController>();
    // A reference to the controller's own options, so the lines below change it directly. They
    // come before the first call of tabs->view(), so the view is not asked for with half the
    // options set.
    TabbedViewController::Options& o = tabs->options;
    o.tabWidth = TAB_WIDTH;
    o.tabHeight = DEBUG_TAB_HEIGHT;
    o.tabHorizontalInset = DEBUG_TAB_HORIZONTAL_INSET;
    o.font = theme::sized(theme::fontPrimaryBold(), DEBUG_TAB_FONT_SIZE);
    o.tabBackgroundColor = ui::Color::clear();
    o.tabOpacityWhenNotSelected = DEBUG_TAB_DIMMED_OPACITY;
    o.iconSize = DEBUG_TAB_ICON_SIZE;
    o.iconMargin = 0;
    o.labelLeftMargin = DEBUG_TAB_LABEL_LEFT_MARGIN;
    o.cornerRadius = DEBUG_TAB_CORNER_RADIUS;
    o.title = localized("Debug");
    o.styleTitle = [](ui::Label& label) {
        label.setFont(theme::sized(theme::fontPrimaryBold(), DEBUG_TITLE_FONT_SIZE));
        label.setTextAlignment(ui::TextAlignment::left);
        label.setTextColor(theme::colors().foreground);
    };
    o.titleLeftInset = DEBUG_TITLE_LEFT_INSET;

    tabbedViewController = tabs;
    // The child joins first, its view is added next, and didMoveToParent closes the sequence; a
    // container controller is expected to keep this order.
    addChild(tabs);
    const std::shared_ptr<ui::View>& tabsView = tabs->view();
    tabsView->setBackgroundColor(std::nullopt);
    // Gives the view a size right away, which the constraints below take over once layout runs.
    tabsView->setFrame(root->bounds());
    tabsView->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    root->addSubview(tabsView);
    tabs->didMoveToParent(this);
    // Turned off so that the autoresizing mask does not produce constraints of its own that would
    // compete with those from fill.
    tabsView->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::fill(root, tabsView);

    std::vector<TabbedViewController::Tab> list;
    // Id and label come from the same raw value, and the list keeps the order of DEBUG_TABS.
    for (const DebugTab tab : allDebugTabs()) list.emplace_back(debugTabId(tab), std::string(rawValue(tab)), nullptr);
    tabs->setTabs(std::move(list));

    PropertyInspectorView::Options options;
    options.topContentInset = DEBUG_INSPECTOR_TOP_INSET;
    options.sectionBackgroundInset = DEBUG_SECTION_INSET;
    options.disabledAlpha = DEBUG_DISABLED_ALPHA;
    options.sectionTitleFont = theme::sized(theme::fontPrimarySemibold(), DEBUG_SECTION_TITLE_FONT_SIZE);
    options.styleLabel = [](ui::Label& label) {
        label.setFont(theme::sized(theme::fontPrimarySemibold(), DEBUG_LABEL_FONT_SIZE));
    };
    tabbedInspector = TabbedInspectorView::create(*tabs, std::move(options));
    const graphics::Size size = root->bounds().size;
    // The inspector takes what the tab column leaves of the width. These are the bounds at load
    // time, and viewDidAppear sets the width again from the final ones.
    tabbedInspector->setFrame({{TAB_WIDTH, 0}, {size.width - TAB_WIDTH, size.height}});
    tabbedInspector->setAccessibilityIdentifier("debug.inspector");
    tabbedInspector->layoutIfNeeded();

    // Emptied first, so that afterwards the map holds just the groups built here.
    tabbedInspector->tabs.clear();
    // The groups are built once, now, for all tabs. Which controls exist is therefore fixed from
    // here on, while the values they show are still read through their closures.
    for (const DebugTab tab : allDebugTabs()) tabbedInspector->tabs.insert_or_assign(debugTabId(tab), controlGroups(tab));
    // Every tab gets the same inspector view; the tab's id is what tells the inspector which
    // groups belong to it.
    for (const TabbedViewController::Tab& tab : tabs->tabs()) tabs->set(tabbedInspector, tab.id);
}

// Runs each time the panel appears, so the values are fresh even when the view was loaded long
// before.
void DebugViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    graphics::Rect frame = tabbedInspector->frame();
    // The bounds may have changed since load, so the width is worked out again; position and
    // height stay as they are.
    frame.size.width = view()->bounds().size.width - TAB_WIDTH;
    tabbedInspector->setFrame(frame);
    tabbedInspector->layoutIfNeeded();
    // Reloads the column, marks the selected tab and shows its view.
    if (tabbedViewController->selectedTabId()) tabbedViewController->refresh();
    // Comes after the new width is laid out and has the value closures read again.
    tabbedInspector->refresh();
}

// Hands each tab to its own builder. The builders call weakSelf or copy the editor pointer, so the
// panel needs a shared owner and its editor before the first call.
std::vector<InspectorControlGroup> DebugViewController::controlGroups(DebugTab tab) {
    switch (tab) {
    case DebugTab::general: return generalGroups();
    case DebugTab::memory: return memoryGroups();
    case DebugTab::contentGen: return contentGenGroups();
    case DebugTab::history: return historyGroups();
    case DebugTab::symbols: return symbolsGroups();
    case DebugTab::vector: return vectorGroups();
    case DebugTab::bones: return bonesGroups();
    case DebugTab::canvas: return canvasGroups();
    case DebugTab::brush: return brushGroups();
    case DebugTab::testSetup: return testSetupGroups();
    case DebugTab::recovery: return recoveryGroups();
    }
    fatalError("DebugTab without a case");
}

// --- The tabs' groups ------------------------------------------------------------------------

std::vector<InspectorControlGroup> DebugViewController::generalGroups() {
    // Weak, because the panel owns the inspector and the inspector owns these closures; a strong
    // pointer would keep the panel alive through itself.
    const std::weak_ptr<DebugViewController> weak = weakSelf();
    // The identifiers of the panel's editor, read at each refresh.
    const auto ids = [weak] {
        // Goes through the panel to its editor at each read. A missing panel or editor arrives at
        // debugIds as null, which gives empty texts.
        const auto panel = weak.lock();
        const auto ae = panel ? panel->editor.lock() : nullptr;
        return debugactions::debugIds(ae.get());
    };
    // Each field gathers the full set of ids and picks one member out of it. The helper captures
    // by reference, but the closure it returns copies ids and member, so it may outlive this
    // function.
    const auto field = [&](std::string label, std::string debugactions::DebugIds::*member) {
        return debugTextField(std::move(label), [ids, member] { return ids().*member; });
    };
    // A copy made when the groups are built. The buttons keep this editor even if the panel's
    // editor field is changed later, whereas the id fields above follow the field.
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    InputControl<std::string> runCommand = debugTextField("Run Command", [] { return std::string(); });
    runCommand.onValueChange = [](const std::string&) {};
    return {
        debugGroup(std::nullopt, {runCommand}),
        debugGroup("IDs",
                   {field("Project", &debugactions::DebugIds::project), field("Clip", &debugactions::DebugIds::clip),
                    field("Drawing Layer", &debugactions::DebugIds::drawingLayer),
                    field("Drawing", &debugactions::DebugIds::drawing),
                    field("Animation Layer", &debugactions::DebugIds::animationLayer),
                    field("Effect", &debugactions::DebugIds::effect),
                    debugButton("Print IDs",
                                [weakEditor] {
                                    if (const auto ae = weakEditor.lock()) debugactions::printIds(*ae);
                                })}),
        debugGroup("UI", {debugButton("Show Backup Reminder",
                                      [weakEditor] {
                                          if (const auto ae = weakEditor.lock()) debugactions::showBackupReminder(*ae);
                                      }),
                          debugButton("Reset All Onboardings",
                                      [weakEditor] {
                                          if (const auto ae = weakEditor.lock()) debugactions::resetAllOnboardings(*ae);
                                      })}),
        debugGroup(std::nullopt, {}),
    };
}

std::vector<InspectorControlGroup> DebugViewController::memoryGroups() {
    const std::weak_ptr<DebugViewController> weak = weakSelf();
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    // The one editable number here: it reads and writes the limit in bytes, straight from and to
    // the resource manager.
    InputControl<int64_t> limit;
    limit.id = GUID();
    limit.label = "ResourceManager memory limit";
    limit.value = [weakEditor] {
        const auto ae = weakEditor.lock();
        // A gone editor is passed on as null and shows as 0.
        return debugactions::resourceMemoryLimit(ae.get());
    };
    limit.onValueChange = [weakEditor](const int64_t& bytes) {
        if (const auto ae = weakEditor.lock()) debugactions::setResourceMemoryLimit(*ae, bytes);
    };
    return {
        debugGroup(std::nullopt, {}),
        debugGroup(std::nullopt, {limit}),
        debugGroup(std::nullopt,
                   {debugButton("ResourceManager clearCache",
                                [weakEditor] {
                                    if (const auto ae = weakEditor.lock()) debugactions::clearResourceCache(*ae);
                                }),
                    debugButton("RenderDataSet Manager clearCache",
                                [weakEditor] {
                                    if (const auto ae = weakEditor.lock()) debugactions::clearRenderDataCache(*ae);
                                }),
                    releaseHistoryButton(weakEditor),
                    debugButton("Deallocate Debug Allocations",
                                [weak] {
                                    // The buffers are listed on the panel itself, so they can be
                                    // freed from here only while it exists.
                                    if (const auto panel = weak.lock())
                                        debugactions::deallocate(panel->memoryAllocations);
                                })}),
        debugGroup(std::nullopt,
                   {factorSlider(weak, "factor_slider", "Factor", &DebugViewController::factor),
                    debugButton("Allocate MB (x factor)",
                                [weak] {
                                    // The factor is read at the press and not when the button is
                                    // built, so the slider's latest value counts.
                                    if (const auto panel = weak.lock())
                                        debugactions::allocateMegabytes(panel->memoryAllocations, panel->factor);
                                }),
                    debugButton("Quick Memory Alloc & Dealloc (1000x)",
                                [] { debugactions::startQuickAllocationRun(debugactions::systemAvailableMemory); })}),
        debugGroup("I/O", {debugButton("Hog File Handles", [] { debugactions::hogFileHandles(); })}),
    };
}

std::vector<InspectorControlGroup> DebugViewController::contentGenGroups() {
    const std::weak_ptr<DebugViewController> weak = weakSelf();
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    // The switch counterpart of factorSlider: a member pointer names the panel flag that is read
    // and written. A gone panel reads as off.
    const auto toggle = [&](std::string id, std::string label, bool DebugViewController::*field) {
        ToggleControl t;
        t.id = GUID(std::move(id));
        t.label = std::move(label);
        t.current = [weak, field] {
            const auto panel = weak.lock();
            return panel ? (*panel).*field : false;
        };
        t.onChange = [weak, field](bool on) {
            if (const auto panel = weak.lock()) (*panel).*field = on;
        };
        return t;
    };
    DropdownControl effect;
    effect.id = GUID("effect_type");
    effect.label = "Effect Type";
    DropdownControl::Group items;
    // Each item carries its LayerType as data beside the title, so the choice does not have to be
    // found again by its text.
    for (const LayerType type : allEffectTypes)
        items.items.push_back(DropdownControl::Item{debugactions::effectTypeTitle(type), nullptr, nullptr, type});
    effect.options = std::vector<DropdownControl::Group>{std::move(items)};
    effect.current = [weak] {
        const auto panel = weak.lock();
        // Uses the same title function as the items, so the current text equals one item's title
        // as long as effectType is among them.
        return panel ? debugactions::effectTypeTitle(panel->effectType) : std::string();
    };
    effect.onChange = [weak](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        const auto panel = weak.lock();
        if (!panel) return;
        // The pointer form of any_cast gives null on another type instead of throwing, and the
        // chosen effect then stays as it was.
        if (const auto* type = std::any_cast<LayerType>(&item.data)) panel->effectType = *type;
    };
    // Wraps an action that takes the panel. The locked pointer holds the panel until the action
    // returns, which matters for actions that dismiss it midway.
    const auto run = [weak](void (*action)(DebugViewController&)) {
        return [weak, action] {
            if (const auto panel = weak.lock()) action(*panel);
        };
    };
    return {
        debugGroup(std::nullopt,
                   {factorSlider(weak, "factor_slider", "Factor", &DebugViewController::factor),
                    factorSlider(weak, "factor_slider_2", "Factor 2", &DebugViewController::factor2),
                    toggle("random_offsets_toggle", "Add Random Offsets", &DebugViewController::addRandomOffsets),
                    toggle("random_control_point_offsets_toggle", "Add Random Vector Control Point Offsets",
                           &DebugViewController::addRandomControlPointOffsets)}),
        debugGroup(std::nullopt, {debugButton("Duplicate selected layer (x factor)", run(debugactions::duplicateSelectedLayer)),
                                  debugButton("Duplicate selected drawing (x factor)",
                                              run(debugactions::duplicateSelectedDrawing))}),
        debugGroup("Brush Strokes",
                   {debugButton("Duplicate x factor + brush strokes", run(debugactions::duplicateWithBrushStrokes)),
                    debugButton("Duplicate Async x factor + random brush strokes",
                                run(debugactions::duplicateAsyncWithBrushStrokes)),
                    debugButton("Async: (random brush stroke x factor + go to next frame) x factor 2",
                                run(debugactions::strokesAndNextFrame)),
                    debugButton("100 brush strokes & undo / redo", run(debugactions::strokesThenUndoRedo))}),
        debugGroup("Placeholder",
                   {debugButton("Replace All Placeholders in Current Drawing",
                                run(debugactions::replacePlaceholdersInCurrentDrawing)),
                    debugButton("Replace All Placeholders in All Drawings",
                                run(debugactions::replacePlaceholdersInAllDrawings))}),
        debugGroup("Edits", {debugButton("Transform Offsets", run(debugactions::transformOffsets)),
                             debugButton("Add Random Path Offsets to drawings", run(debugactions::addRandomPathOffsets)),
                             effect,
                             debugButton("Add Effect To All Drawing Layers",
                                         [weak] {
                                             const auto panel = weak.lock();
                                             const auto ae = panel ? panel->editor.lock() : nullptr;
                                             // Not built with run, because this action takes the
                                             // editor and the chosen type instead of the panel. A
                                             // non-null ae implies a non-null panel, so reading
                                             // effectType needs no check of its own.
                                             if (ae) debugactions::addEffectToAllDrawingLayers(*ae, panel->effectType);
                                         })}),
    };
}

std::vector<InspectorControlGroup> DebugViewController::historyGroups() {
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    // Wraps an action that takes the editor and holds the editor for the length of the call; after
    // the editor is gone a press does nothing.
    const auto run = [weakEditor](void (*action)(AnimationEditor&)) {
        return [weakEditor, action] {
            if (const auto ae = weakEditor.lock()) action(*ae);
        };
    };
    return {
        debugGroup(std::nullopt, {debugButton("Undo all", run(debugactions::undoAll)),
                                  debugButton("Redo all", run(debugactions::redoAll))}),
        debugGroup(std::nullopt, {debugButton("Print History Size", run(debugactions::printHistorySize)),
                                  releaseHistoryButton(weakEditor),
                                  debugButton("Clear History", run(debugactions::clearHistory))}),
    };
}

std::vector<InspectorControlGroup> DebugViewController::symbolsGroups() {
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    // Both actions work on the editor alone, so neither the panel nor its factors are involved in
    // this tab.
    const auto run = [weakEditor](void (*action)(AnimationEditor&)) {
        return [weakEditor, action] {
            if (const auto ae = weakEditor.lock()) action(*ae);
        };
    };
    return {debugGroup(std::nullopt, {debugButton("Create Symbol-Heavy Stress Test", run(debugactions::symbolHeavyStressTest)),
                                      debugButton("Create Many Symbols and Frames", run(debugactions::manySymbolsAndFrames))})};
}

std::vector<InspectorControlGroup> DebugViewController::vectorGroups() {
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    // The touched curve button just arms a tap: its line is printed at the next tap on the canvas,
    // not at the press. The other buttons print at once.
    const auto run = [weakEditor](void (*action)(AnimationEditor&)) {
        return [weakEditor, action] {
            if (const auto ae = weakEditor.lock()) action(*ae);
        };
    };
    return {
        debugGroup(std::nullopt, {debugButton("Print touched Bezier Curve", run(debugactions::armTouchedCurvePrint)),
                                  debugButton("Count Vector Shapes, Subpaths & Curves in Clip",
                                              run(debugactions::printVectorCounts))}),
        debugGroup("Vector Fill", {debugButton("Visualize Gap Closing Lines", run(debugactions::visualizeGapClosingLines))}),
    };
}

std::vector<InspectorControlGroup> DebugViewController::bonesGroups() {
    // Fixed at load: only a bone effect selected now gives the group.
    const std::shared_ptr<AnimationEditor> ae = editor.lock();
    // Each missing piece, from the editor to the tool host, leaves the tab without groups, and so
    // does an empty selection below.
    if (!ae || !ae->project() || !ae->currentClip() || !ae->editor()) return {};
    const std::optional<GUID>& selected = ae->project()->editState().selectedEffect;
    if (!selected) return {};
    const std::shared_ptr<BaseLayer> layer = ae->currentClip()->layers[*selected];
    // The selected id is looked up among the clip's layers, effects included; an id that finds
    // nothing or another kind of layer gives no group.
    if (!layer || layer->type() != LayerType::boneEffect) return {};
    std::shared_ptr<Tool> tool = ae->editor()->getTool(ToolType::bone);
    // Checked once here, since the closure below uses the bone tool without testing it. The
    // closure holds the tool strongly, so it lives as long as the field, and the index is read at
    // each refresh.
    if (!tool || !tool->boneToolForPanels()) fatalError("DebugViewController: the bone tool is not a BoneTool");
    return {debugGroup(std::nullopt, {debugTextField("Selected Bone Index", [tool] {
                           return std::to_string(tool->boneToolForPanels()->selectedBoneIndex());
                       })})};
}

std::vector<InspectorControlGroup> DebugViewController::canvasGroups() {
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    // Takes the function that turns a transform into text, so the three fields share one way to
    // reach the canvas and read it at each refresh.
    const auto part = [weakEditor](std::string (*text)(const Transform&)) {
        return [weakEditor, text] {
            const auto ae = weakEditor.lock();
            const Canvas* canvas = ae && ae->editor() ? ae->editor()->canvas().get() : nullptr;
            // Without a canvas all parts are zero, so the fields show "(0.0, 0.0)", "0.0" and
            // "(0.0, 0.0)". The zero scale sets this apart from an identity transform.
            return text(canvas ? canvas->worldFlipToCanvasTransform() : Transform{{0, 0}, 0, {0, 0}, std::nullopt, true});
        };
    };
    return {
        debugGroup("worldFlipToCanvasTransform",
                   {debugTextField("Position", part(debugactions::positionText), GUID("worldFlipToCanvasTransform.position")),
                    debugTextField("Rotation", part(debugactions::rotationText), GUID("worldFlipToCanvasTransform.rotation")),
                    debugTextField("Scale", part(debugactions::scaleText), GUID("worldFlipToCanvasTransform.scale"))}),
        debugGroup(std::nullopt,
                   {debugNoticeButton("Record Pencil Inputs",
                                      "Recording pencil inputs is only supported if the DEVELOP define is set.")}),
        debugGroup(std::nullopt, {debugNoticeButton("Print Relative Screen Space Pencil Inputs",
                                                    "Printing relative screen space pencil inputs is only supported if "
                                                    "the DEVELOP define is set.")}),
    };
}

std::vector<InspectorControlGroup> DebugViewController::brushGroups() {
    auto percent = std::make_shared<PercentageFloatFormat>(0);
    // Tells the format that the value runs from 0 to 1, so 0.25 reads as 25 percent.
    percent->setValueIsNormalized(true);
    auto degrees = std::make_shared<AngleFloatFormat>(AngleFloatFormat::Unit::degrees, 1);
    // These sliders read and write global variables, which is why they need no weak pointer. A
    // value set here applies beyond this panel and remains after it closes.
    return {debugGroup(
        std::nullopt,
        {debugSlider("debug_brush_force_smoothing_increase", "Brush Force Smoothing Increase", 0, 1, percent,
                     [] { return DEBUG_BRUSH_FORCE_SMOOTHING_INCREASE; },
                     [](float v) { DEBUG_BRUSH_FORCE_SMOOTHING_INCREASE = v; }),
         debugSlider("debug_brush_shape_rotation_increase", "Brush Shape Rotation Increase", 0, DEBUG_TWO_PI, degrees,
                     [] { return DEBUG_BRUSH_SHAPE_ROTATION_INCREASE; },
                     [](float v) { DEBUG_BRUSH_SHAPE_ROTATION_INCREASE = v; })})};
}

std::vector<InspectorControlGroup> DebugViewController::testSetupGroups() {
    // The buttons made with this have an empty handler, so pressing one changes nothing.
    const auto inert = [](std::string label) { return debugButton(std::move(label), [] {}); };
    return {debugGroup(std::nullopt,
                       {inert("Setup Vector Trimming Handbook Screenshot"), inert("Setup Vector Stroke Brush Handbook Screenshot"),
                        inert("Setup Vector Shape Brush Handbook Screenshot"), inert("Draw Squiggle Line"),
                        inert("Hide Layers Other Than Lion in Cloudscapes"), inert("Setup Bone Screenshot"),
                        debugNoticeButton("testCropWithLotsOfLayersDoesNotCrash",
                                          "testCropWithLotsOfLayersDoesNotCrash is only supported if the DEVELOP "
                                          "define is set.")})};
}

std::vector<InspectorControlGroup> DebugViewController::recoveryGroups() {
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    // Same guard as in the other editor tabs: the editor is locked for the call, and a press after
    // it is gone has no effect.
    const auto run = [weakEditor](void (*action)(AnimationEditor&)) {
        return [weakEditor, action] {
            if (const auto ae = weakEditor.lock()) action(*ae);
        };
    };
    return {debugGroup(std::nullopt, {debugButton("Scan Project Resources", run(debugactions::scanProjectResources)),
                                      debugButton("Fix Project Resource Warnings", run(debugactions::fixProjectResourceWarnings)),
                                      debugButton("Convert Textures to PNGs", [] {}),
                                      debugButton("Verify parentGroupId consistency", [] {}),
                                      debugButton("Print project folder URL", run(debugactions::printProjectFolderURL))})};
}

}  // namespace pemlark
