// Several files imported one after another through importFile, with one share of a common
// progress each.
#include "engine/io/import/Import.hpp"
#include "engine/io/import/Import+Private.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace pemlark {
namespace {

// The loop's state, carried from one file's completion to the next.
struct FileSequence {
    std::vector<std::filesystem::path> urls;
    std::shared_ptr<ImportEngine> engine;
    std::shared_ptr<AnimationEditor> editor;
    std::shared_ptr<ui::ViewController> viewController;
    ImportOptions options;
    std::shared_ptr<Progress> progress;
    std::vector<AssetImportResult> results;
    Import::FilesCompletion onCompletion;
    // The open project (the libraries without one) is held from the first file to the last: a
    // leave asked meanwhile finds every file in it.
    std::shared_ptr<ProjectHolds::Hold> hold;
};

void importNextFile(const std::shared_ptr<FileSequence>& run);

// One file's outcome, recorded once, after which the next file starts through the main queue
// (so that a long list of files refused at once does not nest one call per file). Should the
// file's import let go of its completion without calling it, the file is recorded as not
// imported and the list goes on. Called on the main thread; the last copy may go on any thread.
class FileEnd {
public:
    FileEnd(std::shared_ptr<FileSequence> run, std::filesystem::path url) : mRun(std::move(run)), mUrl(std::move(url)) {}
    FileEnd(const FileEnd&) = delete;
    FileEnd& operator=(const FileEnd&) = delete;
    ~FileEnd() {
        if (mEnded.exchange(true)) return;
        dispatch::Queue::main().async([run = std::move(mRun), url = std::move(mUrl)] {
            record(run, {url, std::nullopt, std::nullopt,
                         Error(ErrorCode::general, "the import of " + url.string() + " ended without an outcome")});
        });
    }
    void operator()(std::optional<ImportResult> result, std::optional<Error> error) {
        if (mEnded.exchange(true)) return;
        AssetImportResult outcome{mUrl, std::nullopt, std::nullopt, std::move(error)};
        if (result) {
            outcome.id = result->id;
            outcome.notes = std::move(result->notes);
        }
        record(std::move(mRun), std::move(outcome));
    }

private:
    static void record(std::shared_ptr<FileSequence> run, AssetImportResult outcome) {
        run->results.push_back(std::move(outcome));
        dispatch::Queue::main().async([run = std::move(run)] { importNextFile(run); });
    }
    std::shared_ptr<FileSequence> mRun;
    std::filesystem::path mUrl;
    std::atomic<bool> mEnded = false;
};

void finishFileSequence(const std::shared_ptr<FileSequence>& run) {
    run->progress->endLocalRanges();
    if (run->hold) run->hold->release();
    if (run->onCompletion) run->onCompletion(std::move(run->results));
}

void importNextFile(const std::shared_ptr<FileSequence>& run) {
    const size_t n = run->urls.size();
    // Files not yet started when the import was cancelled are not started at all.
    while (run->results.size() < n && run->progress->isCancelled()) {
        const std::filesystem::path& skipped = run->urls[run->results.size()];
        run->results.push_back({skipped, std::nullopt, std::nullopt,
                                Error::cancelled("the import of " + skipped.string() + " was cancelled")});
    }
    const size_t k = run->results.size();
    if (k == n) return finishFileSequence(run);
    const std::filesystem::path& url = run->urls[k];
    run->progress->setNextLocalRange(std::nullopt, std::nullopt,
                                     Progress::Until{std::clamp(float(k + 1) / float(n), 0.0f, 1.0f)});
    ImportOptions options = run->options;
    options.addToCurrentClip = n == 1 || run->options.alwaysAddToCurrentClip;
    const auto end = std::make_shared<FileEnd>(run, url);
    Import::importFile(url, run->engine, run->editor, run->viewController, options, run->progress,
                       [end](std::optional<ImportResult> result, std::optional<Error> error) {
                           (*end)(std::move(result), std::move(error));
                       });
}

}  // namespace

void Import::importFilesInSequence(std::vector<std::filesystem::path> urls, const std::shared_ptr<ImportEngine>& engine,
                                   const std::shared_ptr<AnimationEditor>& editor,
                                   const std::shared_ptr<ui::ViewController>& viewController,
                                   const ImportOptions& options, const std::shared_ptr<Progress>& progress,
                                   FilesCompletion onCompletion) {
    auto run = std::make_shared<FileSequence>();
    run->urls = std::move(urls);
    run->engine = engine;
    run->editor = editor;
    run->viewController = viewController;
    run->options = options;
    run->progress = progress ? progress : std::make_shared<Progress>();
    run->onCompletion = std::move(onCompletion);
    // A stop cancels the file under way and the ones after it.
    run->hold = Import::holdWhileImporting(true, editor, engine, run->progress);
    run->progress->beginLocalRanges(std::nullopt);
    importNextFile(run);
}

void Import::importFiles(const std::vector<std::filesystem::path>& urls, const std::shared_ptr<ImportEngine>& engine,
                         const std::shared_ptr<AnimationEditor>& editor,
                         const std::shared_ptr<ui::ViewController>& viewController,
                         const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                         FilesCompletion onCompletion) {
    const std::string title = localized("progress.import");
    // The open project (the libraries without one) is held until the outcome has been handed on,
    // so that a leave asked meanwhile goes on once the batch has been told; a stop cancels the
    // batch.
    const auto held = [&engine](const std::shared_ptr<Progress>& cancelled,
                                const std::shared_ptr<AnimationEditor>& editor) {
        return Import::holdWhileImporting(true, editor, engine, cancelled);
    };
    if (progress || !viewController) {
        std::shared_ptr<Progress> used = progress ? progress : std::make_shared<Progress>();
        used->pushLocalRange(title, std::nullopt, {0.0f, 1.0f});
        importFilesInSequence(urls, engine, editor, viewController, options, used,
                              [used, hold = held(used, editor),
                               onCompletion = std::move(onCompletion)](std::vector<AssetImportResult> results) {
                                  dispatch::Queue::main().async([used, hold, onCompletion, results = std::move(results)] {
                                      used->popLocalRange();
                                      if (onCompletion) onCompletion(results);
                                      if (hold) hold->release();
                                  });
                              });
        return;
    }
    auto own = std::make_shared<Progress>();
    const std::shared_ptr<ProgressViewController> screen = importdispatch::makeProgressScreen(title, own);
    FilesCompletion done = [weakScreen = std::weak_ptr<ProgressViewController>(screen), hold = held(own, editor),
                            onCompletion = std::move(onCompletion)](std::vector<AssetImportResult> results) {
        dispatch::Queue::main().async([weakScreen, hold, onCompletion, results = std::move(results)] {
            auto finish = [hold, onCompletion, results] {
                if (onCompletion) onCompletion(results);
                if (hold) hold->release();
            };
            if (const auto s = weakScreen.lock()) s->dismiss(true, std::move(finish));
            else finish();
        });
    };
    viewController->present(screen, true, [urls, engine, editor, viewController, options, own, done = std::move(done)] {
        importFilesInSequence(urls, engine, editor, viewController, options, own, done);
    });
}

}  // namespace pemlark
