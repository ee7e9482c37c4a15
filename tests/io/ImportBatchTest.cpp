// A batch of files (one launch, drop or pick) told once at its end: the account's groups, counts
// and titles as values; real files, some failing, imported into an open project and the one
// account naming each file that failed with its reason; a single failing file's alert naming it;
// and a cancel during the batch, whose account tells what came in and what did not.
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/import/ImportAccount.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// The constants are localization keys, so a test passes them through localized before comparing
// with alert text. ErrorCode::io is told under this one; unsupportedFileType and imageFailed both
// fall under the one below, which is why noise.png and cut.png share a group.
const std::string READ_FAILED = "alert.error.failed_import.read_failed";
const std::string DAMAGED = "alert.error.failed_import.unsupported_or_corrupted";

// A success is a record whose last field, the error, is empty. Without notes the third field is an
// empty vector and not nullopt, unlike in failed below, so the account has to treat an empty list
// as nothing to tell.
AssetImportResult cameIn(const std::string& name, std::vector<std::string> notes = {}) {
    std::vector<ImportNote> made;
    for (std::string& note : notes) made.push_back({std::move(note)});
    return {name, GUID(), std::move(made), std::nullopt};
}

AssetImportResult failed(const std::string& name, ErrorCode code) {
    return {name, std::nullopt, std::nullopt, Error(code, "the test's failure of " + name)};
}

// The inner call fills in the number that came in and the outer one the number of files, one
// placeholder per call. The mixed batch below expects count(4, 9).
std::string count(size_t imported, size_t files) {
    return formatted(formatted(localized("alert.import.batch.count"), std::to_string(imported)), std::to_string(files));
}

struct AccountCase {
    const char* label;
    std::vector<AssetImportResult> results;
    std::string title;
    std::vector<ImportAccountGroup> notImported, noted;
    bool cancelled = false;
};

// In the second row the failures arrive as io, unsupportedFileType, imageFailed, io. The first
// opens the read-failed group, the second the damaged group, the third joins that group since its
// reason has the same text, and gone-2.png goes back to the first group instead of opening a
// third.
TEST(ImportAccount, GroupsTheFilesByReasonInTheOrderOfTheirFirstFile) {
    const std::string readFailed = localized(READ_FAILED), damaged = localized(DAMAGED);
    const std::string cancelledFile = localized("alert.import.batch.cancelled_file");
    const AccountCase cases[] = {
        {"all came in", {cameIn("a.png"), cameIn("b.gif")}, localized("alert.info.successful_import"), {}, {}},
        {"reasons grouped, in the order first met",
         {failed("gone.png", ErrorCode::io), cameIn("a.png"), failed("noise.png", ErrorCode::unsupportedFileType),
          failed("cut.png", ErrorCode::imageFailed), failed("gone-2.png", ErrorCode::io)},
         localized("alert.import.batch.not_all_imported"),
         {{readFailed, {"gone.png", "gone-2.png"}}, {damaged, {"noise.png", "cut.png"}}},
         {}},
        {"none came in", {failed("x.txt", ErrorCode::unsupportedFileType), failed("y.txt", ErrorCode::unsupportedFileType)},
         localized("alert.error.failed_import.title"), {{damaged, {"x.txt", "y.txt"}}}, {}},
        {"notes only: everything came in",
         {cameIn("cut.svg", {"drawing cut"}), cameIn("a.png"), cameIn("cut-2.svg", {"drawing cut"}), cameIn("g.gif", {"frames"})},
         localized("alert.info.successful_import"),
         {},
         {{"drawing cut", {"cut.svg", "cut-2.svg"}}, {"frames", {"g.gif"}}}},
        {"cancelled: the file under way and those not started",
         {cameIn("a.png"), failed("b.png", ErrorCode::cancelled), failed("c.png", ErrorCode::cancelled)},
         localized("alert.import.batch.cancelled"),
         {{cancelledFile, {"b.png", "c.png"}}},
         {},
         true},
        {"a name is a path's last part, its control characters made visible",
         {failed("/home/ana/in\nside.png", ErrorCode::io), cameIn("/elsewhere/a.png")},
         localized("alert.import.batch.not_all_imported"),
         {{readFailed, {"in\xEF\xBF\xBDside.png"}}},
         {}},
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ImportAccount account = ImportAccount::of(c.results);
        EXPECT_EQ(account.files, c.results.size());
        EXPECT_EQ(account.title(), c.title);
        EXPECT_EQ(account.notImported, c.notImported);
        EXPECT_EQ(account.noted, c.noted);
        EXPECT_EQ(account.cancelled, c.cancelled);
        // Stricter than the title: the row with notes only has the title of a successful import,
        // yet allCameIn is false there because a note still has to be told.
        EXPECT_EQ(account.allCameIn(), c.notImported.empty() && c.noted.empty());
        size_t in = 0;
        for (const AssetImportResult& r : c.results) in += !r.error;
        EXPECT_EQ(account.imported, in);
        const std::string message = account.message();
        EXPECT_TRUE(message.starts_with(count(in, c.results.size()))) << message;
        EXPECT_EQ(message.find("%@"), std::string::npos) << message;
        // Every file that did not come in, or came in with a note, is named under its reason.
        for (const auto* groups : {&c.notImported, &c.noted})
            for (const ImportAccountGroup& group : *groups) {
                const size_t reason = message.find("\n" + group.reason + "\n");
                ASSERT_NE(reason, std::string::npos) << group.reason << " in " << message;
                size_t at = reason;
                for (const std::string& file : group.files) {
                    // The search goes on from the previous hit, which proves that the names follow
                    // their reason and keep their order. Once a name is missing, at is npos and
                    // the searches after it in this group fail as well.
                    at = message.find("\n\u2022 " + file, at);
                    EXPECT_NE(at, std::string::npos) << file << " under " << group.reason << " in " << message;
                }
            }
    }
}

// Eight files have something to tell: seven failures and one note. With a limit of 5 the message
// names gone-0.png to gone-4.png; gone-5.png, gone-6.png and cut.svg are the 3 counted at its end.
// Failed files use up the limit before noted ones.
TEST(ImportAccount, NamesUpToItsLimitAndCountsTheRest) {
    std::vector<AssetImportResult> results;
    for (int i = 0; i < 7; ++i) results.push_back(failed("gone-" + std::to_string(i) + ".png", ErrorCode::io));
    results.push_back(cameIn("cut.svg", {"drawing cut"}));
    const std::string message = ImportAccount::of(results).message(5);
    EXPECT_NE(message.find("gone-4.png"), std::string::npos) << message;
    EXPECT_EQ(message.find("gone-5.png"), std::string::npos) << message;
    EXPECT_EQ(message.find("cut.svg"), std::string::npos) << "the noted file is past the limit too: " << message;
    EXPECT_TRUE(message.ends_with(formatted(localized("alert.import.batch.more_files"), "3"))) << message;
    // Eight names under a limit of 8 all fit, so the limit is inclusive. The search takes the
    // first three bytes of the line, since the full text holds a placeholder that a real message
    // would have replaced.
    EXPECT_EQ(ImportAccount::of(results).message(8).find(localized("alert.import.batch.more_files").substr(0, 3)),
              std::string::npos)
        << "within the limit nothing is counted";
}

// Real files into an open project, with alerts off: what each alert would have shown.
class ImportBatch : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        // exchange stores false and hands back the old value in one step. TearDown puts that value
        // back, because the flag is static and outlives this test.
        wasEnabled = Alert::alertsEnabled.exchange(false);
        // The observer is in place before open() runs, so an alert posted while the project opens
        // would be recorded too. Its callback holds this, which is why remove has to be called
        // before the fixture is destroyed.
        remove = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
            std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
            [this](const std::shared_ptr<ui::AlertController>& a) { shown.push_back(a); });
        open();
    }
    void TearDown() override {
        remove();
        Alert::alertsEnabled = wasEnabled;
        AnimationEditorFixture::TearDown();
    }
    std::filesystem::path write(const std::string& name, const std::vector<std::byte>& bytes) {
        const std::filesystem::path to = files.path() / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when the path is returned. An empty vector writes no bytes but still creates the file,
        // which empty.gif relies on.
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return to;
    }
    std::filesystem::path writeText(const std::string& name, const std::string& text) {
        const std::filesystem::path to = files.path() / name;
        std::ofstream(to, std::ios::binary) << text;
        return to;
    }
    // The batch imported through the caller's progress, as the drops do; the records.
    std::vector<AssetImportResult> importBatch(const std::vector<std::filesystem::path>& urls,
                                               const std::shared_ptr<Progress>& progress) {
        std::optional<std::vector<AssetImportResult>> results;
        ImportOptions options;
        options.alwaysAddToCurrentClip = true;
        Import::importFiles(urls, engine, screen->editor, nullptr, progress, options,
                            [&](std::vector<AssetImportResult> r) { results = std::move(r); });
        // ASSERT_TRUE cannot be used in a method that returns a value. If the wait fails, the test
        // is marked as failed and an empty list goes back, instead of a read of an empty optional.
        EXPECT_TRUE(testkit::drainUntil([&] { return results.has_value(); }));
        return results.value_or(std::vector<AssetImportResult>{});
    }
    // A file of each way to fail, between pictures that come in, in one batch.
    std::vector<std::filesystem::path> mixedBatch() {
        std::vector<std::byte> cut = test::solidPNG(64, 48, {200, 40, 40, 255});
        cut.resize(cut.size() / 2);
        std::vector<std::byte> noise(2048);
        std::mt19937 random(3);
        for (std::byte& b : noise) b = std::byte(random() & 0xff);
        // Nine paths, of which four come in and five fail. Nothing is written at missing.png,
        // hence its io error. The order matters: the first batch test expects the damaged files as
        // readme.txt, noise.png, empty.gif, cut.png, and uses front() and back() as two pictures
        // that come in.
        return {write("first.png", test::solidPNG(32, 24, {20, 120, 220, 255})),
                files.path() / "missing.png",
                writeText("readme.txt", "only words"),
                write("noise.png", noise),
                write("empty.gif", {}),
                write("cut.png", cut),
                write("frames.gif", test::gifOfOnePixelFrames(8, 3)),
                writeText("cut.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                                     "<rect x='10' y='10' width='40' height='40' fill='red'/><path d='M 10 90 L 50 "),
                write("last.png", test::solidPNG(32, 24, {220, 120, 20, 255}))};
    }

    bool wasEnabled = true;
    NotificationManager::Remover remove;
    std::vector<std::shared_ptr<ui::AlertController>> shown;
    pemlark::testing::TempDirectory files;
};

TEST_F(ImportBatch, TheGoodFilesComeInAndOneAccountNamesEveryFailedFileWithItsReason) {
    const std::vector<std::filesystem::path> urls = mixedBatch();
    const int64_t layersBefore = clip().layers.count();
    const std::vector<AssetImportResult> results = importBatch(urls, std::make_shared<Progress>());
    ASSERT_EQ(results.size(), urls.size());
    const std::vector<std::string> in{"first.png", "frames.gif", "cut.svg", "last.png"};
    for (const AssetImportResult& r : results) {
        const std::string name = r.url.filename().string();
        // Two truth values are compared, so this catches both a good file that failed and a bad
        // file that came in. cut.svg counts as good although its path data breaks off.
        EXPECT_EQ(!r.error, std::find(in.begin(), in.end(), name) != in.end()) << name;
    }
    EXPECT_GT(clip().layers.count(), layersBefore) << "the good files are in the open clip";

    // false means that an alert told the outcome; true, as for the good batch below, leaves it to
    // the caller to report success.
    EXPECT_FALSE(Import::handleImportResults(results, nullptr)) << "something is told";
    ASSERT_EQ(shown.size(), 1u) << "one account, not an alert per file";
    EXPECT_EQ(shown[0]->title(), localized("alert.import.batch.not_all_imported"));
    EXPECT_EQ(shown[0]->messageAlignment(), ui::TextAlignment::left);
    ASSERT_EQ(shown[0]->actions().size(), 1u);
    const std::string message = shown[0]->message().value_or("");
    EXPECT_TRUE(message.starts_with(count(4, urls.size()))) << message;
    // Each failed file under its reason; the ones that came in are only counted.
    const std::string readFailed = "\n" + localized(READ_FAILED) + "\n\u2022 missing.png";
    // The reason and its four files are searched for as one string, so they must stand together in
    // the order of the batch with nothing in between.
    const std::string damaged = "\n" + localized(DAMAGED) + "\n\u2022 readme.txt\n\u2022 noise.png\n\u2022 empty.gif\n\u2022 cut.png";
    EXPECT_NE(message.find(readFailed), std::string::npos) << message;
    EXPECT_NE(message.find(damaged), std::string::npos) << message;
    EXPECT_NE(message.find(localized("alert.import.batch.noted")), std::string::npos) << message;
    EXPECT_NE(message.find("\u2022 cut.svg"), std::string::npos) << "the drawing that came in cut off is noted: " << message;
    for (const char* name : {"first.png", "frames.gif", "last.png"}) EXPECT_EQ(message.find(name), std::string::npos) << name;

    // A batch that all came in tells nothing itself: the caller gives its word of success.
    shown.clear();
    const std::vector<AssetImportResult> good = importBatch({urls.front(), urls.back()}, std::make_shared<Progress>());
    EXPECT_TRUE(Import::handleImportResults(good, nullptr));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ImportBatch, ASingleFailingFileKeepsItsOwnAlertWhichNamesIt) {
    const std::filesystem::path missing = files.path() / "photo.png";
    const std::vector<AssetImportResult> results = importBatch({missing}, std::make_shared<Progress>());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(Import::handleImportResults(results, nullptr));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), localized("alert.error.failed_import.title"));
    EXPECT_EQ(shown[0]->message(), "photo.png: " + localized(READ_FAILED));

    // The same through the error's own alert, whatever sentence the error gives.
    struct Case {
        const char* label;
        Error error;
        std::string message;
    };
    Error refused = Error::pastLimit("too large", "The picture is too large.");
    const Case cases[] = {
        {"a coded reason", Error(ErrorCode::unsupportedFileType, "x"), "noise.png: " + localized(DAMAGED)},
        {"a reason of the reader's own", refused, "noise.png: The picture is too large."},
        {"no project open", Error(ErrorCode::missingEditor, "x"),
         "noise.png: " + localized("alert.error.failed_import.needs_project")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        shown.clear();
        Import::handleImportError(c.error, nullptr, files.path() / "noise.png");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->message(), c.message);
    }
    shown.clear();
    Import::handleImportError(Error::cancelled("asked"), nullptr, missing);
    EXPECT_TRUE(shown.empty()) << "a cancel is not told";
}

// The batch is picture-0, missing, then picture-1 to picture-5, seven files in all. The cancel is
// asked for from inside the progress callback, so it falls at a chosen point of the batch and not
// after a delay that could vary.
TEST_F(ImportBatch, ACancelDuringTheBatchStopsItAndTheAccountTellsWhatCameInAndWhatDidNot) {
    std::vector<std::filesystem::path> urls;
    for (int i = 0; i < 6; ++i)
        urls.push_back(write("picture-" + std::to_string(i) + ".png", test::solidPNG(32, 24, {uint8_t(40 * i), 90, 160, 255})));
    urls.insert(urls.begin() + 1, files.path() / "missing.png");
    auto progress = std::make_shared<Progress>();
    // Cancelled as the fourth file's range starts at 0 (the batch's first step shows the whole
    // range done for a moment, before the first file's range): the files before it are done.
    const float fourth = 3.0f / float(urls.size());
    std::atomic<bool> asked = false;
    const ObservableSubscription watching = progress->subscribeGlobalValue([&](const float& value) {
        // Three conditions pick the moment: the overall value has reached 3/7, about 0.43, it is
        // below the full range shown at the start, and the local value is 0, so a file's range has
        // just begun. exchange returns false the first time alone, which keeps cancel to a single
        // call although more values may follow.
        if (value >= fourth && value < 1.0f && progress->value() == 0.0f && !asked.exchange(true)) progress->cancel();
    });
    const std::vector<AssetImportResult> results = importBatch(urls, progress);
    ASSERT_EQ(results.size(), urls.size()) << "a record for every file, also those never started";
    EXPECT_TRUE(asked);
    EXPECT_FALSE(results[0].error);
    EXPECT_EQ(results[1].error ? results[1].error->code : ErrorCode::general, ErrorCode::io);
    // The pictures before the cancel came in, then the batch stopped: the file under way may have
    // been past its last check, none after it was imported.
    size_t in = 1, firstCancelled = results.size();
    // The loop starts at index 2 because the first picture, already counted in in, and the missing
    // file are checked above. firstCancelled equal to the size means that no cancelled record has
    // been met yet.
    for (size_t i = 2; i < results.size(); ++i) {
        SCOPED_TRACE(results[i].url.filename().string());
        // Successes are accepted up to the first cancelled record. After it a success drops
        // through to the ASSERT below and fails, since a stopped batch must not import a later
        // file.
        if (!results[i].error && firstCancelled == results.size()) {
            ++in;
            continue;
        }
        ASSERT_TRUE(results[i].error);
        EXPECT_EQ(results[i].error->code, ErrorCode::cancelled);
        firstCancelled = std::min(firstCancelled, i);
    }
    // Index 2 is picture-1, which was done before the cancel. With the first cancelled record at
    // index 3, in is 2; if the file under way still came in, that record is at index 4 and in is
    // 3.
    EXPECT_GE(firstCancelled, 3u) << "the third picture had ended before the cancel";
    EXPECT_LT(firstCancelled, results.size()) << "the batch stopped";

    EXPECT_FALSE(Import::handleImportResults(results, nullptr));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), localized("alert.import.batch.cancelled"));
    const std::string message = shown[0]->message().value_or("");
    EXPECT_TRUE(message.starts_with(count(in, urls.size()))) << message;
    // A file that failed before the cancel keeps its own reason and is not moved to the cancelled
    // group, though the title speaks of the cancel.
    EXPECT_NE(message.find(localized(READ_FAILED) + "\n\u2022 missing.png"), std::string::npos) << message;
    const size_t cancelled = message.find("\n" + localized("alert.import.batch.cancelled_file") + "\n");
    ASSERT_NE(cancelled, std::string::npos) << message;
    for (size_t i = firstCancelled; i < urls.size(); ++i)
        EXPECT_NE(message.find("\u2022 " + urls[i].filename().string(), cancelled), std::string::npos) << message;
}

}  // namespace
}  // namespace pemlark
