/*
 * Passes the search bar's text to the library screen as it changes, and shows the cancel button
 * only while the field is edited.
 */
#include "engine/ui/library/LibrarySearch.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "platform/ui/controls/TextField.hpp"

namespace pemlark {

void LibrarySearch::searchBarTextDidBeginEditing(ui::SearchBar& bar) { bar.setShowsCancelButton(true); }

void LibrarySearch::searchBarTextDidChange(ui::SearchBar&, const std::string& text) { mScreen.setSearchString(text); }

void LibrarySearch::searchBarTextDidEndEditing(ui::SearchBar& bar) { bar.setShowsCancelButton(false); }

// Cancel gives up the keyboard focus and leaves the screen's search string as it is.
void LibrarySearch::searchBarCancelButtonClicked(ui::SearchBar& bar) { bar.searchTextField()->resignFirstResponder(); }

}  // namespace pemlark
