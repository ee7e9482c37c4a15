// The import's entry point: a recognised file handed to the importer of its kind, wrapped in
// progress reporting (a range of the caller's progress, or a progress screen of its own), and its
// outcome reported once on the main thread.
#include "engine/io/import/Import.hpp"

#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/GifImporter.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/io/import/ProjectFileImport.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <utility>

namespace pemlark {
namespace {

// Where an importer's first step runs once progress reporting is set up.
enum class ImporterStart : uint8_t { directly, exportQueue, mainTask };

using Report = std::function<void(std::optional<ImportResult>, std::optional<Error>)>;
using StartImporter = std::function<void(std::shared_ptr<Progress>, Report)>;

// Runs before importFile returns, on the caller's thread and with no hold or screen involved. A
// caller must therefore be ready for its completion to be called during the call itself. The
// progress is filled even on failure, so that it does not stay short of its end.
void failAtOnce(const std::shared_ptr<Progress>& progress, const Import::Completion& onCompletion, Error error) {
    if (progress) progress->setValue(1.0f);
    if (onCompletion) onCompletion(std::nullopt, error);
}

// For kinds whose whole work is done by the time of the call. The error may be set: an empty one
// means success, and in both cases there is no result, as fonts and palettes report no id.
void succeedAtOnce(const std::shared_ptr<Progress>& progress, const Import::Completion& onCompletion,
                   std::optional<Error> error) {
    if (progress) progress->setValue(1.0f);
    if (onCompletion) onCompletion(std::nullopt, error);
}

// With directly, work runs before this returns, on the calling thread; the other two post it and
// return at once. Importers that change threads by themselves are started directly.
void launchImporter(ImporterStart where, std::function<void()> work) {
    switch (where) {
        case ImporterStart::directly: work(); return;
        case ImporterStart::exportQueue: Threads::async(Threads::export_(), std::move(work)); return;
        case ImporterStart::mainTask: dispatch::Queue::main().async(std::move(work)); return;
    }
}

// Whether the kind's importer changes the open project when there is one.
bool writesIntoProject(ImportKind kind) {
    // Answers by kind alone and does not look for an open project. holdWhileImporting adds that
    // test, so a PSD file with no editor gives true here and still ends up holding the libraries.
    return importdispatch::needsEditor(kind) || kind == ImportKind::project || kind == ImportKind::psd;
}


// Runs the importer behind the caller's progress or a progress screen of its own; the outcome
// comes back through the main queue, an error dropping any result. An importer that changes the
// open project holds it open until then, any other the libraries: a leave asked meanwhile goes on
// once the import is in, before the outcome is told.
void runImporter(ImportKind kind, ImporterStart where, StartImporter start, const std::shared_ptr<Progress>& progress,
                 const std::shared_ptr<ui::ViewController>& viewController, const std::shared_ptr<AnimationEditor>& editor,
                 const std::shared_ptr<ImportEngine>& engine, Import::Completion onCompletion) {
    const std::string title = localized(importdispatch::progressTitleKey(kind));
    if (progress || !viewController) {
        std::shared_ptr<Progress> used = progress ? progress : std::make_shared<Progress>();
        // Taken before the importer starts and captured by the report below, which releases it.
        // There is thus no moment in which the import runs without its hold.
        const std::shared_ptr<ProjectHolds::Hold> hold =
            Import::holdWhileImporting(writesIntoProject(kind), editor, engine, used);
        used->pushLocalRange(title, std::nullopt, {0.0f, 1.0f});
        // May be called from any thread, as it does nothing but post to the main queue. An
        // importer has to call it exactly once: a second call would pop a range that is no longer
        // there, and without a call the caller gets no outcome.
        Report report = [used, hold, onCompletion = std::move(onCompletion)](std::optional<ImportResult> result,
                                                                            std::optional<Error> error) {
            dispatch::Queue::main().async([used, hold, onCompletion, result = std::move(result), error] {
                // Closes the range pushed above before the value is set, so the 1 is written
                // outside the import's own range. Releasing the hold comes before the completion,
                // which may itself want to leave the project.
                used->popLocalRange();
                used->setValue(1.0f);
                if (hold) hold->release();
                if (onCompletion) onCompletion(error ? std::nullopt : result, error);
            });
        };
        launchImporter(where, [start = std::move(start), used, report = std::move(report)] { start(used, report); });
        return;
    }
    auto own = std::make_shared<Progress>();
    // Taken before the screen is presented, so the hold also covers the time until the screen is
    // up and the importer starts.
    const std::shared_ptr<ProjectHolds::Hold> hold =
        Import::holdWhileImporting(writesIntoProject(kind), editor, engine, own);
    const std::shared_ptr<ProgressViewController> screen =
        importdispatch::makeProgressScreen(title, own, importdispatch::offersCancel(kind));
    // Holds the screen weakly and the progress strongly: the screen may go away during the import,
    // while the progress is still needed for the last value.
    Report report = [weakScreen = std::weak_ptr<ProgressViewController>(screen), own, hold,
                     onCompletion = std::move(onCompletion)](std::optional<ImportResult> result,
                                                             std::optional<Error> error) {
        dispatch::Queue::main().async([weakScreen, own, hold, onCompletion, result = std::move(result), error] {
            // The same closing steps as in the branch above, without a pop, since no range was
            // pushed on this progress. It runs after the dismissal, or at once when the screen is
            // already gone.
            auto finish = [own, hold, onCompletion, result, error] {
                own->setValue(1.0f);
                if (hold) hold->release();
                if (onCompletion) onCompletion(error ? std::nullopt : result, error);
            };
            if (const auto s = weakScreen.lock()) s->dismiss(true, std::move(finish));
            else finish();
        });
    };
    // The importer is launched from the completion of present, not beside it. Even a very quick
    // import therefore finds a presented screen to dismiss.
    viewController->present(screen, true, [where, start = std::move(start), own, report = std::move(report)] {
        launchImporter(where, [start, own, report] { start(own, report); });
    });
}

// The archive is unpacked and checked off the main thread. Without an open project it becomes a
// library project (filed into the library's folders on the main thread); with one, it is merged
// into it on the main thread, which owns the open project, and reported with a note naming the
// files the package lacked, if any.
StartImporter projectImporter(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                              const std::shared_ptr<AnimationEditor>& editor, const ImportOptions& options) {
    // The closure owns copies of all it needs, as it runs after importFile may have returned. Both
    // branches post their heavy part to the export queue, so it can be started directly.
    return [url, engine, editor, options](std::shared_ptr<Progress> progress, Report report) {
        // Turns an error into the one shown, and the order of the tests matters. A limit or an
        // unsupported version keeps its code, and unsupported becomes unsupportedFileType. Next, a
        // cancelled progress makes any other error a cancel, and what remains is told as a read
        // error. So an unpacking that breaks off with an io error after a cancel is reported as
        // cancelled, while one past a limit is still told as past the limit.
        const auto failed = [url, progress, report](const Error& error) {
            const std::string what = "the project file " + url.string();
            if (error.code == ErrorCode::pastLimit || error.code == ErrorCode::unsupportedVersion)
                return report(std::nullopt, error.reworded(error.code, what + " is not taken: " + error.message));
            if (error.code == ErrorCode::unsupported)
                return report(std::nullopt,
                              Error(ErrorCode::unsupportedFileType, what + " is not taken: " + error.message));
            if (progress->isCancelled())
                return report(std::nullopt, Error::cancelled("the import of " + what + " was cancelled"));
            report(std::nullopt, Error(ErrorCode::io, what + " cannot be read: " + error.message));
        };
        // An editor alone is not enough: with no project open in it, the file goes the library way
        // below.
        if (editor && editor->project()) {
            Threads::async(Threads::export_(), [url, editor, options, progress, report, failed] {
                std::shared_ptr<ProjectPackage> package;
                auto unpacked = ProjectPackage::unpack(url, progress.get());
                if (!unpacked) return failed(unpacked.error());
                package = std::move(*unpacked);
                // The unpacked package crosses to the main thread by shared pointer, so its
                // contents are not copied and live until the merge is over.
                dispatch::Queue::main().async([editor, options, report, failed, package] {
                    const auto merged = mergeProjectPackage(*package, *editor->project(), options.folderId);
                    // Two levels again: the result holds an error or an optional text. An error
                    // goes to failed, an empty optional means that there is nothing to tell, and a
                    // text becomes the note.
                    if (!merged) return failed(merged.error());
                    // Saves the merged project before the outcome is reported, so the hold is
                    // still in place while this runs.
                    editor->saveUnsavedChanges();
                    if (!*merged) return report(std::nullopt, std::nullopt);
                    report(ImportResult{std::nullopt, {ImportNote{**merged}}}, std::nullopt);
                });
            });
            return;
        }
        std::shared_ptr<ProjectManager> manager = engine->projectManager();
        Threads::async(Threads::export_(), [url, engine, manager, options, progress, report, failed] {
            // The result sits behind a shared pointer so that the block on the main thread reads
            // the same object this one made. The first star in **imported reaches the result, the
            // second its id.
            auto imported = std::make_shared<Result<GUID>>(importProjectFile(*manager, url, progress.get()));
            dispatch::Queue::main().async([engine, manager, options, report, failed, imported] {
                if (!*imported) return failed(imported->error());
                ProjectLibrary& library = manager->library();
                const GUID id = **imported;
                // Filing comes before the metadata is saved, so the saved library already has the
                // project in its folder.
                if (options.folderId)
                    library.folders.update([&](Folders& folders) { folders.move({id}, options.folderId); });
                library.saveProjectsLibraryMetadata();
                // The new project is the one opened last: first in the library's list.
                const std::shared_ptr<Project> added = library.projects.read([&](const auto& projects) {
                    // Hands out a shared pointer, so the project can be used after the read access
                    // ends. An id that is not in the library gives null, and the date is then left
                    // alone.
                    const auto found = projects.projectsById.find(id);
                    return found == projects.projectsById.end() ? nullptr : found->second;
                });
                if (added) {
                    added->setLastOpenedDate(library.now());
                    (void)ProjectSaves::save(*added, engine->projectLibraryServices());
                }
                // Here the id is that of a new library project; the merge above reports no id.
                report(ImportResult{id, {}}, std::nullopt);
            });
        });
    };
}

// The picture decoded on the export queue, placed in the open project on the main thread; the
// created item's id is the result.
StartImporter imageImporter(std::vector<std::byte> bytes, std::string name, const std::shared_ptr<AnimationEditor>& editor,
                            bool addToClip, const ImportOptions& options) {
    // StartImporter is a std::function, which copies its closure along the way. Behind a shared
    // pointer those copies share one buffer instead of duplicating the whole file.
    auto shared = std::make_shared<std::vector<std::byte>>(std::move(bytes));
    return [shared, name, editor, addToClip, options](std::shared_ptr<Progress> progress, Report report) {
        // Moves the bytes out of the shared buffer, so the closure can do its work one time only.
        Import::runImageImport(std::move(*shared), name, addToClip, editor, progress, options,
                               [report](std::optional<ImportedImageSuccessResult> made, std::optional<Error> error) {
                                   // Three outcomes: an error, neither item nor error, which is
                                   // passed on as it is, and a created item, whose id becomes the
                                   // result.
                                   if (error) return report(std::nullopt, error);
                                   if (!made) return report(std::nullopt, std::nullopt);
                                   report(ImportResult{made->id(), {}}, std::nullopt);
                               });
    };
}

// The frames taken one by one (decoded on the export queue); after a success the clip is filed
// into the folder asked for. The error is reported, or for a damaged GIF the note of what came in.
StartImporter gifImporter(std::vector<std::byte> bytes, std::string name, const std::shared_ptr<AnimationEditor>& editor,
                          bool addToClip, const ImportOptions& options) {
    auto shared = std::make_shared<std::vector<std::byte>>(std::move(bytes));
    return [shared, name, editor, addToClip, options](std::shared_ptr<Progress> progress, Report report) {
        GifImporter::load(name, *shared, addToClip, editor, progress,
                          [editor, options, report](std::optional<GUID> clip, std::optional<Error> error,
                                                    std::vector<ImportNote> notes) {
                              // Filing needs both a clip and a requested folder. It happens before
                              // the report, so the clip is in its folder when the caller hears of
                              // it.
                              if (clip && options.folderId)
                                  editor->projectResources()->folders.add(*clip, *options.folderId);
                              // A damaged GIF comes in with the note of what came in.
                              if (!error && !notes.empty()) return report(ImportResult{clip, std::move(notes)}, std::nullopt);
                              // Without notes the clip's id is not passed on: plain success
                              // arrives as no result and no error. Callers must not read an empty
                              // result as a failure.
                              report(std::nullopt, error);
                          });
        shared->clear();
    };
}

// Runs as a task of the main thread; the error is reported, or for a damaged drawing the note.
StartImporter svgImporter(const std::filesystem::path& url, const std::shared_ptr<AnimationEditor>& editor) {
    return [url, editor](std::shared_ptr<Progress> progress, Report report) {
        // One list shared by the importer, which is given it to fill, and by the completion, which
        // looks into it once the import has ended.
        auto notes = std::make_shared<std::vector<ImportNote>>();
        Import::startSVGImportTask(
            url, editor, progress,
            [report, notes](std::optional<Error> error) {
                // A damaged drawing comes in with the note of what came in.
                if (!error && !notes->empty()) return report(ImportResult{std::nullopt, std::move(*notes)}, std::nullopt);
                // Reached on an error and on a drawing without notes, where error is empty and the
                // report means plain success.
                report(std::nullopt, error);
            },
            notes);
    };
}

// Converted off the main thread, registered on it.
StartImporter mediaImporter(importmedia::MediaJob job, const std::shared_ptr<AnimationEditor>& editor, bool addToClip,
                            const ImportOptions& options) {
    // The job travels through three steps: the start on the main thread, the conversion in the
    // background and the registration back on the main thread. Each step is posted by the one
    // before it, so two threads do not work on the job at once.
    auto shared = std::make_shared<importmedia::MediaJob>(std::move(job));
    return [shared, editor, addToClip, options](std::shared_ptr<Progress> progress, Report report) {
        // Catches a cancel made between queueing and start, before any conversion work is spent.
        if (progress->isCancelled())
            return report(std::nullopt, Error::cancelled("the import of " + shared->source.string() + " was cancelled"));
        Threads::async(Threads::userInitiated(), [shared, editor, addToClip, options, progress, report] {
            importmedia::convertMedia(*shared, progress);
            dispatch::Queue::main().async([shared, editor, addToClip, options, progress, report] {
                // Runs on the main thread because it changes the open project. The editor is
                // dereferenced, which importFile's media case has already relied on.
                const std::optional<Error> error = importmedia::registerMedia(*shared, *editor, addToClip, options, progress.get());
                if (error) return report(std::nullopt, error);
                // Missing sound does not fail the import: it is logged, and the movie counts as
                // imported.
                if (shared->soundLeftOut)
                    Logger::shared().warning("The import leaves the sound out of the movie: " +
                                             shared->soundLeftOut->message);
                // What came in is kept, and the notes say what of it did not.
                std::vector<ImportNote> notes = importmedia::notesOf(*shared);
                // As with GIF files, the clip's id is passed on together with notes, and a
                // complete import reports neither result nor error.
                if (notes.empty()) return report(std::nullopt, std::nullopt);
                report(ImportResult{shared->clipId, std::move(notes)}, std::nullopt);
            });
        });
    };
}

// Read off the main thread, converted on it.
StartImporter psdImporter(std::vector<std::byte> bytes, std::string name, const std::shared_ptr<ImportEngine>& engine,
                          const std::shared_ptr<AnimationEditor>& editor) {
    auto shared = std::make_shared<std::vector<std::byte>>(std::move(bytes));
    return [shared, name, engine, editor](std::shared_ptr<Progress> progress, Report report) {
        // The buffer is emptied by this move, so the closure works for one start. The task posts
        // itself to the main queue, which is why this importer is started directly.
        Import::startPSDImportTask(std::move(*shared), name, engine, editor, progress,
                                   [report](std::optional<ImportResult> result, std::optional<Error> error) {
                                       report(std::move(result), error);
                                   });
    };
}

}  // namespace

// Makes three hops: the main thread for the settings, a background thread to read the file, and
// the main thread again to build the layers and call onCompletion. The caller may therefore be on
// any thread, and this returns before any of it is done.
void Import::startPSDImportTask(std::vector<std::byte> data, std::string name, const std::shared_ptr<ImportEngine>& engine,
                                const std::shared_ptr<AnimationEditor>& editor, const std::shared_ptr<Progress>& progress,
                                Completion onCompletion) {
    auto bytes = std::make_shared<std::vector<std::byte>>(std::move(data));
    dispatch::Queue::main().async([bytes, name = std::move(name), engine, editor, progress,
                                   onCompletion = std::move(onCompletion)] {
        const std::shared_ptr<Preferences> preferences = engine->preferences();
        // The settings are copied here, on the main thread. Reading and conversion then use the
        // same values even if the preferences change meanwhile. Without preferences the defaults
        // apply.
        const PSDImportOptions options = preferences ? preferences->psdImportSettings() : PSDImportOptions{};
        Threads::async(Threads::userInitiated(), [bytes, name, engine, editor, progress, onCompletion, options] {
            // The reader gets a raw pointer into bytes, so the buffer has to stay whole until this
            // call is over. The captured shared pointer sees to that.
            auto read = std::make_shared<psd::ResultOrError<psd::PSDInfo>>(psd::readPSDInfo(
                reinterpret_cast<const uint8_t*>(bytes->data()), int64_t(bytes->size()), name, options, *progress));
            // The conversion reads only the decoded planes: the file's bytes go now, and with them
            // what points into them.
            std::vector<std::byte>().swap(*bytes);
            // A failed read has no value to strip, hence the test. It must happen before the next
            // hop, so that the conversion does not meet a pointer into the freed buffer.
            if (*read) psd::forgetFileBytes(read->value());
            dispatch::Queue::main().async([engine, editor, progress, onCompletion, options, read] {
                if (!*read) return onCompletion(std::nullopt, read->error());
                psd::PSDImportContext context;
                // The decoded document is moved into the conversion, so read must not be used for
                // its value afterwards. Without an editor a null project is passed.
                const psd::PSDImportResult imported =
                    psd::importIntoProject(std::move(read->value()), editor.get(), editor ? editor->project() : nullptr,
                                           *engine, progress.get(), options, context, true);
                // Comes before the outcome is looked at, so whatever the conversion has put into
                // the open project is saved after a failure too.
                if (editor) editor->saveUnsavedChanges();
                if (const Error* error = std::get_if<Error>(&imported)) return onCompletion(std::nullopt, *error);
                const auto& success = std::get<psd::PSDImportResultSuccess>(imported);
                ImportResult result;
                // A new project's id goes first, and the clip's id is used when no project was
                // made.
                result.id = success.newProjectId ? success.newProjectId : success.newClipId;
                // Missing image data does not make the import fail: the result keeps its id and
                // gains a note.
                if (success.fileWasMissingRequestedImageData)
                    result.notes.push_back({localized("alert.info.import.note.psd.missing_image_data")});
                onCompletion(std::move(result), std::nullopt);
            });
        });
    });
}

// Names the drawing after the file without its extension. The returned task is dropped, so
// onCompletion is the one way to learn the outcome, and notes has to be shared, as it is filled
// after this returns.
void Import::startSVGImportTask(const std::filesystem::path& url, const std::shared_ptr<AnimationEditor>& editor,
                                const std::shared_ptr<Progress>& progress, ErrorCompletion onCompletion,
                                std::shared_ptr<std::vector<ImportNote>> notes) {
    (void)importSVG(url, url.stem().string(), editor, progress, std::move(onCompletion), std::move(notes));
}

// Picks what stays open during an import. A PSD file with an editor holds the open project. A
// brush holds the libraries even when an editor is there, and so does a PSD file without one. The
// caller releases the hold when the outcome is in.
std::shared_ptr<ProjectHolds::Hold> Import::holdWhileImporting(bool intoProject,
                                                               const std::shared_ptr<AnimationEditor>& editor,
                                                               const std::shared_ptr<ImportEngine>& engine,
                                                               const std::shared_ptr<Progress>& progress) {
    // Calling it cancels the import. The weak pointer keeps the hold from prolonging the life of
    // the progress, and once that is gone the call does nothing.
    auto stop = [weak = std::weak_ptr<Progress>(progress)] {
        if (const auto p = weak.lock()) p->cancel();
    };
    if (intoProject && editor) return holdProjectOpen(editor.get(), std::move(stop));
    // No engine or no manager means no hold, so those who release it test for null first.
    if (!engine || !engine->projectManager()) return nullptr;
    return engine->projectManager()->library().holds->take(std::move(stop));
}

// Recognises the file first, then sends it one of two ways. Fonts, palettes and early errors are
// answered during the call, through succeedAtOnce and failAtOnce. The others go through
// runImporter, with a hold and progress reporting, and are answered later on the main queue.
void Import::importFile(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                        const std::shared_ptr<AnimationEditor>& editor,
                        const std::shared_ptr<ui::ViewController>& viewController, const ImportOptions& options,
                        const std::shared_ptr<Progress>& progress, Completion onCompletion) {
    ImportSource source = importdispatch::recognise(url, options, editor != nullptr, importdispatch::wholeFileByteCap());
    // Past this line kind is dereferenced unchecked, so recognise has to set it whenever it leaves
    // the error empty.
    if (source.error) return failAtOnce(progress, onCompletion, *source.error);
    const ImportKind kind = *source.kind;
    switch (kind) {
        case ImportKind::font:
            // The importer's own return value is the outcome. The editor may be null here and is
            // passed as a plain pointer.
            return succeedAtOnce(progress, onCompletion, importFont(url, editor.get()));
        case ImportKind::palette: {
            std::optional<Error> error = importPalette(source.bytes, *engine);
            // importPalette sees bytes and no path, so the file is named in the message here.
            if (error) error->message = url.string() + ": " + error->message;
            return succeedAtOnce(progress, onCompletion, std::move(error));
        }
        case ImportKind::project:
            // Started directly because the importer posts its unpacking to the export queue
            // itself. The hold follows the same lines as the work: the project when there is an
            // editor, else the libraries.
            return runImporter(kind, ImporterStart::directly, projectImporter(url, engine, editor, options), progress,
                               viewController, editor, engine, std::move(onCompletion));
        case ImportKind::image:
            // Its first step goes to the export queue by itself.
            return runImporter(kind, ImporterStart::directly,
                               imageImporter(std::move(source.bytes), url.stem().string(), editor,
                                             options.addToCurrentClip, options),
                               progress, viewController, editor, engine, std::move(onCompletion));
        case ImportKind::svg:
            // Started through the main queue, as the SVG import is a task of the main thread,
            // whatever thread importFile was called on.
            return runImporter(kind, ImporterStart::mainTask, svgImporter(url, editor), progress, viewController,
                               editor, engine, std::move(onCompletion));
        case ImportKind::gif:
            return runImporter(kind, ImporterStart::directly,
                               gifImporter(std::move(source.bytes), url.stem().string(), editor,
                                           options.addToCurrentClip, options),
                               progress, viewController, editor, engine, std::move(onCompletion));
        case ImportKind::audio:
        case ImportKind::audioFromVideo:
        case ImportKind::video: {
            // Counts on an editor being there. recognise is told above whether there is one, and
            // must not let these kinds through without it. An editor with no project open is
            // turned away just below.
            const std::shared_ptr<Project>& project = editor->project();
            if (!project)
                return failAtOnce(progress, onCompletion,
                                  Error(ErrorCode::missingEditor, "no project is open for " + url.string()));
            // Prepared before a hold is taken or a screen shown. A file that fails here is
            // answered at once through failAtOnce, without a progress screen flashing up.
            importmedia::MediaJob job = importmedia::prepareMedia(url, kind, *source.type, project->id());
            if (job.error) return failAtOnce(progress, onCompletion, *job.error);
            // The first step runs on the main queue, where it checks for a cancel and then sends
            // the conversion to the background. The three media kinds share this path, as the kind
            // is already worked into the job.
            return runImporter(kind, ImporterStart::mainTask,
                               mediaImporter(std::move(job), editor, options.addToCurrentClip, options), progress,
                               viewController, editor, engine, std::move(onCompletion));
        }
        case ImportKind::psd:
            return runImporter(kind, ImporterStart::directly, psdImporter(std::move(source.bytes), url.stem().string(),
                                                                          engine, editor),
                               progress, viewController, editor, engine, std::move(onCompletion));
        case ImportKind::brush:
        case ImportKind::brushCollection:
            // Brush imports are started on the export queue, since the lambda does not change
            // threads itself. They go to the engine and not to the open project, so the libraries
            // are held. Path and engine are captured by value to outlast this call.
            return runImporter(kind, ImporterStart::exportQueue,
                               [url, engine](std::shared_ptr<Progress> used, Report report) {
                                   Import::importBrushPackage(url, engine, used, std::move(report));
                               },
                               progress, viewController, editor, engine, std::move(onCompletion));
        case ImportKind::abrBrushPack:
            return runImporter(kind, ImporterStart::exportQueue,
                               [url, engine](std::shared_ptr<Progress> used, Report report) {
                                   Import::importABRFile(url, engine, used, std::move(report));
                               },
                               progress, viewController, editor, engine, std::move(onCompletion));
        case ImportKind::brushTexture: {
            // Shared for the same reason as in the image importer: the closure has to be copyable
            // without copying the bytes. They are moved out when the import starts, so that
            // closure too is good for one run.
            auto bytes = std::make_shared<std::vector<std::byte>>(std::move(source.bytes));
            return runImporter(kind, ImporterStart::exportQueue,
                               [bytes, name = url.stem().string(), engine, options](std::shared_ptr<Progress> used,
                                                                                   Report report) {
                                   Import::runBrushTextureImport(std::move(*bytes), name, engine, used, options,
                                                                 std::move(report));
                               },
                               progress, viewController, editor, engine, std::move(onCompletion));
        }
    }
}

}  // namespace pemlark
