/*
 * Builds the form that sets up a new project's name, size, frame rate and workflow, and hands the
 * finished configuration to a callback. One config value holds the state: the inputs read it
 * through their getValue callbacks and write edits back, clamped where a range applies. Two preset
 * lists, built in and recent, copy a resolution and frame rate into that config, after which the
 * inputs are refreshed to match. Creating dismisses the screen first and reports the config in the
 * completion; cancelling dismisses without a report. Callbacks and delegates need shared
 * ownership, so setup runs after construction.
 */
#include "engine/ui/library/ProjectConfigurationViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// The form's rows from the top of its content, and the pickers from the frame rate's slider.
constexpr double CONFIG_NAME_TOP = 60;
// The first three rows sit 69 points apart (60, 129, 198), each measured from the content's top.
constexpr double CONFIG_DIMENSIONS_TOP = 129;
constexpr double CONFIG_FPS_TOP = 198;
// From here the offsets count from the bottom of the frame rate's slider, not from the content's
// top, so a taller slider pushes these rows down with it.
constexpr double CONFIG_WORKFLOW_LABEL_TOP = 12;
constexpr double CONFIG_WORKFLOW_TOP = 36;
constexpr double CONFIG_PRESETS_TOP = 104;
// Fixed for both pickers whatever their number of rows, so a short recent list does not change the
// content's height. The title and the gap under it come out of this height too.
constexpr double CONFIG_PRESETS_HEIGHT = 200;
// Room below the pickers for the footer, the footer's band above its buttons, and its cancel
// button.
constexpr double CONFIG_CONTENT_BOTTOM_MARGIN = 80;
constexpr double CONFIG_FOOTER_TOP_MARGIN = 4;
// Only the cancel button has a fixed width; the create button gets what the row has left.
constexpr double CONFIG_CANCEL_WIDTH = 100;
// A preset cell: its resolution and frame rate, split by a divider near the right end; the
// picker's grid of cells below its title.
constexpr double PRESET_LABEL_HEIGHT = 18;
// Distances from the cell's right edge: in a cell 200 wide the resolution ends at 138, the divider
// is centred on 142 and the frame rate starts at 150. Change the three together, or the texts run
// into the divider.
constexpr double PRESET_RESOLUTION_RIGHT = 62;
constexpr double PRESET_FPS_LEFT = 50;
constexpr double PRESET_DIVIDER_RIGHT = 58;
constexpr double PRESET_DIVIDER_INSET = 6;
constexpr double PRESET_GRID_TOP = 17;

// What a typed width or height is clamped into.
constexpr InputRange<int64_t> DIMENSION_RANGE{Resolution::minValue, ProjectConfig::maxResolution.width};

// Made at the first call and shared afterwards. Two decimals leave room for fractional rates,
// which a recent configuration may hold.
std::shared_ptr<AbsoluteFloatFormat> fpsFieldFormat() {
    static const auto format = std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 2});
    return format;
}

// Coarser than the slider's format, one decimal against two, because the preset's column is
// narrow: from 50 points before the cell's right edge to the panel inset.
const std::shared_ptr<AbsoluteFloatFormat>& presetFpsFormat() {
    static const auto format =
        std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 1, .suffix = " fps"});
    return format;
}

// One row of a picker. It holds no configuration itself: the picker writes both texts each time it
// hands the cell out, so a reused cell takes on its new row.
class PresetPickerCell final : public CollectionViewProCell {
public:
    explicit PresetPickerCell(graphics::Rect frame = {}) : CollectionViewProCell(frame) {}
    // Once owned: the wrapper is pinned to the cell.
    void setUp() {
        CollectionViewProCell::setUp();
        auto background = std::make_shared<ui::View>();
        background->setTranslatesAutoresizingMaskIntoConstraints(false);
        background->layer().setCornerRadius(4);
        background->setBackgroundColor(theme::colors().foreground_5);
        // The wrapper goes into the cell, while the labels and the divider go into the background
        // inside it, so the whole row is part of what the press view wraps.
        auto [view, wrapper] = AnimatedPressView::wrap(background);
        wrapper->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(wrapper);
        ui::fill(shared_from_this(), wrapper);
        // Each label joins the background before it is returned, since the constraints below tie
        // the labels to that view and to its edges.
        const auto label = [&] {
            auto l = std::make_shared<ui::Label>();
            l->setTranslatesAutoresizingMaskIntoConstraints(false);
            l->setFont(theme::sized(theme::fontPrimary(), 13));
            l->setTextColor(theme::colors().foreground_60);
            background->addSubview(l);
            return l;
        };
        auto resolution = label();
        auto fps = label();
        auto divider = std::make_shared<ui::View>();
        divider->setTranslatesAutoresizingMaskIntoConstraints(false);
        divider->layer().setCornerRadius(1);
        divider->setBackgroundColor(theme::colors().foreground_5);
        background->addSubview(divider);
        // The frame rate's column and the divider hang from the right edge and the resolution
        // stretches between the left inset and them, so a wider cell gives its extra width to the
        // resolution.
        ui::LayoutConstraint::activate(
            {resolution->leftAnchor().constraint(background->leftAnchor(), theme::PANEL_INSET),
             resolution->centerYAnchor().constraint(background->centerYAnchor()),
             resolution->heightAnchor().constraintEqualToConstant(PRESET_LABEL_HEIGHT),
             resolution->rightAnchor().constraint(background->rightAnchor(), -PRESET_RESOLUTION_RIGHT),
             fps->leftAnchor().constraint(background->rightAnchor(), -PRESET_FPS_LEFT),
             fps->centerYAnchor().constraint(background->centerYAnchor()),
             fps->heightAnchor().constraintEqualToConstant(PRESET_LABEL_HEIGHT),
             fps->rightAnchor().constraint(background->rightAnchor(), -theme::PANEL_INSET),
             divider->widthAnchor().constraintEqualToConstant(theme::DIVIDER_THICKNESS),
             divider->topAnchor().constraint(background->topAnchor(), PRESET_DIVIDER_INSET),
             divider->bottomAnchor().constraint(background->bottomAnchor(), -PRESET_DIVIDER_INSET),
             divider->centerXAnchor().constraint(background->rightAnchor(), -PRESET_DIVIDER_RIGHT)});
        // Weak references are enough here, as the view tree keeps the labels alive; the readers
        // lock them and skip a label that is gone.
        resolutionLabel = resolution;
        fpsLabel = fps;
    }
    std::weak_ptr<ui::Label> resolutionLabel, fpsLabel;
};

}  // namespace

// A titled list of up to four configurations; a tap picks one.
class ProjectConfigurationViewController::PresetPicker final : public ui::View,
                                                                public CollectionViewProDataSource,
                                                                public CollectionViewProDelegate,
                                                                public CollectionFlowLayoutDelegate {
public:
    static constexpr double ROW_HEIGHT = theme::INPUT_ROW_HEIGHT;

    // Receives the picked configuration. While it is empty, taps do nothing.
    std::function<void(const ProjectConfig&)> onOptionPicked;
    // The full list, of which only the first rows are shown. Assigning it does not redraw the
    // grid; that takes a reload or a change of the picker's size.
    std::vector<ProjectConfig> options;

    // Call once, and only when a shared pointer already owns the picker: the grid and its layout
    // get their delegates from shared_from_this, which has nothing to return in a constructor.
    void setUp(const std::string& title) {
        setTranslatesAutoresizingMaskIntoConstraints(false);
        auto titleLabel = std::make_shared<ui::Label>();
        titleLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
        titleLabel->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
        titleLabel->setTextAlignment(ui::TextAlignment::natural);
        titleLabel->setTextColor(theme::colors().foreground_80);
        titleLabel->setText(title);
        addSubview(titleLabel);
        auto layout = std::make_unique<CollectionFlowLayout>();
        // The delegate is set while the layout is still held here, before it moves into the grid.
        // The pointer is cast down to the picker first, since the view base and the delegate
        // interface are unrelated types and cannot be cast into each other statically.
        layout->delegate = std::static_pointer_cast<CollectionFlowLayoutDelegate>(
            std::static_pointer_cast<PresetPicker>(shared_from_this()));
        // The grid starts with an empty frame and gets its size from the constraints below, which
        // is why the picker reloads once its own size is known.
        auto grid = CollectionViewPro::make({}, std::move(layout), std::make_unique<CollectionFadeAnimation>());
        grid->setTranslatesAutoresizingMaskIntoConstraints(false);
        grid->registerCell<PresetPickerCell>("cell");
        // The form around the picker scrolls as a whole, so the list does not scroll on its own;
        // rows beyond the picker's height could not be reached.
        if (const auto scroll = grid->scrollView()) scroll->setScrollEnabled(false);
        const auto me = std::static_pointer_cast<PresetPicker>(shared_from_this());
        grid->dataSource = std::static_pointer_cast<CollectionViewProDataSource>(me);
        grid->delegate = std::static_pointer_cast<CollectionViewProDelegate>(me);
        addSubview(grid);
        // The grid takes the height left under the title and the gap, down to the picker's bottom
        // edge.
        ui::LayoutConstraint::activate({titleLabel->leftAnchor().constraint(leftAnchor()),
                                        titleLabel->rightAnchor().constraint(rightAnchor()),
                                        titleLabel->topAnchor().constraint(topAnchor()),
                                        titleLabel->heightAnchor().constraintEqualToConstant(theme::SECTION_TITLE_HEIGHT),
                                        grid->topAnchor().constraint(titleLabel->bottomAnchor(), PRESET_GRID_TOP),
                                        grid->leftAnchor().constraint(leftAnchor()),
                                        grid->rightAnchor().constraint(rightAnchor()),
                                        grid->bottomAnchor().constraint(bottomAnchor())});
        label = titleLabel;
        collectionView = grid;
    }

    // With a limit of four, six options give four rows and two give two; an empty list gives none,
    // leaving just the title.
    [[nodiscard]] size_t rows() const { return std::min(options.size(), MAX_PICKER_ROWS); }

    // The row is checked against the whole list rather than the shown rows, so a caller can pick
    // an option that the limit keeps off the screen. A row past the end is ignored.
    void pick(size_t row) {
        if (row < options.size() && onOptionPicked) onOptionPicked(options[row]);
    }

    // Makes the grid ask this picker for its count and cells again, which is how new options or a
    // new width reach the screen.
    void reload() {
        if (const auto grid = collectionView.lock()) grid->reloadData(false);
    }

    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) override { return int64_t(rows()); }
    GUID collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath) override { return GUID(); }
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& grid,
                                                                         PMIndexPath indexPath) override {
        // The static cast holds because setUp registers this cell type under the same name;
        // changing one of the two means changing the other.
        auto cell = std::static_pointer_cast<PresetPickerCell>(grid.dequeueReusableCell("cell", indexPath));
        // The sign is tested before the cast to an unsigned type, where a negative item would turn
        // into a huge index. An item outside the list returns the cell with its texts untouched.
        if (indexPath.item >= 0 && size_t(indexPath.item) < options.size()) {
            const ProjectConfig& option = options[size_t(indexPath.item)];
            // A resolution of 1920 by 1080 reads "1920 x 1080 px".
            if (const auto l = cell->resolutionLabel.lock())
                l->setText(std::to_string(option.resolution.width) + " x " + std::to_string(option.resolution.height) +
                           " px");
            if (const auto l = cell->fpsLabel.lock()) l->setText(presetFpsFormat()->format(option.fps));
        }
        return cell;
    }
    // The row comes from the index path the cell carries. From there the pick goes through the
    // callback to the controller, which copies the option into its config.
    void collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) override {
        if (cell.indexPath.item >= 0) pick(size_t(cell.indexPath.item));
    }
    // The width is read from the picker's bounds at the time of the call, so cells laid out before
    // a resize keep a stale width until the reload in layoutSubviews.
    graphics::Size sizeForItem(PMIndexPath) override { return {bounds().size.width, ROW_HEIGHT}; }
    double rowSpacing(CollectionFlowLayout&) override { return 0; }
    double itemSpacing(CollectionFlowLayout&) override { return 0; }

    void layoutSubviews() override {
        ui::View::layoutSubviews();
        // The stored size starts unset, so the first pass reloads even at zero size. It is updated
        // before the reload, so a further layout pass at the same size stops here instead of
        // reloading again.
        if (lastSize == bounds().size) return;
        lastSize = bounds().size;
        reload();
    }

    std::weak_ptr<ui::Label> label;
    std::weak_ptr<CollectionViewPro> collectionView;
    std::optional<graphics::Size> lastSize;
};

ProjectConfigurationViewController::ProjectConfigurationViewController() {
    // What the form shows until something changes it. The form has no input for the pixel format
    // and a preset does not bring one along, so bgra8 stays unless the config is set from
    // elsewhere.
    config = ProjectConfig{localized("default_name.unnamed"), {1920, 1080}, 24, SmartSetupWorkflow::traditional,
                           TexturePixelFormat::bgra8};
}

ProjectConfigurationViewController::~ProjectConfigurationViewController() = default;

// Works only while a shared pointer owns the controller, hence not in the constructor.
std::shared_ptr<ProjectConfigurationViewController> ProjectConfigurationViewController::self() {
    return std::static_pointer_cast<ProjectConfigurationViewController>(shared_from_this());
}

// Width and height share one range, whose upper end is the maximum resolution's width. A value
// inside it comes back unchanged, one outside becomes the nearer end.
int64_t ProjectConfigurationViewController::clampedDimension(int64_t typed) { return DIMENSION_RANGE.clamped(typed); }

std::optional<float> ProjectConfigurationViewController::clampedFps(float typed) {
    // Clamping would let NaN through, since each comparison with it is false. Infinity is refused
    // as well instead of becoming the maximum; no value tells the caller to keep the rate it has.
    if (!std::isfinite(typed)) return std::nullopt;
    return std::clamp(typed, float(ProjectConfig::minFps), float(ProjectConfig::maxFps));
}

// The picker type is defined in this source alone, so code elsewhere can hold a reference to one
// but needs this function and the two after it to look inside or to pick.
const std::vector<ProjectConfig>& ProjectConfigurationViewController::options(const PresetPicker& picker) {
    return picker.options;
}

size_t ProjectConfigurationViewController::shownRows(const PresetPicker& picker) { return picker.rows(); }

// Takes the same path as a tap, callback included.
void ProjectConfigurationViewController::pick(PresetPicker& picker, size_t row) { picker.pick(row); }

std::shared_ptr<ui::View> ProjectConfigurationViewController::loadView() {
    // The preferred size is the fallback for a controller that has no window yet; with one, the
    // view starts at the window's bounds.
    graphics::Rect frame{{0, 0}, {PREFERRED_WIDTH, PREFERRED_HEIGHT}};
    if (const auto window = getWindow()) frame = window->bounds();
    // The root has to be this type for viewDidLoad to hand it the scroll view it shifts for the
    // keyboard.
    return std::make_shared<KeyboardScrollOffsetView>(frame);
}

void ProjectConfigurationViewController::setTitle(std::optional<std::string> text) {
    // Stored before the label is looked up, so a title set before the view loads is kept and read
    // when the label is made. None brings back the localised default.
    title = std::move(text);
    if (const auto label = titleLabel()) label->setText(title.value_or(localized("project_config.title")));
}

void ProjectConfigurationViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("project_config");
    setPreferredContentSize({PREFERRED_WIDTH, PREFERRED_HEIGHT});
    styleLikePopoverWithoutBorder(*root);
    // Comes after the popover styling so that it has the last word: in a compact width the corners
    // are square.
    if (horizontalSizeClass() == ui::UserInterfaceSizeClass::compact) root->layer().setCornerRadius(0);
    // The callbacks below live in views this controller owns through its root view. A strong
    // pointer in them would form a cycle and keep the controller alive for good.
    const std::weak_ptr<ProjectConfigurationViewController> weak = self();

    auto scroll = std::make_shared<ui::ScrollView>();
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    scroll->showsVerticalScrollIndicator = false;
    scroll->showsHorizontalScrollIndicator = false;
    root->addSubview(scroll);
    ui::fill(root, scroll);
    // With a root of another type the form still works, only without the shift for the keyboard.
    if (auto* offset = dynamic_cast<KeyboardScrollOffsetView*>(root.get())) offset->scrollView = scroll;
    auto content = std::make_shared<ui::View>();
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    scroll->addSubview(content);
    // The content is as tall as its last row asks; the scroll view's content size follows it
    // after each layout (pinning its bottom to the scroll view's would fix it to the sheet's).
    ui::LayoutConstraint::activate({content->leftAnchor().constraint(scroll->leftAnchor()),
                                    content->rightAnchor().constraint(scroll->rightAnchor()),
                                    content->topAnchor().constraint(scroll->topAnchor()),
                                    content->widthAnchor().constraint(scroll->widthAnchor())});
    mScrollView = scroll;
    mScrollContentView = content;

    auto titleView = std::make_shared<ui::Label>();
    titleView->setTranslatesAutoresizingMaskIntoConstraints(false);
    titleView->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    titleView->setTextAlignment(ui::TextAlignment::natural);
    titleView->setTextColor(theme::colors().foreground);
    titleView->setText(title.value_or(localized("project_config.title")));
    titleView->setAccessibilityIdentifier("project_config/title");
    content->addSubview(titleView);
    ui::LayoutConstraint::activate({titleView->topAnchor().constraint(content->topAnchor(), theme::FORM_INSET),
                                    titleView->leftAnchor().constraint(content->leftAnchor(), theme::FORM_INSET),
                                    titleView->rightAnchor().constraint(content->rightAnchor(), -theme::FORM_INSET),
                                    titleView->heightAnchor().constraintEqualToConstant(theme::SECTION_TITLE_HEIGHT)});
    mTitleLabel = titleView;

    auto name = LabelledInput<std::string>::make(LabelledInputStyle::apple());
    name->setLabel(localized("name"));
    name->setAccessibilityIdentifier("project_config/name");
    name->getValue = [weak] {
        const auto s = weak.lock();
        return s ? s->config.name : std::string();
    };
    // The name is taken as typed, with no trimming and no check for an empty one.
    name->onValueChanged = [weak](const std::string& value) {
        if (const auto s = weak.lock()) s->config.name = value;
    };
    content->addSubview(name);
    ui::LayoutConstraint::activate({name->leftAnchor().constraint(content->leftAnchor(), theme::FORM_INSET),
                                    name->rightAnchor().constraint(content->rightAnchor(), -theme::FORM_INSET),
                                    name->topAnchor().constraint(content->topAnchor(), CONFIG_NAME_TOP),
                                    name->heightAnchor().constraintEqualToConstant(theme::LABELLED_INPUT_HEIGHT)});
    mNameInput = name;

    // Builds the width and the height input from one body; the member pointer says which field of
    // the resolution is read and written. It is captured by value, because the callbacks outlive
    // this call.
    const auto dimensionInput = [&](const char* key, int64_t Resolution::*field, const char* id) {
        auto input = LabelledInput<int64_t>::make(LabelledInputStyle::apple());
        input->setLabel(localized(key));
        input->setAccessibilityIdentifier(id);
        input->range = DIMENSION_RANGE;
        input->getValue = [weak, field] {
            const auto s = weak.lock();
            return s ? s->config.resolution.*field : int64_t(0);
        };
        input->onValueChanged = [weak, field](const int64_t& value) {
            // Clamped again although the input has the same range, so the config stays within it
            // whatever value the input delivers.
            if (const auto s = weak.lock()) s->config.resolution.*field = clampedDimension(value);
        };
        content->addSubview(input);
        return input;
    };
    auto width = dimensionInput("property.width", &Resolution::width, "project_config/width");
    auto height = dimensionInput("property.height", &Resolution::height, "project_config/height");
    ui::LayoutConstraint::activate({width->leftAnchor().constraint(content->leftAnchor(), theme::FORM_INSET),
                                    width->rightAnchor().constraint(content->centerXAnchor(), -theme::FORM_COLUMN_INSET),
                                    width->topAnchor().constraint(content->topAnchor(), CONFIG_DIMENSIONS_TOP),
                                    width->heightAnchor().constraintEqualToConstant(theme::LABELLED_INPUT_HEIGHT),
                                    height->leftAnchor().constraint(content->centerXAnchor(), theme::FORM_COLUMN_INSET),
                                    height->rightAnchor().constraint(content->rightAnchor(), -theme::FORM_INSET),
                                    height->topAnchor().constraint(content->topAnchor(), CONFIG_DIMENSIONS_TOP),
                                    height->heightAnchor().constraintEqualToConstant(theme::LABELLED_INPUT_HEIGHT)});
    mWidthInput = width;
    mHeightInput = height;

    auto fps = LabelledSlider::make({});
    fps->setTranslatesAutoresizingMaskIntoConstraints(false);
    fps->setAccessibilityIdentifier("project_config/fps");
    fps->slider()->doesNotGenerateHistoryEdits();
    fps->label()->setText(localized("fps"));
    fps->slider()->minimumValue = float(ProjectConfig::minFps);
    fps->slider()->maximumValue = float(ProjectConfig::maxFps);
    // Slider values are rounded to whole rates: 23.6 becomes 24. A picked preset skips this, as
    // applyOption writes its rate straight into the config.
    fps->slider()->valueRemapping = [](float v) { return std::round(v); };
    fps->valueFormat = fpsFieldFormat();
    fps->getValue = [weak] {
        const auto s = weak.lock();
        return s ? s->config.fps : 0.0f;
    };
    // A value that is not finite leaves the config's last rate in place.
    fps->onValueChanged = [weak](const ContinuousValue<float>& value) {
        if (const auto s = weak.lock())
            if (const std::optional<float> taken = clampedFps(value.currentValue)) s->config.fps = *taken;
    };
    content->addSubview(fps);
    ui::LayoutConstraint::activate({fps->leftAnchor().constraint(content->leftAnchor(), theme::FORM_INSET),
                                    fps->rightAnchor().constraint(content->rightAnchor(), -theme::FORM_INSET),
                                    fps->topAnchor().constraint(content->topAnchor(), CONFIG_FPS_TOP),
                                    fps->heightAnchor().constraintEqualToConstant(theme::LABELLED_SLIDER_HEIGHT)});
    mFpsSlider = fps;

    auto smartLabel = std::make_shared<ui::Label>();
    smartLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    smartLabel->setText(localized("project_config.smart_setup.title"));
    smartLabel->setFont(theme::sized(theme::fontPrimary(), 14));
    smartLabel->setTextColor(theme::colors().formLabelColor);
    smartLabel->setNumberOfLines(2);
    content->addSubview(smartLabel);
    auto smart = SegmentedControl<SmartSetupWorkflow>::create(
        {{localized("project_config.smart_setup.traditional"), SmartSetupWorkflow::traditional},
         {localized("project_config.smart_setup.keyframing"), SmartSetupWorkflow::keyframing}});
    smart->setAccessibilityIdentifier("project_config/workflow");
    smart->setCallbacks(
        [weak]() -> std::optional<SmartSetupWorkflow> {
            const auto s = weak.lock();
            return s ? std::optional(s->config.workflow) : std::nullopt;
        },
        [weak](const SmartSetupWorkflow& value) {
            if (const auto s = weak.lock()) s->config.workflow = value;
        });
    content->addSubview(smart);
    // Label and control both hang from the slider, their tops 24 points apart (12 and 36); a label
    // height above that would run into the control.
    ui::LayoutConstraint::activate({smartLabel->topAnchor().constraint(fps->bottomAnchor(), CONFIG_WORKFLOW_LABEL_TOP),
                                    smartLabel->leftAnchor().constraint(content->leftAnchor(), theme::FORM_INSET),
                                    smartLabel->rightAnchor().constraint(content->rightAnchor(), -theme::FORM_INSET),
                                    smartLabel->heightAnchor().constraintEqualToConstant(theme::FIELD_LABEL_HEIGHT),
                                    smart->leftAnchor().constraint(content->leftAnchor(), theme::FORM_INSET),
                                    smart->rightAnchor().constraint(content->rightAnchor(), -theme::FORM_INSET),
                                    smart->topAnchor().constraint(fps->bottomAnchor(), CONFIG_WORKFLOW_TOP),
                                    smart->heightAnchor().constraintEqualToConstant(theme::SEGMENTED_CONTROL_HEIGHT)});
    mSmartConfigPicker = smart;

    const auto picker = [&](const char* key, std::vector<ProjectConfig> options, const char* id) {
        auto p = std::make_shared<PresetPicker>();
        p->setUp(localized(key));
        p->setAccessibilityIdentifier(id);
        // Set after setUp, which works because the grid reads the options when it reloads, not
        // when it is made.
        p->options = std::move(options);
        p->onOptionPicked = [weak](const ProjectConfig& option) {
            if (const auto s = weak.lock()) s->applyOption(option);
        };
        content->addSubview(p);
        return p;
    };
    // The recent configurations are read once, here, so the engine must be set before the view
    // loads. Without it the recent list is empty and the rest of the form works as usual.
    const std::shared_ptr<ScreensEngine> shared = engine.lock();
    auto presets = picker("project_config.presets", ProjectConfig::presets(), "project_config/presets");
    auto recent = picker("project_config.recent",
                         shared ? shared->preferences()->recentProjectConfigs() : std::vector<ProjectConfig>{},
                         "project_config/recent");
    // The last constraint closes the chain from the content's top to its bottom and so gives the
    // content its height: 198 to the slider, the slider itself, then 104, 200 and 80, or 582 plus
    // the slider's height. Without it the scroll view would have no height to follow.
    ui::LayoutConstraint::activate(
        {presets->leftAnchor().constraint(content->leftAnchor(), theme::FORM_INSET),
         presets->topAnchor().constraint(fps->bottomAnchor(), CONFIG_PRESETS_TOP),
         presets->rightAnchor().constraint(content->centerXAnchor(), -theme::FORM_COLUMN_INSET),
         presets->heightAnchor().constraintEqualToConstant(CONFIG_PRESETS_HEIGHT),
         recent->leftAnchor().constraint(content->centerXAnchor(), theme::FORM_COLUMN_INSET),
         recent->topAnchor().constraint(presets->topAnchor()),
         recent->rightAnchor().constraint(content->rightAnchor(), -theme::FORM_INSET),
         recent->heightAnchor().constraintEqualToConstant(CONFIG_PRESETS_HEIGHT),
         content->bottomAnchor().constraint(recent->bottomAnchor(), CONFIG_CONTENT_BOTTOM_MARGIN)});
    mPresetPicker = presets;
    mRecentPresetPicker = recent;

    // The footer and its buttons belong to the root, not to the scrolled content, so they stay in
    // place. They are added after the scroll view to lie over it, and the row after the footer to
    // lie over that.
    auto footer = std::make_shared<ui::View>();
    footer->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Read after the root has been styled, so the band matches the sheet and hides the rows that
    // scroll beneath it.
    footer->setBackgroundColor(root->backgroundColor());
    root->addSubview(footer);
    auto row = std::make_shared<ui::StackView>();
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    row->setAxis(ui::LayoutAxis::horizontal);
    row->setSpacing(10);
    row->setDistribution(ui::StackViewDistribution::fillProportionally);
    row->setAlignment(ui::StackViewAlignment::fill);
    root->addSubview(row);
    auto cancelButton = Button::make();
    cancelButton->setTitle(localized("alert.cancel"));
    cancelButton->setTitleColor(theme::colors().foreground);
    cancelButton->setBackgroundColor(theme::colors().foreground_10);
    cancelButton->pressBackgroundColor = theme::colors().foreground_5;
    cancelButton->layer().setCornerRadius(10);
    cancelButton->setAccessibilityIdentifier("project_config/cancel");
    cancelButton->onPress = [weak] {
        if (const auto s = weak.lock()) s->cancel();
    };
    auto createButton = Button::make(ui::ButtonType::system);
    createButton->setTitle(localized("project_config.create"));
    styleCTAButton(*createButton);
    // Set after the shared button style, so that this colour is the one that stays.
    createButton->setBackgroundColor(theme::colors().accent_2);
    createButton->setAccessibilityIdentifier("project_config/create");
    createButton->onPress = [weak] {
        if (const auto s = weak.lock()) s->create();
    };
    row->addArrangedSubview(cancelButton);
    row->addArrangedSubview(createButton);
    // The band runs from 4 points above the buttons to the root's bottom edge, so no form row
    // shows between or under them.
    ui::LayoutConstraint::activate({row->leftAnchor().constraint(root->leftAnchor(), theme::FORM_INSET),
                                    row->rightAnchor().constraint(root->rightAnchor(), -theme::FORM_INSET),
                                    row->bottomAnchor().constraint(root->bottomAnchor(), -theme::FORM_INSET),
                                    row->heightAnchor().constraintEqualToConstant(theme::ACTION_BUTTON_HEIGHT),
                                    cancelButton->widthAnchor().constraintEqualToConstant(CONFIG_CANCEL_WIDTH),
                                    footer->bottomAnchor().constraint(root->bottomAnchor()),
                                    footer->leftAnchor().constraint(root->leftAnchor()),
                                    footer->rightAnchor().constraint(root->rightAnchor()),
                                    footer->topAnchor().constraint(row->topAnchor(), -CONFIG_FOOTER_TOP_MARGIN)});
    mCancelButton = cancelButton;
    mCreateButton = createButton;

    // Last, when all inputs exist and can be found: this brings the config's values into them.
    refreshInputs();
}

void ProjectConfigurationViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const auto scroll = mScrollView.lock();
    const auto content = mScrollContentView.lock();
    if (scroll && content) {
        // The content's height is known only once the constraints are solved, so it is read here
        // rather than when the view loads. The width is the view's own, which leaves nothing to
        // scroll sideways.
        const graphics::Size size{view()->bounds().size.width, content->frame().size.height};
        // Set only when it differs, so an unchanged size does not start further layout work from
        // within a layout pass.
        if (scroll->contentSize() != size) scroll->setContentSize(size);
    }
    // The pickers are reloaded from here once, at the first layout; later changes of size are
    // caught by their own layoutSubviews.
    if (mDidPerformInitialLayout) return;
    mDidPerformInitialLayout = true;
    if (const auto p = presetPicker()) p->reload();
    if (const auto p = recentPresetPicker()) p->reload();
}

// Call after any change to the config that did not come from the inputs themselves, or they go on
// showing the old values. An input that does not exist is skipped.
void ProjectConfigurationViewController::refreshInputs() {
    if (const auto input = nameInput()) input->refresh();
    if (const auto input = widthInput()) input->refresh();
    if (const auto input = heightInput()) input->refresh();
    if (const auto slider = fpsSlider()) slider->refresh();
    if (const auto picker = smartConfigPicker()) picker->refresh();
}

// Takes only the resolution and the frame rate. With the name "Intro" typed and keyframing chosen,
// picking a 1280 by 720 preset keeps both. The option's values are copied as they are, without the
// clamping that typed ones get.
void ProjectConfigurationViewController::applyOption(const ProjectConfig& option) {
    config.resolution = option.resolution;
    config.fps = option.fps;
    refreshInputs();
}

void ProjectConfigurationViewController::create() {
    const std::weak_ptr<ProjectConfigurationViewController> weak = self();
    // The client is told in the dismissal's completion, so it can present its next screen without
    // this one in the way. The weak pointer does not keep the controller alive until then; if it
    // is gone, nothing is reported.
    dismiss(false, [weak] {
        const auto s = weak.lock();
        if (!s || !s->onConfigurationSelected) return;
        // A copy, so the client's value does not change if the callback touches this controller's
        // config. The locked pointer keeps the controller alive until the callback returns.
        const ProjectConfig chosen = s->config;
        s->onConfigurationSelected(chosen);
    });
}

// Leaves onConfigurationSelected uncalled, so the edits end with the controller.
void ProjectConfigurationViewController::cancel() { dismiss(true); }

}  // namespace pemlark
