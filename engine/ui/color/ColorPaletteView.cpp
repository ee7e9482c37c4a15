/*
 * Shows one palette as a grid of swatches and turns taps, holds and drags into changes of that
 * palette. The view keeps no palette, just the id last shown; it asks its delegate for the palette
 * at each step and edits that object in place. refresh must run before the swatch ids are right,
 * as it stores the palette id they are built from. During a drag, ColorPaletteLayout turns the
 * session into a preview and layoutStrip works out the frames; on release, dropSwatch makes the
 * matching change to the slots. Slot numbers travel through the collection inside the swatch ids.
 */
#include "engine/ui/color/ColorPaletteView.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Json.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <charconv>
#include <cmath>

namespace pemlark {
namespace palettestrip {
namespace {

// Writes the shortest digits that read back as the same float, and adds ".0" to whole numbers: 1
// becomes "1.0" and 0.25 stays "0.25". A text with an exponent, such as "1e-05", is left alone.
std::string shortest(float v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), v);
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Opaque red gives "1.0-0.0-0.0-1.0". A plain colour wins over a gradient, as it does in the
// swatch cell, and a colour with neither gives an empty text.
std::string colorText(const ColorPaletteColor& color) {
    if (color.rgba)
        return shortest(color.rgba->r()) + "-" + shortest(color.rgba->g()) + "-" + shortest(color.rgba->b()) + "-" +
               shortest(color.rgba->a);
    if (color.gradient) return color.gradient->toJson().dump();
    return {};
}

// The slot list may be shorter than the palette's capacity; positions past its end count as empty.
// The index must not be negative.
bool emptyAt(const ColorPalette::Slots& slots, int64_t i) { return i >= int64_t(slots.size()) || !slots[size_t(i)]; }

}  // namespace

// Built from palette, slot and colour, so a slot that gets another colour also gets another id. An
// empty slot has neither palette nor colour in its id, just the prefix and its index.
// slotOfSwatchId relies on the index following the first separator in both forms.
GUID swatchId(const std::optional<GUID>& paletteId, int64_t index, const std::optional<ColorPaletteColor>& color) {
    const std::string separator(ColorPaletteManager::SWATCH_ID_SEPARATOR);
    if (!color) return GUID(std::string(EMPTY_PREFIX) + separator + std::to_string(index));
    return GUID((paletteId ? paletteId->text() : std::string()) + separator + std::to_string(index) + separator +
                colorText(*color));
}

// Reads the number between the first separator and the second, or the end of the text if there is
// no second. Both a filled and an empty slot 7 therefore give 7. The part before the index must
// not contain the separator, or the wrong piece would be read.
std::optional<int64_t> slotOfSwatchId(const GUID& id) {
    const std::string_view separator = ColorPaletteManager::SWATCH_ID_SEPARATOR;
    const std::string& text = id.text();
    const size_t first = text.find(separator);
    if (first == std::string::npos) return std::nullopt;
    const size_t start = first + separator.size();
    const size_t second = text.find(separator, start);
    const std::string_view piece = std::string_view(text).substr(start, second == std::string::npos ? std::string::npos : second - start);
    std::string_view digits = piece;
    // from_chars does not accept a leading plus, so the sign is taken off here and applied to the
    // result at the end.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole piece has to be a number: "7x" stops before its end and is refused, and so is a
    // number too large for 64 bits.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return piece.front() == '-' ? -value : value;
}

// Positions run left to right, then down: p = COLUMNS + 2 lies in the second row, third column.
// layoutStrip can pass -1 for the dragged first slot of a full palette; rounding down puts that
// frame above the strip, and the slot has alpha 0 there.
graphics::Rect frameAt(int64_t p, double width) {
    const double w = width / double(COLUMNS);
    const double row = std::floor(float(p) / float(COLUMNS));
    return {{w * double(p % COLUMNS), row * ROW_HEIGHT}, {w, ROW_HEIGHT}};
}

// Walks the slots once with a running shift, the number of places by which later slots move. The
// placeholder adds one, and the first hole after it, or the gap of the dragged swatch, takes it
// back. With capacity 5, slots A B C and two holes, and C dragged before A: the placeholder takes
// 0, A moves to 1 and B to 2, C is hidden at 3, the hole at 3 is hidden and absorbs the shift, and
// the last hole stays at 4.
StripLayout layoutStrip(const ColorPalette::Slots& slots, int64_t capacity, double width,
                        const std::optional<DragPreview>& drag) {
    StripLayout out;
    // Whole rows are counted, so the height covers all slots when the capacity is a multiple of
    // COLUMNS.
    out.contentSize = {width, double(capacity / COLUMNS) * ROW_HEIGHT};
    int64_t shift = 0;
    std::optional<int64_t> anchor;
    for (int64_t i = 0; i < capacity; ++i) {
        const bool dragged = drag && i < int64_t(drag->dragged.size()) && drag->dragged[size_t(i)];
        if (drag && drag->placeholderBefore == i) {
            if (drag->placeholderHasSize) {
                out.placeholder = frameAt(i + shift, width);
                ++shift;
            }
        }
        double alpha = 1;
        if (dragged) {
            alpha = 0;
            // Decided once, at the first dragged slot: the anchor is the last hole at or after it,
            // or the slot itself if there is none.
            if (!anchor) {
                anchor = i;
                for (int64_t j = capacity - 1; j >= i; --j)
                    if (emptyAt(slots, j)) {
                        anchor = j;
                        break;
                    }
            }
            // The gap closes only when no hole follows the dragged swatch. Otherwise its place
            // stays open, in line with dropSwatch, which then leaves the source slot empty.
            if (*anchor == i) --shift;
        } else if (shift >= 1 && emptyAt(slots, i)) {
            // This hole gives up its place to the swatches pushed along by the placeholder. The
            // shift drops before the frame is computed, so slots from here on are back where they
            // were.
            alpha = 0;
            --shift;
        }
        out.slots.push_back({frameAt(i + shift, width), alpha});
    }
    return out;
}

// Moves one swatch to the place the preview showed. Without a destination the target starts at
// capacity and is clamped to the last slot; dropping after a slot means the index one higher.
void dropSwatch(ColorPalette& palette, int64_t source, std::optional<int64_t> destination, bool after) {
    const int64_t capacity = palette.capacity();
    int64_t n = destination.value_or(capacity);
    if (destination && after) ++n;
    // Clearing comes first, so the moved colour is not there twice and its old slot counts as a
    // hole. An empty source ends the drop with the palette unchanged.
    const std::optional<ColorPaletteColor> color = palette.clearSlot(source);
    if (!color) return;
    const ColorPalette::Slots slots = palette.colors();
    const int64_t count = int64_t(slots.size());
    bool emptyAfter = false;
    // Looks for a hole behind the source. If the source is the last slot the search starts at that
    // slot itself, which has just been cleared, so a hole is found.
    for (int64_t i = std::min(source + 1, count - 1); i >= 0 && i < count; ++i) emptyAfter = emptyAfter || !slots[size_t(i)];
    // In a full palette with no later hole, a move towards the end takes the source slot out, and
    // the target moves down by one with the slots behind it. With capacity 4, moving B in A B C D
    // to after D starts with n = 4; removing slot 1 leaves A C D, n becomes 3, and B goes in at 3.
    if (!emptyAfter && count >= capacity && source < n) {
        (void)palette.remove(source);
        --n;
    }
    palette.insert(*color, std::min(capacity - 1, std::max(n, int64_t(0))));
}

}  // namespace palettestrip

// MARK: Swatch cell

namespace {

// One slot of the strip. It draws its colour through its own layer: a background colour, a checker
// pattern under it for translucent colours, or a gradient sublayer. The cell knows its slot by
// indexPath and reaches the strip through a weak link set at each dequeue.
class ColorSwatchCell final : public CollectionViewProCell {
public:
    explicit ColorSwatchCell(graphics::Rect frame = {}) : CollectionViewProCell(frame) {}

    std::weak_ptr<ColorPaletteView> colorPaletteView;
    std::shared_ptr<LongPressGestureRecognizer> longPress;

    // Cells are reused, so the gradient and pattern of the former colour are taken away before the
    // new one is applied. Past the empty check a colour without rgba must have a gradient, which
    // is read below without another test.
    void configure(const std::optional<ColorPaletteColor>& color) {
        if (mGradient) mGradient->setHidden(true);
        layer().setBackgroundPattern(nullptr);
        if (!color || color->isEmpty()) {
            setBackgroundColor(ui::Color::clear());
            return;
        }
        if (color->rgba) {
            // The checker lies behind the background colour and shows through as far as the colour
            // is translucent; opaque colours do without it.
            if (color->rgba->a < 1) {
                const auto& checker = Pattern::checker_pattern_image();
                layer().setBackgroundPattern(checker->pixels(), checker->scale(), 0.2);
            }
            setBackgroundColor(ui::Color(graphicsColor(*color->rgba)));
            return;
        }
        // Made the first time this cell shows a gradient and then kept, hidden when not needed. It
        // runs diagonally from one corner to the opposite one.
        if (!mGradient) {
            mGradient = std::make_shared<ui::GradientLayer>();
            mGradient->setStartPoint({0, 0});
            mGradient->setEndPoint({1, 1});
            layer().addSublayer(mGradient);
        }
        std::vector<graphics::Color> colors;
        for (const GradientColor& stop : color->gradient->colors) colors.push_back(graphicsColor(stop.color));
        // A gradient without stops is painted black, so the layer gets at least one colour.
        if (colors.empty()) colors.push_back(graphicsColor(RGBAColor::black));
        mGradient->setColors(std::move(colors));
        mGradient->setFrame(bounds());
        mGradient->setHidden(false);
        setBackgroundColor(ui::Color::clear());
    }

    // The sublayer does not follow the cell's size by itself, so its frame is set again on each
    // layout.
    void layoutSubviews() override {
        CollectionViewProCell::layoutSubviews();
        if (mGradient) mGradient->setFrame(bounds());
    }

private:
    // Null until the cell first shows a gradient.
    std::shared_ptr<ui::GradientLayer> mGradient;
};

constexpr const char* CELL_ID = "cell";

}  // namespace

// MARK: Layout

void ColorPaletteLayout::performLayout(Layout& layout) {
    // Translates the collection's state into the plain values layoutStrip needs, and its result
    // back into item attributes. Without a strip the layout is left untouched; without a palette
    // it has no items.
    const auto strip = paletteView.lock();
    if (!strip) return;
    const auto palette = strip->palette();
    const int64_t capacity = palette ? palette->capacity() : 0;
    const ColorPalette::Slots slots = palette ? palette->colors() : ColorPalette::Slots{};
    const double width = strip->bounds().width();
    std::optional<palettestrip::DragPreview> preview;
    const auto view = collectionView();
    if (CollectionDragSession* session = view ? view->dragSession() : nullptr) {
        palettestrip::DragPreview p;
        const DragState state = view->dragController().state();
        // The dragged swatch is hidden only in these states; in others it shows in its slot again.
        // Associated ids are hidden for as long as the session lists them.
        const bool dropping = state == DragState::dragging || state == DragState::willBeginDrop || state == DragState::didBeginDrop;
        for (int64_t i = 0; i < capacity; ++i) {
            // Ids are rebuilt just as collectionViewProIdForItemAt builds them, so they can be
            // compared with those in the session.
            const GUID id = palettestrip::swatchId(strip->paletteId(), i,
                                                   i < int64_t(slots.size()) ? slots[size_t(i)] : std::nullopt);
            const bool associated = session->associatedIds && session->associatedIds->contains(id);
            p.dragged.push_back(associated || (dropping && session->draggedIds.contains(id)));
        }
        if (session->showDropPlaceholder && session->currentDropTarget) {
            const std::optional<int64_t> target = palettestrip::slotOfSwatchId(session->currentDropTarget->id);
            // No placeholder opens at a swatch that is itself being dragged.
            if (target && session->currentDropIntent == CollectionViewDropProposalIntent::insertAt && !p.dragged[size_t(*target)])
                p.placeholderBefore = *target;
            // After slot 3 is the same as before slot 4. The last slot has none behind it, so no
            // placeholder opens there.
            if (target && session->currentDropIntent == CollectionViewDropProposalIntent::insertAfter &&
                *target + 1 < capacity && !p.dragged[size_t(*target)])
                p.placeholderBefore = *target + 1;
            // A placeholder of zero size takes no room, and the other swatches stay where they
            // are.
            p.placeholderHasSize = session->dropPlaceholderSize.width != 0 || session->dropPlaceholderSize.height != 0;
        }
        preview = std::move(p);
    }
    const palettestrip::StripLayout strip2 = palettestrip::layoutStrip(slots, capacity, width, preview);
    layout.itemsPerSection = std::vector<int64_t>{capacity};
    layout.sectionFrames = {{{0, 0}, strip2.contentSize}};
    layout.contentSize = strip2.contentSize;
    layout.dropPlaceholderFrame = strip2.placeholder;
    // layoutStrip returns one entry per slot up to capacity, so the index is within range.
    for (int64_t i = 0; i < capacity; ++i)
        layout.itemAttributes.push_back({{i, 0}, strip2.slots[size_t(i)].frame, strip2.slots[size_t(i)].alpha});
}

// MARK: ColorPaletteView

std::shared_ptr<ColorPaletteView> ColorPaletteView::make(graphics::Rect frame) {
    // Strips must come from here: the collection needs a weak reference to the view and is not
    // created by the constructor, while layoutSubviews and refresh use it without a check.
    auto view = std::make_shared<ColorPaletteView>(frame);
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    view->addSubview(view->mTitle);
    view->addSubview(view->mMore);
    std::weak_ptr<ColorPaletteView> weak = view;
    view->mCollection = CollectionViewPro::make({{0, palettestrip::TITLE_HEIGHT}, {frame.width(), std::max(0.0, frame.height() - palettestrip::TITLE_HEIGHT)}},
                                                std::make_unique<ColorPaletteLayout>(weak),
                                                std::make_unique<CollectionFadeAnimation>());
    CollectionViewPro& c = *view->mCollection;
    c.setAccessibilityIdentifier("colorPicker/palette/swatches");
    c.setClipsToBounds(true);
    c.layer().setCornerRadius(3);
    c.setBackgroundColor(theme::colors().emptyColorCell);
    // The strip does not scroll itself, which leaves scrolling to the list around it.
    if (const auto scroll = c.scrollView()) scroll->setScrollEnabled(false);
    c.options.dropIntoAnimationShouldReduceSizeToZero = false;
    c.dragController().options.doesNotGenerateHistoryEdits = true;
    c.dataSource = weak;
    c.delegate = weak;
    c.dragDelegate = weak;
    c.dropDelegate = weak;
    c.registerCell(CELL_ID, [weak] {
        auto cell = std::make_shared<ColorSwatchCell>();
        cell->setUp();  // its tap recogniser: a tap chooses the swatch
        // The cell owns the recogniser and the recogniser owns this callback, so a strong
        // reference to the cell would form a cycle.
        std::weak_ptr<ColorSwatchCell> weakCell = cell;
        cell->longPress = std::make_shared<LongPressGestureRecognizer>([weakCell](LongPressGestureRecognizer& rec) {
            const auto self = weakCell.lock();
            const auto strip = self ? self->colorPaletteView.lock() : nullptr;
            // Acts on the start of the hold alone, so later states of the same press do not open
            // further popovers.
            if (strip && rec.state() == ui::GestureRecognizer::State::began)
                strip->showDeletePopover(self->indexPath.item, self);
        });
        cell->longPress->doesNotGenerateHistoryEdits();
        // Lets the hold be recognised together with other gestures on the same swatch.
        setUniversalDelegate(*cell->longPress, std::make_shared<UniversalGestureRecognizerDelegate>(
                                                   UniversalGestureRecognizerDelegate::Options::simultaneous));
        cell->addGestureRecognizer(cell->longPress);
        return cell;
    });
    view->addSubview(view->mCollection);
    view->mTitle->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->didEditName();
    });
    view->mMore->onPress = [weak] {
        if (const auto self = weak.lock()) self->showMoreMenu();
    };
    return view;
}

ColorPaletteView::ColorPaletteView(graphics::Rect frame)
    : ui::View(frame), mTitle(TextField::make({{0, 2}, {300, 20}})), mMore(Button::make(ui::ButtonType::system)) {
    setAccessibilityIdentifier("colorPicker/palette");
    mTitle->setFont(theme::sized(theme::fontPrimary(), 15));
    mTitle->setTextColor(theme::colors().foreground_60);
    // The title is a text field but reads as a label; beginRename makes it editable for the length
    // of one edit.
    mTitle->setUserInteractionEnabled(false);
    mTitle->setAccessibilityIdentifier("colorPicker/palette/title");
    mMore->setImage(Icon::general_more.image());
    mMore->setTintColor(theme::colors().foreground_60);
    mMore->setAccessibilityIdentifier("colorPicker/palette/more");
    // Hidden until refresh has read showMoreButton, which the owner sets after construction.
    mMore->setHidden(true);
}

ColorPaletteView::~ColorPaletteView() = default;

// Asked for anew at each use, since the owner may have moved on to another palette. Null when the
// owner is gone.
std::shared_ptr<ColorPalette> ColorPaletteView::palette() {
    const auto owner = delegate.lock();
    return owner ? owner->getPalette(*this) : nullptr;
}

void ColorPaletteView::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    // The height is held at zero or above for views lower than the title row.
    mCollection->setFrame({{0, palettestrip::TITLE_HEIGHT}, {b.width(), std::max(0.0, b.height() - palettestrip::TITLE_HEIGHT)}});
    mMore->setFrame({{b.width() - 60, 0}, {60, 22}});
}

// With a delegate present, getPalette must return a palette here. The id is stored before the
// reload because the reload asks for swatch ids built from it.
void ColorPaletteView::refresh() {
    const auto owner = delegate.lock();
    if (!owner) return;
    const auto shown = owner->getPalette(*this);
    mPaletteId = shown->id();
    // The palette of recent colours is recognised by its fixed id and gets a localised title in
    // place of its stored name.
    mTitle->setText(shown->id().text() == ColorPaletteManager::RECENT_COLORS_ID ? localized("color_picker.recent_colors")
                                                                               : shown->name());
    mCollection->reloadData(false);
    mMore->setHidden(!showMoreButton);
}

// Counts capacity rather than colours, so empty slots have cells too and can be tapped or dropped
// on.
int64_t ColorPaletteView::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    const auto shown = palette();
    return shown ? shown->capacity() : 0;
}

GUID ColorPaletteView::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const auto shown = palette();
    return palettestrip::swatchId(mPaletteId, indexPath.item, shown ? shown->colorAt(indexPath.item) : std::nullopt);
}

std::shared_ptr<CollectionViewProCell> ColorPaletteView::collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                                        PMIndexPath indexPath) {
    auto cell = std::static_pointer_cast<ColorSwatchCell>(collectionView.dequeueReusableCell(CELL_ID, indexPath));
    cell->colorPaletteView = std::static_pointer_cast<ColorPaletteView>(shared_from_this());
    const auto shown = palette();
    cell->setAccessibilityIdentifier("colorPicker/palette/swatch/" + std::to_string(indexPath.item));
    cell->configure(shown ? shown->colorAt(indexPath.item) : std::nullopt);
    return cell;
}

// A filled slot reports its colour even where changes are not allowed. An empty one takes the
// owner's working colour, provided there is one and the strip may be modified.
void ColorPaletteView::tapSlot(int64_t index) {
    const auto owner = delegate.lock();
    const auto shown = owner ? owner->getPalette(*this) : nullptr;
    if (!shown) return;
    if (const auto color = shown->colorAt(index)) {
        owner->colorPaletteViewDidSelect(*this, *color);
        return;
    }
    const std::optional<ColorPaletteColor> color = owner->getColorForInsertion(*this);
    if (!color || !allowUserModification) return;
    shown->insert(*color, index);
    refresh();
}

void ColorPaletteView::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) { tapSlot(cell.indexPath.item); }

// Opens only over a filled slot of a strip that may be modified. The row remembers the slot's
// index, not its colour, and looks the palette up again when tapped.
void ColorPaletteView::showDeletePopover(int64_t index, const std::shared_ptr<ui::View>& anchor) {
    const auto owner = delegate.lock();
    const auto shown = owner ? owner->getPalette(*this) : nullptr;
    if (!shown || !allowUserModification || !shown->colorAt(index)) return;
    const auto presenter = owner->getViewController();
    if (!presenter) return;
    auto menu = std::make_shared<ActionsPopover>();
    std::weak_ptr<ColorPaletteView> weak = std::static_pointer_cast<ColorPaletteView>(shared_from_this());
    menu->actions.push_back({{{"editor.delete", Icon::layer_controls_delete.image(), [weak, index] {
                                  const auto self = weak.lock();
                                  const auto p = self ? self->palette() : nullptr;
                                  if (!p) return;
                                  (void)p->clearSlot(index);
                                  self->refresh();
                              }}}});
    menu->options.accessibilityId = "colorPicker/palette/colorActions";
    // Kept so that a drag starting from the same hold can close the popover.
    mDeletePopover = present(*presenter, menu, anchor, std::nullopt, {PopoverArrowDirection::down}, true);
}

void ColorPaletteView::showMoreMenu() {
    const auto owner = delegate.lock();
    const auto presenter = owner ? owner->getViewController() : nullptr;
    const auto shown = owner ? owner->getPalette(*this) : nullptr;
    if (!presenter || !shown) return;
    const ColorPaletteHandle handle = shown->handle();
    std::weak_ptr<ColorPaletteView> weak = std::static_pointer_cast<ColorPaletteView>(shared_from_this());
    // While the view still shows the palette the menu was opened for: a row handed another
    // palette since would set that one as current or rename it.
    const auto withOwner = [weak, handle](auto action) {
        // The palette is compared when the row is tapped, not when the menu is built. Both
        // references are weak, so after the view or its owner has gone the tap does nothing.
        return [weak, handle, action] {
            const auto self = weak.lock();
            const auto o = self ? self->delegate.lock() : nullptr;
            const auto palette = o ? o->getPalette(*self) : nullptr;
            if (palette && palette->handle() == handle) action(*self, *o);
        };
    };
    std::vector<ActionsPopover::Action> actions;
    if (!owner->isCurrentPalette(*this))
        actions.push_back({"editor.set_as_current", Icon::actions_select_as_current.image(),
                           withOwner([](ColorPaletteView& v, ColorPaletteViewDelegate& o) { o.colorPaletteViewSetAsCurrent(v); })});
    actions.push_back({"editor.rename", Icon::actions_rename.image(),
                       withOwner([](ColorPaletteView& v, ColorPaletteViewDelegate&) { v.beginRename(); })});
    actions.push_back({"share", Icon::actions_export.image(), withOwner([handle](ColorPaletteView& v, ColorPaletteViewDelegate& o) {
                           o.colorPaletteViewShare(v, handle);
                       })});
    actions.push_back({"import", Icon::actions_import.image(),
                       withOwner([](ColorPaletteView& v, ColorPaletteViewDelegate& o) { o.colorPaletteViewImportNewPalette(v); })});
    // Deleting is the owner's decision, so a palette it wants to keep has no such row.
    if (owner->colorPaletteViewCanDelete(*this, handle))
        actions.push_back({"editor.delete", Icon::layer_controls_delete.image(),
                           withOwner([handle](ColorPaletteView& v, ColorPaletteViewDelegate& o) { o.colorPaletteViewDelete(v, handle); })});
    auto menu = std::make_shared<ActionsPopover>();
    menu->actions.push_back({std::move(actions)});
    menu->options.actionHeight = 44;
    menu->options.width = 200;
    menu->options.tintColor = theme::colors().foreground_80;
    menu->options.accessibilityId = "colorPicker/palette/actions";
    (void)present(*presenter, menu, mMore, std::nullopt, {PopoverArrowDirection::right}, true);
}

// Touches have to be enabled before the field is asked to take the keyboard focus.
void ColorPaletteView::beginRename() {
    mTitle->setUserInteractionEnabled(true);
    (void)mTitle->becomeFirstResponder();
}

// Runs when editing ends and stores the text as it stands, along with a new modification date. The
// field goes back to being a label even if the palette has gone meanwhile.
void ColorPaletteView::didEditName() {
    if (const auto shown = palette()) {
        shown->setName(mTitle->text());
        shown->setLastModifiedDate(Date::now());
    }
    mTitle->setUserInteractionEnabled(false);
}

// An empty slot, or a strip that may not be modified, yields null and so has nothing to drag.
std::shared_ptr<DragData> ColorPaletteView::collectionViewProDragDataFor(CollectionViewPro&, CollectionViewProCell& cell,
                                                                         graphics::Point) {
    const auto shown = palette();
    if (!shown || !allowUserModification) return nullptr;
    const auto color = shown->colorAt(cell.indexPath.item);
    if (!color) return nullptr;
    return std::make_shared<DragData>(*color);
}

void ColorPaletteView::collectionViewProWillBeginDragWith(CollectionViewPro&, CollectionDragSession&) {
    // The hold that opens the delete popover can turn into a drag; the popover then closes at
    // once, unless it is already on its way out.
    if (const auto popover = mDeletePopover.lock(); popover && !popover->isBeingDismissed()) popover->dismiss(false);
    if (const auto owner = delegate.lock()) owner->colorPaletteViewWillBeginDrag(*this);
}

// A cancelled drag reports its end to the owner just as a finished drop does, so each begin is
// matched.
void ColorPaletteView::collectionViewProDidCancelDragWith(CollectionViewPro&, CollectionDragSession*) {
    if (const auto owner = delegate.lock()) owner->colorPaletteViewDidEndDrag(*this);
}

// Over a filled slot the swatch goes in beside it, left or right; over an empty slot it goes into
// that slot.
std::shared_ptr<CollectionViewDropProposal> ColorPaletteView::collectionViewProDropProposalFor(CollectionViewPro&,
                                                                                              CollectionViewProCell& cell,
                                                                                              CollectionDragSession&) {
    const auto shown = palette();
    if (shown && shown->colorAt(cell.indexPath.item))
        return std::make_shared<CollectionViewInsertAtProposal>(CollectionViewInsertAtProposal::Axis::horizontal);
    return std::make_shared<CollectionViewInsertIntoProposal>();
}

// An id without a readable slot counts as no destination, which sends the swatch to the last slot.
// The after flag is then dropped, as there is no slot for it to refer to.
void ColorPaletteView::performDrop(int64_t source, const std::optional<GUID>& destination, bool after) {
    const auto shown = palette();
    if (!shown) return;
    const std::optional<int64_t> slot = destination ? palettestrip::slotOfSwatchId(*destination) : std::nullopt;
    palettestrip::dropSwatch(*shown, source, slot, after && slot.has_value());
}

void ColorPaletteView::collectionViewProPerformDropWith(CollectionViewPro&, CollectionViewProDropCoordinator& coordinator) {
    // The strip moves one swatch per drop, so the first item is used and any others are ignored.
    // The palette changes before the drop is started below.
    if (!coordinator.dragSession.dragItems.empty())
        performDrop(coordinator.dragSession.dragItems.front()->sourceIndexPath.item, coordinator.destinationCellId,
                    coordinator.dropIntent == CollectionViewDropIntent::insertAfter);
    // Starts the standard drop unless one has been started already.
    if (!coordinator.didInitiateDrop) coordinator.dropAutomatic();
    if (const auto owner = delegate.lock()) owner->colorPaletteViewDidEndDrag(*this);
}

}  // namespace pemlark
