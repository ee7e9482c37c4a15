/*
 * Builds the bar from a text field laid over a separate rounded background and icon, and turns the
 * field's events into calls on the bar's delegate. Editing begin, editing end and Return arrive
 * through a relay object set as the field's delegate, while text changes and Cancel arrive through
 * control actions. The bar's delegate is looked up afresh for each call, and with none set editing
 * is allowed. Layout finds the background and the icon by their position among the subviews, so it
 * depends on the order in which setUp adds them.
 */
#include "platform/ui/controls/SearchBar.hpp"

#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/SystemColors.hpp"

#include <algorithm>

namespace pemlark::ui {

namespace {

constexpr double MARGIN = 8;
constexpr double FIELD_HEIGHT = 36;
constexpr double FIELD_RADIUS = 10;
constexpr double ICON_SIZE = 17;
constexpr double ICON_GAP = 6;

}  // namespace

// The field's delegate and editing actions, told to the bar's delegate.
class SearchFieldRelay final : public TextFieldDelegate {
public:
    explicit SearchFieldRelay(SearchBar& bar) : mBar(&bar) {}
    bool textFieldShouldBeginEditing(TextField&) override {
        const auto d = mBar->delegate();
        // Without a delegate the answer is yes, the same as the delegate's own default.
        return !d || d->searchBarShouldBeginEditing(*mBar);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (const auto d = mBar->delegate()) d->searchBarTextDidBeginEditing(*mBar);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (const auto d = mBar->delegate()) d->searchBarTextDidEndEditing(*mBar);
    }
    bool textFieldShouldReturn(TextField&) override {
        if (const auto d = mBar->delegate()) d->searchBarSearchButtonClicked(*mBar);
        // Returning true lets the field carry on with its Return handling, which ends the editing,
        // so the delegate hears the search click before the end of editing.
        return true;
    }

private:
    SearchBar* mBar;  // owns the relay
};

SearchBar::SearchBar(graphics::Rect frame) : View(frame) {}

SearchBar::~SearchBar() = default;

std::shared_ptr<SearchBar> SearchBar::make(graphics::Rect frame) {
    auto bar = std::make_shared<SearchBar>(frame);
    // Runs after make_shared because setUp calls weak_from_this, which gives an empty pointer
    // until a shared_ptr owns the bar.
    bar->setUp();
    return bar;
}

void SearchBar::setUp() {
    // The field holds its delegate weakly, so the bar's own reference is what keeps the relay
    // alive.
    mRelay = std::make_shared<SearchFieldRelay>(*this);
    auto background = std::make_shared<View>();
    background->setBackgroundColor(secondarySystemBackgroundColor());
    background->layer().setCornerRadius(FIELD_RADIUS);
    background->setUserInteractionEnabled(false);
    background->setAccessibilityIdentifier("searchBar.background");
    // Must stay the first subview, and the icon the second: layoutSubviews addresses them as 0 and
    // 1. Being added before the field, they also lie behind it.
    addSubview(background);
    auto icon = std::make_shared<ImageView>(Image::systemNamed("magnifyingglass", ICON_SIZE));
    icon->setTintColor(secondaryLabelColor());
    icon->setUserInteractionEnabled(false);
    addSubview(icon);
    mField = std::make_shared<TextField>();
    mField->setAccessibilityIdentifier("searchBar.field");
    mField->setDelegate(mRelay);
    // The actions are stored in controls the bar owns, so capturing a shared pointer would make a
    // cycle and the bar would never be freed.
    std::weak_ptr<View> weak = weak_from_this();
    mField->addAction(CONTROL_EVENT_EDITING_CHANGED, [weak](Control& c) {
        const auto self = std::static_pointer_cast<SearchBar>(weak.lock());
        if (!self) return;
        if (const auto d = self->delegate()) d->searchBarTextDidChange(*self, static_cast<TextField&>(c).text());
    });
    addSubview(mField);
    mCancel = PushButton::make();
    mCancel->setTitle("Cancel");
    mCancel->setAccessibilityIdentifier("searchBar.cancel");
    mCancel->setHidden(true);
    mCancel->addAction(CONTROL_EVENT_TOUCH_UP_INSIDE, [weak](Control&) {
        const auto self = std::static_pointer_cast<SearchBar>(weak.lock());
        if (!self) return;
        // Resigning comes first, so a delegate hears the end of editing before the Cancel click,
        // and the field is normally no longer being edited by then.
        if (self->mField->isFirstResponder()) self->mField->resignFirstResponder();
        if (const auto d = self->delegate()) d->searchBarCancelButtonClicked(*self);
    });
    addSubview(mCancel);
}

std::string SearchBar::text() const { return mField->text(); }

void SearchBar::setText(const std::string& text) { mField->setText(text); }

std::optional<std::string> SearchBar::placeholder() const { return mField->placeholder(); }

void SearchBar::setPlaceholder(std::optional<std::string> placeholder) { mField->setPlaceholder(std::move(placeholder)); }

void SearchBar::setShowsCancelButton(bool shows) {
    if (mShowsCancel == shows) return;
    mShowsCancel = shows;
    mCancel->setHidden(!shows);
    setNeedsLayout();
}

graphics::Size SearchBar::intrinsicContentSize() const { return {-1, HEIGHT}; }

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    const graphics::Rect b = bounds();
    double right = b.maxX() - MARGIN;
    if (mShowsCancel) {
        const graphics::Size s = mCancel->sizeThatFits(b.size);
        mCancel->setFrame({{right - s.width, b.minY() + (b.height() - s.height) / 2}, s});
        // The field gives up the button's width and one margin. In a bar 320 wide with a button 60
        // wide, the button starts at 252 and the field ends at 244 instead of 312.
        right -= s.width + MARGIN;
    }
    const double top = b.minY() + (b.height() - FIELD_HEIGHT) / 2;
    const graphics::Rect field{{b.minX() + MARGIN, top}, {std::max(0.0, right - b.minX() - MARGIN), FIELD_HEIGHT}};
    const auto& views = subviews();
    views[0]->setFrame(field);  // the rounded background
    views[1]->setFrame({{field.minX() + ICON_GAP, top + (FIELD_HEIGHT - ICON_SIZE) / 2}, {ICON_SIZE, ICON_SIZE}});
    // With the field at 8, the icon starts at 14 and the text at 8 + 12 + 17 = 37. In a bar 320
    // wide without Cancel the text field is 312 - 6 - 37 = 269 wide; the clamp to 0 covers bars
    // too narrow for it.
    const double textLeft = field.minX() + 2 * ICON_GAP + ICON_SIZE;
    mField->setFrame({{textLeft, top}, {std::max(0.0, field.maxX() - ICON_GAP - textLeft), FIELD_HEIGHT}});
}

}  // namespace pemlark::ui
