/*
 * Takes outside files into the library from the document picker, the photos picker or a drop.
 * Picked documents go straight to Import::importFiles; photos and drops first pass through
 * importDropItems, which copies each item into a scratch folder behind a progress screen, imports
 * the copies and builds one record per item. All three sources end in onImportsCompleted, which
 * shows the outcome and may then close the library or reload it. The completions hold the screen
 * weakly, so an import can outlast it.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryImport.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include <algorithm>
#include <cctype>

namespace pemlark {

const std::filesystem::path& LibraryImport::importScratchDir() {
    static const std::filesystem::path dir = FileIO::workDir() / "Import";
    return dir;
}

// The lists are function statics, so the references stay good after the return. An empty list is
// how a mode says that it takes no drops; canHandle relies on it.
const std::vector<std::string>& LibraryImport::acceptedTypeIdentifiers(LibraryMode mode) {
    static const std::vector<std::string> projects{
        "com.adobe.photoshopbrushes", "com.vantorel.pemlark.brush", "com.vantorel.pemlark.brush-collection",
        "com.vantorel.pemlark.project", "public.font", "com.adobe.photoshop-image"};
    static const std::vector<std::string> textures{"public.image"};
    static const std::vector<std::string> clips{
        "com.vantorel.pemlark.palette", "public.audiovisual-content", "com.vantorel.pemlark.brush",
        "com.vantorel.pemlark.brush-collection", "com.adobe.photoshopbrushes", "public.audio", "public.image",
        "public.font", "com.vantorel.pemlark.project", "com.adobe.photoshop-image"};
    static const std::vector<std::string> none;
    switch (mode) {
        case LibraryMode::project: return projects;
        case LibraryMode::brushTexture: return textures;
        case LibraryMode::clip: return clips;
        case LibraryMode::marker:
        case LibraryMode::effects: return none;
    }
    return none;
}

// The name for an item's record until its file has arrived: the provider's path, else the
// suggested name, else a localized text, which also covers a null provider.
std::filesystem::path LibraryImport::droppedItemName(const ui::ItemProvider* provider) {
    if (provider && provider->filePath()) return *provider->filePath();
    if (provider && provider->suggestedName()) return *provider->suggestedName();
    return localized("import.dropped_item");
}

// The item count matters for one option: an imported PSD project is opened only when it came alone
// and the library is in project mode.
ImportOptions LibraryImport::importOptions(size_t itemCount) const {
    ImportOptions options;
    options.importImageAsBrushTexture = mScreen.libraryMode() == LibraryMode::brushTexture;
    options.importVideosAsAudioFiles = mScreen.options().importVideosAsAudioFiles;
    // No texture tab means grain, the same fallback that the header's selector shows.
    if (mScreen.libraryMode() == LibraryMode::brushTexture)
        options.brushTextureType = mScreen.options().brushTextureTab == Preferences::LibraryTab::shapeTextures ? BrushTextureType::shape
                                                                                             : BrushTextureType::grain;
    options.addToCurrentClip = true;
    options.alwaysAddToCurrentClip = false;
    options.addAudioClipToCurrentAudioLayerIfPossible = false;
    options.openImportedPSDProject = itemCount == 1 && mScreen.libraryMode() == LibraryMode::project;
    // The innermost open folder takes the import. The check is needed, as back() on an empty
    // vector is undefined; with no folder open, folderId keeps its default.
    if (!mScreen.library().openFolders.openFolders.empty()) options.folderId = mScreen.library().openFolders.openFolders.back();
    return options;
}

// --- The three sources --------------------------------------------------------------------------

void LibraryImport::documentPickerDidPickDocuments(ui::DocumentPickerViewController&,
                                                   const std::vector<std::filesystem::path>& urls) {
    // Each way out removes the picker's copies, the early return included. In the completion they
    // go before the screen is looked up, so they are removed even when the screen has closed
    // meanwhile.
    const auto d = mScreen.delegate();
    const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
    // The editor's library has both, the start screen neither.
    if ((mScreen.project() != nullptr) != (editor != nullptr) || !mScreen.engine()) return ui::removePickedCopies(urls);
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    Import::importFiles(urls, mScreen.engine(), editor, mScreen.self(), nullptr, importOptions(urls.size()),
                        [weak, urls](std::vector<AssetImportResult> results) {
                            // The picker's copies are read.
                            ui::removePickedCopies(urls);
                            const auto s = weak.lock();
                            if (!s) return;
                            // A project file picked alone leaves the library open on it.
                            std::string extension = results.size() == 1 ? results.front().url.extension().string() : "";
                            // Lower-cased so that Walk.FMPROJ counts as a project too; the
                            // unsigned char keeps tolower defined for bytes above 127.
                            std::transform(extension.begin(), extension.end(), extension.begin(),
                                           [](unsigned char c) { return char(std::tolower(c)); });
                            // A lone ".fmproj" passes false, a lone picture true. Several files
                            // leave the extension empty and pass true as well, but
                            // onImportsCompleted closes the library for a single record only.
                            s->importer()->onImportsCompleted(results, extension != ".fmproj");
                        });
}

void LibraryImport::presentDocumentPicker() {
    auto picker = ui::DocumentPickerViewController::forOpening(acceptedTypeIdentifiers(mScreen.libraryMode()), true);
    picker->setDelegate(mScreen.importer());
    picker->allowsMultipleSelection = true;
    mScreen.present(picker, true);
}

void LibraryImport::presentPhotosPicker(bool multipleSelection) {
    auto picker = std::make_shared<ui::PhotoPickerViewController>(multipleSelection ? 0 : 1);
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    picker->onPicked = [weak](const std::vector<std::filesystem::path>& files) {
        if (const auto s = weak.lock()) s->importer()->pickerDidFinishPicking(files);
    };
    mScreen.present(picker, true);
}

void LibraryImport::pickerDidFinishPicking(const std::vector<std::filesystem::path>& files) {
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    // The picker has dismissed itself; its files arrive as file items.
    if (!mScreen.engine()) return;
    const auto d = mScreen.delegate();
    const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
    std::vector<ui::DragItem> items;
    // Wrapped as file items, the photos take the same staged road as a drop and get the same kind
    // of records.
    for (const std::filesystem::path& file : files) items.push_back({ui::ItemProvider::forFile(file), nullptr});
    importDropItems(items, mScreen.engine(), editor, mScreen.self(), importOptions(items.size()),
                    [weak](std::vector<AssetImportResult> records) {
                        if (const auto s = weak.lock()) s->importer()->onImportsCompleted(records, true);
                    });
}

bool LibraryImport::canHandle(ui::DropInteraction&, const ui::DropSession& session) {
    const std::vector<std::string>& types = acceptedTypeIdentifiers(mScreen.libraryMode());
    return !types.empty() && session.hasItemsConformingToTypeIdentifiers(types);
}

ui::DropProposal LibraryImport::sessionDidUpdate(ui::DropInteraction&, const ui::DropSession&) {
    return {ui::DropOperation::copy};
}

void LibraryImport::performDrop(ui::DropInteraction&, const ui::DropSession& session) {
    if (!mScreen.engine()) return;
    const auto d = mScreen.delegate();
    const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    // The screen serves here to present the progress screen. If it has closed by the end, the
    // import still stands and just its report is left out.
    importDropItems(session.items(), mScreen.engine(), editor, mScreen.self(), importOptions(session.items().size()),
                    [weak](std::vector<AssetImportResult> records) {
                        if (const auto s = weak.lock()) s->importer()->onImportsCompleted(records, true);
                    });
}

// --- The shared pipeline ------------------------------------------------------------------------

namespace {

// One drop or pick: per item, its staged copy or why it has none, and the file it came from (its
// name is what the account shows); the loads still running.
struct LibraryDropImport {
    std::filesystem::path folder;
    // This list and the next two share the item's index. Once the loads are done an item has
    // either a slot or a failure, and in both cases a source.
    std::vector<std::optional<std::filesystem::path>> slots;
    std::vector<std::optional<Error>> failures;
    std::vector<std::filesystem::path> sources;
    dispatch::Group group;
    std::shared_ptr<ProjectHolds::Hold> hold;
};

}  // namespace

// Runs in three stages: start a load per item, wait for the group, then import the staged copies
// and put the records back into item order. Call it on the main thread, where the loads also store
// their outcome.
void LibraryImport::importDropItems(const std::vector<ui::DragItem>& items,
                                    const std::shared_ptr<ScreensEngine>& engine,
                                    const std::shared_ptr<AnimationEditor>& editor,
                                    const std::shared_ptr<ui::ViewController>& viewController,
                                    const ImportOptions& options, DropCompletion onCompletion) {
    auto state = std::make_shared<LibraryDropImport>();
    auto progress = std::make_shared<Progress>();
    // What the items go into is held from the first copy until the completion has run; a stop
    // leaves the files not yet imported out.
    state->hold = Import::holdWhileImporting(true, editor, engine, progress);
    state->slots.resize(items.size());
    state->failures.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) state->sources.push_back(droppedItemName(items[i].itemProvider.get()));
    // One entry per item and one more for the progress screen: three items make four. Without the
    // extra one, quick loads could finish the group before the screen is up, and its dismissal
    // would run into its presentation. With no items that entry alone still brings the completion,
    // with an empty list.
    for (size_t i = 0; i < items.size() + 1; ++i) state->group.enter();
    FileIO::printIfFailed(FileIO::createDirectory(importScratchDir()));
    // A new folder for each run, so that deleting it at the end cannot touch the copies of another
    // import still under way.
    state->folder = importScratchDir() / newUUIDString();
    FileIO::printIfFailed(FileIO::createDirectory(state->folder));

    for (size_t i = 0; i < items.size(); ++i) {
        const std::shared_ptr<ui::ItemProvider>& provider = items[i].itemProvider;
        if (!provider || !provider->hasItemConformingToTypeIdentifier("public.item")) {
            // Nothing to load: counted as an unsupported item, done at once.
            dispatch::Queue::main().async([state, i] {
                state->failures[i] = Error(ErrorCode::unsupportedFileType, "a dropped item holds no file");
                state->group.leave();
            });
            continue;
        }
        // Each item in a numbered folder of its own, so two files of one name both arrive.
        const std::filesystem::path itemFolder = state->folder / std::to_string(i);
        provider->loadFileRepresentation("public.item", [state, i, itemFolder, engine](
                                                            std::optional<std::filesystem::path> file,
                                                            std::optional<Error> error) {
            // The copy is made before the callback returns, so the import does not depend on the
            // handed-over file lasting longer than that.
            std::optional<std::filesystem::path> copied;
            std::optional<Error> failed;
            if (file) {
                // The name is outside input: only its plain form becomes a file name.
                const std::filesystem::path target = itemFolder / FileIO::sanitized(file->filename().string());
                Status made = FileIO::createDirectory(itemFolder);
                if (made) made = FileIO::copy(*file, target);
                if (made) copied = target;
                else
                    // A disk with no room for the copy says so, not that the file cannot be read.
                    failed = writeFailure(ErrorCode::io,
                                          "the dropped file " + file->string() + " could not be copied: " + made.error().message,
                                          made.error(), itemFolder, localized("import.failed.file.dropped"));
            } else {
                failed = Error(ErrorCode::io, "Import: item failed to load: " + (error ? error->message : "no file"));
            }
            // The outcome is stored on the main queue, so loads ending together do not write to
            // the lists at once. Leaving the group comes last: once the count reaches zero, every
            // slot has to be final.
            dispatch::Queue::main().async([state, i, copied, failed, file] {
                if (copied) state->slots[i] = copied;
                if (failed) state->failures[i] = failed;
                if (file) state->sources[i] = *file;
                state->group.leave();
            });
        });
    }

    // Cancelling acts on the shared progress alone. Loads already started run on, and the group
    // still waits for them before the import begins.
    auto screen = ProgressViewController::create(localized("progress.import"), progress, [progress] { progress->cancel(); });
    // The screen must not close by itself: it is dismissed below, and the records are reported
    // only after it has gone.
    screen->autoDismiss = false;
    const auto leaveSetup = [state] { state->group.leave(); };
    // Gives back the extra group entry once the screen is up, or through the main queue when there
    // is nothing to present over.
    if (viewController) viewController->present(screen, true, leaveSetup);
    else dispatch::Queue::main().async(leaveSetup);

    const std::weak_ptr<ProgressViewController> weakScreen = screen;
    state->group.notify(dispatch::Queue::main(), [state, engine, editor, options, progress, weakScreen,
                                                  onCompletion = std::move(onCompletion)] {
        std::vector<std::filesystem::path> files;
        for (const auto& slot : state->slots)
            if (slot) files.push_back(*slot);
        Import::importFiles(
            files, engine, editor, nullptr, progress, options,
            [state, weakScreen, onCompletion](std::vector<AssetImportResult> results) {
                const auto finish = [state, onCompletion, results = std::move(results)] {
                    FileIO::printIfFailed(FileIO::deleteDirectory(state->folder));
                    const std::shared_ptr<ProjectHolds::Hold> hold = std::move(state->hold);
                    // One record per item in item order, named by the file it came from: the
                    // staged ones in the order they were imported, the others with their failure.
                    std::vector<AssetImportResult> records;
                    // Counts the results apart from the items, since failed items were never
                    // imported. With three items and the second one failed, results 0 and 1 go to
                    // items 0 and 2, and item 1 gets its failure.
                    size_t next = 0;
                    for (size_t i = 0; i < state->slots.size(); ++i) {
                        if (state->slots[i] && next < results.size()) {
                            AssetImportResult record = results[next++];
                            record.url = state->sources[i];
                            records.push_back(std::move(record));
                            continue;
                        }
                        // Also reached by a staged item when the results have run out; having no
                        // failure of its own, it takes the general error.
                        records.push_back({state->sources[i], std::nullopt, std::nullopt,
                                           state->failures[i] ? state->failures[i]
                                                              : Error(ErrorCode::io, "a dropped item gave no file")});
                    }
                    if (onCompletion) onCompletion(std::move(records));
                    if (hold) hold->release();
                };
                // The completion waits for the dismissal, since it may present notes of its own;
                // if the screen is already gone it runs directly.
                if (const auto s = weakScreen.lock()) s->dismiss(true, finish);
                else finish();
            });
    });
}

void LibraryImport::onImportsCompleted(const std::vector<AssetImportResult>& records, bool closeLibrary) {
    std::shared_ptr<ui::ViewController> host = getTopViewController();
    ui::ViewController* over = host ? host.get() : &mScreen;
    (void)Import::handleImportResults(records, over);
    // False for an empty list too, so an import that brought nothing in neither closes nor reloads
    // the library.
    const bool anyIn = std::any_of(records.begin(), records.end(), [](const AssetImportResult& r) { return !r.error; });
    if (!anyIn) return;
    // Counts records, not successes: two items of which one failed are not single, so the library
    // stays open and nothing is scrolled to.
    const bool single = records.size() == 1;
    const std::optional<GUID> id = single ? records.front().id : std::nullopt;
    closeLibrary = closeLibrary && single;
    if (mScreen.libraryMode() == LibraryMode::clip || mScreen.libraryMode() == LibraryMode::marker || mScreen.libraryMode() == LibraryMode::effects) {
        const auto d = mScreen.delegate();
        // The editor's changes are saved whether or not the library closes, and before it does.
        if (const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr) editor->saveUnsavedChanges();
        if (closeLibrary && d)
            if (const std::shared_ptr<ui::ViewController> presenter = d->getViewController()) {
                // The library alone, when it is what the client presents: the notes just shown
                // over it stay.
                if (mScreen.presentingViewController() == presenter) mScreen.withdraw(true);
                else presenter->dismiss(true);
            }
        return;
    }
    // The reload comes before the frame is asked for, so that the grid has the new item to find.
    // Without a frame for the item the scroll position stays as it is.
    mScreen.reload();
    if (!id) return;
    const auto grid = mScreen.collectionView();
    if (!grid) return;
    if (const std::optional<graphics::Rect> frame = grid->cellAttributesFrame(*id))
        if (const auto scroll = grid->scrollView()) scroll->scrollRectToVisible(*frame, true);
}

}  // namespace pemlark
