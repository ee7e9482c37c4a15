// An SVG drawing as a collapsed group of path layers in the selected drawing, its clip paths as
// hidden masks beneath the runs of layers they clip, centred on the canvas and scaled down to
// fit: one undoable step. Main thread; the import gives way to the main queue after every shape.
#include "engine/io/import/Import.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/SVGShapes.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/support/SvgParser.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <unordered_map>

namespace pemlark {
namespace {

// Reads an SVG file whole, parses it in place and builds one layer group from its shapes through
// the editor's own layer actions. The text is first checked for a proper end, because the parser
// overwrites it, and the drawing is measured against the limits before the editor is touched. A
// coroutine then adds a layer or two for each drawn shape, slides masks beneath the clipped runs,
// sets the pivots and fits the group into the target frame. From the opening of the history group
// on, every exit passes through one closing lambda, which restores the editor, its timers and the
// progress range before it reports the outcome.
inline constexpr int64_t LAST_POSITION = std::numeric_limits<int64_t>::max();
// Beyond these a drawing is refused before anything changes: each shape becomes a layer or two.
inline constexpr int64_t SVG_MAX_SHAPES = 50'000;
inline constexpr int64_t SVG_MAX_POINTS = 4'000'000;

// The file's bytes followed by a zero byte, the form the parser reads in place (the zero byte
// alone for an empty file); io when the file cannot be opened or read (a folder among them),
// pastLimit (told to the user) when it holds more than byteCap.
Result<std::vector<char>> svgText(const std::filesystem::path& url, uint64_t byteCap) {
    const auto unreadable = [&] { return Error(ErrorCode::io, "the SVG file " + url.string() + " cannot be read"); };
    std::error_code ec;
    // A folder is turned away by name first, since on some platforms a stream opens on one and
    // fails only later, or reports a meaningless size.
    if (std::filesystem::is_directory(url, ec)) return unreadable();
    std::ifstream in(url, std::ios::binary | std::ios::ate);
    if (!in) return unreadable();
    std::vector<char> text;
    // The stream was opened at its end, so the position is the file's size, and the cap is checked
    // before any memory is taken. A 10 byte file gives an 11 byte buffer whose last byte stays
    // zero.
    if (const std::streamoff size = in.tellg(); size >= 0) {
        if (uint64_t(size) > byteCap) return importdispatch::fileTooLarge(url, uint64_t(size), byteCap);
        text.resize(size_t(size) + 1, '\0');
        in.seekg(0);
        if (!in.read(text.data(), size)) return unreadable();
    } else {
        // A stream without a size is read as it comes, as far as the cap.
        in.clear();
        std::vector<char> chunk(size_t(64) << 10);
        // The cap is tested before each chunk, so the text passes it by less than one chunk before
        // the loop stops. The last read usually falls short and sets the fail flag, but its gcount
        // bytes are still kept.
        while (text.size() <= byteCap && in) {
            in.read(chunk.data(), std::streamsize(chunk.size()));
            text.insert(text.end(), chunk.begin(), chunk.begin() + in.gcount());
        }
        // Running into the end of the stream sets the eof and fail flags only. The bad flag alone
        // tells a real read error from a normal end.
        if (in.bad()) return unreadable();
        if (text.size() > byteCap) return importdispatch::fileTooLarge(url, text.size(), byteCap);
        text.push_back('\0');
    }
    return text;
}

// Reads a name out of a fixed-size character array, which need not end in a zero byte when the
// name fills it, hence strnlen. A name cut off in the middle of a multi-byte character comes back
// empty, not shortened.
std::string idText(const char* text, size_t size) {
    std::string out(text, strnlen(text, size));
    // Text that is no UTF-8 counts as empty.
    for (size_t i = 0; i < out.size();) {
        const auto lead = static_cast<unsigned char>(out[i]);
        // The number of continuation bytes the lead byte calls for, with 4 marking a byte that
        // cannot lead. For the bytes C3 A9, C3 shifted by 5 is 6, so one more byte is expected; A9
        // shifted by 6 is 2, which passes, and the scan moves on by two.
        const size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
        if (extra == 4 || (extra > 0 && i + extra >= out.size())) return {};
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(out[i + k]) >> 6) != 0x2) return {};
        i += extra + 1;
    }
    return out;
}

// The shapes of a group and of every group nested in it, depth first in child order.
std::vector<const NSVGshape*> flattenedShapes(const NSVGgroup& group) {
    std::vector<const NSVGshape*> out;
    struct Node {
        const NSVGgroup* group;
        const NSVGgroupChildNode* child;
    };
    // An explicit stack takes the place of recursion, so deeply nested groups cannot exhaust the
    // call stack. Each entry remembers the next child still to visit in its group.
    std::vector<Node> stack{{&group, group.children}};
    while (!stack.empty()) {
        Node& top = stack.back();
        if (!top.child) {
            stack.pop_back();
            continue;
        }
        const NSVGgroupChildNode* child = top.child;
        // The step to the next sibling must come before the push below: push_back may move the
        // stack's storage, after which top no longer refers to anything.
        top.child = child->next;
        if (child->type == NSVG_CHILD_GROUP && child->group) {
            stack.push_back({child->group, child->group->children});
            continue;
        }
        if (child->type == NSVG_CHILD_SHAPE && child->shape) {
            out.push_back(child->shape);
            continue;
        }
        break;
    }
    return out;
}

// Neighbouring clipped layers that share a clip path need one mask between them. Only the lowest
// layer is kept, by its id and not its index, because indices shift as masks are inserted.
struct MaskedRun {
    std::string clipPathId;
    GUID lowestClippedLayer;
};

PathLayer& asPath(BaseLayer& layer) {
    auto* path = dynamic_cast<PathLayer*>(&layer);
    if (!path) std::abort();  // addLayer made the type asked for
    return *path;
}

// Gathers what a bounds query needs from the editor, which must have a current clip and a project.
// The context holds plain pointers to the editor's resources and services, so it is made afresh
// for one query and not kept.
BoundsQueryContext boundsQuery(AnimationEditor& editor) {
    AnimationClip& clip = *editor.currentClip();
    BoundsQueryContext context(clip, editor.currentRenderData(), editor.project()->id());
    context.parentClipIds = {clip.id()};
    context.projectResources = editor.projectResources().get();
    context.services = &editor.renderDataServices();
    return context;
}

// The group's position or scale as an undoable edit of its own nested group.
void editGroupTransform(AnimationEditor& editor, GroupLayer& group, bool position, Float2 value) {
    const std::shared_ptr<HistoryManager> history = editor.history();
    if (history) (void)history->beginEdits();
    const Float2 old = position ? group.transform.position : group.transform.scale;
    auto edit = std::make_shared<EditAction<Float2>>(
        "action.import_svg", group.id(), old, value,
        [position](BaseLayer& layer, const Float2& v) {
            if (auto* g = dynamic_cast<GroupLayer*>(&layer)) (position ? g->transform.position : g->transform.scale) = v;
        },
        layerEditMergeId(group.id(), position ? "transform.position" : "transform.scale"));
    applyLayerEdit(*editor.editor(), edit, group);
    if (history) {
        history->addLayerEdit(edit);
        history->endEdits();
    }
}

}  // namespace

void Import::SVGDocumentDeleter::operator()(NSVGdocument* document) const { nsvgDelete(document); }

// Parses a private copy, so the caller's bytes stay as they are. Empty input becomes a single zero
// byte, and the copy is skipped then because an empty span may hold a null pointer. No shape or
// point limits apply here, unlike in the import itself.
Import::SVGDocument Import::parseSVG(std::span<const std::byte> data) {
    // The parser reads up to a zero byte and writes into its input.
    std::vector<char> text(data.size() + 1, '\0');
    if (!data.empty()) std::memcpy(text.data(), data.data(), data.size());
    return SVGDocument(nsvgParse(text.data(), "px", 72.0f));
}

namespace {

// The import's body, of internal linkage as a coroutine holding lambdas.
dispatch::MainTask runSVGImport(std::filesystem::path url, std::optional<std::string> name,
                                std::shared_ptr<AnimationEditor> editor, std::shared_ptr<Progress> progress,
                                Import::ErrorCompletion onCompletion, std::shared_ptr<std::vector<ImportNote>> notes) {
    // Used directly only while the editor is still untouched. Once the history group is open,
    // exits have to go through leave, which calls this last.
    const auto finish = [&onCompletion](std::optional<Error> error) {
        if (onCompletion) onCompletion(error);
    };
    // Reading: nothing changes before the drawing is known to be within the limits. The text is
    // held once, parsed in place, and the parse stops building once it passes them.
    // A file that cannot be read is told as such; one that is empty or does not parse is damaged,
    // as a picture that does not decode is.
    Result<std::vector<char>> read = svgText(url, importdispatch::wholeFileByteCap());
    if (!read) co_return finish(read.error());
    std::vector<char> text = std::move(*read);
    // The buffer ends in an added zero byte, so a size of 1 means a file without content.
    if (text.size() <= 1)
        co_return finish(Error(ErrorCode::unsupportedFileType, "the SVG file " + url.string() + " is empty"));
    // This has to run before the parse, which writes into the same buffer. The added zero byte is
    // left out of the span.
    const bool wholeDocument =
        Import::svgTextEndsItsDocument({reinterpret_cast<const std::byte*>(text.data()), text.size() - 1});
    const NSVGlimits limits{SVG_MAX_SHAPES, SVG_MAX_POINTS};
    const Import::SVGDocument image(nsvgParseWithin(text.data(), "px", 72.0f, &limits));
    text = {};
    if (!image)
        co_return finish(Error(ErrorCode::unsupportedFileType, "the SVG file " + url.string() + " does not parse"));
    int64_t shapeCount = image->shapeCount, pointCount = image->pointCount;
    if (!image->pastLimits) {
        for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) {
            ++shapeCount;
            for (const NSVGpath* path = shape->paths; path; path = path->next) pointCount += std::max<int32_t>(path->npts, 0);
        }
        // The shapes inside clip paths count towards the limit too, since they turn into mask
        // layers.
        for (const NSVGgroup* group = image->groups; group; group = group->next)
            if (group->isClipPath) shapeCount += int64_t(flattenedShapes(*group).size());
    }
    if (image->pastLimits || shapeCount > SVG_MAX_SHAPES || pointCount > SVG_MAX_POINTS)
        co_return finish(Error::pastLimit(
            "the SVG file " + url.string() + " has " + std::to_string(shapeCount) + " shapes and " +
                std::to_string(pointCount) + " points, past the limits",
            formatted(formatted(localized("alert.error.failed_import.svg_past_limits"), countText(SVG_MAX_SHAPES)),
                      countText(SVG_MAX_POINTS))));

    // Preparing: the editor inactive and the canvas still until the end.
    progress->beginLocalRanges(localized("progress.import.svg"));
    const bool wasActive = editor->editor()->active();
    if (wasActive) editor->setEditorActive(false);
    const std::shared_ptr<Canvas>& canvas = editor->canvas();
    // The render timer is stopped first and started last, so this code never leaves it enabled
    // while the update timer is stopped. A canvas, or either timer, may be absent.
    const auto setTimers = [&canvas](bool enabled) {
        if (!canvas) return;
        if (enabled) {
            if (canvas->updateTimer()) canvas->updateTimer()->setEnabled(true);
            if (canvas->renderTimer()) canvas->renderTimer()->setEnabled(true);
        } else {
            if (canvas->renderTimer()) canvas->renderTimer()->setEnabled(false);
            if (canvas->updateTimer()) canvas->updateTimer()->setEnabled(false);
        }
    };
    setTimers(false);
    // The group opened here stays open across all the suspensions below. The edits made by each
    // addLayer call fall inside it, which is what makes the whole import a single undo step.
    const std::shared_ptr<HistoryManager> history = editor->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.import_svg");
    }
    // Undoes the preparation: it closes the history group, restarts the timers, reactivates the
    // editor only if it was active before, and drops the progress range. The completion runs last,
    // so that it finds the editor usable again.
    const auto leave = [&](std::optional<Error> error) {
        if (history) history->endEdits();
        setTimers(true);
        if (wasActive) editor->setEditorActive(true);
        progress->popLocalRange();
        finish(error);
    };
    // This comes after the history group is opened, so that any edit it makes is undone along with
    // the import.
    ensureDrawingLayerSelected(*editor);

    AddLayerInDrawingAction addGroup;
    addGroup.layerType = LayerType::group;
    // The largest index stands for the end of the list, whatever its length.
    addGroup.insertionIndex = LAST_POSITION;
    addGroup.selectNewLayer = true;
    addGroup.configureNewLayer = [name](BaseLayer& layer) {
        if (auto* group = dynamic_cast<GroupLayer*>(&layer)) group->collapsed = true;
        if (name) layer.name = *name;
    };
    const std::optional<GUID> groupId = addLayer(*editor, addGroup);
    if (!groupId) co_return leave(Error::general("the SVG import of " + url.string() + " made no group layer"));

    // The plan starts at one layer per shape and grows by one whenever a shape turns out to need a
    // separate stroke layer. With 4 shapes, the first of them filled and stroked, the plan becomes
    // 5 and progress after that shape is 2 / 5. As created never exceeds planned, adding 2 above
    // and 1 below cannot make the value fall.
    int64_t planned = 0;
    for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) ++planned;
    // The last twentieth is kept back for the masks, pivots and fitting that follow the loop.
    progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.95f});

    // The pointers lead into the parsed drawing, which lives as long as the coroutine. When two
    // clip paths share an id, the later one replaces the earlier.
    std::unordered_map<std::string, const NSVGgroup*> clipPaths;
    for (const NSVGgroup* group = image->groups; group; group = group->next)
        if (group->isClipPath) clipPaths[idText(group->id, sizeof group->id)] = group;

    std::vector<MaskedRun> runs;
    int64_t created = 0;
    const auto report = [&] { progress->setValue(planned > 0 ? float(created) / float(planned) : 1.0f); };
    for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) {
        // A cancel can arrive while the import is suspended at the yield below, so it is looked
        // for before each shape. The rollback must precede leave: closing the history group alone
        // would keep the layers made so far.
        if (progress->isCancelled()) {
            if (history) (void)history->rollbackCurrentEdits(0, true);
            co_return leave(Error::cancelled("the SVG import of " + url.string() + " was cancelled"));
        }
        // A shape that only defines a clip path is not drawn. It comes back later as a mask, if a
        // run refers to its clip path.
        if (shape->flags & NSVG_FLAGS_CLIP_DEFINITION) {
            report();
            continue;
        }
        const std::string shapeName = idText(shape->id, sizeof shape->id);
        const std::string clipReference =
            (shape->flags & NSVG_FLAGS_CLIP_REFERENCE) ? idText(shape->clipPathHref, sizeof shape->clipPathHref) : "";
        const std::optional<Fill> fill = svgshapes::fill(shape->fill);
        const std::optional<Fill> stroke = svgshapes::fill(shape->stroke);
        const Path path = svgshapes::path(*shape);
        const bool nonZero = shape->fillRule == NSVG_FILLRULE_NONZERO;
        // Removing overlaps changes the outline, and a stroke drawn along the changed outline
        // would miss the inner crossings. A non-zero shape with both a visible fill and a visible
        // stroke therefore becomes two layers: the fill on the resolved outline and the stroke on
        // the original path. The same shape with the even-odd rule keeps its path as it is and
        // stays one layer.
        const bool separateStroke =
            nonZero && svgshapes::isVisible(fill) && shape->strokeWidth > 0 && svgshapes::isVisible(stroke);
        if (separateStroke) ++planned;

        AddLayerInDrawingAction addMain;
        addMain.layerType = LayerType::path;
        addMain.groupId = groupId;
        // Index 0 is the bottom of the group, so inserting at the running count puts later shapes
        // above earlier ones, as SVG paints them.
        addMain.insertionIndex = created;
        addMain.selectNewLayer = true;
        // A reference to a clip path the file does not define is ignored, and the shape is drawn
        // unclipped. It also means that every recorded run has an entry in clipPaths.
        const bool clipped = !clipReference.empty() && clipPaths.contains(clipReference);
        addMain.configureNewLayer = [&](BaseLayer& layer) {
            PathLayer& pathLayer = asPath(layer);
            svgshapes::applySVGShapeBasics(pathLayer, *shape, shapeName);
            if (fill) pathLayer.fill = *fill;
            if (!separateStroke) svgshapes::applySVGStroke(pathLayer, *shape, stroke);
            pathLayer.path = path;
            // Overlaps resolved so that the outline fills as the non-zero rule does.
            if (nonZero && svgshapes::isVisible(pathLayer.fill)) pathLayer.path = svgshapes::overlapFreeOutline(path);
            if (clipped) {
                pathLayer.maskingData.clipping = true;
                // A layer whose clip path matches that of the last run joins it. The shapes are
                // added from the bottom up, so the first layer of a run is its lowest.
                if (runs.empty() || runs.back().clipPathId != clipReference) runs.push_back({clipReference, layer.id()});
            }
        };
        (void)addLayer(*editor, addMain);
        if (separateStroke) {
            AddLayerInDrawingAction addStroke = addMain;
            // The stroke lies directly above its fill, so the inner half of the line is not
            // covered.
            addStroke.insertionIndex = created + 1;
            addStroke.configureNewLayer = [&](BaseLayer& layer) {
                PathLayer& pathLayer = asPath(layer);
                svgshapes::applySVGShapeBasics(pathLayer, *shape, shapeName);
                svgshapes::applySVGStroke(pathLayer, *shape, stroke);
                pathLayer.path = path;
            };
            (void)addLayer(*editor, addStroke);
        }
        // This must equal the number of layers just inserted, because it is both the next
        // insertion index and the progress count.
        created += separateStroke ? 2 : 1;
        // Lets other work on the main queue run between shapes, so a long import does not freeze
        // the interface and a cancel can get through. No reference to a layer is held across this
        // point.
        co_await dispatch::yield();
        report();
    }

    // Clip masks: one directly beneath the lowest layer of every clipped run.
    if (!runs.empty())
        if (const auto group = layerAs<GroupLayer>(editor->currentClip()->layers[*groupId])) {
            size_t entry = 0;
            // Walks the group from the bottom while entry follows the runs, which were recorded in
            // the same order, so one pass is enough. With children A, B, C and a run starting at
            // B, j stops at 1, the mask M goes in there to give A, M, B, C, and j moves on to 3,
            // which is C.
            for (int64_t j = 0; entry < runs.size() && j < int64_t(group->children.size());) {
                const MaskedRun& run = runs[entry];
                const auto table = clipPaths.find(run.clipPathId);
                if (group->children[size_t(j)] != run.lowestClippedLayer || table == clipPaths.end()) {
                    ++j;
                    continue;
                }
                const std::vector<const NSVGshape*> maskShapes = flattenedShapes(*table->second);
                std::optional<GUID> maskGroup;
                // A clip path of several shapes needs a group, so that together they act as one
                // mask and take up a single place beneath the run. A lone shape is the mask
                // itself.
                if (maskShapes.size() >= 2) {
                    AddLayerInDrawingAction addMaskGroup;
                    addMaskGroup.layerType = LayerType::group;
                    addMaskGroup.groupId = groupId;
                    addMaskGroup.insertionIndex = j;
                    addMaskGroup.selectNewLayer = true;
                    addMaskGroup.configureNewLayer = [](BaseLayer& layer) {
                        if (auto* g = dynamic_cast<GroupLayer*>(&layer)) g->maskingData.hideMask = true;
                    };
                    maskGroup = addLayer(*editor, addMaskGroup);
                }
                for (const NSVGshape* maskShape : maskShapes) {
                    AddLayerInDrawingAction addMask;
                    addMask.layerType = LayerType::path;
                    // Inside a mask group the shapes are appended in their own order; a lone mask
                    // goes straight into the import's group at the place of the clipped layer,
                    // which it pushes up by one.
                    addMask.groupId = maskGroup ? maskGroup : groupId;
                    addMask.insertionIndex = maskGroup ? LAST_POSITION : j;
                    addMask.selectNewLayer = true;
                    const Path maskPath = svgshapes::path(*maskShape);
                    const bool alone = !maskGroup;
                    addMask.configureNewLayer = [&](BaseLayer& layer) {
                        PathLayer& pathLayer = asPath(layer);
                        pathLayer.path = maskPath;
                        // Clipping depends on the shape alone, so the fill and stroke the file
                        // gives it are ignored in favour of opaque black.
                        pathLayer.fill = Fill::color(RGBAColor(0, 0, 0, 1));
                        pathLayer.visible = (maskShape->flags & NSVG_FLAGS_VISIBLE) != 0;
                        // The flag belongs on whatever serves as the mask as a whole: the path
                        // when it stands alone, otherwise the group, which has it already.
                        if (alone) pathLayer.maskingData.hideMask = true;
                    };
                    (void)addLayer(*editor, addMask);
                }
                ++entry;
                // One step passes the clipped layer, a second the mask inserted before it. A clip
                // path without shapes inserts nothing, so a single step is enough.
                j += maskShapes.empty() ? 1 : 2;
            }
        }

    // Each layer added above took the selection, so it is handed back to the group as a whole.
    editor->editor()->setSelectedLayer(*groupId);
    progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    // The group is looked up again because other work ran during the yields and may have removed
    // it.
    const auto group = layerAs<GroupLayer>(editor->currentClip()->layers[*groupId]);
    if (!group) co_return leave(Error::general("the SVG import of " + url.string() + " lost its group layer"));

    // Pivots: each child's at the centre of its content, then the group's.
    for (const GUID& child : std::vector<GUID>(group->children))
        (void)autoAdjustPivot(*editor, AutoAdjustPivotAction{child, std::nullopt}, false);
    (void)autoAdjustPivot(*editor, AutoAdjustPivotAction{*groupId, std::nullopt}, true);

    // Fitting into the canvas, or the camera's frame.
    Float2 content{image->width, image->height};
    if (group->transform.pivot && group->transform.pivot->x > 0 && group->transform.pivot->y > 0)
        content = *group->transform.pivot * 2.0f;
    // Without a positive size on both axes there is nothing to fit, and the scale below would
    // divide by zero.
    if (content.x > 0 && content.y > 0) {
        const Int2 pixels = editor->editor()->options().pixelLayerSize;
        Float2 targetOrigin{0, 0};
        Float2 targetSize{float(pixels.x), float(pixels.y)};
        AnimationClip& clip = *editor->currentClip();
        // With a camera layer, what it frames replaces the canvas as the target, both in origin
        // and size. If its bounds cannot be computed, the canvas stays the target.
        if (clip.data.cameraLayer)
            if (const auto camera = layerAs<CameraLayer>(clip.layers[*clip.data.cameraLayer])) {
                BoundsQueryContext context = boundsQuery(*editor);
                if (const auto bounds = camera->calculateBoundsInWorldSpace(context, std::nullopt)) {
                    targetOrigin = {bounds->origin.x, bounds->origin.y};
                    targetSize = {bounds->size.x, bounds->size.y};
                }
            }
        Float2 scale{1, 1};
        // A drawing that already fits keeps its size; it is never enlarged. Content of 2000 by
        // 1000 fitted to 1000 by 500 gets a scale of 0.5 on both axes.
        if (content.x > targetSize.x || content.y > targetSize.y) {
            const Float2 fitted = MathUtils::sizeThatFits(content, targetSize);
            scale = Float2{fitted.x / content.x, fitted.y / content.y};
        }
        // The position places the pivot, which is the centre of the content, so the middle of the
        // target is what centres the drawing. An origin of (100, 50) and a size of 800 by 600 give
        // (500, 350).
        editGroupTransform(*editor, *group, true, targetOrigin + targetSize * 0.5f);
        editGroupTransform(*editor, *group, false, scale);
    }
    // A file that breaks off early still succeeds with the shapes that were parsed, and the note
    // tells the user so. The caller may pass no list for notes.
    if (!wholeDocument && notes)
        notes->push_back({formatted(localized("alert.info.import.note.damaged_svg"), std::to_string(planned))});
    co_return leave(std::nullopt);
}

}  // namespace

// Not a coroutine itself: it moves its arguments into the one above and hands on the task.
dispatch::MainTask Import::importSVG(std::filesystem::path url, std::optional<std::string> name,
                                     std::shared_ptr<AnimationEditor> editor, std::shared_ptr<Progress> progress,
                                     ErrorCompletion onCompletion, std::shared_ptr<std::vector<ImportNote>> notes) {
    return runSVGImport(std::move(url), std::move(name), std::move(editor), std::move(progress),
                        std::move(onCompletion), std::move(notes));
}

// Judges from the tail alone whether the text reaches the end of its root element, without parsing
// the rest. A closing svg tag or a self-closed one passes, with or without a namespace prefix;
// text that breaks off after a closing g tag does not.
bool Import::svgTextEndsItsDocument(std::span<const std::byte> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
    // Blanks and whole comments after the root are dropped from the end.
    for (;;) {
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        if (text.size() >= 3 && text.substr(text.size() - 3) == "-->") {
            const size_t open = text.rfind("<!--");
            // A comment end without a start cannot be stripped, so the text counts as incomplete.
            if (open == std::string_view::npos) return false;
            text = text.substr(0, open);
            continue;
        }
        break;
    }
    if (text.empty() || text.back() != '>') return false;
    const size_t open = text.rfind('<');
    if (open == std::string_view::npos) return false;
    // Takes what lies between the angle brackets. The text ends in the closing bracket, so the
    // opening one is at least one place before it and the length cannot go below zero.
    std::string_view tag = text.substr(open + 1, text.size() - open - 2);
    const bool closing = !tag.empty() && tag.front() == '/';
    if (closing) tag.remove_prefix(1);
    const bool selfClosed = !closing && !tag.empty() && tag.back() == '/';
    // An opening tag at the very end means that its element was never closed.
    if (!closing && !selfClosed) return false;
    size_t nameEnd = 0;
    while (nameEnd < tag.size() && !blank(tag[nameEnd]) && tag[nameEnd] != '/') ++nameEnd;
    // The name stops at the first blank or slash, which leaves out attributes, and then loses any
    // prefix up to its last colon: svg:svg becomes svg. The comparison is case-sensitive, as XML
    // names are.
    std::string_view tagName = tag.substr(0, nameEnd);
    if (const size_t colon = tagName.rfind(':'); colon != std::string_view::npos) tagName.remove_prefix(colon + 1);
    return tagName == "svg";
}

}  // namespace pemlark
