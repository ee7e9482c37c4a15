/*
 * Pairs a composite view with the interface it reports to. The bar shares ownership of its field,
 * button and relay but holds its delegate weakly, so whoever sets a delegate must keep it alive.
 * The field and button are handed out as they are, and text and placeholder pass straight through
 * to the field, so no second copy can fall out of step.
 */
#pragma once
// A search bar: a rounded search field (its text, placeholder and a magnifier) and, when shown,
// a Cancel button; its delegate hears editing begin, the text change, editing end, Return (the
// search button) and Cancel. Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace pemlark::ui {

class PushButton;
class SearchBar;
class TextField;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // Returning false keeps the field from becoming first responder, so no editing begins.
    virtual bool searchBarShouldBeginEditing(SearchBar& bar) { return (void)bar, true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) { (void)bar; }
    virtual void searchBarTextDidChange(SearchBar& bar, const std::string& text) { (void)bar, (void)text; }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) { (void)bar; }
    virtual void searchBarSearchButtonClicked(SearchBar& bar) { (void)bar; }
    virtual void searchBarCancelButtonClicked(SearchBar& bar) { (void)bar; }
};

class SearchBar final : public View {
public:
    // Leaves 4 points above and below the field, which is 36 high.
    static constexpr double HEIGHT = 44;
    // Creates no subviews: the field and the button stay null until setUp has run, and text() and
    // layout need them. Use make.
    explicit SearchBar(graphics::Rect frame = {});
    ~SearchBar() override;
    static std::shared_ptr<SearchBar> make(graphics::Rect frame = {});

    [[nodiscard]] std::string text() const;
    void setText(const std::string& text);
    [[nodiscard]] std::optional<std::string> placeholder() const;
    void setPlaceholder(std::optional<std::string> placeholder);
    [[nodiscard]] bool showsCancelButton() const { return mShowsCancel; }
    void setShowsCancelButton(bool shows);
    [[nodiscard]] const std::shared_ptr<TextField>& searchTextField() const { return mField; }
    [[nodiscard]] const std::shared_ptr<PushButton>& cancelButton() const { return mCancel; }
    [[nodiscard]] std::shared_ptr<SearchBarDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { mDelegate = std::move(delegate); }

    [[nodiscard]] graphics::Size intrinsicContentSize() const override;
    void layoutSubviews() override;

private:
    friend class SearchFieldRelay;
    void setUp();
    std::shared_ptr<TextField> mField;
    std::shared_ptr<PushButton> mCancel;
    std::shared_ptr<class SearchFieldRelay> mRelay;
    std::weak_ptr<SearchBarDelegate> mDelegate;
    // Matches the hidden state setUp gives the button; setShowsCancelButton returns early when the
    // value is unchanged, so the two must start in agreement.
    bool mShowsCancel = false;
};

}  // namespace pemlark::ui
