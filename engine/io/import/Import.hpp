#pragma once
// The one way files enter the program: picked, dropped, opened with the app or recorded. A file
// is known by its extension and then by its bytes, handed to the importer of its kind behind a
// range of the caller's progress or a progress screen of the import's own, and reported once, on
// the main thread. The import shows no alert itself: callers pass errors and notes to
// handleImportError and handleImportNotes. Static functions only; main thread.
#include "engine/io/import/ImportOptions.hpp"
#include "engine/io/import/ImportResult.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

namespace ui {
class ViewController;
}
class AnimationEditor;
class ImportEngine;
class Progress;

class Import {
public:
    Import() = delete;

    using Completion = std::function<void(std::optional<ImportResult>, std::optional<ImportError>)>;
    using FilesCompletion = std::function<void(std::vector<AssetImportResult>)>;

    // Either a result or an error reaches onCompletion, exactly once, on the main thread: at once
    // for the early failures, fonts and palettes, from the main queue after the call returned
    // for every kind run by an importer. Without a progress a screen titled for the kind is
    // presented over viewController while the importer runs and dismissed before the completion.
    static void importFile(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                           const std::shared_ptr<AnimationEditor>& editor,
                           const std::shared_ptr<ui::ViewController>& viewController, const ImportOptions& options,
                           const std::shared_ptr<Progress>& progress, Completion onCompletion);

    // The files one after another through importFile, one share of the progress each; one record
    // per file, in order, from the main queue. Without a progress one screen titled
    // "progress.import" covers them all. A failed file does not stop the list.
    static void importFiles(const std::vector<std::filesystem::path>& urls, const std::shared_ptr<ImportEngine>& engine,
                            const std::shared_ptr<AnimationEditor>& editor,
                            const std::shared_ptr<ui::ViewController>& viewController,
                            const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                            FilesCompletion onCompletion);
    // The loop of importFiles on a progress the caller has set up: a sequence of local ranges,
    // the k-th of n files ending at (k + 1) / n; addToCurrentClip is set for a single file and
    // otherwise follows alwaysAddToCurrentClip.
    static void importFilesInSequence(std::vector<std::filesystem::path> urls,
                                      const std::shared_ptr<ImportEngine>& engine,
                                      const std::shared_ptr<AnimationEditor>& editor,
                                      const std::shared_ptr<ui::ViewController>& viewController,
                                      const ImportOptions& options, const std::shared_ptr<Progress>& progress,
                                      FilesCompletion onCompletion);

    // A font file copied into FileIO::fontsDir() under its own name and registered for the
    // process; the editor, when given, refreshes with fontImported. readFailed when the name is no
    // plain file name, the file holds no readable font, a different file already has that name,
    // or the copy or the registration fails (nothing is left behind). The same file imported
    // again is a success that changes nothing.
    [[nodiscard]] static std::optional<ImportError> importFont(const std::filesystem::path& url, AnimationEditor* editor);
    // A palette file's bytes joined to the palette library as its current palette (under a new id
    // when its own is taken); unsupportedFileType when they hold no palette.
    [[nodiscard]] static std::optional<ImportError> importPalette(std::span<const std::byte> data, ImportEngine& engine);

    // The one alert that belongs to the error (none for importCancelled and missingEditor).
    static void handleImportError(const ImportError& error, ui::ViewController* over);
    // One alert per note, in order; nothing for none.
    static void handleImportNotes(const std::optional<std::vector<ImportNote>>& notes, ui::ViewController* over);
};

}  // namespace pemlark
