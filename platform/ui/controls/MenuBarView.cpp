/*
 * Shows a menu as a row of titles and opens one of them as a drop-down laid over the whole window.
 * rebuildTitles() fills mTitles and mIdentifiers, open() fills mRows, mRowViews and mRowNames;
 * within each group one index means the same item, so the lists must grow and empty together.
 * While a menu is open, touches go through MenuDropDown::track() and keys through handleKey(), and
 * both lead to highlight() and perform(). perform() validates again, closes the drop-down and only
 * then sends the action.
 */
#include "platform/ui/controls/MenuBarView.hpp"

#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/SystemColors.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>

namespace pemlark::ui {

namespace {

constexpr double TITLE_PADDING = 10;
constexpr double ROW_PADDING = 12;
constexpr double LIST_MIN_WIDTH = 200;
constexpr double SEPARATOR_SPACE = 9;
constexpr double KEY_GAP = 28;
constexpr double FONT_SIZE = 13;

std::shared_ptr<const text::PlatformFont> menuFont() { return text::PlatformFont::systemFont(FONT_SIZE); }

bool visibleMenu(const Menu& m) { return !menuRows(m).empty(); }

std::shared_ptr<Label> label(std::string text, Color color) {
    auto l = std::make_shared<Label>();
    l->setFont(menuFont());
    l->setText(std::move(text));
    l->setTextColor(color);
    l->setUserInteractionEnabled(false);
    return l;
}

// A row's title as shown: a command's as validated, ticked when on; a section's own.
std::string rowTitle(const MenuBarView::ShownRow& r) {
    if (!r.row.command) return r.row.sectionTitle;
    const std::string& title = r.validated.command ? r.validated.command->title : r.row.command->title;
    return r.validated.command && r.validated.command->state == MenuElementState::on ? "\u2713 " + title : title;
}

Color rowColor(const MenuBarView::ShownRow& r) {
    const bool enabled = r.validated.command && !r.validated.command->isDisabled();
    // Tested before enabled, since a section title has no validated command and would otherwise
    // get the disabled colour.
    if (!r.row.command) return secondaryLabelColor();
    if (!enabled) return placeholderTextColor();
    return (r.validated.command->attributes & MENU_ELEMENT_ATTRIBUTE_DESTRUCTIVE) ? systemRedColor() : labelColor();
}

}  // namespace

// Covers the window while a drop-down is open: a press outside the list closes it (or, on the
// bar, opens another menu); presses on the list's rows highlight and perform them.
class MenuDropDown final : public View {
public:
    explicit MenuDropDown(MenuBarView& bar) : mBar(&bar) { setAccessibilityIdentifier("ui/menu"); }
    std::shared_ptr<View> list;

    void touchesBegan(const TouchSet& touches, const TouchEvent&) override { track(*touches.front(), false); }
    void touchesMoved(const TouchSet& touches, const TouchEvent&) override { track(*touches.front(), false); }
    void touchesEnded(const TouchSet& touches, const TouchEvent&) override { track(*touches.front(), true); }
    void touchesCancelled(const TouchSet&, const TouchEvent&) override { mBar->highlight(-1); }

private:
    // Follows the first touch only. A press outside the list closes the menu, but dragging or
    // lifting there just clears the highlight, so a finger may leave the list and return. close(),
    // open() and perform() can drop the bar's reference to this overlay, so no member is used
    // after them.
    void track(const Touch& touch, bool lifted) {
        const graphics::Point p = touch.location(this);
        const graphics::Point inBar = mBar->convertFromView(p, this);
        const graphics::Point inList = list->convertFromView(p, this);
        const bool onList = list->pointInside(inList);
        if (!onList) {
            if (touch.phase() != TouchPhase::began) {
                mBar->highlight(-1);
                return;
            }
            // On the bar: another title opens its menu, the open one's closes it.
            if (mBar->pointInside(inBar)) {
                for (size_t i = 0; i < mBar->mTitles.size(); ++i) {
                    const graphics::Rect f = mBar->mTitles[i]->frame();
                    // Titles touch each other, so the half-open range gives a shared edge to one
                    // of them. The open menu's own title fails the last test and falls through to
                    // close().
                    if (inBar.x >= f.minX() && inBar.x < f.maxX() && mBar->mIdentifiers[i] != mBar->mOpen) {
                        mBar->open(mBar->mIdentifiers[i]);
                        return;
                    }
                }
            }
            mBar->close();
            return;
        }
        int64_t row = -1;
        for (size_t i = 0; i < mBar->mRowViews.size(); ++i) {
            const graphics::Rect f = mBar->mRowViews[i]->frame();
            if (inList.y >= f.minY() && inList.y < f.maxY()) row = int64_t(i);
        }
        mBar->highlight(row);
        if (lifted && row >= 0) mBar->perform(size_t(row));
    }
    MenuBarView* mBar;  // owns the drop-down
};

MenuBarView::MenuBarView(std::shared_ptr<Menu> menu) : mMenu(std::move(menu)) {
    setAccessibilityIdentifier("ui/menubar");
    setBackgroundColor(secondarySystemBackgroundColor());
}

std::shared_ptr<MenuBarView> MenuBarView::make(std::shared_ptr<Menu> menu) {
    auto bar = std::make_shared<MenuBarView>(std::move(menu));
    bar->rebuildTitles();
    return bar;
}

MenuBarView::~MenuBarView() {
    // The overlay is a subview of the window, not of the bar, and holds a raw pointer back, so it
    // must not stay there once the bar is gone.
    if (mDropDown) mDropDown->removeFromSuperview();
}

void MenuBarView::setMenu(std::shared_ptr<Menu> menu) {
    close();
    mMenu = std::move(menu);
    rebuildTitles();
}

void MenuBarView::rebuildTitles() {
    for (const auto& t : mTitles) t->removeFromSuperview();
    mTitles.clear();
    mIdentifiers.clear();
    for (const auto& e : mMenu->children) {
        const auto* m = dynamic_cast<const Menu*>(e.get());
        // Commands directly under the root and menus without visible rows get no title, so
        // positions in mTitles can differ from those in mMenu->children. The seven standard menus
        // alone give six titles, as Help starts empty.
        if (!m || !visibleMenu(*m)) continue;
        auto t = label(m->title, labelColor());
        t->setTextAlignment(TextAlignment::center);
        t->setAccessibilityIdentifier("ui/menubar/" + m->identifier);
        t->layer().setCornerRadius(4);
        addSubview(t);
        mTitles.push_back(std::move(t));
        mIdentifiers.push_back(m->identifier);
    }
    setNeedsLayout();
}

void MenuBarView::layoutSubviews() {
    View::layoutSubviews();
    // Each title starts where the previous one ends: text widths of 30 and 40 give one frame at x
    // 4, 50 wide, and one at x 54, 60 wide.
    double x = 4;
    const double h = bounds().height();
    for (const auto& t : mTitles) {
        const double w = t->sizeThatFits({1e6, h}).width + 2 * TITLE_PADDING;
        t->setFrame({{x, 2}, {w, std::max(0.0, h - 4)}});
        x += w;
    }
}

void MenuBarView::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    const graphics::Point p = touches.front()->location(this);
    for (size_t i = 0; i < mTitles.size(); ++i) {
        const graphics::Rect f = mTitles[i]->frame();
        if (p.x >= f.minX() && p.x < f.maxX()) {
            if (mOpen == mIdentifiers[i]) close();
            else open(mIdentifiers[i]);
            return;
        }
    }
    close();
}

// identifier is a view and close() clears mOpen, so a caller must pass text that close() leaves
// alone, such as an element of mIdentifiers. Without a window, a matching menu or a visible row
// the bar just stays closed.
void MenuBarView::open(std::string_view identifier) {
    close();
    const auto window = this->window();
    if (!window) return;
    std::shared_ptr<Menu> menu;
    size_t index = 0;
    for (size_t i = 0; i < mIdentifiers.size(); ++i)
        if (mIdentifiers[i] == identifier) index = i;
    for (const auto& e : mMenu->children)
        if (auto m = std::dynamic_pointer_cast<Menu>(e); m && m->identifier == identifier) menu = m;
    if (!menu || index >= mTitles.size()) return;
    const std::vector<MenuRow> rows = menuRows(*menu);
    if (rows.empty()) return;
    Responder* start = window->actionChainStart();
    mRows.clear();
    // Section titles get an empty ValidatedCommand so that mRows has one entry per row on screen;
    // highlight() and the arrow keys pass over a row whose validated command is empty.
    for (const MenuRow& r : rows) mRows.push_back({r, r.command ? ui::validateCommand(*r.command, start) : ValidatedCommand{}});
    mOpen = std::string(identifier);
    mTitles[index]->setBackgroundColor(selectionColor());

    auto overlay = std::make_shared<MenuDropDown>(*this);
    overlay->setFrame({{0, 0}, window->bounds().size});
    auto list = std::make_shared<View>();
    list->setBackgroundColor(systemBackgroundColor());
    list->layer().setBorderWidth(1);
    list->layer().setBorderColor(window->resolvedColor(separatorColor()));
    list->layer().setCornerRadius(6);
    list->layer().setShadowOpacity(0.2);
    list->layer().setShadowRadius(8);
    list->setAccessibilityIdentifier("ui/menu/" + mOpen);
    // Rows: titles on the left, key equivalents on the right, separators between sections.
    double width = LIST_MIN_WIDTH, y = 4;
    std::vector<std::pair<std::shared_ptr<Label>, std::shared_ptr<Label>>> labels;
    for (const ShownRow& r : mRows) {
        if (r.row.separatorBefore) {
            // The line sits in the middle of its 9 units: with y at 100 it runs from 104 to 105,
            // and the row after it starts at 109.
            auto line = std::make_shared<View>(graphics::Rect{{ROW_PADDING, y + SEPARATOR_SPACE / 2 - 0.5}, {0, 1}});
            line->setBackgroundColor(separatorColor());
            list->addSubview(line);
            y += SEPARATOR_SPACE;
        }
        // The width stays 0 until all rows have been measured; the loop after this one sets it.
        auto row = std::make_shared<View>(graphics::Rect{{4, y}, {0, ROW_HEIGHT}});
        row->layer().setCornerRadius(4);
        row->setUserInteractionEnabled(false);
        if (r.row.command) row->setAccessibilityIdentifier("ui/menu/" + r.row.command->action);
        auto name = label(rowTitle(r), rowColor(r));
        auto key = label(r.row.command ? r.row.command->keyEquivalentText() : std::string(), secondaryLabelColor());
        key->setTextAlignment(TextAlignment::right);
        row->addSubview(name);
        row->addSubview(key);
        // A name 120 wide and a key 60 wide need 120 + 60 + 28 + 24 + 8 = 240. Rows are then 232
        // wide, and both labels share one frame 216 wide, in which the key is right-aligned and
        // KEY_GAP keeps the two apart.
        width = std::max(width, name->sizeThatFits({1e6, ROW_HEIGHT}).width + key->sizeThatFits({1e6, ROW_HEIGHT}).width +
                                    KEY_GAP + 2 * ROW_PADDING + 8);
        list->addSubview(row);
        mRowViews.push_back(row);
        mRowNames.push_back(name);
        labels.emplace_back(name, key);
        y += ROW_HEIGHT;
    }
    for (size_t i = 0; i < mRowViews.size(); ++i) {
        mRowViews[i]->setFrame({{4, mRowViews[i]->frame().minY()}, {width - 8, ROW_HEIGHT}});
        labels[i].first->setFrame({{ROW_PADDING - 4, 0}, {width - 8 - 2 * (ROW_PADDING - 4), ROW_HEIGHT}});
        labels[i].second->setFrame({{ROW_PADDING - 4, 0}, {width - 8 - 2 * (ROW_PADDING - 4), ROW_HEIGHT}});
    }
    // Whatever in the list is not a row is taken for a separator and made 1 high, so another kind
    // of subview would need its own case.
    for (const auto& s : list->subviews())
        if (std::find(mRowViews.begin(), mRowViews.end(), s) == mRowViews.end())
            s->setFrame({s->frame().origin, {width - 2 * ROW_PADDING, 1}});
    const graphics::Rect titleFrame = convertToView(mTitles[index]->frame(), window.get());
    // Moves the list left to fit: a title at 500 in a window 600 wide with a list 240 wide gives
    // 360. A list wider than the window starts at 0.
    const double x = std::max(0.0, std::min(titleFrame.minX(), window->bounds().width() - width));
    list->setFrame({{x, frame().maxY()}, {width, y + 4}});
    overlay->list = list;
    overlay->addSubview(list);
    mDropDown = overlay;
    window->addSubview(overlay);
}

void MenuBarView::close() {
    if (!mDropDown) return;
    // keep holds the view until it is off the window, and mDropDown is emptied first so that a
    // nested close() returns at once.
    const std::shared_ptr<View> keep = mDropDown;
    mDropDown.reset();
    keep->removeFromSuperview();
    for (const auto& t : mTitles) t->setBackgroundColor(std::nullopt);
    mRows.clear();
    mRowViews.clear();
    mRowNames.clear();
    mOpen.clear();
    mHighlighted = -1;
}

// Validates the rows again in place, with the chain as it is now. Which rows there are, their
// order and the list's width stay as open() made them.
void MenuBarView::refreshRows() {
    const auto window = this->window();
    if (!mDropDown || !window) return;
    Responder* start = window->actionChainStart();
    for (size_t i = 0; i < mRows.size(); ++i) {
        ShownRow& r = mRows[i];
        if (!r.row.command) continue;
        r.validated = ui::validateCommand(*r.row.command, start);
        if (i >= mRowNames.size()) continue;
        Label& name = *mRowNames[i];
        if (std::string title = rowTitle(r); name.text() != title) name.setText(std::move(title));
        name.setTextColor(rowColor(r));
    }
    // A highlighted row that is off now is not highlighted.
    if (mHighlighted >= 0) {
        const ValidatedCommand& v = mRows[size_t(mHighlighted)].validated;
        if (!v.command || v.command->isDisabled()) highlight(-1);
    }
}

// -1 stands for no row. Section titles, disabled commands and rows out of range all turn into -1,
// so a row is enabled at the time it is highlighted.
void MenuBarView::highlight(int64_t row) {
    if (row >= 0 && (size_t(row) >= mRows.size() || !mRows[size_t(row)].validated.command ||
                     mRows[size_t(row)].validated.command->isDisabled()))
        row = -1;
    if (row == mHighlighted) return;
    if (mHighlighted >= 0 && size_t(mHighlighted) < mRowViews.size()) mRowViews[size_t(mHighlighted)]->setBackgroundColor(std::nullopt);
    mHighlighted = row;
    if (row >= 0) mRowViews[size_t(row)]->setBackgroundColor(selectionColor());
}

void MenuBarView::perform(size_t row) {
    if (row >= mRows.size()) return;
    // As the chain validates it now: a screen may have come or gone since the row was shown.
    refreshRows();
    // A copy, because close() empties mRows before the command is used. A disabled row returns on
    // the next line and leaves the menu open.
    const ValidatedCommand v = mRows[row].validated;
    if (!v.command || v.command->isDisabled() || !v.target) return;
    // Holds the bar until the method ends, even if the action makes its owner let go of it.
    const std::shared_ptr<View> keep = shared_from_this();
    close();
    // The chain may have changed since the menu opened: the target is asked again.
    const auto window = this->window();
    Responder* start = window ? window->actionChainStart() : nullptr;
    Responder* target = start ? start->targetForAction(v.command->action, v.command.get()) : nullptr;
    if (target) target->performAction(v.command->action, v.command.get());
}

void MenuBarView::handleKey(const Key& key) {
    const std::string& k = key.charactersIgnoringModifiers;
    if (k == KEY_INPUT_ESCAPE) {
        close();
        return;
    }
    // Moves to the next enabled row, wrapping round. With 5 rows and none highlighted, down starts
    // at 0 and up at 4; down from 4 gives (4 + 1 + 5) % 5 = 0. The loop ends after n tries, so a
    // menu with no enabled row changes nothing, and with no rows the remainder by 0 is not
    // reached.
    const auto step = [&](int64_t by) {
        const int64_t n = int64_t(mRows.size());
        int64_t r = mHighlighted;
        for (int64_t i = 0; i < n; ++i) {
            r = r < 0 ? (by > 0 ? 0 : n - 1) : (r + by + n) % n;
            if (mRows[size_t(r)].validated.command && !mRows[size_t(r)].validated.command->isDisabled()) {
                highlight(r);
                return;
            }
        }
    };
    if (k == KEY_INPUT_DOWN_ARROW) step(1);
    else if (k == KEY_INPUT_UP_ARROW) step(-1);
    else if (key.keyCode == KEYBOARD_RETURN || key.keyCode == KEYPAD_ENTER || k == "\r") {
        if (mHighlighted >= 0) perform(size_t(mHighlighted));
    } else if (k == KEY_INPUT_LEFT_ARROW || k == KEY_INPUT_RIGHT_ARROW) {
        const auto it = std::find(mIdentifiers.begin(), mIdentifiers.end(), mOpen);
        if (it == mIdentifiers.end() || mIdentifiers.empty()) return;
        const int64_t n = int64_t(mIdentifiers.size()), i = it - mIdentifiers.begin();
        // Adding n - 1 steps left without a negative remainder: with 6 titles, left from 0 gives 5
        // % 6 = 5, and right from 5 gives 6 % 6 = 0.
        open(mIdentifiers[size_t((i + (k == KEY_INPUT_RIGHT_ARROW ? 1 : n - 1)) % n)]);
    }
}

}  // namespace pemlark::ui
