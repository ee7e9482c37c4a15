/*
 * Builds toolbar items around buttons and spaces, and lays them out in a row or a column by a
 * refresh that can be repeated at will. The item factories move their options into the item before
 * configure wires taps, hovers and long presses, since configure looks at those options once.
 * Toolbar::make passes the groups to setGroups, which points each item back at the bar and
 * refreshes it. A refresh updates states and measures lengths, then places the visible buttons in
 * the space found. A press runs the item's action or popover and asks the bar to refresh again.
 * The default tint is shared by the toolbars behind a mutex.
 */
#include "engine/toolkit/toolbar/Toolbar.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/toolbar/ToolbarTooltip.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <mutex>

namespace pemlark {

// Items.

ToolbarItem::ToolbarItem(ItemType itemType) : highlightView(std::make_shared<ui::View>()), type(std::move(itemType)) {}

std::shared_ptr<ToolbarItem> ToolbarItem::flexibleSpace(Condition spaceHiddenIf) {
    auto item = std::make_shared<ToolbarItem>(ItemType{});
    // refresh calls hiddenCondition without testing for an empty function, so an empty argument
    // must not overwrite the member's initial value.
    if (spaceHiddenIf) item->hiddenCondition = std::move(spaceHiddenIf);
    return item;
}

std::shared_ptr<ToolbarItem> ToolbarItem::space(float length, Condition hiddenIf) {
    auto item = std::make_shared<ToolbarItem>(ItemType{ItemType::Kind::fixedSpace, nullptr, {}, double(length)});
    if (hiddenIf) item->hiddenCondition = std::move(hiddenIf);
    return item;
}

// The common part of image, buttonView and title. It consumes the options and must run before
// configure, which decides from action, popover and tooltip which recognizers the button gets.
std::shared_ptr<ToolbarItem> ToolbarItem::makeButton(std::shared_ptr<Button> button, ItemType::Kind kind, Size size,
                                                    ButtonOptions options) {
    auto item = std::make_shared<ToolbarItem>(ItemType{kind, std::move(button), size, 0});
    // Assigned even when empty, as are action, popover and tooltip: their users test them first.
    // The enabled and hidden conditions below are called untested, hence their guards.
    item->highlightedCondition = std::move(options.highlighted);
    if (options.enabledIf) item->enabledCondition = std::move(options.enabledIf);
    if (options.hiddenIf) item->hiddenCondition = std::move(options.hiddenIf);
    item->action = std::move(options.action);
    item->popoverCondition = std::move(options.if_);
    item->popover = std::move(options.popover);
    if (!options.label.empty()) item->type.button->setAccessibilityLabel(std::move(options.label));
    item->tooltip = std::move(options.tooltip);
    return item;
}

std::shared_ptr<ToolbarItem> ToolbarItem::image(std::shared_ptr<const ui::Image> image, ButtonOptions options) {
    auto button = Button::make(ui::ButtonType::system);
    button->setImage(std::move(image));
    auto item = makeButton(button, ItemType::Kind::button, {}, std::move(options));
    item->configure(*button, nullptr);
    return item;
}

std::shared_ptr<ToolbarItem> ToolbarItem::buttonView(const std::shared_ptr<ui::View>& view, ButtonOptions options) {
    auto button = Button::make(ui::ButtonType::system);
    // Touches have to land on the button, not on the view that covers it.
    view->setUserInteractionEnabled(false);
    button->addSubview(view);
    auto item = makeButton(button, ItemType::Kind::button, {}, std::move(options));
    // Kept on the item because refresh writes it to the button on each pass.
    if (!view->accessibilityIdentifier().empty()) item->accessibilityId = view->accessibilityIdentifier();
    item->configure(*button, nullptr);
    return item;
}

std::shared_ptr<ToolbarItem> ToolbarItem::title(const std::string& title, TitleOptions options) {
    auto button = Button::make(ui::ButtonType::system);
    button->setTitle(title);
    // A vertical inset makes the button's own height count: with y = -10 updateButtonFrame gives
    // 40 points and a horizontal bar centres that. With y = 0 or no insets the button fills the
    // bar's height.
    const bool ownHeight = options.buttonInsets && options.buttonInsets->y != 0;
    const Size size{DimensionSource::ownFrame, ownHeight ? DimensionSource::ownFrame : DimensionSource::toolbar};
    // The list is matched to ButtonOptions by position, so a reordering of that struct's members
    // has to be repeated here.
    auto item = makeButton(button, ItemType::Kind::button, size,
                           {std::move(options.highlighted), std::move(options.enabledIf), std::move(options.hiddenIf),
                            std::move(options.action), std::move(options.if_), std::move(options.popover)});
    item->dynamicLabel = std::move(options.dynamicLabel);
    item->fixedButtonWidth = options.fixedButtonWidth;
    item->dynamicButtonWidth = std::move(options.dynamicButtonWidth);
    item->labelButtonInsets = options.buttonInsets;
    item->configure(*button, options.font);
    // Comes after configure, which sets the font the label is measured with and a 50 by 50 frame
    // that this replaces.
    item->updateButtonFrame(*button);
    return item;
}

std::shared_ptr<ToolbarItem> ToolbarItem::set(double maxWidth) {
    // Only records the cap; updateButtonFrame applies it when it next measures the button.
    maxButtonWidth = maxWidth;
    return shared_from_this();
}

std::shared_ptr<ToolbarItem> ToolbarItem::tryToKeepCentered() {
    // refresh centres the first visible item with this flag and treats later ones as ordinary
    // items.
    shouldTryToKeepCentered = true;
    return shared_from_this();
}

std::shared_ptr<ToolbarItem> ToolbarItem::withAccessibilityId(const std::string&) { return shared_from_this(); }

// An action takes the tap for itself; the popover is then reached by a long press. The bar is
// refreshed afterwards because the action may have changed what the conditions and dynamic labels
// answer.
void ToolbarItem::pressed() {
    if (type.kind != ItemType::Kind::button) return;
    if (action) action(*type.button);
    else presentPopover();
    if (auto t = toolbar.lock()) t->refresh();
    // refresh reaches only items in shown groups of a live bar, so the tooltip is brought up to
    // date here for the other cases too.
    updateTooltip();
}

ToolbarItem::~ToolbarItem() {
    // Once the item is gone no hover or refresh can reach the tooltip through it, so one still up
    // is hidden now.
    if (mTooltip) mTooltip->hide();
}

// Called on hover changes, presses and refreshes, so it derives the whole state anew: a text means
// show, an empty text means hide. The first test spares items that have neither the pointer on
// them nor a tooltip made earlier.
void ToolbarItem::updateTooltip() {
    if (!mPointerOnButton && !mTooltip) return;
    const std::shared_ptr<Button>& button = type.button;
    // The tooltip closure runs only for a visible button in a window with the pointer on it. In
    // the other cases the text stays empty, which hides a tooltip whose button has just been
    // hidden.
    const std::string text = mPointerOnButton && tooltip && button && !button->isHidden() && button->window()
                                 ? tooltip()
                                 : std::string();
    if (text.empty()) {
        // Hidden but not released: the next hover uses the same tooltip object again.
        if (mTooltip) mTooltip->hide();
        return;
    }
    if (!mTooltip) mTooltip = std::make_shared<ToolbarTooltip>();
    if (mTooltip->text() != text) mTooltip->setText(text);
    mTooltip->show(*button);
}

void ToolbarItem::longPressed(LongPressGestureRecognizer& rec) {
    // The recognizer reports several states during one hold; acting on began alone presents the
    // popover once.
    if (action && popover && rec.state() == ui::GestureRecognizer::State::began) presentPopover();
}

void ToolbarItem::presentPopover() {
    if (type.kind != ItemType::Kind::button) return;
    // Without a condition nothing is presented. The condition is asked before popover(), so
    // content is not built for a popover that may not appear.
    if (!popoverCondition || !popoverCondition() || !popover) return;
    std::optional<PopoverContent> content = popover();
    if (!content || !content->popover) return;
    auto shown = std::make_shared<Popover>(content->popover);
    shown->sourceView = type.button;
    if (content->options) shown->options = *content->options;
    if (content->presenting) pemlark::present(*content->presenting, shown, true);
}

// Needs an item already owned by a shared_ptr, as weak_from_this gives an empty pointer otherwise
// and the closures would do nothing. That is why the factories call it and the constructor does
// not.
void ToolbarItem::configure(Button& button, const std::shared_ptr<const text::PlatformFont>& font) {
    std::weak_ptr<ToolbarItem> weak = weak_from_this();
    // The item owns the button and the button owns this closure, so a strong capture would keep
    // both alive for good. The lock also holds the item while pressed() runs, even if its action
    // drops the item from the bar.
    button.onPress = [weak] {
        if (auto self = weak.lock()) self->pressed();
    };
    button.imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
    button.setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::fill);
    button.setContentVerticalAlignment(ui::ControlContentVerticalAlignment::fill);
    button.setFrame({{0, 0}, {50, 50}});
    button.titleLabel()->setTextAlignment(ui::TextAlignment::center);
    button.titleLabel()->setFont(font ? font : themeFontPrimary(16));
    const auto shared = std::static_pointer_cast<ui::View>(type.button);
    HoverGestureRecognizer::addHoverScaleEffect(shared, nullptr);
    // Tested once, here: a tooltip assigned to the item later would have no hover recognizer to
    // show it.
    if (tooltip) {
        mTooltipHover = std::make_shared<HoverGestureRecognizer>([weak](HoverGestureRecognizer& r) {
            const auto self = weak.lock();
            if (!self) return;
            const auto state = r.state();
            // Any state other than began or changed means the pointer has left or the hover was
            // cut short, and updateTooltip then hides the text.
            self->mPointerOnButton = state == ui::GestureRecognizer::State::began ||
                                     state == ui::GestureRecognizer::State::changed;
            self->updateTooltip();
        });
        mTooltipHover->doesNotGenerateHistoryEdits();
        // Beside the hover's scale effect, not instead of it.
        setUniversalDelegate(*mTooltipHover, std::make_shared<UniversalGestureRecognizerDelegate>(
                                                 UniversalGestureRecognizerDelegate::Options::simultaneous));
        button.addGestureRecognizer(mTooltipHover);
    }
    // Without an action a tap already presents the popover, so the long press is needed only when
    // both are set.
    if (action && popover) {
        mLongPress = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
            if (auto self = weak.lock()) self->longPressed(rec);
        });
        button.addGestureRecognizer(mLongPress);
    }
}

// Later rules override earlier ones: measured label plus padding, fixed width, dynamic width, then
// the cap. The insets are added after the cap and can exceed it: fixed 80, dynamic 120, cap 100
// and an x inset of 10 give 110.
void ToolbarItem::updateButtonFrame(Button& button) {
    const auto& label = button.titleLabel();
    label->sizeToFit();
    double w = label->frame().width() + Toolbar::LABEL_PADDING;
    if (fixedButtonWidth) w = *fixedButtonWidth;
    // A closure that gives no value leaves the fixed or measured width in force.
    if (dynamicButtonWidth)
        if (const std::optional<double> dynamic = dynamicButtonWidth()) w = *dynamic;
    if (maxButtonWidth) w = std::min(w, *maxButtonWidth);
    if (labelButtonInsets) button.setFrame({{0, 0}, {w + labelButtonInsets->x, 50 + labelButtonInsets->y}});
    else button.setFrame({{0, 0}, {w, 50}});
}

// Groups.

ToolbarItemGroup::ToolbarItemGroup(ToolbarItem::Condition c, std::vector<std::shared_ptr<ToolbarItem>> i)
    : condition(std::move(c)), items(std::move(i)) {}

ToolbarItemGroup& ToolbarItemGroup::tint(ui::Color color) {
    tintColor = std::move(color);
    return *this;
}

// The toolbar.

namespace {

// A function's static is made on first use, so another file's static initialisation may ask for
// the tint without depending on initialisation order.
std::mutex& tintMutex() {
    static std::mutex m;
    return m;
}
// Returns a reference to the shared value, so callers hold tintMutex for as long as they use it.
std::optional<ui::Color>& defaultTint() {
    static std::optional<ui::Color> tint;
    return tint;
}

// A group without a condition is shown. refresh asks this in both of its passes and matches items
// by index, so a condition has to give the same answer throughout one refresh.
bool groupShown(const ToolbarItemGroup& group) { return !group.condition || group.condition(); }

}  // namespace

// The theme's foreground is taken at the first call and kept until setDefaultTintColor replaces
// it. The result is a copy, usable after the lock is released.
ui::Color Toolbar::defaultTintColor() {
    const std::lock_guard lock(tintMutex());
    if (!defaultTint()) defaultTint() = themeForeground();
    return *defaultTint();
}

// Does not touch existing bars; each picks the new colour up at its next refresh.
void Toolbar::setDefaultTintColor(ui::Color color) {
    const std::lock_guard lock(tintMutex());
    defaultTint() = std::move(color);
}

std::shared_ptr<Toolbar> Toolbar::make(Direction direction, Options options) {
    // The groups are taken out before the options move into the constructor. They are set only
    // once make_shared has returned, because setGroups needs weak_from_this, which is still empty
    // during construction.
    auto groups = std::move(options.groups);
    auto toolbar = std::make_shared<Toolbar>(Passkey{}, direction, std::move(options));
    toolbar->setGroups(std::move(groups));
    return toolbar;
}

Toolbar::Toolbar(Passkey, Direction direction, Options options)
    : refreshContext(std::move(options.refreshContext)),
      mView(std::make_shared<ui::View>()),
      mDirection(direction),
      mScrollable(options.scrollable) {
    mView->setTranslatesAutoresizingMaskIntoConstraints(false);
    mView->setBackgroundColor(themeBackground_2());
    if (mScrollable) {
        mScrollView = ui::ScrollView::make(mView->bounds());
        mScrollView->setTranslatesAutoresizingMaskIntoConstraints(false);
        mScrollView->showsVerticalScrollIndicator = false;
        mScrollView->showsHorizontalScrollIndicator = false;
        mView->addSubview(mScrollView);
        // The scroll view fills the bar and holds the buttons, while the title label is added to
        // mView and so stays put when they scroll.
        ui::fill(mView, mScrollView, {});
    }
}

void Toolbar::setGroups(std::vector<std::shared_ptr<ToolbarItemGroup>> groups) {
    mGroups = std::move(groups);
    // The back pointer is what lets a press refresh the bar; it is weak because the bar already
    // owns its items through the groups.
    for (const auto& group : mGroups)
        for (const auto& item : group->items) item->toolbar = weak_from_this();
    // Also takes the previous groups' buttons out of the container, since they are no longer among
    // the views to show.
    refresh();
}

void Toolbar::refresh() {
    using Kind = ToolbarItem::ItemType::Kind;
    using Source = ToolbarItem::DimensionSource;
    // Runs before any condition, label or tint is read, so that they can rely on what it prepares.
    if (refreshContext) refreshContext();
    layoutTitle();

    const std::shared_ptr<ui::View> container = mScrollable && mScrollView ? mScrollView : mView;

    const bool horizontal = mDirection == Direction::horizontal;
    const graphics::Rect frame = mView->frame();
    const double viewLength = horizontal ? mView->bounds().width() : mView->bounds().height();
    const double crossOfToolbar = horizontal ? frame.height() : frame.width();
    const double lead = horizontal ? layoutMargins.left : layoutMargins.top;
    const double trail = horizontal ? layoutMargins.right : layoutMargins.bottom;
    // A button's extent along the axis, and across it: its own size, never the frame a press or
    // hover scale gives it for a moment (placing by that would keep the grown size).
    auto lengthOf = [&](const ToolbarItem& item) {
        const graphics::Size own = item.type.button->bounds().size;
        const Source s = horizontal ? item.type.size.width : item.type.size.height;
        return s == Source::toolbar ? crossOfToolbar : (horizontal ? own.width : own.height);
    };
    auto crossOf = [&](const ToolbarItem& item) {
        const graphics::Size own = item.type.button->bounds().size;
        const Source s = horizontal ? item.type.size.height : item.type.size.width;
        return s == Source::toolbar ? crossOfToolbar : (horizontal ? own.height : own.width);
    };

    // Pass one: states, labels and lengths; the free space and the room before a centred item.
    double free = viewLength - (lead + trail);
    // Becomes the gap to fill before the centred item: half the view less the leading margin, the
    // items before it and half of its own length. With 400 points, a margin of 10, one item of 50
    // and a centred item of 40 it ends as 200 - 10 - 50 - 20 = 120.
    double centring = viewLength * 0.5 - lead;
    int64_t flexibles = 0, flexiblesBefore = 0, squeezable = 0;
    std::optional<int64_t> centred;
    int64_t k = 0;
    for (const auto& group : mGroups) {
        if (!groupShown(*group)) continue;
        for (const auto& item : group->items) {
            std::optional<double> length;
            switch (item->type.kind) {
            case Kind::button: {
                Button& button = *item->type.button;
                button.setEnabled(item->enabledCondition());
                // Stored on the button, and pass two reads it back from there instead of asking
                // the condition again. Spaces have no view to hold the answer, so theirs is asked
                // in both passes.
                const bool hidden = item->hiddenCondition();
                button.setHidden(hidden);
                if (item->accessibilityId) button.setAccessibilityIdentifier(*item->accessibilityId);
                // Leaves length empty: a hidden button takes no room and cannot be the centred
                // item.
                if (hidden) break;
                if (item->dynamicLabel) {
                    const std::string text = item->dynamicLabel();
                    // An unchanged label is not measured again, but a dynamic width can change on
                    // its own and is asked on each refresh.
                    if (text != button.title().value_or("")) {
                        button.setTitle(text);
                        item->updateButtonFrame(button);
                    } else if (item->dynamicButtonWidth) {
                        item->updateButtonFrame(button);
                    }
                } else if (item->dynamicButtonWidth) {
                    item->updateButtonFrame(button);
                }
                length = lengthOf(*item);
                free -= *length;
                if ((horizontal ? item->type.size.width : item->type.size.height) == Source::toolbar) ++squeezable;
                break;
            }
            case Kind::fixedSpace:
                if (!item->hiddenCondition()) {
                    length = item->type.length;
                    free -= *length;
                }
                break;
            case Kind::flexibleSpace:
                if (!item->hiddenCondition()) {
                    ++flexibles;
                    if (!centred) ++flexiblesBefore;
                }
                break;
            }
            // Counts up to the centred item and then stops, since what follows it has no bearing
            // on where it starts.
            if (length && !centred) {
                if (item->shouldTryToKeepCentered) {
                    centred = k;
                    centring -= *length * 0.5;
                } else {
                    centring -= *length;
                }
            }
            // Hidden items count as well, which keeps the index in step with pass two, where it is
            // compared with centred.
            ++k;
        }
    }

    // A column too short for its buttons gives each button of the toolbar's size an even share
    // less, down to MINIMUM_SQUEEZED_BUTTON; a scrollable one scrolls to what still does not fit.
    double squeeze = 0;
    // Ten buttons in a column 50 wide and 400 high, without margins, are 100 too long, so each
    // gives up 10 and becomes 40 high, if the minimum allows it. The inner max keeps a column
    // narrower than the minimum from making its buttons longer.
    if (!horizontal && free < 0 && squeezable > 0)
        squeeze = std::min(-free / double(squeezable), std::max(0.0, crossOfToolbar - MINIMUM_SQUEEZED_BUTTON));
    const auto placedLength = [&](const ToolbarItem& item) {
        const bool sized = (horizontal ? item.type.size.width : item.type.size.height) == Source::toolbar;
        return lengthOf(item) - (sized ? squeeze : 0);
    };

    // Flexible lengths: around a centred item when the items before it leave room for that.
    const double freeSpace = std::max(free, 0.0), centringSpace = std::max(centring, 0.0);
    const double even = flexibles > 0 ? freeSpace / double(flexibles) : 0;
    double before = even, after = even;
    // Also fails when the items after the centred one are too long. In 400 points with buttons of
    // 50, 40 (centred) and 100 and a flexible space on either side, 210 is free and 130 goes
    // before: the middle button starts at 180 and its centre is at 200. Were the last button 250,
    // only 60 would be free and each space would get 30.
    if (centred && freeSpace - centringSpace >= 0) {
        before = flexiblesBefore > 0 ? centringSpace / double(flexiblesBefore) : 0;
        after = flexibles > flexiblesBefore ? (freeSpace - centringSpace) / double(flexibles - flexiblesBefore) : 0;
    }

    // Pass two: placement. The buttons and their highlights shown, in order; each placed.
    struct Placement {
        // Raw pointers into mGroups, so the groups must stay as they are until the placing loop
        // below has finished.
        ToolbarItem* item;
        const ToolbarItemGroup* group;
        graphics::Rect placed;
        std::optional<ToolbarItem::HighlightStyle> highlight;
    };
    std::vector<Placement> placements;
    std::vector<std::shared_ptr<ui::View>> shown;
    double p = lead;
    k = 0;
    for (const auto& group : mGroups) {
        if (!groupShown(*group)) continue;
        for (const auto& item : group->items) {
            switch (item->type.kind) {
            case Kind::fixedSpace:
                if (!item->hiddenCondition()) p += item->type.length;
                break;
            case Kind::flexibleSpace:
                // When nothing is centred, before and after were never changed from even, and each
                // flexible space gets the same length.
                if (!item->hiddenCondition()) p += centred && k < *centred ? before : (centred ? after : even);
                break;
            case Kind::button: {
                if (item->type.button->isHidden()) {
                    // A hidden button gets an entry without a place, so that the loop below can
                    // still hide its tooltip.
                    placements.push_back({item.get(), group.get(), {}, std::nullopt});
                    break;
                }
                const double l = placedLength(*item), c = crossOf(*item);
                const graphics::Rect placed = horizontal ? graphics::Rect{{p, (frame.height() - c) * 0.5}, {l, c}}
                                                         : graphics::Rect{{(frame.width() - c) * 0.5, p}, {c, l}};
                std::optional<ToolbarItem::HighlightStyle> highlight;
                if (item->highlightedCondition) {
                    const auto result = item->highlightedCondition();
                    // A plain yes becomes an empty style, whose colour, insets and corner radius
                    // are filled in during placement.
                    if (result.isStyle) highlight = result.style;
                    else if (result.highlighted) highlight = ToolbarItem::HighlightStyle{};
                }
                // Goes in before its button, because later subviews are drawn on top.
                if (highlight) shown.push_back(item->highlightView);
                shown.push_back(item->type.button);
                placements.push_back({item.get(), group.get(), placed, highlight});
                p += l;
                break;
            }
            }
            ++k;
        }
    }

    // The container keeps its subviews when they are the ones shown, in that order: a refresh
    // follows every edit, and taking a view out of the window and back costs its constraints and
    // traits each time.
    std::vector<std::shared_ptr<ui::View>> current;
    // The title label and the scroll view are the bar's own subviews; counting them would make the
    // lists differ each time and remove them.
    for (const auto& sub : container->subviews())
        if (sub != mTitleLabel && sub != mScrollView) current.push_back(sub);
    // Compares the views and their order. A highlight that appears or goes makes the lists differ,
    // and then all the views are taken out and added again in the new order; otherwise only
    // frames, colours and tooltips change.
    const bool kept = current == shown;
    if (!kept)
        for (const auto& sub : current) sub->removeFromSuperview();

    const ui::Color defaultTint = defaultTintColor();
    for (const Placement& placement : placements) {
        ToolbarItem* const item = placement.item;
        const std::shared_ptr<Button>& button = item->type.button;
        if (button->isHidden()) {
            item->updateTooltip();
            continue;
        }
        const graphics::Rect& placed = placement.placed;
        const std::optional<ToolbarItem::HighlightStyle>& highlight = placement.highlight;
        const ToolbarItemGroup* const group = placement.group;
        if (highlight) {
            const ui::EdgeInsets insets = highlight->insets.value_or(ui::EdgeInsets{3, 3, 3, 3});
            // With the default insets of 3 a button of 50 by 50 gets a highlight of 44 by 44,
            // centred behind it.
            item->highlightView->setFrame({{placed.minX() + insets.left, placed.minY() + insets.top},
                                           {placed.width() - insets.left - insets.right,
                                            placed.height() - insets.top - insets.bottom}});
            item->highlightView->setBackgroundColor(highlight->color.value_or(themeToolbarItemHighlight()));
            item->highlightView->layer().setCornerRadius(highlight->cornerRadius.value_or(4));
            if (!kept) container->addSubview(item->highlightView);
        }
        button->setFrame(placed);
        if (!kept) container->addSubview(button);
        // The item's own tint wins over the group's, and the group's over the default. A
        // highlighted button then takes the selected foreground whatever these say.
        button->setTintColor(item->tintColor ? *item->tintColor : group->tintColor ? *group->tintColor : defaultTint);
        if (highlight) button->setTintColor(themeSelectedForeground());
        item->updateTooltip();
    }
    if (mScrollable && mScrollView) {
        // By now p has passed the last item, leading margin included, so it is the extent of the
        // content along the axis.
        mScrollView->setContentSize(horizontal ? graphics::Size{p, mView->bounds().height()}
                                               : graphics::Size{mView->bounds().width(), p});
        // Within the ends of the new content: a toolbar grown to hold it all shows it from the start.
        const graphics::Point offset = mScrollView->contentOffset(), low = mScrollView->minimumContentOffset(),
                              high = mScrollView->maximumContentOffset();
        // If the bar was scrolled to 120 and has since grown until the highest offset is 0, it
        // goes back to 0; an offset still in range is left alone.
        const graphics::Point kept{std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
        if (kept != offset) mScrollView->setContentOffset(kept);
    }
}

void Toolbar::setTitle(std::optional<std::string> title) {
    // The label is made at the first title and kept from then on: no title just empties its text.
    // A font or colour set earlier was only stored, and is applied here.
    if (!mTitleLabel) {
        mTitleLabel = std::make_shared<ui::Label>(graphics::Rect{{TITLE_INSET, titleTopInset}, {100, mView->bounds().height()}});
        mTitleLabel->setUserInteractionEnabled(false);
        mTitleLabel->setFont(mTitleFont ? mTitleFont : themeFontPrimaryMedium(20));
        mTitleLabel->setTextColor(mTitleColor ? *mTitleColor : themeForeground().withAlphaComponent(0.6));
        mTitleLabel->setTextAlignment(ui::TextAlignment::natural);
        mView->addSubview(mTitleLabel);
        mTitleSpacerWidth = 0;
    }
    mTitleLabel->setText(title.value_or(""));
    layoutTitle();
}

void Toolbar::setTitleColor(std::optional<ui::Color> color) {
    // Stored even while there is no label, so that setTitle can use it when it makes one.
    mTitleColor = std::move(color);
    if (mTitleLabel && mTitleColor) mTitleLabel->setTextColor(*mTitleColor);
}

void Toolbar::setTitleFont(std::shared_ptr<const text::PlatformFont> font) {
    mTitleFont = std::move(font);
    if (mTitleLabel && mTitleFont) mTitleLabel->setFont(mTitleFont);
    // A different font changes the text's width, so the label is measured again.
    layoutTitle();
}

// Runs on each refresh as well as on title changes, because the label's frame follows the margins
// and the bar's height. sizeToFit serves only to find the width; the height it gives is replaced
// by the bar's.
void Toolbar::layoutTitle() {
    if (!mTitleLabel) {
        if (mTitleSpacerWidth) mTitleSpacerWidth = 0;
        return;
    }
    mTitleLabel->sizeToFit();
    const double width = mTitleLabel->frame().width();
    mTitleLabel->setFrame({{layoutMargins.left + TITLE_INSET, titleTopInset}, {width, mView->bounds().height()}});
    mTitleSpacerWidth = width;
}

}  // namespace pemlark
