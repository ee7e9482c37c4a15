/*
 * Builds a fixed-size card from three layers of content: a blur that fills it, two centred labels,
 * and two buttons along the bottom edge. The labels are placed by constraints against the card,
 * the buttons by frames computed once from the card's size. The caller's two actions are moved
 * into the buttons, so the returned view is all that the caller has to keep.
 */
#include "engine/ui/library/BackupReminderView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/VisualEffectView.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <utility>

namespace pemlark {

namespace {

// The card's title and description, narrower than the card by the margins.
constexpr double BACKUP_TITLE_TOP = 14;
constexpr double BACKUP_TITLE_HEIGHT = 25;
constexpr double BACKUP_DESCRIPTION_TOP = 4;
constexpr double BACKUP_DESCRIPTION_HEIGHT = 60;
constexpr double BACKUP_TEXT_MARGINS = 40;
}  // namespace

std::shared_ptr<ui::View> makeBackupReminderView(std::function<void()> onConfirm, std::function<void()> onSkip) {
    auto card = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {260, 160}});
    card->setAccessibilityIdentifier("backup_reminder");

    // Added before the labels and buttons, so that it lies beneath them. The corner radius and the
    // clipping belong together: without the clipping the material would fill the corners.
    auto blur = std::make_shared<ui::VisualEffectView>(ui::BlurEffect::make(ui::BlurEffectStyle::systemMaterial));
    blur->setTranslatesAutoresizingMaskIntoConstraints(false);
    blur->layer().setCornerRadius(8);
    blur->setClipsToBounds(true);
    card->addSubview(blur);
    ui::fill(card, blur);

    // Makes a centred bold label and adds it to the card at once, because the constraints
    // activated below need both views in one hierarchy.
    const auto label = [&](double size, const ui::Color& color) {
        auto l = std::make_shared<ui::Label>();
        l->setTranslatesAutoresizingMaskIntoConstraints(false);
        l->setTextAlignment(ui::TextAlignment::center);
        l->setFont(theme::sized(theme::fontPrimaryBold(), size));
        l->setTextColor(color);
        card->addSubview(l);
        return l;
    };
    auto title = label(18, theme::colors().foreground_90);
    // From the top, the title takes 14 to 39 and the description 43 to 103, which leaves 7 points
    // above the buttons at 110. Both are 260 - 40 = 220 wide.
    ui::LayoutConstraint::activate({title->topAnchor().constraint(card->topAnchor(), BACKUP_TITLE_TOP),
                                    title->centerXAnchor().constraint(card->centerXAnchor()),
                                    title->heightAnchor().constraintEqualToConstant(BACKUP_TITLE_HEIGHT),
                                    title->widthAnchor().constraint(card->widthAnchor(), 1, -BACKUP_TEXT_MARGINS)});
    auto description = label(12, theme::colors().foreground_50);
    description->setNumberOfLines(0);
    ui::LayoutConstraint::activate({description->topAnchor().constraint(title->bottomAnchor(), BACKUP_DESCRIPTION_TOP),
                                    description->centerXAnchor().constraint(card->centerXAnchor()),
                                    description->heightAnchor().constraintEqualToConstant(BACKUP_DESCRIPTION_HEIGHT),
                                    description->widthAnchor().constraint(card->widthAnchor(), 1, -BACKUP_TEXT_MARGINS)});

    // The two buttons touch: skip ends where confirm starts.
    const double w = card->frame().size.width, h = card->frame().size.height;
    // With the 260 × 160 card, y is 110 and 240 points are shared out: skip runs from 10 to 91.6
    // and confirm from 91.6 to 250. The shares 0.34 and 0.66 must add up to 1 for the edges to
    // meet.
    const double y = h - 40 - 10;
    auto skip = Button::make(ui::ButtonType::custom, {{10, y}, {(w - 20) * 0.34, 40}});
    auto confirm = Button::make(ui::ButtonType::custom, {{w - (w - 20) * 0.66 - 10, y}, {(w - 20) * 0.66, 40}});
    skip->setAccessibilityIdentifier("backup_reminder/skip");
    confirm->setAccessibilityIdentifier("backup_reminder/confirm");
    card->addSubview(skip);
    card->addSubview(confirm);
    styleCTAButton(*confirm);
    // Set after the button's style, so that this font is the one that stays.
    confirm->titleLabel()->setFont(theme::sized(theme::fontPrimaryBold(), 17));
    skip->setTitleColor(theme::colors().foreground_80);

    title->setText(localized("alert.backup.reminder.title"));
    description->setText(localized("alert.backup.reminder.description"));
    confirm->setTitle(localized("alert.backup.reminder.confirm"));
    skip->setTitle(localized("alert.backup.reminder.skip"));
    confirm->onPress = std::move(onConfirm);
    skip->onPress = std::move(onSkip);

    styleLikePopoverWithoutBorder(*card);
    // Last, so that the card ends with a clear background behind the blur whatever the popover
    // style sets.
    card->setBackgroundColor(ui::Color::clear());
    return card;
}

}  // namespace pemlark
