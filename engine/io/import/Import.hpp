#pragma once
// The one way files enter the program: picked, dropped, opened with the app or recorded. A file
// is known by its extension and then by its bytes, handed to the importer of its kind behind a
// range of the caller's progress or a progress screen of the import's own, and reported once, on
// the main thread. The import shows no alert itself: callers pass errors and notes to
// handleImportError and handleImportNotes, or a batch's records to handleImportResults. Static
// functions only; main thread.
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/io/import/ImportOptions.hpp"
#include "engine/io/import/ImportResult.hpp"
#include "engine/io/import/ImportedImage.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct NSVGdocument;

namespace pemlark {

namespace ui {
class ViewController;
}
class AnimationClip;
class AnimationEditor;
class EditorEngine;
class ImportEngine;
class PixelLayer;
class Progress;
class Project;

class Import {
public:
    Import() = delete;

    using Completion = std::function<void(std::optional<ImportResult>, std::optional<Error>)>;
    using FilesCompletion = std::function<void(std::vector<AssetImportResult>)>;

    // Either a result or an error reaches onCompletion, exactly once, on the main thread: at once
    // for the early failures, fonts and palettes, from the main queue after the call returned
    // for every kind run by an importer. Without a progress a screen titled for the kind is
    // presented over viewController while the importer runs and dismissed before the completion.
    static void importFile(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                           const std::shared_ptr<AnimationEditor>& editor,
                           const std::shared_ptr<ui::ViewController>& viewController, const ImportOptions& options,
                           const std::shared_ptr<Progress>& progress, Completion onCompletion);

    // A hold on what an import changes until its outcome has been handed on, stopped by
    // cancelling progress: the project the editor edits when the import goes into it and an
    // editor is given, else the libraries (the engine's projects library holds them); none
    // without an engine.
    [[nodiscard]] static std::shared_ptr<ProjectHolds::Hold> holdWhileImporting(
        bool intoProject, const std::shared_ptr<AnimationEditor>& editor, const std::shared_ptr<ImportEngine>& engine,
        const std::shared_ptr<Progress>& progress);

    // The files one after another through importFile, one share of the progress each; one record
    // per file, in order, from the main queue. Without a progress one screen titled
    // "progress.import" covers them all, its Cancel stopping the file under way and leaving the
    // rest unstarted (recorded as cancelled). A failed file does not stop the list. The open
    // project is held from the start until onCompletion has run.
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
    // process; the editor, when given, refreshes with fontImported. io when the name is no
    // plain file name, the file holds no readable font, a different file already has that name,
    // or the copy or the registration fails (nothing is left behind). The same file imported
    // again is a success that changes nothing.
    [[nodiscard]] static std::optional<Error> importFont(const std::filesystem::path& url, AnimationEditor* editor);
    // A palette file's bytes joined to the palette library as its current palette (under a new id
    // when its own is taken); unsupportedFileType when they hold no palette.
    [[nodiscard]] static std::optional<Error> importPalette(std::span<const std::byte> data, ImportEngine& engine);

    using ImageCompletion =
        std::function<void(std::optional<ImportedImageSuccessResult>, std::optional<Error>)>;
    // A still picture's bytes into the open project: with the importImageAsSymbol setting a new
    // symbol clip of the picture's own size (at most 4096 x 4096), inserted into the current clip
    // when addToClip and filed into options.folderId; otherwise a pixel layer limited to and
    // centred on the current clip. Decoded on the export queue; the project changes on the main
    // thread. imageFailed for bytes that are no picture, pastLimit for a picture past the
    // decoders' limits, cancelled when the progress was cancelled while decoding (nothing changes). Behind a progress range of the caller's, or
    // a progress screen of its own without a cancel action.
    static void importImage(std::vector<std::byte> data, std::optional<std::string> name, bool addToClip,
                            const std::shared_ptr<AnimationEditor>& editor,
                            const std::shared_ptr<ui::ViewController>& viewController,
                            const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                            ImageCompletion onCompletion);
    // The import run itself on a progress the caller has set up; onCompletion from the main queue.
    static void runImageImport(std::vector<std::byte> data, std::optional<std::string> name, bool addToClip,
                               const std::shared_ptr<AnimationEditor>& editor, const std::shared_ptr<Progress>& progress,
                               const ImportOptions& options, ImageCompletion onCompletion);
    // A new clip of the pixels' size holding a hidden background and one image layer whose one
    // drawing holds one pixel layer of the pixels (consumed), cached and registered in the
    // project. Main thread.
    static std::shared_ptr<AnimationClip> makeImageLayer(PixelPointer<BGRAPixel>& pixels, std::optional<std::string> name,
                                                         EditorEngine& engine, Project& project, float fps);
    // The pixels (consumed) as a pixel layer centred on the current clip, placed in a drawing of
    // it as one undoable step. Main thread.
    static std::shared_ptr<PixelLayer> addImageAsPixelLayer(PixelPointer<BGRAPixel>& pixels,
                                                            std::optional<std::string> name, AnimationEditor& editor);

    // Brush-library imports, each run on a progress the caller has set up and started on the
    // export queue; onCompletion from the main queue.
    // A brush or brush-collection package as a new collection, last in the library, holding every
    // brush of it; its textures join the library unless it has their ids. io when the
    // file cannot be copied or unpacked, pastLimit when it holds more entries or bytes than a
    // package may, unsupportedFileType when it is not one folder of the
    // layout or any document, image or id in it does not fit (nothing written), general when
    // a write fails (what was written is removed, nothing listed), cancelled when cancelled
    // while unpacking.
    static void importBrushPackage(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                                   const std::shared_ptr<Progress>& progress, Completion onCompletion);
    // A brush pack as a new collection, first in the library, named after the file: the result's
    // id, none for a pack without presets. A pack that cannot be read gives unsupportedFileType,
    // a texture that cannot be written general, a cancel cancelled (its textures gone
    // in each case); io when the file cannot be opened.
    static void importABRFile(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                              const std::shared_ptr<Progress>& progress, Completion onCompletion);
    // A picture's bytes as a new brush texture of options.brushTextureType (a shape when unset),
    // grey, fitted below 1024 pixels a side, named name or "". cancelled when cancelled
    // before decoding, unsupportedFileType for bytes that give no picture, pastLimit for a picture
    // past the decoders' limits, general when its
    // file cannot be written (no entry is left). The result's id is the texture's.
    static void runBrushTextureImport(std::vector<std::byte> data, std::optional<std::string> name,
                                      const std::shared_ptr<ImportEngine>& engine,
                                      const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                                      Completion onCompletion);

    using ErrorCompletion = std::function<void(std::optional<Error>)>;
    // An animated GIF's bytes as a new symbol clip through GifImporter::load, behind a progress
    // range of the caller's or a progress screen of its own with a cancel action; after a success
    // the clip is filed into options.folderId. onCompletion once, from the main queue, with the
    // error or none.
    static void importGif(std::vector<std::byte> data, std::optional<std::string> name, bool addToClip,
                          const std::shared_ptr<AnimationEditor>& editor,
                          const std::shared_ptr<ui::ViewController>& viewController,
                          const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                          ErrorCompletion onCompletion);

    // An SVG file as a new collapsed group (named name) of path layers in the drawing of the
    // selected drawing-sequence layer at the current frame, one per shape (a second for the
    // stroke of a filled non-zero shape), its clip paths as hidden black masks beneath the runs
    // they clip, centred on the canvas or the camera's frame and scaled down to fit it: one
    // undoable step "action.import_svg". onCompletion once with none, io (a file that cannot be
    // opened or read), unsupportedFileType (empty or unparsable), pastLimit (beyond 50,000 shapes
    // or 4 million points), nothing changed by any of them, cancelled (seen before each shape:
    // everything rolled back) or general. Gives way
    // to the main queue after every shape, the editor inactive and the canvas timers off meanwhile.
    // A drawing cut off or damaged before the end of its document comes in with the shapes read
    // before, and notes (when given) gets the note that says so.
    static dispatch::MainTask importSVG(std::filesystem::path url, std::optional<std::string> name,
                                        std::shared_ptr<AnimationEditor> editor, std::shared_ptr<Progress> progress,
                                        ErrorCompletion onCompletion,
                                        std::shared_ptr<std::vector<ImportNote>> notes = nullptr);
    // Whether the text ends its SVG document: its last tag closes the root svg element (or is
    // that element, closed on itself), with nothing but blanks and comments after it.
    [[nodiscard]] static bool svgTextEndsItsDocument(std::span<const std::byte> text);
    struct SVGDocumentDeleter {
        void operator()(NSVGdocument* document) const;
    };
    using SVGDocument = std::unique_ptr<NSVGdocument, SVGDocumentDeleter>;
    // The bytes parsed in "px" at 72 dots per inch, from a copy ending in a zero byte; null when
    // the parser gives nothing.
    [[nodiscard]] static SVGDocument parseSVG(std::span<const std::byte> data);

    // The SVG import of a file as a task of the main thread, named after the file without its
    // extension; onCompletion gets its error or none. Returns at once.
    static void startSVGImportTask(const std::filesystem::path& url, const std::shared_ptr<AnimationEditor>& editor,
                                   const std::shared_ptr<Progress>& progress, ErrorCompletion onCompletion,
                                   std::shared_ptr<std::vector<ImportNote>> notes = nullptr);

    // A layered image document read off the main thread with the user's PSD import settings and
    // turned into layers of the open clip (or, without an editor, a new project) on it; the
    // result's id is the new project's, else the new clip's, with a note when the document lacked
    // the merged image that was asked for. Returns at once; onCompletion runs on the main thread.
    static void startPSDImportTask(std::vector<std::byte> data, std::string name,
                                   const std::shared_ptr<ImportEngine>& engine,
                                   const std::shared_ptr<AnimationEditor>& editor,
                                   const std::shared_ptr<Progress>& progress, Completion onCompletion);

    // One picture file of a sequence read (under its file coordination) and decoded to fit the
    // box: the pixels, or io for a file that cannot be read, pastLimit (told to the user) for a
    // picture past the decoder's limits and imageFailed for one that holds no picture. Any thread.
    struct FramePixels {
        std::optional<PixelPointer<BGRAPixel>> pixels;
        std::optional<Error> error;
    };
    [[nodiscard]] static FramePixels loadSequenceFramePixels(const std::filesystem::path& url, Int2 fitBox,
                                                             Progress* progress);
    // The files, in file-browser order of their names, as one new frame-by-frame layer of the
    // current clip named "layer.semantic_name.image_sequence", file i on frame i + 1: a picture as
    // one drawing holding a pixel layer fitted into the clip and centred, an SVG imported into
    // the drawing of its frame. One undoable step "action.add_layer". A picture that cannot be
    // read or decoded is skipped (the last such error is reported); a failed SVG and a cancel
    // (seen before each file) end the sequence, keeping the frames made. onCompletion gets the
    // new layer's id in every case, and the error. Main thread; one file at a time.
    static dispatch::MainTask importImageSequence(std::vector<std::filesystem::path> urls,
                                                  std::shared_ptr<AnimationEditor> editor,
                                                  std::shared_ptr<ui::ViewController> viewController,
                                                  std::shared_ptr<Progress> progress, Completion onCompletion);
    // importImageSequence behind a range of the caller's progress or a progress screen of its own
    // with a cancel action, dismissed before onCompletion runs on the main queue.
    static void importImageSequenceWithLoadingScreen(std::vector<std::filesystem::path> urls,
                                                     const std::shared_ptr<AnimationEditor>& editor,
                                                     const std::shared_ptr<ui::ViewController>& viewController,
                                                     const std::shared_ptr<Progress>& progress, Completion onCompletion);

    // Only the sound of a movie, as a WAV audio clip named name: its sound track exported as AAC
    // into "AudioFromVideo.m4a" (progress 0 to 0.1), then converted by the audio import (0.1 to 1).
    // videoHasNoAudio or unsupportedFileType at once, before any screen, when the movie has no
    // sound or none the export takes; pastLimit, before the export, when the stored copy of the
    // sound its header declares is one AudioConverter refuses. Behind a range titled "progress.import.audio" of the
    // caller's progress, or a progress screen of its own with a cancel action, dismissed before
    // onCompletion; onCompletion gets the error or none, once, on the main thread.
    static void importAudioFromVideoWithProgressScreen(const std::filesystem::path& video, std::string name,
                                                       bool addToClip, const std::shared_ptr<AnimationEditor>& editor,
                                                       const std::shared_ptr<ui::ViewController>& viewController,
                                                       const std::shared_ptr<Progress>& progress,
                                                       const ImportOptions& options, ErrorCompletion onCompletion);

    // Logs the failure and shows the one alert that belongs to its code, or the sentence of its
    // userMessage when it has one (neither for cancelled); the file's name, when given, opens
    // the message ("photo.png: The file could not be read.").
    static void handleImportError(const Error& error, ui::ViewController* over,
                                  const std::optional<std::filesystem::path>& file = std::nullopt);
    // One alert per note, in order; nothing for none.
    static void handleImportNotes(const std::optional<std::vector<ImportNote>>& notes, ui::ViewController* over);
    // The end of a batch told once, after its progress screen has gone: a single file's error
    // (naming it) or notes as above; for several files one account (ImportAccount) of those not
    // imported and those with notes, each failure logged. True, with nothing shown, when every
    // file came in without a note: the caller gives its word of success.
    static bool handleImportResults(const std::vector<AssetImportResult>& results, ui::ViewController* over);
};

}  // namespace pemlark
