#pragma once
// The library's search bar: its cancel button while it is edited, and each change of its text
// narrowing the screen's list. Owned by its screen, which outlives it; main thread only.
#include "platform/ui/controls/SearchBar.hpp"

#include <string>

namespace pemlark {

class LibraryViewController;

class LibrarySearch final : public ui::SearchBarDelegate {
public:
    explicit LibrarySearch(LibraryViewController& screen) : mScreen(screen) {}

    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarTextDidEndEditing(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

private:
    LibraryViewController& mScreen;
};

}  // namespace pemlark
