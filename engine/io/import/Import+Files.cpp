// Several files imported one after another through importFile, with one share of a common
// progress each.
#include "engine/io/import/Import.hpp"
#include "engine/io/import/Import+Private.hpp"

#include "engine/editor/ProjectHolds.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>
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
    // The open project is held from the first file to the last: a leave asked meanwhile finds
    // every file in it.
    std::shared_ptr<ProjectHolds::Hold> hold;
};

void finishFileSequence(const std::shared_ptr<FileSequence>& run) {
    run->progress->endLocalRanges();
    if (run->hold) run->hold->release();
    if (run->onCompletion) run->onCompletion(std::move(run->results));
}

void importNextFile(const std::shared_ptr<FileSequence>& run) {
    const size_t k = run->results.size();
    const size_t n = run->urls.size();
    if (k == n) return finishFileSequence(run);
    const std::filesystem::path& url = run->urls[k];
    // Files not yet started when the import was cancelled are not started at all.
    if (run->progress->isCancelled()) {
        run->results.push_back(
            {url, std::nullopt, std::nullopt, Error::cancelled("the import of " + url.string() + " was cancelled")});
        return importNextFile(run);
    }
    run->progress->setNextLocalRange(std::nullopt, std::nullopt,
                                     Progress::Until{std::clamp(float(k + 1) / float(n), 0.0f, 1.0f)});
    ImportOptions options = run->options;
    options.addToCurrentClip = n == 1 || run->options.alwaysAddToCurrentClip;
    Import::importFile(url, run->engine, run->editor, run->viewController, options, run->progress,
                       [run, url](std::optional<ImportResult> result, std::optional<Error> error) {
                           AssetImportResult record{url, std::nullopt, std::nullopt, error};
                           if (result) {
                               record.id = result->id;
                               record.notes = std::move(result->notes);
                           }
                           run->results.push_back(std::move(record));
                           // Through the main queue, so that a long list of files imported at
                           // once does not nest one call per file.
                           dispatch::Queue::main().async([run] { importNextFile(run); });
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
    run->hold = holdProjectOpen(editor.get(), [weak = std::weak_ptr<Progress>(run->progress)] {
        if (const auto progress = weak.lock()) progress->cancel();
    });
    run->progress->beginLocalRanges(std::nullopt);
    importNextFile(run);
}

void Import::importFiles(const std::vector<std::filesystem::path>& urls, const std::shared_ptr<ImportEngine>& engine,
                         const std::shared_ptr<AnimationEditor>& editor,
                         const std::shared_ptr<ui::ViewController>& viewController,
                         const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                         FilesCompletion onCompletion) {
    const std::string title = localized("progress.import");
    if (progress || !viewController) {
        std::shared_ptr<Progress> used = progress ? progress : std::make_shared<Progress>();
        used->pushLocalRange(title, std::nullopt, {0.0f, 1.0f});
        importFilesInSequence(urls, engine, editor, viewController, options, used,
                              [used, onCompletion = std::move(onCompletion)](std::vector<AssetImportResult> results) {
                                  dispatch::Queue::main().async([used, onCompletion, results = std::move(results)] {
                                      used->popLocalRange();
                                      if (onCompletion) onCompletion(results);
                                  });
                              });
        return;
    }
    auto own = std::make_shared<Progress>();
    const std::shared_ptr<ProgressViewController> screen = importdispatch::makeProgressScreen(title, own);
    FilesCompletion done = [weakScreen = std::weak_ptr<ProgressViewController>(screen),
                            onCompletion = std::move(onCompletion)](std::vector<AssetImportResult> results) {
        dispatch::Queue::main().async([weakScreen, onCompletion, results = std::move(results)] {
            auto finish = [onCompletion, results] {
                if (onCompletion) onCompletion(results);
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
