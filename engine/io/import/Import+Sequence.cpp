// Several picked files as the frames of one new frame-by-frame layer, in file-browser order, as
// one undoable step: pictures become a drawing each (decoded in the background, fitted into the
// clip), SVG files are imported into the drawing of their frame. Main thread, one file at a time.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/io/import/Import.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ImageDecoding.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/TextCompare.hpp"
#include "platform/image/Image.hpp"

#include <algorithm>
#include <utility>

namespace pemlark {
namespace {

// Folds ASCII letters and leaves other bytes as they are, so the result does not depend on the
// locale. The text comes by value, so the caller's string keeps its case. The import compares file
// extensions with it: ".SVG" and ".Svg" both become ".svg".
std::string lowercasedSequenceName(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Does nothing for an editor without a canvas, or a canvas without a timer, so the import can call
// it unconditionally at its start and end.
void setRenderTimer(AnimationEditor& editor, bool enabled) {
    if (const std::shared_ptr<Canvas>& canvas = editor.canvas(); canvas && canvas->renderTimer())
        canvas->renderTimer()->setEnabled(enabled);
}

// The picture as one drawing on the frame, holding a pixel layer centred on the clip.
void addPictureFrame(AnimationEditor& editor, StandardAnimationLayer& layer, int64_t frame,
                     PixelPointer<BGRAPixel> pixels) {
    // A clip has to be open: the pointer is dereferenced unchecked. The clip is asked for again
    // with each picture, because the import suspends between two of them.
    AnimationClip& clip = *editor.currentClip();
    const std::shared_ptr<HistoryManager> history = editor.history();
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer.id(), frame, frame);
    drawing->lastModifiedDate = Date{0};
    // The clip holds the drawing itself, while the layer's list refers to it by id. Adding it here
    // first means that the id appended next already has a drawing behind it.
    clip.drawings.add(drawing);
    editArray(*editor.editor(), std::string_view{}, layer, standardAnimationLayerProperties().drawings,
                               EditArrayOperation<GUID>::append(drawing->id()));
    // The same split again: the drawing is told of the pixel layer, and the clip's layers hold the
    // shared pointer that keeps it alive.
    auto pixelLayer = std::make_shared<PixelLayer>(GUID());
    drawing->add(*pixelLayer);
    clip.layers.add(pixelLayer);
    // Without a history the frame is still made, with no undo records. With one, both records fall
    // between the beginEdits and endEdits of runImageSequenceImport and so belong to its single
    // step.
    if (history) {
        history->registerAddedLayer(pixelLayer, clip, false);
        history->registerAddedDrawing(*drawing, clip);
    }
    const Resolution resolution = clip.resolution;
    const Int2 size{pixels.width, pixels.height};
    // Halves the space left over and clamps it at zero. In a 1920x1080 clip a 1440x1080 picture
    // starts at x (1920 - 1440) / 2 = 240 and y 0. One 2000 wide would give -40 and starts at 0
    // instead. The pivot adjustment below is given this same origin and size, so its rectangle
    // matches the stored pixels.
    const Int2 origin{std::max<int64_t>((resolution.width - size.x) / 2, 0),
                      std::max<int64_t>((resolution.height - size.y) / 2, 0)};
    importimage::storePixelsForLayer(pixels, *editor.engine()->resourceManager(), *editor.projectResources(),
                                     editor.project()->pixelFormat(), *pixelLayer, origin,
                                     ResourceReleasePolicy::unload);
    (void)autoAdjustPivot(editor,
                          AutoAdjustPivotAction{pixelLayer->id(), Rect{Float2{float(origin.x), float(origin.y)},
                                                                       Float2{float(size.x), float(size.y)}}},
                          true);
}

}  // namespace

// Gives back either pixels or an error, one of the two being empty. It works on its arguments
// alone and touches no editor state, which lets the import run it on a background thread.
Import::FramePixels Import::loadSequenceFramePixels(const std::filesystem::path& url, Int2 fitBox, Progress* progress) {
    // Two levels of optional: the outer is empty when the coordinated access gives nothing, the
    // inner when readFile does. Both count as unreadable, and past the check below **read is the
    // bytes.
    const std::optional<std::optional<std::vector<std::byte>>> read =
        FileIO::coordinatedFileReadAccess(url, [](const std::filesystem::path& path) { return FileIO::readFile(path); });
    if (!read || !*read) return {std::nullopt, Error(ErrorCode::io, "the picture " + url.string() + " cannot be read")};
    // A picture past the decoder's limits is told as such, as a single picture's import tells it.
    Result<image::Image> picture = image::decode(**read);
    // Other decoding errors are not returned here. They leave pixels empty and end in the "holds
    // no picture" error below, together with a picture whose conversion to BGRA fails.
    if (!picture && picture.error().code == ErrorCode::pastLimit)
        return {std::nullopt, picturePastLimits("the picture " + url.string() + " does not decode: ", picture.error())};
    std::optional<PixelPointer<BGRAPixel>> pixels;
    if (picture) pixels = decodeBGRAPixelsFromImage(*picture, {.scaleToFitSize = fitBox}, progress);
    if (!pixels) return {std::nullopt, Error(ErrorCode::imageFailed, "the file " + url.string() + " holds no picture")};
    return {std::move(pixels), std::nullopt};
}

namespace {

// The import's body, of internal linkage as a coroutine holding lambdas.
dispatch::MainTask runImageSequenceImport(std::vector<std::filesystem::path> urls,
                                          std::shared_ptr<AnimationEditor> editor, std::shared_ptr<Progress> progress,
                                          Import::Completion onCompletion) {
    // The position after sorting decides the frame number. Just the file names are compared, so
    // files of the same name from different folders count as equal, and the stable sort keeps
    // those in the order they were picked.
    std::stable_sort(urls.begin(), urls.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return localizedStandardCompare(a.filename().string(), b.filename().string()) < 0;
    });
    const std::shared_ptr<HistoryManager> history = editor->history();
    // Opens the group that endEdits closes at the bottom. The loop is left by break and not by
    // return, so a cancel or an error also reaches the closing lines. A new early exit has to keep
    // to that, or the group stays open and the render timer off.
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.add_layer");
    }
    // The work is spread over many turns of the main thread, and the timer stays off across them
    // until the closing lines turn it on again.
    setRenderTimer(*editor, false);

    // Made before any file is read. If no picture can be loaded, the layer stays in the clip
    // without drawings, and its id is reported along with the error.
    auto layer = std::make_shared<StandardAnimationLayer>(GUID());
    layer->name = localized("layer.semantic_name.image_sequence");
    AnimationClip& clip = *editor->currentClip();
    clip.layers.add(layer);
    if (history) history->registerAddedLayer(layer, clip, false);
    placeNewAnimationLayer(*editor, layer);
    selectLayer(*editor, layer->id(), true);

    // Drawings default to a length of one while the import runs. addPictureFrame passes its frame
    // explicitly and does not read this setting. The old value is kept for the closing lines.
    PerClipEditState state = editor->perClipEditState();
    const int64_t savedDrawingDuration = state.defaultDrawingDuration;
    state.defaultDrawingDuration = 1;
    editor->setPerClipEditState(state);
    const Resolution resolution = clip.resolution;
    progress->beginLocalRanges(std::nullopt);

    // Two kinds of failure: a picture that does not load is noted in lastError and the loop goes
    // on, while a cancel or a failed SVG file sets endingError and stops it. A later bad picture
    // overwrites an earlier one.
    std::optional<Error> lastError;
    std::optional<Error> endingError;
    const size_t count = urls.size();
    for (size_t i = 0; i < count; ++i) {
        // Asked once per file, before its work starts. Frames already placed stay in the layer, as
        // nothing is rolled back.
        if (progress->isCancelled()) {
            endingError = Error::cancelled("the image sequence import was cancelled");
            break;
        }
        // File i fills the progress up to (i + 1) / count: with four files the marks are 0.25,
        // 0.5, 0.75 and 1.
        progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{float(i + 1) / float(count)});
        // Every value a co_await needs is a named local: temporaries inside a co_await expression
        // are not reliably destroyed once by every compiler.
        const std::filesystem::path url = urls[i];
        const std::string extension = lowercasedSequenceName(url.extension().string());
        const std::string name = url.stem().string();
        // Frames count from 1 and follow the file's index, not the number of drawings made. If the
        // third file cannot be read, frame 3 gets no drawing and the fourth file still lands on
        // frame 4.
        const int64_t frame = int64_t(i) + 1;
        if (extension == ".svg") {
            // importSVG is given no frame, so the editor is moved to the one meant before the task
            // starts.
            editor->setCurrentFrame(frame);
            std::optional<Error> svgError;
            // The callback writes into a local of this coroutine through a reference, so the task
            // has to be awaited before svgError goes out of scope.
            const dispatch::MainTask svgTask = Import::importSVG(
                url, name, editor, progress, [&svgError](std::optional<Error> error) { svgError = error; });
            co_await svgTask;
            if (svgError) {
                endingError = svgError;
                break;
            }
        } else {
            const Int2 fit{resolution.width, resolution.height};
            // Decoding leaves the main thread here. The lambda owns copies of the path and the box
            // and shares the progress, so it refers to nothing in the coroutine.
            auto load = dispatch::inBackground(dispatch::TaskPriority::high, [url, fit, progress] {
                return Import::loadSequenceFramePixels(url, fit, progress.get());
            });
            Import::FramePixels loaded = co_await load;
            if (loaded.error) lastError = loaded.error;
            if (!loaded.pixels) continue;
            addPictureFrame(*editor, *layer, frame, std::move(*loaded.pixels));
        }
        // Lets the main queue run other work between two files, such as a tap on cancel, which the
        // check at the top of the loop then sees.
        co_await dispatch::yield();
    }

    // Asked for once after the loop instead of per frame, and also when the loop ended early,
    // since some frames may be in by then.
    editor->editor()->setNeedsRefresh(RefreshFlags::addLayer);
    editor->editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (editor->canvas()) editor->canvas()->setNeedsRender(std::nullopt, true, true);
    progress->popLocalRange();
    // The state is read afresh and a single field put back. Writing the earlier copy would also
    // undo what else changed in it during the import.
    PerClipEditState restored = editor->perClipEditState();
    restored.defaultDrawingDuration = savedDrawingDuration;
    editor->setPerClipEditState(restored);
    setRenderTimer(*editor, true);
    if (history) history->endEdits();
    // Result and error can both be present: the layer's id is passed even after a cancel. An error
    // that stopped the loop goes before one that merely skipped a picture.
    if (onCompletion) onCompletion(ImportResult{layer->id(), {}}, endingError ? endingError : lastError);
}

}  // namespace

// The arguments are taken by value and moved on, because the coroutine outlives this call and must
// own what it uses after its first suspension.
dispatch::MainTask Import::importImageSequence(std::vector<std::filesystem::path> urls,
                                               std::shared_ptr<AnimationEditor> editor,
                                               std::shared_ptr<ui::ViewController> viewController,
                                               std::shared_ptr<Progress> progress, Completion onCompletion) {
    (void)viewController;  // a cancel leaves what the caller shows to the caller
    return runImageSequenceImport(std::move(urls), std::move(editor), std::move(progress), std::move(onCompletion));
}

void Import::importImageSequenceWithLoadingScreen(std::vector<std::filesystem::path> urls,
                                                  const std::shared_ptr<AnimationEditor>& editor,
                                                  const std::shared_ptr<ui::ViewController>& viewController,
                                                  const std::shared_ptr<Progress>& progress, Completion onCompletion) {
    const std::string title = localized("progress.import.image_sequence");
    // With neither a progress nor a view controller, the import still runs and reports to a fresh
    // Progress that nobody else holds.
    if (progress || !viewController) {
        std::shared_ptr<Progress> used = progress ? progress : std::make_shared<Progress>();
        used->pushLocalRange(title, std::nullopt, {0.0f, 1.0f});
        (void)importImageSequence(std::move(urls), editor, viewController, used,
                                  [used, onCompletion = std::move(onCompletion)](std::optional<ImportResult> result,
                                                                                 std::optional<Error> error) {
                                      // The callback is called from the coroutine's last
                                      // statement. Going through the queue lets the coroutine
                                      // finish before the caller's code runs. The pop matches the
                                      // pushLocalRange above.
                                      dispatch::Queue::main().async([used, onCompletion, result, error] {
                                          used->popLocalRange();
                                          if (onCompletion) onCompletion(result, error);
                                      });
                                  });
        return;
    }
    auto own = std::make_shared<Progress>();
    const std::shared_ptr<ProgressViewController> screen = importdispatch::makeProgressScreen(title, own);
    // The import starts in the completion of present, so the screen is up before the first file is
    // read. The lambda is mutable because it moves urls out, and is meant to run once.
    viewController->present(screen, true, [urls = std::move(urls), editor, viewController, own,
                                           weakScreen = std::weak_ptr<ProgressViewController>(screen),
                                           onCompletion = std::move(onCompletion)]() mutable {
        (void)importImageSequence(std::move(urls), editor, viewController, own,
                                  [weakScreen, onCompletion](std::optional<ImportResult> result,
                                                             std::optional<Error> error) {
                                      dispatch::Queue::main().async([weakScreen, onCompletion, result, error] {
                                          auto finish = [onCompletion, result, error] {
                                              if (onCompletion) onCompletion(result, error);
                                          };
                                          // The screen is held weakly. If it still exists, the
                                          // outcome is told through its dismissal, otherwise
                                          // directly, so one of the two paths reaches the caller.
                                          if (const auto s = weakScreen.lock()) s->dismiss(true, std::move(finish));
                                          else finish();
                                      });
                                  });
    });
}

}  // namespace pemlark
