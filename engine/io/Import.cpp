/*
 * Imports fonts, project files, images, sounds and movies, choosing the route by extension first
 * and by content after that. importFile handles one file synchronously, while importFiles puts a
 * list into a shared FilesRun that importNext works through in order. Sounds and movies in such a
 * run are prepared first, converted on a background thread and registered back on the main queue,
 * which then calls importNext again. The number of results collected so far is the run's position,
 * so each file must add exactly one result before the next begins. Errors travel inside the
 * results, and the alert functions turn them into messages.
 */
#include "engine/io/Import.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Observable.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/Import+Private.hpp"
#include "engine/io/ProjectFileImport.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/UniformType.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pemlark {
namespace {

std::string lowercasedExtension(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 7F can be as plain char. The leading dot survives: ".TTF" becomes ".ttf".
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Used by importFile and by mediaJobFor, so both agree on which images go into the clip and such
// an image never becomes a media job.
bool isImageForTheClip(const std::filesystem::path& url, const AnimationEditor* editor, const ImportOptions& options) {
    return UniformType::ofFile(url).conforms(UniformType::image()) && !options.importImageAsBrushTexture && editor &&
           options.addToCurrentClip;
}

// A sound or movie for the editor's project, measured and placed; none for other kinds (and
// where there is no project to take it).
std::optional<importmedia::MediaJob> mediaJobFor(const std::filesystem::path& url, const AnimationEditor* editor,
                                                 const ImportOptions& options) {
    // The stored location is derived from the project's id, so without a project there is nowhere
    // to put the file. A returned job therefore implies a non-null editor, and callers dereference
    // it on that ground.
    if (!editor || !editor->project()) return std::nullopt;
    const std::string extension = lowercasedExtension(url.extension().string());
    // The extension is empty for a name without a dot and "." for a name ending in one. The length
    // test skips both, and substr(1) would throw on the empty one. Project files are turned away
    // here so that importFile takes them.
    if (extension.size() > 1 && std::string_view(extension).substr(1) == ProjectManager::projectFileExtension)
        return std::nullopt;
    if (isImageForTheClip(url, editor, options)) return std::nullopt;
    std::optional<importmedia::MediaJob> job = importmedia::mediaJob(url, options);
    if (job) importmedia::prepareMedia(*job, editor->project()->id());
    return job;
}

// The files of one importFiles call, taken one after another; a sound or movie leaves the main
// thread for its conversion and the run goes on when it is back.
struct FilesRun {
    std::vector<std::filesystem::path> urls;
    // Engine and editor are held strongly, since the run outlives the importFiles call while a
    // conversion is under way.
    std::shared_ptr<EditorEngine> engine;
    std::shared_ptr<AnimationEditor> editor;
    ImportOptions options;
    std::shared_ptr<Progress> progress;  // may be null
    // In the order of urls; its size is the index of the next file.
    std::vector<AssetImportResult> results;
    std::function<void(std::vector<AssetImportResult>)> done;
};

// Files without a conversion are finished inside the loop. A sound or movie ends this call after
// starting its work, and the main queue calls again later, so the stack does not grow with the
// number of files.
void importNext(const std::shared_ptr<FilesRun>& run) {
    while (run->results.size() < run->urls.size()) {
        const size_t i = run->results.size();
        const std::filesystem::path& url = run->urls[i];
        // Four files get 0.25 each. An empty list never enters the loop, so there is no division
        // by zero.
        const float share = 1.0f / float(run->urls.size());
        // After a cancel no more jobs are made; the remaining files go through importFile, which
        // answers importCancelled for each, so there is still one result per file.
        const bool cancelled = run->progress && run->progress->isCancelled();
        std::optional<importmedia::MediaJob> job =
            run->engine && !cancelled ? mediaJobFor(url, run->editor.get(), run->options) : std::nullopt;
        // A job already refused by prepareMedia also goes to importFile and takes its result from
        // there, since a background conversion would gain nothing.
        if (!job || job->error) {
            AssetImportResult result =
                run->engine ? Import::importFile(url, *run->engine, run->editor.get(), run->options, run->progress.get())
                            : AssetImportResult{url, std::nullopt, {}, ImportError::failedImport};
            run->results.push_back(std::move(result));
            if (run->progress) run->progress->setValue(float(i + 1) * share);
            continue;
        }
        // The converter drives a progress of its own from its thread; its values reach the
        // caller's progress on the main queue, and a cancel there reaches the converter.
        auto inner = std::make_shared<Progress>();
        std::shared_ptr<ObservableSubscription> forwarding;
        if (run->progress) {
            // The second of four files gets the range 0.25 to 0.5, so the converter can report
            // from 0 to 1. It is popped once the file is registered.
            run->progress->pushLocalRange(std::nullopt, std::nullopt, {float(i) * share, float(i + 1) * share});
            const std::weak_ptr<Progress> outer = run->progress;
            // The closure is kept by inner's own subscription, so a strong pointer to inner would
            // form a cycle. A cancel is passed on when the next value arrives, not at the moment
            // it is made.
            forwarding = std::make_shared<ObservableSubscription>(inner->subscribeGlobalValue([outer, weakInner = std::weak_ptr<Progress>(inner)](const float& v) {
                dispatch::Queue::main().async([outer, weakInner, v] {
                    const auto o = outer.lock();
                    const auto in = weakInner.lock();
                    if (!o || !in) return;
                    if (o->isCancelled()) in->cancel();
                    o->setValue(v);
                });
            }));
        }
        // Shared because the background step fills in the job and the main step reads it
        // afterwards. The two never overlap, as the second is queued only when the first is done.
        auto shared = std::make_shared<importmedia::MediaJob>(std::move(*job));
        // The subscription travels on to the main thread and ends there.
        Threads::async(Threads::userInitiated(), [run, shared, inner, forwarding = std::move(forwarding)]() mutable {
            importmedia::convertMedia(*shared, inner);
            dispatch::Queue::main().async([run, shared, forwarding = std::move(forwarding)] {
                AssetImportResult result{shared->source, std::nullopt, {}, std::nullopt};
                result.error = importmedia::registerMedia(*shared, *run->editor, run->options, run->progress.get());
                if (!result.error) result.id = shared->clipId;
                // The result has to be added and the range popped before importNext runs:
                // otherwise the same file would start again, and the next range would nest inside
                // this one.
                run->results.push_back(std::move(result));
                if (run->progress) run->progress->popLocalRange();
                importNext(run);
            });
        });
        // The loop must stop here, because no result has been added yet and another turn would
        // start the same file twice.
        return;
    }
    // Reached once per run, also after a cancel and for an empty list. Without sounds or movies
    // this can happen before importFiles returns.
    if (run->done) run->done(std::move(run->results));
}

}  // namespace

// The checks run in a fixed order: font, project file, image for the clip, sound or movie,
// otherwise unsupported. Success is an empty error and not a present id, since images inserted
// into the clip leave the id empty.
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
        // The move comes before the library is saved, so the saved metadata already has the
        // project in its folder.
        if (options.folderId)
            library->folders.update([&](Folders& folders) { folders.move({*imported}, options.folderId); });
        library->saveProjectsLibraryMetadata();
        result.id = *imported;
        return result;
    }
    if (isImageForTheClip(url, editor, options)) {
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
    if (std::optional<importmedia::MediaJob> job = mediaJobFor(url, editor, options)) {
        // Runs on the calling thread and blocks it until the file is written, with no progress
        // reported. importNext avoids this for jobs that can be converted.
        importmedia::convertMedia(*job, nullptr);
        result.error = importmedia::registerMedia(*job, *editor, options, progress);
        if (!result.error) result.id = job->clipId;
        return result;
    }
    // Images not meant for the clip end here too, as do sounds and movies when there is no editor
    // or project.
    result.error = ImportError::unsupportedFileType;
    return result;
}

void Import::importFiles(const std::vector<std::filesystem::path>& urls, const std::shared_ptr<EditorEngine>& engine,
                         const std::shared_ptr<AnimationEditor>& editor,
                         const std::shared_ptr<ui::ViewController>& viewController,
                         const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                         FilesCompletion onCompletion) {
    auto run = std::make_shared<FilesRun>();
    run->urls = urls;
    run->engine = engine;
    run->editor = editor;
    run->options = options;
    // A caller with its own progress shows it itself, and without a view controller there is
    // nothing to present on. In the latter case the progress may be null, hence the tests in
    // importNext.
    if (progress || !viewController) {
        run->progress = progress;
        run->done = std::move(onCompletion);
        importNext(run);
        return;
    }
    auto own = std::make_shared<Progress>();
    run->progress = own;
    auto screen = ProgressViewController::create(localized("progress.import"), own, [own] { own->cancel(); });
    // The run closes the screen itself, so that onCompletion can be tied to the end of the
    // dismissal.
    screen->autoDismiss = false;
    // Weak, so that the run does not keep the screen alive. If the screen is already gone, the
    // results are delivered directly.
    const std::weak_ptr<ProgressViewController> weakScreen = screen;
    run->done = [weakScreen, onCompletion = std::move(onCompletion)](std::vector<AssetImportResult> results) {
        const auto finish = [onCompletion, results = std::move(results)] {
            if (onCompletion) onCompletion(results);
        };
        if (const auto s = weakScreen.lock()) s->dismiss(true, finish);
        else finish();
    };
    // The import starts only once the screen is up. Started earlier, a short run could try to
    // dismiss a screen still being presented.
    viewController->present(screen, true, [run] { importNext(run); });
}

// One alert per note, in order; an empty list shows nothing.
void Import::showImportNoteAlerts(const std::vector<ImportNote>& notes, ui::ViewController* over) {
    for (const ImportNote& note : notes) Alert::info(localized("alert.info.import.note"), note.userMessage, std::nullopt, over);
}

void Import::showImportErrorAlert(ImportError error, ui::ViewController* over) {
    switch (error) {
        case ImportError::unsupportedFileType:
            Alert::info(localized("alert.import.unsupported_file_type"), "", std::nullopt, over);
            return;
        case ImportError::unsupportedVideoResolution:
            Alert::info(localized("alert.error.failed_import.title"),
                        localized("alert.error.failed_import.unsupported_video_resolution"), std::nullopt, over);
            return;
        case ImportError::videoHasNoAudio:
            Alert::info(localized("alert.error.failed_import.title"),
                        localized("alert.error.failed_import.video_no_audio_track"), std::nullopt, over);
            return;
        case ImportError::importCancelled:
            // The user asked for it: nothing to tell.
            return;
        // Both share one title without details, so the user is not told whether reading or
        // decoding failed; only the result keeps that difference.
        case ImportError::readFailed:
        case ImportError::failedImport:
            Alert::info(localized("alert.error.failed_import.title"), "", std::nullopt, over);
            return;
    }
}

}  // namespace pemlark
