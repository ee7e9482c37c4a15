// The flow layout's supplementary views: separator line, section background, section title.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

// Fills one rectangle across the view's width, starting padding below the top. The frame from
// performLayout is lineHeight + 2 * padding high, so a line of 1 with padding 8 covers y 8 to 9 of
// 17. With no attributes, or attributes of another kind, the cast gives null and nothing is drawn.
void CollectionFlowLayout::Separator::draw(graphics::BitmapContext& context) {
    auto* a = dynamic_cast<const SeparatorAttributes*>(attributes().get());
    if (!a) return;
    context.setFillColor(resolvedColor(a->color));
    const graphics::Rect line{{0, a->padding}, {bounds().size.width, a->lineHeight}};
    context.fill(std::span<const graphics::Rect>(&line, 1));
}

void CollectionFlowLayout::SectionBackground::attributesDidChange() {
    auto* a = dynamic_cast<const SectionBackgroundAttributes*>(attributes().get());
    if (!a) return;
    setBackgroundColor(a->color);
    layer().setCornerRadius(a->cornerRadius);
    // The frame can span the whole section, so the background must not take touches meant for the
    // items.
    setUserInteractionEnabled(false);
}

CollectionFlowLayout::SectionTitle::SectionTitle(graphics::Rect frame)
    : CollectionViewProSupplementaryCell(frame), label(std::make_shared<ui::Label>()) {}

void CollectionFlowLayout::SectionTitle::setUp() { addSubview(label); }

void CollectionFlowLayout::SectionTitle::layoutSubviews() {
    CollectionViewProSupplementaryCell::layoutSubviews();
    label->setFrame(bounds());  // the label fills the title
}

void CollectionFlowLayout::SectionTitle::attributesDidChange() {
    auto* a = dynamic_cast<const SectionTitleAttributes*>(attributes().get());
    if (!a) return;
    label->setText(a->title);
    if (a->font) label->setFont(a->font);
    label->setTextColor(a->color);
    // Buttons are compared by identity, so the same button stays in place and only a different one
    // is swapped in. It is centred vertically and set in from the trailing edge: a 60 by 30 button
    // with padding 12 in a 300 by 44 title lands at x 228, y 7.
    if (a->button != button) {
        if (button) button->removeFromSuperview();
        button = a->button;
        if (button) {
            const graphics::Size bs = button->frame().size;
            button->setFrame({{a->frame.size.width - bs.width - a->trailingButtonPadding,
                               (a->frame.size.height - bs.height) * 0.5},
                              bs});
            addSubview(button);
        }
    }
    auto tap = mTapRec.lock();
    if (a->onTap) {
        onTap = a->onTap;
        if (!tap) {
            // The closure holds the title weakly, so the recognizer does not keep its own view
            // alive. It reads onTap at tap time, so a later handler needs no new recognizer.
            std::weak_ptr<SectionTitle> weak = std::static_pointer_cast<SectionTitle>(shared_from_this());
            auto r = std::make_shared<TapGestureRecognizer>([weak] {
                if (auto self = weak.lock(); self && self->onTap) self->onTap(*self);
            });
            addGestureRecognizer(r);
            mTapRec = r;
            tap = r;
        }
        tap->setEnabled(true);
    } else if (tap) {
        // The recognizer stays attached but disabled, ready for attributes that bring a handler
        // again.
        tap->setEnabled(false);
    }
}

bool CollectionFlowLayout::SectionTitle::pointInside(graphics::Point p, const ui::Event* event) const {
    // A button taller than the title reaches past its bounds: 30 high in a title of 20, it spans y
    // -5 to 25. Testing its frame first keeps those parts touchable.
    if (button && button->frame().size.width > 0) {
        const graphics::Rect f = button->frame();
        if (p.x >= f.minX() && p.x < f.maxX() && p.y >= f.minY() && p.y < f.maxY()) return true;
    }
    return CollectionViewProSupplementaryCell::pointInside(p, event);
}

std::shared_ptr<ui::View> CollectionFlowLayout::SectionTitle::hitTest(graphics::Point p, const ui::Event* event) {
    if (button) {
        const graphics::Rect f = button->frame();
        if (p.x >= f.minX() && p.x < f.maxX() && p.y >= f.minY() && p.y < f.maxY()) return button;
    }
    return CollectionViewProSupplementaryCell::hitTest(p, event);
}

}  // namespace pemlark
