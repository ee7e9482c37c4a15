#include "engine/io/Import.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/ProjectFileImport.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/system/UniformType.hpp"

#include <algorithm>
#include <cctype>

namespace pemlark {
namespace {

std::string lowercasedExtension(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

AssetImportResult Import::importFile(const std::filesystem::path& url, EditorEngine& engine, AnimationEditor* editor,
                                     const ImportOptions& options, Progress* progress) {
    AssetImportResult result{url, std::nullopt, {}, std::nullopt};
    if (progress && progress->isCancelled()) {
        result.error = ImportError::importCancelled;
        return result;
    }
    const std::string extension = lowercasedExtension(url.extension().string());
    if (extension == ".otf" || extension == ".ttf" || extension == ".ttc") return importFont(url, editor);
    if (extension == "." + std::string(ProjectManager::projectFileExtension)) {
        const std::shared_ptr<ProjectManager>& library = engine.projectManager();
        Result<GUID> imported = importProjectFile(*library, url, progress);
        if (!imported) {
            result.error =
                imported.error().code == ErrorCode::unsupported ? ImportError::unsupportedFileType : ImportError::failedImport;
            return result;
        }
        if (options.folderId)
            library->folders.update([&](Folders& folders) { folders.move({*imported}, options.folderId); });
        library->saveProjectsLibraryMetadata();
        result.id = *imported;
        return result;
    }
    if (UniformType::ofFile(url).conforms(UniformType::image()) && !options.importImageAsBrushTexture && editor &&
        options.addToCurrentClip) {
        Result<std::vector<std::byte>> bytes = FileIO::readFileWithError(url);
        if (!bytes) {
            result.error = ImportError::readFailed;
            return result;
        }
        Result<image::Image> decoded = image::decode(*bytes);
        if (!decoded) {
            result.error = ImportError::failedImport;
            return result;
        }
        if (!insertImages(*editor, {std::move(*decoded)})) result.error = ImportError::failedImport;
        return result;
    }
    result.error = ImportError::unsupportedFileType;
    return result;
}

void Import::importFiles(const std::vector<std::filesystem::path>& urls, const std::shared_ptr<EditorEngine>& engine,
                         const std::shared_ptr<AnimationEditor>& editor,
                         const std::shared_ptr<ui::ViewController>& viewController,
                         const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                         FilesCompletion onCompletion) {
    const auto run = [urls, engine, editor, options](Progress* into) {
        std::vector<AssetImportResult> results;
        for (size_t i = 0; i < urls.size(); ++i) {
            results.push_back(engine ? importFile(urls[i], *engine, editor.get(), options, into)
                                     : AssetImportResult{urls[i], std::nullopt, {}, ImportError::failedImport});
            if (into) into->setValue(float(i + 1) / float(urls.size()));
        }
        return results;
    };
    if (progress || !viewController) {
        std::vector<AssetImportResult> results = run(progress.get());
        if (onCompletion) onCompletion(std::move(results));
        return;
    }
    auto own = std::make_shared<Progress>();
    auto screen = ProgressViewController::create(localized("progress.import"), own, [own] { own->cancel(); });
    screen->autoDismiss = false;
    const std::weak_ptr<ProgressViewController> weakScreen = screen;
    viewController->present(screen, true, [weakScreen, own, run, onCompletion] {
        std::vector<AssetImportResult> results = run(own.get());
        const auto finish = [onCompletion, results = std::move(results)] {
            if (onCompletion) onCompletion(results);
        };
        if (const auto s = weakScreen.lock()) s->dismiss(true, finish);
        else finish();
    });
}

void Import::showImportNoteAlerts(const std::vector<ImportNote>& notes, ui::ViewController* over) {
    for (const ImportNote& note : notes) Alert::info(localized("alert.info.import.note"), note.userMessage, std::nullopt, over);
}

void Import::showImportErrorAlert(ImportError error, ui::ViewController* over) {
    switch (error) {
        case ImportError::unsupportedFileType:
            Alert::info(localized("alert.import.unsupported_file_type"), "", std::nullopt, over);
            return;
        case ImportError::importCancelled:
        case ImportError::readFailed:
        case ImportError::failedImport:
            Alert::info(localized("alert.error.failed_import.title"), "", std::nullopt, over);
            return;
    }
}

}  // namespace pemlark
