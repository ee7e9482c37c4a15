// The backup reminder card: its size and the two buttons' frames, the buttons' actions (held by
// the card, which never removes itself), and the card in a headless window, light and dark.
#include "platform/ui/core/Compositor.hpp"
#include "engine/ui/library/BackupReminderView.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pemlark {
namespace {

// Looks only at the card's direct subviews. The result is null when no view has the id and also
// when the first one that has it is no Button, so callers must check it.
std::shared_ptr<Button> findButton(ui::View& card, const std::string& id) {
    for (const auto& sub : card.subviews())
        if (sub->accessibilityIdentifier() == id) return std::dynamic_pointer_cast<Button>(sub);
    return nullptr;
}

TEST(BackupReminder, TheCardsButtonsTouchAndRunTheirActions) {
    int confirmed = 0, skipped = 0;
    const auto card = makeBackupReminderView([&] { ++confirmed; }, [&] { ++skipped; });
    EXPECT_EQ(card->frame(), (graphics::Rect{{0, 0}, {260, 160}}));
    const auto skip = findButton(*card, "backup_reminder/skip");
    const auto confirm = findButton(*card, "backup_reminder/confirm");
    ASSERT_TRUE(skip && confirm);
    struct Case {
        // A reference is enough here, as skip and confirm outlive the loop.
        const std::shared_ptr<Button>& button;
        graphics::Rect frame;
    };
    // The frames fill the card's width within a margin of 10: 10 + 81.6 = 91.6, where the second
    // button starts, and 91.6 + 158.4 = 250 of 260. Below, 110 + 40 = 150 of 160.
    for (const Case& c : {Case{skip, {{10, 110}, {81.6, 40}}}, Case{confirm, {{91.6, 110}, {158.4, 40}}}}) {
        // 81.6 and 91.6 have no exact binary form, so the frames are compared with a small
        // tolerance.
        EXPECT_NEAR(c.button->frame().origin.x, c.frame.origin.x, 1e-9);
        EXPECT_NEAR(c.button->frame().origin.y, c.frame.origin.y, 1e-9);
        EXPECT_NEAR(c.button->frame().size.width, c.frame.size.width, 1e-9);
        EXPECT_NEAR(c.button->frame().size.height, c.frame.size.height, 1e-9);
    }
    EXPECT_NEAR(skip->frame().origin.x + skip->frame().size.width, confirm->frame().origin.x, 1e-9) << "they touch";
    EXPECT_EQ(skip->title(), localized("alert.backup.reminder.skip"));
    EXPECT_EQ(confirm->title(), localized("alert.backup.reminder.confirm"));
    confirm->onPress();
    // Pressed twice, because the action must stay in place after its first run.
    skip->onPress();
    skip->onPress();
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(skipped, 2);
    // The card was never put into a view, so the actions work without a window.
    EXPECT_FALSE(card->superview());
}

TEST(BackupReminder, PicturesOfTheCard) {
    const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
    // A variable that is set but empty counts as not set, and the pictures then go to the
    // temporary folder.
    const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path() / "pemlark-backup-reminder";
    std::filesystem::create_directories(dir);
    for (const Theme theme : THEME_ALL_CASES) {
        // Set before the card is made, so the card is built under the theme it is drawn in.
        setCurrentTheme(theme);
        auto window = std::make_shared<ui::Window>(graphics::Size{380, 260}, 2);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        auto ground = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {380, 260}});
        ground->setBackgroundColor(theme == Theme::dark ? ui::Color::white(0.2) : ui::Color::white(0.85));
        window->addSubview(ground);
        const auto card = makeBackupReminderView([] {}, [] {});
        // The card is made at the origin. Moved by 60 and 50 it stands in the middle: 60 + 260 +
        // 60 = 380 and 50 + 160 + 50 = 260.
        card->setFrame({{60, 50}, card->frame().size});
        ground->addSubview(card);
        // Draining the queue can change views that the last update has already laid out, so both
        // steps are repeated before the picture is taken.
        for (int i = 0; i < 3; ++i) {
            window->update();
            testkit::drainAll();
        }
        const auto png = window->snapshotPNG();
        ASSERT_TRUE(png.ok());
        const auto file = dir / (std::string("backup-reminder-") + (theme == Theme::dark ? "dark" : "light") + ".png");
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the check reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        // Needs pngcheck on the machine: without it the shell returns an error and the test fails.
        EXPECT_EQ(test::runShell("pngcheck -q " + test::shellQuoted(file.string())), 0);
    }
    // The theme is shared by the whole process, so the loop's last theme would otherwise stay set.
    setCurrentTheme(Theme::dark);
}

}  // namespace
}  // namespace pemlark
