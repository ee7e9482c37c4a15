/*
 * Places the data source's items in wrapping rows and describes section titles, separators and
 * backgrounds as attributes, from which views are later picked and filled. One pass of
 * performLayout moves a single y position down through the sections, asking the delegate for sizes
 * and spacings and the drag session for what to hide, dim or make room for. The kind of an
 * attributes object ties the rest together: supplementaryCell chooses the view by it, and areEqual
 * compares two objects only within one kind. The identifiers registered for the views are the ones
 * supplementaryCell dequeues with.
 */
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <string>

namespace pemlark {
namespace {

std::string sizeText(graphics::Size s) {
    return "(" + std::to_string(s.width) + ", " + std::to_string(s.height) + ")";
}

// Where the placeholder goes and how large it is, when this layout shows one for the drag.
struct PlaceholderRule {
    GUID targetId;
    bool after = false;  // insertAfter: in front of the item after the target
    graphics::Size size;
};

// Decides whether this pass makes room for a drop. The view's own session comes first; without
// one, a forwarded session is used together with its source view, whose controller then answers
// for the drag. The result is empty unless that controller's drop delegate is this view, a target
// is known and the intent is insertAt or insertAfter.
std::optional<PlaceholderRule> placeholderRule(CollectionViewPro& view, const CollectionFlowLayout& layout) {
    if (!layout.showDropPlaceholders) return std::nullopt;
    CollectionDragSession* session = view.dragSession();
    // Keeps the source view alive to the end of the function, because its controller is used by
    // reference.
    std::shared_ptr<CollectionViewPro> controllerOwner;
    if (!session) {
        session = view.forwardedSession();
        controllerOwner = view.forwardedSourceView();
        if (!session || !controllerOwner) return std::nullopt;
    }
    DragAndDropController& controller = controllerOwner ? controllerOwner->dragController() : view.dragController();
    // The cast gives the address of the view's DropDelegate base, which is what the controller's
    // pointer can be compared with.
    if (controller.dropDelegate.lock().get() != static_cast<DropDelegate*>(&view)) return std::nullopt;
    if (!session->showDropPlaceholder || !session->currentDropTarget) return std::nullopt;
    const auto intent = session->currentDropIntent;
    if (intent != CollectionViewDropProposalIntent::insertAt && intent != CollectionViewDropProposalIntent::insertAfter)
        return std::nullopt;
    return PlaceholderRule{session->currentDropTarget->id, intent == CollectionViewDropProposalIntent::insertAfter,
                           session->dropPlaceholderSize};
}

}  // namespace

double CollectionFlowLayoutDelegate::contentWidth(CollectionFlowLayout& layout) {
    auto view = layout.collectionView();
    if (!view) fatalError("CollectionFlowLayout: no collection view");
    return view->bounds().size.width;
}
double CollectionFlowLayoutDelegate::heightForEmptySection(CollectionFlowLayout&) { return 0; }
double CollectionFlowLayoutDelegate::rowSpacing(CollectionFlowLayout&) { return 0; }
double CollectionFlowLayoutDelegate::rowSpacingBefore(PMIndexPath, CollectionFlowLayout&) { return 0; }
double CollectionFlowLayoutDelegate::itemSpacing(CollectionFlowLayout&) { return 0; }
bool CollectionFlowLayoutDelegate::collectionFlowLayoutShouldShowSeparatorAfterSection(int64_t) { return false; }
double CollectionFlowLayoutDelegate::collectionFlowLayoutSeparatorPaddingAfterSection(int64_t) { return 0; }
double CollectionFlowLayoutDelegate::collectionFlowLayoutSeparatorLineHeightAfterSection(int64_t) { return 1; }
ui::Color CollectionFlowLayoutDelegate::collectionFlowLayoutSeparatorColorAfterSection(int64_t) {
    return CollectionFlowLayout::separatorColor();
}
std::optional<SectionBackgroundConfig> CollectionFlowLayoutDelegate::collectionFlowLayoutSectionBackgroundForSection(
    int64_t) {
    return std::nullopt;
}
std::optional<SectionTitleConfig> CollectionFlowLayoutDelegate::collectionFlowLayoutTitleForSection(int64_t) {
    return std::nullopt;
}

ui::Color CollectionFlowLayout::separatorColor() {
    static const ui::Color c = ui::Color::pair({0.24, 0.24, 0.26, 0.29}, {0.33, 0.33, 0.35, 0.6});
    return c;
}

// A fixed itemSize wins over the delegate, and with neither the size is zero. performLayout
// applies the same order itself instead of calling this method, so a change here has to be made
// there too.
graphics::Size CollectionFlowLayout::sizeForItem(PMIndexPath indexPath) {
    if (itemSize) return *itemSize;
    if (auto d = delegate.lock()) return d->sizeForItem(indexPath);
    return {};
}

// Each identifier must stay paired with the view class that supplementaryCell expects to get back
// for it.
void CollectionFlowLayout::registerSupplementaryCells() {
    auto view = collectionView();
    if (!view) fatalError("CollectionFlowLayout: no collection view");
    view->registerSupplementaryCell<Separator>(SEPARATOR_CELL);
    view->registerSupplementaryCell<SectionBackground>(SECTION_BACKGROUND_CELL);
    view->registerSupplementaryCell<SectionTitle>(SECTION_TITLE_CELL);
}

std::shared_ptr<CollectionViewProSupplementaryCell> CollectionFlowLayout::supplementaryCell(
    const SupplementaryAttributesPtr& attributes) {
    auto view = collectionView();
    if (!view) fatalError("CollectionFlowLayout: no collection view");
    if (dynamic_cast<const SeparatorAttributes*>(attributes.get())) {
        auto cell = view->dequeueReusableSupplementaryCell(SEPARATOR_CELL);
        cell->setBackgroundColor(ui::Color::clear());
        // A reused cell may still show an earlier line, so it is asked to draw again.
        cell->setNeedsDisplay();
        return cell;
    }
    if (dynamic_cast<const SectionBackgroundAttributes*>(attributes.get()))
        return view->dequeueReusableSupplementaryCell(SECTION_BACKGROUND_CELL);
    if (dynamic_cast<const SectionTitleAttributes*>(attributes.get()))
        return view->dequeueReusableSupplementaryCell(SECTION_TITLE_CELL);
    fatalError("Unknown supplementary cell type");
}

// Compares the shared fields and then those of the kind. Fonts and buttons are compared by
// pointer. Functions have no equality, so for onTap only its presence counts: two different
// handlers compare equal, a handler and none do not. Different kinds, or a kind unknown here, are
// unequal.
bool CollectionFlowLayout::areEqual(const SupplementaryItemLayoutAttributes& a,
                                    const SupplementaryItemLayoutAttributes& b) {
    const auto base = [&] { return a.id == b.id && a.frame == b.frame && a.alpha == b.alpha; };
    if (auto* x = dynamic_cast<const SectionTitleAttributes*>(&a)) {
        auto* y = dynamic_cast<const SectionTitleAttributes*>(&b);
        return y && base() && x->title == y->title && x->font == y->font && x->color == y->color &&
               x->button == y->button && x->trailingButtonPadding == y->trailingButtonPadding &&
               bool(x->onTap) == bool(y->onTap);
    }
    if (auto* x = dynamic_cast<const SectionBackgroundAttributes*>(&a)) {
        auto* y = dynamic_cast<const SectionBackgroundAttributes*>(&b);
        return y && base() && x->color == y->color && x->cornerRadius == y->cornerRadius;
    }
    if (auto* x = dynamic_cast<const SeparatorAttributes*>(&a)) {
        auto* y = dynamic_cast<const SeparatorAttributes*>(&b);
        return y && base() && x->lineHeight == y->lineHeight && x->padding == y->padding && x->color == y->color;
    }
    return false;
}

void CollectionFlowLayout::performLayout(Layout& layout) {
    auto view = collectionView();
    if (!view) fatalError("CollectionFlowLayout: no collection view");
    auto d = delegate.lock();
    auto source = view->dataSource.lock();
    // The layout's own contentWidth comes first, then the delegate's answer, then the width of the
    // view's bounds.
    const double W = contentWidth ? *contentWidth : d ? d->contentWidth(*this) : view->bounds().size.width;
    const ui::EdgeInsets in = view->contentInset;
    const double RS = d ? d->rowSpacing(*this) : 0;
    const int64_t N = source ? source->numberOfSections(*view) : 0;
    // The clamp to zero keeps a negative section count from turning into a huge size in the cast.
    layout.itemsPerSection = std::vector<int64_t>(static_cast<size_t>(std::max<int64_t>(N, 0)), 0);
    layout.sectionFrames.assign(static_cast<size_t>(std::max<int64_t>(N, 0)), graphics::Rect{});
    const double A = W - (in.left + in.right);
    // The right limit for items. With W 320 and side insets of 10, A is 300 and E is 310. Items
    // 100 wide with spacing 10 start at 10 and 120; a third would run from 230 to 330, past E, so
    // it wraps.
    const double E = in.left + A;
    double y = in.top;
    const auto placeholder = placeholderRule(*view, *this);
    CollectionDragSession* session = view->dragSession();
    // Dragged items count as held only in the states that isHeldByDragState accepts, while
    // associated items are hidden or dimmed for as long as the session exists.
    const bool heldByState = session && isHeldByDragState(view->dragController().state());
    const double itemSpacingValue = d ? d->itemSpacing(*this) : 0;

    for (int64_t s = 0; s < N; ++s) {
        const int64_t n = source->collectionViewProNumberOfItemsInSection(*view, s);
        const double sectionTop = y;
        if (auto C = d ? d->collectionFlowLayoutTitleForSection(s) : std::nullopt) {
            auto t = std::make_shared<SectionTitleAttributes>();
            t->id = GUID("col-sec-tit-" + std::to_string(s));
            t->frame = {{in.left + C->inset.left, sectionTop + C->inset.top},
                        {A - (C->inset.left + C->inset.right), C->height - (C->inset.top + C->inset.bottom)}};
            t->title = C->title;
            t->font = C->font;
            t->color = C->color;
            t->button = C->button;
            t->trailingButtonPadding = C->trailingButtonPadding;
            t->onTap = C->onTap;
            layout.supplementaryAttributes.push_back(std::move(t));
            // The items start below the full height, since the insets only shrink the title view.
            // Height 40 with insets of 8 above and 4 below gives a view 28 high, and the items
            // still begin 40 below the section's top.
            y = sectionTop + C->height;
        }
        double x = in.left, rowHeight = 0;
        int64_t placed = 0;
        std::optional<GUID> previousId;
        for (int64_t i = 0; i < n; ++i) {
            const PMIndexPath ip{i, s};
            GUID id = source->collectionViewProIdForItemAt(*view, ip);
            double alpha = 1;
            if (session && ((heldByState && session->draggedIds.contains(id)) ||
                            (session->associatedIds && session->associatedIds->contains(id)))) {
                // A hidden item takes no space, is not counted in placed and does not become
                // previousId. The others keep the data source's numbering: hiding item 1 of 3
                // leaves paths 0 and 2 with a count of 2.
                if (std::holds_alternative<Hide>(hiddenCellMode)) continue;
                // The variant has just two alternatives and Hide has already been handled, so this
                // get cannot throw.
                alpha = std::get<ReduceOpacity>(hiddenCellMode).alpha;
            }
            ++placed;
            const double P = usesPerItemRowSpacing && d ? d->rowSpacingBefore(ip, *this) : 0;
            // The first match takes the placeholder, and the frame it sets blocks any further one;
            // this relies on the layout being reset before the pass. For insertAfter the test
            // looks at the item placed before this one in the section, and an empty previousId
            // matches nothing. A size of zero in both directions shows no placeholder.
            if (placeholder && !layout.dropPlaceholderFrame &&
                (placeholder->after ? previousId == placeholder->targetId : id == placeholder->targetId) &&
                (placeholder->size.width != 0 || placeholder->size.height != 0)) {
                const graphics::Size ps = placeholder->size;
                // The placeholder wraps by the same rule as an item and pushes the current item to
                // the right, which may in turn wrap that item.
                if (x + ps.width > E) {
                    y = y + rowHeight + RS + P;
                    x = in.left;
                    rowHeight = 0;
                }
                layout.dropPlaceholderFrame = graphics::Rect{{x, y}, ps};
                rowHeight = std::max(rowHeight, ps.height);
                x += ps.width;
            }
            const graphics::Size size = itemSize ? *itemSize : d ? d->sizeForItem(ip) : graphics::Size{};
            if (size.width > A)
                Logger::shared().warning("The cell at index path " + ip.description() + " is larger (" +
                                         sizeText(size) + ") than the layout width " + std::to_string(A));
            // Only the item's own width is tested, so the spacing after the last item of a row
            // never forces a wrap. An item ending exactly at E still fits. On a wrap, y moves past
            // the tallest thing in the finished row plus the row spacing, and P adds the extra
            // asked for by the item that starts the new row.
            if (x + size.width > E) {
                y = y + rowHeight + RS + P;
                rowHeight = size.height > 0 ? size.height : 0;
                x = in.left;
            } else {
                rowHeight = std::max(rowHeight, size.height);
            }
            layout.itemAttributes.push_back({ip, {{x, y}, size}, alpha});
            x = x + size.width + itemSpacingValue;
            previousId = std::move(id);
        }
        // Row spacing also follows the last row: with y 50, a row height of 40 and RS 8, the
        // section's content ends at 98. The test uses n, the data source's count, so a section
        // whose items are all hidden is not treated as empty.
        double bottom = n > 0 ? y + rowHeight + RS : y + RS + (d ? d->heightForEmptySection(*this) : 0);
        if (d && d->collectionFlowLayoutShouldShowSeparatorAfterSection(s)) {
            const double lineHeight = d->collectionFlowLayoutSeparatorLineHeightAfterSection(s);
            const double padding = d->collectionFlowLayoutSeparatorPaddingAfterSection(s);
            const ui::Color color = d->collectionFlowLayoutSeparatorColorAfterSection(s);
            const double H = lineHeight + 2 * padding;
            if (lineHeight > 0 && !(color == ui::Color::clear())) {
                auto sep = std::make_shared<SeparatorAttributes>();
                // The identifier comes from the section number, so the next pass yields the same
                // one and the separator can be updated instead of replaced. The prefix keeps it
                // apart from the section's title and background.
                sep->id = GUID("col-sec-sep-" + std::to_string(s));
                sep->frame = {{0, bottom}, {W, H}};
                sep->lineHeight = lineHeight;
                sep->padding = padding;
                sep->color = color;
                layout.supplementaryAttributes.push_back(std::move(sep));
            }
            // The space is added even when no line was made, so a clear colour works as a plain
            // gap: height 1 with padding 8 adds 17.
            bottom += H;
        }
        // The background can be sized only now, when the title, rows and separator have fixed the
        // section's bottom. Its attributes therefore come after theirs in the list.
        const double sectionHeight = bottom - sectionTop;
        if (auto G = d ? d->collectionFlowLayoutSectionBackgroundForSection(s) : std::nullopt) {
            auto bg = std::make_shared<SectionBackgroundAttributes>();
            bg->id = GUID("col-sec-bg-" + std::to_string(s));
            bg->frame = {{in.left + G->inset.left, sectionTop + G->inset.top},
                         {W - (G->inset.left + G->inset.right), sectionHeight - (G->inset.top + G->inset.bottom)}};
            bg->color = G->color;
            bg->cornerRadius = G->cornerRadius;
            layout.supplementaryAttributes.push_back(std::move(bg));
        }
        layout.sectionFrames[static_cast<size_t>(s)] = {{in.left, sectionTop}, {W, sectionHeight}};
        (*layout.itemsPerSection)[static_cast<size_t>(s)] = placed;
        y = bottom;
    }
    layout.contentSize = {W, y + in.bottom};
}

}  // namespace pemlark
