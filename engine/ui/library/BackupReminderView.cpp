#include "engine/ui/library/BackupReminderView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/Color.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/VisualEffectView.hpp"

#include <utility>

namespace pemlark {

std::shared_ptr<ui::View> makeBackupReminderView(std::function<void()> onConfirm, std::function<void()> onSkip) {
    auto card = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {260, 160}});
    card->setAccessibilityIdentifier("backup_reminder");

    auto blur = std::make_shared<ui::VisualEffectView>(ui::BlurEffect::make(ui::BlurEffectStyle::systemMaterial));
    blur->setTranslatesAutoresizingMaskIntoConstraints(false);
    blur->layer().setCornerRadius(8);
    blur->setClipsToBounds(true);
    card->addSubview(blur);
    ui::fill(card, blur);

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
    ui::LayoutConstraint::activate({title->topAnchor().constraint(card->topAnchor(), 14),
                                    title->centerXAnchor().constraint(card->centerXAnchor()),
                                    title->heightAnchor().constraintEqualToConstant(25),
                                    title->widthAnchor().constraint(card->widthAnchor(), 1, -40)});
    auto description = label(12, theme::colors().foreground_50);
    description->setNumberOfLines(0);
    ui::LayoutConstraint::activate({description->topAnchor().constraint(title->bottomAnchor(), 4),
                                    description->centerXAnchor().constraint(card->centerXAnchor()),
                                    description->heightAnchor().constraintEqualToConstant(60),
                                    description->widthAnchor().constraint(card->widthAnchor(), 1, -40)});

    // The two buttons touch: skip ends where confirm starts.
    const double w = card->frame().size.width, h = card->frame().size.height;
    const double y = h - 40 - 10;
    auto skip = Button::make(ui::ButtonType::custom, {{10, y}, {(w - 20) * 0.34, 40}});
    auto confirm = Button::make(ui::ButtonType::custom, {{w - (w - 20) * 0.66 - 10, y}, {(w - 20) * 0.66, 40}});
    skip->setAccessibilityIdentifier("backup_reminder/skip");
    confirm->setAccessibilityIdentifier("backup_reminder/confirm");
    card->addSubview(skip);
    card->addSubview(confirm);
    styleCTAButton(*confirm);
    confirm->titleLabel()->setFont(theme::sized(theme::fontPrimaryBold(), 17));
    skip->setTitleColor(theme::colors().foreground_80);

    title->setText(localized("alert.backup.reminder.title"));
    description->setText(localized("alert.backup.reminder.description"));
    confirm->setTitle(localized("alert.backup.reminder.confirm"));
    skip->setTitle(localized("alert.backup.reminder.skip"));
    confirm->onPress = std::move(onConfirm);
    skip->onPress = std::move(onSkip);

    styleLikePopoverWithoutBorder(*card);
    card->setBackgroundColor(ui::Color::clear());
    return card;
}

}  // namespace pemlark
