/*
 * Builds the library screen's header and keeps it in step with the open folder, the library mode
 * and the size class. The title row comes first and the search bar and tab selector after it,
 * because the selector's constraints hang on the title and the back button. From then on
 * updateTitle shows either the title or the back button, while updateTabs settles the selector's
 * tab and visibility and where the back button ends. The views are held weakly, and their actions
 * reach the screen through weak pointers.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryHeader.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/extensions/ViewExtensions.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/SearchBar.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <utility>
#include <vector>

namespace pemlark {
namespace {

// The large title's side inset (narrower when picking a marker's clip), its row and the search
// bar's; the search bar and the tab selector reach past the title's inset by the outset.
constexpr double LIBRARY_TITLE_INSET = 30;
constexpr double LIBRARY_MARKER_TITLE_INSET = 18;
constexpr double LIBRARY_TITLE_TOP = 48;
constexpr double LIBRARY_TITLE_HEIGHT = 41;
constexpr double LIBRARY_SEARCH_OUTSET = 10;
constexpr double LIBRARY_SEARCH_TOP = 102;
constexpr double LIBRARY_SEARCH_HEIGHT = 36;
// The tab selector: its row, its width on a phone and the bounds of its width elsewhere, and the
// gaps to the title and the back button.
constexpr double LIBRARY_TABS_TOP = 57;
constexpr double LIBRARY_TABS_MOBILE_WIDTH = 343;
constexpr double LIBRARY_TABS_MAX_WIDTH = 140;
constexpr double LIBRARY_TABS_MIN_WIDTH = 100;
// One step below required, so a width given it is kept wherever it fits and yields to the required
// edges where it does not.
constexpr float LIBRARY_TABS_MIN_WIDTH_PRIORITY = ui::LayoutPriority::required - 1;
constexpr double LIBRARY_TABS_TITLE_GAP = 14;
constexpr double LIBRARY_TABS_BACK_GAP = 16;


double titleInset(const LibraryViewController& screen) {
    return screen.libraryMode() == LibraryMode::marker ? LIBRARY_MARKER_TITLE_INSET : LIBRARY_TITLE_INSET;
}

}  // namespace

LibraryHeader::LibraryHeader(LibraryViewController& screen)
    : mScreen(screen), mSearch(std::make_shared<LibrarySearch>(screen)) {}

LibraryHeader::~LibraryHeader() = default;

// Has to run before addSearchAndTabs, which uses the title and the back button without a null
// check.
void LibraryHeader::addTitle(ui::View& root, const ui::LayoutYAxisAnchor& top) {
    const double inset = titleInset(mScreen);
    const std::shared_ptr<ui::LayoutGuide>& safeArea = root.safeAreaLayoutGuide();
    auto title = std::make_shared<ui::Label>();
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(title);
    title->setFont(theme::sized(theme::fontPrimaryBold(), 34));
    title->setTextAlignment(ui::TextAlignment::left);
    title->setTextColor(theme::colors().foreground);
    title->setNumberOfLines(1);
    // Low hugging lets the label be stretched past its text, while full compression resistance
    // keeps the selector beside it from squeezing the text.
    title->setContentHuggingPriority(250, ui::LayoutAxis::horizontal);
    title->setContentCompressionResistancePriority(1000, ui::LayoutAxis::horizontal);
    title->setAccessibilityIdentifier("library/title");
    ui::LayoutConstraint::activate({title->heightAnchor().constraintEqualToConstant(LIBRARY_TITLE_HEIGHT),
                                    title->leftAnchor().constraint(safeArea->leftAnchor(), inset),
                                    title->topAnchor().constraint(top, LIBRARY_TITLE_TOP)});
    mTitleLabel = title;

    auto back = Button::make(ui::ButtonType::system);
    back->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(back);
    styleLargeTitleLabel(*back);
    back->setAccessibilityIdentifier("library/back");
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    back->onPress = [weak] {
        if (const auto s = weak.lock()) s->closeCurrentFolder();
    };
    // The back button lies exactly over the title, with the same left edge, top, height and width.
    // updateTitle hides one of the two, and the hidden label still takes part in the layout, so
    // the width tie holds either way.
    ui::LayoutConstraint::activate({back->heightAnchor().constraintEqualToConstant(LIBRARY_TITLE_HEIGHT),
                                    back->leftAnchor().constraint(safeArea->leftAnchor(), inset),
                                    back->topAnchor().constraint(top, LIBRARY_TITLE_TOP),
                                    back->widthAnchor().constraint(title->widthAnchor())});
    mTitleLabelButton = back;

}

// Needs the title row in place. updateTabs switches the two title-end constraints made at the end
// here, so it can only follow this method.
void LibraryHeader::addSearchAndTabs(ui::View& root, const ui::LayoutYAxisAnchor& top) {
    const double inset = titleInset(mScreen);
    // How far the search bar and the selector's limits stay from the root's edges: 30 - 10 = 20 in
    // general, 18 - 10 = 8 when picking a marker's clip.
    const double sides = inset - LIBRARY_SEARCH_OUTSET;
    const std::shared_ptr<ui::LayoutGuide>& safeArea = root.safeAreaLayoutGuide();
    const auto title = mTitleLabel.lock();
    const auto back = mTitleLabelButton.lock();
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    auto search = ui::SearchBar::make();
    search->setTranslatesAutoresizingMaskIntoConstraints(false);
    search->setDelegate(mSearch);
    search->searchTextField()->setBackgroundColor(theme::colors().background_4);
    search->searchTextField()->layer().setCornerRadius(4);
    search->setAccessibilityIdentifier("library/search");
    root.addSubview(search);
    ui::LayoutConstraint::activate({search->leftAnchor().constraint(root.leftAnchor(), sides),
                                    search->rightAnchor().constraint(root.rightAnchor(), -sides),
                                    search->heightAnchor().constraintEqualToConstant(LIBRARY_SEARCH_HEIGHT),
                                    search->topAnchor().constraint(top, LIBRARY_SEARCH_TOP)});
    mSearchBar = search;

    // The tab selector: the segments of the mode (none in the other modes).
    std::vector<TabSelector::Segment> segments;
    using Tab = Preferences::LibraryTab;
    if (mScreen.libraryMode() == LibraryMode::brushTexture)
        segments = {{localized("library.mode.shape_texture"), Tab::shapeTextures},
                    {localized("library.mode.grain_texture"), Tab::grainTextures}};
    else if (mScreen.libraryMode() == LibraryMode::clip)
        segments = {{localized("library.mode.animation_clips"), Tab::animationClips},
                    {localized("library.mode.videos"), Tab::videos},
                    {localized("library.mode.audio_clips"), Tab::audioClips}};
    // Made even without segments, because the title-end constraints and the size-class pairs are
    // tied to it; updateTabs keeps it hidden in the modes that give it none.
    auto tabs = TabSelector::create(std::move(segments));
    tabs->setAccessibilityIdentifier("library/tabs");
    tabs->onValueChanged = [weak](const Tab& tab) {
        if (const auto s = weak.lock()) s->onTabChanged(tab);
    };
    root.addSubview(tabs);
    ui::LayoutConstraint::activate({tabs->topAnchor().constraint(safeArea->topAnchor(), LIBRARY_TABS_TOP),
                                    tabs->heightAnchor().constraintEqualToConstant(theme::SEGMENTED_CONTROL_HEIGHT)});
    // In each pair the first constraint serves the mobile size class and the second the others:
    // centred on mobile, ending at the title's inset elsewhere. setSizeClass chooses between them.
    mMobileConstraints.add(tabs->centerXAnchor().constraint(root.centerXAnchor()),
                           tabs->rightAnchor().constraint(root.rightAnchor(), -inset));
    // Narrower than its mobile width where the library is (the effects library on the 300-point
    // properties panel) rather than past its sides.
    mMobileConstraints.add(setPriority(tabs->widthAnchor().constraintEqualToConstant(LIBRARY_TABS_MOBILE_WIDTH),
                                       LIBRARY_TABS_MIN_WIDTH_PRIORITY),
                           tabs->leftAnchor().constraintGreaterThanOrEqual(title->rightAnchor(), LIBRARY_TABS_TITLE_GAP));
    // The upper bound of 140 is required, the lower bound of 100 is not. In a 320-point root with
    // the 30 inset the selector ends at 290; a title ending at 200 lets it start at 214 at the
    // earliest, so it gets at most 76 points and the lower bound gives way.
    mMobileConstraints.add(tabs->leftAnchor().constraintGreaterThanOrEqual(root.leftAnchor(), sides),
                           setPriority(tabs->widthAnchor().constraintLessThanOrEqualToConstant(LIBRARY_TABS_MAX_WIDTH), 1000));
    // In a library narrower than the selector's least width and the sides the selector narrows
    // rather than leaving the sides.
    mMobileConstraints.add(tabs->rightAnchor().constraintLessThanOrEqual(root.rightAnchor(), -sides),
                           setPriority(tabs->widthAnchor().constraintGreaterThanOrEqualToConstant(LIBRARY_TABS_MIN_WIDTH),
                                       LIBRARY_TABS_MIN_WIDTH_PRIORITY));
    // Weak pulls towards both sides, for mobile only, that lose to the width. A 414-point root
    // would allow 414 - 40 = 374 points, yet the selector stays 343 wide and centred; on a
    // 300-point panel the required sides leave 260, and it fills them.
    mMobileConstraints.add(setPriority(tabs->leftAnchor().constraint(root.leftAnchor(), sides), 250), nullptr);
    mMobileConstraints.add(setPriority(tabs->rightAnchor().constraint(root.rightAnchor(), -sides), 250), nullptr);
    mTabSelector = tabs;

    // The back button ends at the tab selector while it shows, else at the title's end.
    mTitleRightWithVisibleSelector = back->rightAnchor().constraint(tabs->leftAnchor(), -LIBRARY_TABS_BACK_GAP);
    // Both are only kept here. updateTabs turns one on and the other off, without a null check.
    mTitleRightWithHiddenSelector = back->rightAnchor().constraint(title->rightAnchor());

}

// Does nothing until the title row exists. Outside any folder the client may name the title; with
// no client or no name the localized "library" text is used.
void LibraryHeader::updateTitle() {
    const auto label = mTitleLabel.lock();
    const auto back = mTitleLabelButton.lock();
    if (!label || !back) return;
    const Folder* open = mScreen.library().openFolders.currentFolder(mScreen.library().folders);
    if (!open) {
        const auto d = mScreen.delegate();
        std::optional<std::string> title = d ? d->getTitle(mScreen) : std::nullopt;
        label->setText(title.value_or(localized("library")));
        label->setHidden(false);
        back->setHidden(true);
        return;
    }
    // The layout pass is forced inside the block, so that the new text takes its place there and
    // not in an animation running around this call. A folder named Birds reads "‹ Birds".
    ui::Animator::performWithoutAnimation([&] {
        back->setTitle("\u2039 " + open->name);
        back->layoutIfNeeded();
    });
    label->setHidden(true);
    back->setHidden(false);
}

void LibraryHeader::updateTabs() {
    // The tab selector: set and hidden by a clip, video or audio pick; else showing the tab in
    // the tabbed modes (never on the start screen).
    const auto d = mScreen.delegate();
    const std::optional<int64_t> type = d ? d->getResourceTypeForSelection(mScreen) : std::nullopt;
    using Tab = Preferences::LibraryTab;
    const LibraryMode mode = mScreen.libraryMode();
    if (const auto tabs = mTabSelector.lock()) {
        bool visible = false;
        // A pick settles the tab by itself and leaves visible false, so the selector offers no way
        // to another type. With no delegate or no pick the optional equals none of the three.
        if (type == LibraryItemType::animationClip || type == LibraryItemType::audioClip ||
            type == LibraryItemType::videoClip) {
            tabs->select(type == LibraryItemType::animationClip ? Tab::animationClips
                         : type == LibraryItemType::audioClip   ? Tab::audioClips
                                                                : Tab::videos);
        } else if (mode == LibraryMode::project || mode == LibraryMode::brushTexture ||
                   mode == LibraryMode::clip) {
            // The tab the list follows: without a texture tab a brush-texture library lists grains,
            // so its selector shows grains too.
            const Tab stored = mScreen.engine() ? mScreen.engine()->preferences()->libraryTab() : Tab::animationClips;
            // With videos stored and no texture tab in the options, a brush-texture library
            // selects grainTextures and a clip library videos. A brushTextureTab in the options
            // wins over both.
            const Tab fallback = mode == LibraryMode::brushTexture ? Tab::grainTextures : stored;
            tabs->select(mScreen.options().brushTextureTab.value_or(fallback));
            visible = mode != LibraryMode::project;
        }
        tabs->setNeedsLayout();
        tabs->setHidden(!visible);
        if (visible) tabs->refresh();
        mTabSelectorVisible = visible;
    }
    mTitleRightWithVisibleSelector->setActive(mTabSelectorVisible);
    mTitleRightWithHiddenSelector->setActive(!mTabSelectorVisible);

}

// A call before the selector exists reaches the constraints alone, so the switch between the
// segmented control and the compact button needs another call after addSearchAndTabs.
void LibraryHeader::setSizeClass(MobileConstraintsManager::SizeClass sizeClass) {
    mMobileConstraints.setSizeClass(sizeClass);
    if (const auto tabs = mTabSelector.lock()) {
        const bool mobile = sizeClass == MobileConstraintsManager::SizeClass::mobile;
        tabs->setCompactMode(mobile);
        tabs->segmentedControlRoot()->setHidden(mobile);
        if (tabs->compactButton()) tabs->compactButton()->setHidden(!mobile);
    }
}

}  // namespace pemlark
