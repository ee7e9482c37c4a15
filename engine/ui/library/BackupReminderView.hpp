#pragma once
// The card that floats over the editor screen and asks for a backup of the open project: a title,
// a description and two buttons, skip and confirm, on a material. The card neither places, shows
// nor removes itself: its caller does, from inside the two actions. Main thread only.
#include <functional>
#include <memory>

namespace pemlark {

namespace ui {
class View;
}

// 260 × 160 points at the origin. The buttons hold the actions strongly.
[[nodiscard]] std::shared_ptr<ui::View> makeBackupReminderView(std::function<void()> onConfirm,
                                                               std::function<void()> onSkip);

}  // namespace pemlark
