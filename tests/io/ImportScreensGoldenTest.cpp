// The import's alerts and progress screens drawn headless in light and dark and compared with
// their golden pictures: the generic failure with its message and with the system's reason, a
// layered document's error, a refusal past a limit with its reason, a copy that finds no room, a
// note, and the progress screens of a sound, a movie (both with a cancel button) and a picture
// (without).
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/media/AudioConverter.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

constexpr graphics::Size IMPORT_SCREEN_SIZE{640, 400};

const char* importThemeName(Theme t) { return t == Theme::dark ? "dark" : "light"; }

class ImportScreensGolden : public ::testing::Test {
protected:
    void SetUp() override {
        test::useProgramLook();
        dispatch::drainMainQueue();
    }
    void TearDown() override {
        setCurrentTheme(Theme::dark);
        dispatch::drainMainQueue();
    }
    // A window of the theme whose root controller shows what present puts over it, settled; then,
    // when given, what change does to what was presented, settled again, as a second picture.
    void expectGolden(Theme t, const std::string& name, const std::function<void(ui::ViewController&)>& present,
                      const std::function<void(ui::ViewController&)>& change = {}, const std::string& changedName = {}) {
        SCOPED_TRACE(name);
        setCurrentTheme(t);
        dispatch::ManualClock clock;
        auto window = std::make_shared<ui::Window>(IMPORT_SCREEN_SIZE, 1);
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        root->view()->setFrame({{0, 0}, IMPORT_SCREEN_SIZE});
        root->view()->setBackgroundColor(theme::colors().background_1);
        present(*root);
        window->setOverrideUserInterfaceStyle(uiStyle(t));
        applyThemeForTraitCollection(*root);
        for (int i = 0; i < 30; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
        ASSERT_NE(root->presentedViewController(), nullptr);
        test::expectWindowGolden(*window, test::pictureFolder(temp.path()), "import",
                                 "import-" + name + "-" + importThemeName(t));
        if (change) {
            change(*root->presentedViewController());
            for (int i = 0; i < 30; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
            test::expectWindowGolden(*window, test::pictureFolder(temp.path()), "import",
                                     "import-" + changedName + "-" + importThemeName(t));
        }
        root->dismiss(false);
        dispatch::drainMainQueue();
    }

    pemlark::testing::TempDirectory temp;
};

TEST_F(ImportScreensGolden, TheAlertsOfAnOutcome) {
    struct Case {
        const char* name;
        std::function<void(ui::ViewController&)> present;
    };
    const std::vector<Case> cases{
        {"alert-no-sound", [](ui::ViewController& v) { Import::handleImportError(Error(ErrorCode::videoHasNoAudio, ""), &v); }},
        {"alert-miscellaneous",
         [](ui::ViewController& v) {
             Import::handleImportError(
                 Error::general("image import: cannot open /home/ana/Pictures/walk.png: File name too long"), &v);
         }},
        {"alert-no-room",
         [](ui::ViewController& v) {
             Error full(ErrorCode::writeFailed, "video writer: cannot write a packet: No space left on device");
             full.userMessage = folderWriteFailureSentence(ENOSPC, "/home/ana/.local/share/flickmoth/Projects/3F2A/Videos",
                                                           localized("import.failed.file.movie"));
             Import::handleImportError(full, &v);
         }},
        {"alert-psd-bit-depth",
         [](ui::ViewController& v) {
             Import::handleImportError(Failure(ErrorCode::unsupportedBitDepth, 32).error(), &v);
         }},
        {"alert-sound-too-long",
         [](ui::ViewController& v) {
             const std::optional<Error> refused =
                 AudioConverter::refusedCopy({100'000, 1, 1, 200'044}, "/sounds/One hertz.wav");
             ASSERT_TRUE(refused);
             Import::handleImportError(*refused, &v);
         }},
        {"alert-note",
         [](ui::ViewController& v) {
             Import::handleImportNotes(std::vector<ImportNote>{{localized("alert.info.import.note.psd.missing_image_data")}},
                                       &v);
         }},
    };
    for (const Theme t : THEME_ALL_CASES)
        for (const Case& c : cases) expectGolden(t, c.name, c.present);
}

// The account of a batch: a list taller than the window scrolls between the title and its
// button, its scroller at the top and, scrolled to the end, at the bottom.
TEST_F(ImportScreensGolden, TheAccountOfABatchScrollsItsList) {
    std::vector<AssetImportResult> results;
    const auto failed = [&](const std::string& name, ErrorCode code) {
        results.push_back({"/home/ana/Pictures/" + name, std::nullopt, std::nullopt, Error(code, name)});
    };
    for (int i = 0; i < 4; ++i) results.push_back({"/home/ana/Pictures/photo-" + std::to_string(i) + ".png", GUID(), std::vector<ImportNote>{}, std::nullopt});
    for (int i = 0; i < 6; ++i) failed("cut-photo-" + std::to_string(i) + ".png", ErrorCode::imageFailed);
    failed("readme.txt", ErrorCode::unsupportedFileType);
    for (int i = 0; i < 5; ++i) failed("gone-" + std::to_string(i) + ".png", ErrorCode::io);
    results.push_back({"/home/ana/Pictures/cut-badge.svg", std::nullopt,
                       std::vector<ImportNote>{{formatted(localized("alert.info.import.note.damaged_svg"), "2")}},
                       std::nullopt});
    const auto toTheEnd = [](ui::ViewController& shown) {
        auto* account = dynamic_cast<ui::AlertController*>(&shown);
        ASSERT_TRUE(account && account->messageScroll());
        const auto& scroll = account->messageScroll();
        EXPECT_GT(scroll->contentSize().height, scroll->bounds().height()) << "the list is taller than its room";
        scroll->setContentOffset(scroll->maximumContentOffset());
    };
    for (const Theme t : THEME_ALL_CASES)
        expectGolden(
            t, "alert-batch-account", [&](ui::ViewController& v) { EXPECT_FALSE(Import::handleImportResults(results, &v)); },
            toTheEnd, "alert-batch-account-scrolled");
}

TEST_F(ImportScreensGolden, TheProgressScreensOfTheImporters) {
    struct Case {
        const char* name;
        ImportKind kind;
    };
    const Case cases[] = {{"progress-audio", ImportKind::audioFromVideo},
                          {"progress-video", ImportKind::video},
                          {"progress-image", ImportKind::image}};
    for (const Theme t : THEME_ALL_CASES)
        for (const Case& c : cases) {
            auto progress = std::make_shared<Progress>();
            std::shared_ptr<ProgressViewController> screen;
            expectGolden(t, c.name, [&](ui::ViewController& v) {
                // As the import presents it: titled for the kind, a cancel button where it offers one.
                screen = ProgressViewController::create(
                    localized(importdispatch::progressTitleKey(c.kind)), progress,
                    importdispatch::offersCancel(c.kind) ? std::function<void()>([] {}) : nullptr);
                screen->autoDismiss = false;
                v.present(screen, false);
                progress->setValue(0.4f);
            });
            EXPECT_EQ(screen->canCancel(), c.kind != ImportKind::image);
        }
}

}  // namespace
}  // namespace pemlark
