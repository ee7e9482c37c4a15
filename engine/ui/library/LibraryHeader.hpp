#pragma once
// The library screen's header: the large title (a back button inside a folder, which leaves it),
// the search bar and the tab selector with its segments of the mode, and the constraints that
// follow the size class. Owned by its screen, which outlives it; built when the screen's view
// loads; main thread only.
#include "engine/core/Preferences.hpp"
#include "engine/toolkit/layout/LayoutConstraints.hpp"
#include "engine/ui/library/LibrarySearch.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class Label;
class LayoutConstraint;
class SearchBar;
class View;
}  // namespace ui
class Button;
class LibraryViewController;
template <class T>
class SegmentedControl;

class LibraryHeader final {
public:
    using TabSelector = SegmentedControl<Preferences::LibraryTab>;

    explicit LibraryHeader(LibraryViewController& screen);
    ~LibraryHeader();

    // The title row, below the top anchor; then the search bar and the tab selector.
    void addTitle(ui::View& root, const ui::LayoutYAxisAnchor& top);
    void addSearchAndTabs(ui::View& root, const ui::LayoutYAxisAnchor& top);
    // The open folder's name on the back button, else the client's title.
    void updateTitle();
    // The selector set and hidden by a clip, video or audio pick; else showing the tab the list
    // follows in the clip and brush-texture modes (never on the start screen).
    void updateTabs();
    void setSizeClass(MobileConstraintsManager::SizeClass sizeClass);
    [[nodiscard]] MobileConstraintsManager::SizeClass sizeClass() const { return mMobileConstraints.currentSizeClass; }

    [[nodiscard]] std::shared_ptr<ui::Label> titleLabel() const { return mTitleLabel.lock(); }
    [[nodiscard]] std::shared_ptr<Button> titleLabelButton() const { return mTitleLabelButton.lock(); }
    [[nodiscard]] std::shared_ptr<ui::SearchBar> searchBar() const { return mSearchBar.lock(); }
    // The search bar's delegate.
    [[nodiscard]] const std::shared_ptr<LibrarySearch>& search() const { return mSearch; }
    [[nodiscard]] std::shared_ptr<TabSelector> tabSelector() const { return mTabSelector.lock(); }
    [[nodiscard]] bool tabSelectorVisible() const { return mTabSelectorVisible; }

private:
    LibraryViewController& mScreen;
    std::shared_ptr<LibrarySearch> mSearch;
    std::weak_ptr<ui::Label> mTitleLabel;
    std::weak_ptr<Button> mTitleLabelButton;
    std::weak_ptr<ui::SearchBar> mSearchBar;
    std::weak_ptr<TabSelector> mTabSelector;
    bool mTabSelectorVisible = false;
    // The back button ends at the tab selector while it shows, else at the title's end.
    std::shared_ptr<ui::LayoutConstraint> mTitleRightWithVisibleSelector, mTitleRightWithHiddenSelector;
    MobileConstraintsManager mMobileConstraints;
};

}  // namespace pemlark
