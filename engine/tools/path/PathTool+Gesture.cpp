// The path tool's taps and drags: the layer data of each touch (snapped while a drag moves), the
// target layer made on the first touch when needed, freehand points appended, prepended or
// inserted and their tangents pulled, shapes stretched from their presets, all of one gesture
// one edit group "action.layer_path" that a cancel rolls back.
#include "engine/tools/path/PathTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ShapePreset.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Line.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "platform/foundation/Date.hpp"

#include <cmath>

namespace pemlark {
namespace {

constexpr std::string_view LAYER_PATH_EDIT = "action.layer_path";
// Both phases in one value: each updateControlPoint call made during a drag is a complete edit by
// itself and leaves nothing open for a later event.
constexpr ContinuousInputState SINGLE_STEP = ContinuousInputState::began | ContinuousInputState::ended;

float lengthOf(Float2 v) { return std::hypot(v.x, v.y); }
// Zero maps to 0 rather than to a side, so a constrained drag exactly along one axis has no extent
// on the other axis.
float signOf(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

std::optional<ShapePresetType> presetOf(PathToolState::DrawMode mode) {
    switch (mode) {
        case PathToolState::DrawMode::ellipse: return ShapePresetType::ellipse;
        case PathToolState::DrawMode::rect: return ShapePresetType::rectangle;
        case PathToolState::DrawMode::roundedRect: return ShapePresetType::roundedRect;
        case PathToolState::DrawMode::freehand: return std::nullopt;
    }
    return std::nullopt;
}

// The press recognizer has an empty handler, so its state is polled here at each drag event. No
// recognizer counts as no second touch.
bool secondTouchHeld(const LongPressGestureRecognizer* rec) {
    if (!rec) return false;
    const auto s = rec->state();
    return s == ui::GestureRecognizer::State::began || s == ui::GestureRecognizer::State::changed;
}

// Moves the layer's per-point channels of subpath s from (s, j) to (s, j + 1) for j ≥ from, as
// one edit of its keyframes when any moved.
void shiftPointChannels(Editor& editor, PathLayer& layer, int64_t s, int64_t from, int64_t count) {
    // The work is done on a copy, and the layer changes through one edit at the end. count is the
    // number of points before the insertion: with from 1 and count 4, (s,1), (s,2) and (s,3)
    // become (s,2), (s,3) and (s,4), which leaves (s,1) free for the new point. With from equal to
    // count the map is empty and nothing is written.
    if (!layer.keyframes) return;
    KeyframeData keyframes = *layer.keyframes;
    std::unordered_map<KeyframeData::ChannelIndexPair, KeyframeData::ChannelIndexPair, KeyframeData::ChannelIndexPairHash> map;
    for (int64_t j = from; j < count; ++j) map.insert_or_assign(KeyframeData::ChannelIndexPair{s, j}, KeyframeData::ChannelIndexPair{s, j + 1});
    if (map.empty() || !keyframes.reorderIndexChannel2Ds({"cp", "cr"}, map)) return;
    (void)edit(editor, LAYER_PATH_EDIT, layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(keyframes)));
}

}  // namespace

void PathTool::handleDrag(PanGestureRecognizer& recognizer) {
    const ContinuousInputState state = continuousInputState(recognizer.state());
    // The gizmo's handle drag takes precedence: the tool's own drag is cancelled before it can
    // reach handleTouch, otherwise one finger would move a handle and draw at the same time.
    if (mPathGizmo && mPathGizmo->handleBeingDragged() && (state.isBegan() || state.isChanged())) {
        pemlark::cancel(recognizer);
        return;
    }
    Canvas* c = canvas();
    if (!c) return;
    // A pan is recognized after the finger has already moved, so the first event uses the place
    // where the finger went down. Later events use the current location in the canvas view.
    const graphics::Point p = state == ContinuousInputState::began ? recognizer.firstTouchLocation
                                                                   : recognizer.location(c->view().get());
    // A finger that draws must not also pick a colour, so a pending pipette press is cancelled.
    if (const std::shared_ptr<LongPressGestureRecognizer>& pipette = c->pipetteRecognizer()) pemlark::cancel(*pipette);
    handleTouch(state, secondTouchHeld(mSecondTouchRec.get()), Float2{float(p.x), float(p.y)});
}

// A tap is played as a began and an ended touch at one place, with no changed event between them,
// so it can place or insert a point but pulls no tangents. The outer beginEdits and endEdits join
// the groups that the two handleTouch calls open themselves.
void PathTool::handleTap(Float2 location) {
    if ((mPathGizmo && mPathGizmo->handleBeingDragged()) || mIsDuringTouchAndDrag) return;
    const std::shared_ptr<HistoryManager> history = editor().history();
    if (!history) return;
    history->beginEdits();
    handleTouch(ContinuousInputState::began, false, location);
    handleTouch(ContinuousInputState::ended, false, location);
    history->endEdits();
}

// Gives none without a selected path layer, a canvas or an animation editor. Otherwise it converts
// one view location into screen, parent and layer space; the rightmost matrix of each product
// applies first.
std::optional<PathTool::LayerData> PathTool::makeLayerData(bool secondTouchActive, Float2 location) {
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    Canvas* c = canvas();
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!layer || !c || !ae) return std::nullopt;
    RenderDataSet& set = ae->currentRenderData();
    const AffineTransform worldToScreen = c->canvasToScreen() * c->worldToCanvas();
    LayerData data;
    data.pathLayer = layer;
    data.layerToScreen = worldToScreen * getLayerToWorldTransform();
    data.screenToLayer = data.layerToScreen.inverted();  // a singular one comes back unchanged
    // The parent space is needed beside the layer space because a shape's position and its drag
    // extent are measured there, where the layer's own transform has no influence.
    const AffineTransform parentToScreen = worldToScreen * layer->getParentToWorld(set).value_or(AffineTransform::identity);
    const AffineTransform screenToParent = parentToScreen.inverted();

    Float2 u = location;
    // The context is made by the first changed event and dropped at the end of the gesture, so the
    // first touch of a gesture is taken as it is.
    if (mSnappingContext) {
        const std::optional<ShapePresetType> preset = presetOf(mState.mode);
        const auto& start = mControlPointInsertionContext ? mControlPointInsertionContext->dragStartPointInParentSpace
                                                          : std::optional<Float2>{};
        // With the second touch held, a shape keeps its preset's proportions, so the touch may
        // move only along the preset's diagonal. The start point is missing until handleTouch has
        // recorded it, and then the touch is handled unconstrained.
        if (preset && secondTouchActive && start) {
            const Float2 size = shapePreset(*preset)->bounds().size;
            const Float2 d = screenToParent * u - *start;
            // The length of the drag sets the size and its signs choose the quadrant. For a preset
            // of 30 by 40 and a drag of (80, -60), k is 100 / 50 = 2 and the corner lies at start
            // + (60, -80).
            const float k = lengthOf(d) / lengthOf(size);
            const Float2 corner = *start + Float2{signOf(d.x) * size.x * k, signOf(d.y) * size.y * k};
            const Float2 a = parentToScreen * *start, b = parentToScreen * corner;
            const Line line(a, b);
            mSnappingContext->setupForConstrainedSnapping(line);
            // u projected onto the line.
            const Float2 ab = b - a;
            // A drag of no length puts a and b on the same spot. The projection would then divide
            // by zero, so the touch stays where it is.
            const float len2 = ab.x * ab.x + ab.y * ab.y;
            if (len2 > 0) {
                // With a at (0, 0), b at (60, 80) and u at (80, 60), t is 9600 / 10000 = 0.96 and
                // u becomes (57.6, 76.8). t is not clamped, so u may also lie beyond b.
                const float t = ((u.x - a.x) * ab.x + (u.y - a.y) * ab.y) / len2;
                u = a + ab * t;
            }
        } else {
            mSnappingContext->setupForUnconstrainedSnapping();
        }
        // Snapping happens in screen space before the conversions below, so the three touch
        // positions describe the same snapped point.
        u = snap(u, *mSnappingContext);
    }
    data.touchInScreenSpace = u;
    data.touchInParentSpace = screenToParent * u;
    data.touchInLayerSpace = data.screenToLayer * u;
    data.path = layer->getPath(set);
    return data;
}

// In freehand mode the stroke takes strokeColor and fillColor is used just when the style has both
// stroke and fill. A filled style without stroke paints its fill with strokeColor, and a style
// with neither flag is drawn as a stroke.
void PathTool::configureNewPathLayer(PathLayer& layer, PathToolState::DrawMode mode, const PathToolState::PathStyle& style,
                                     RGBAColor strokeColor, RGBAColor fillColor) {
    const Fill clear = Fill::color(RGBAColor::clear);
    if (mode == PathToolState::DrawMode::freehand) {
        if (style.stroked && style.filled) {
            layer.strokeColor = Fill::color(strokeColor);
            layer.fill = Fill::color(fillColor);
            layer.strokeAlignment = style.strokeAlignment;
        } else if (style.filled) {
            layer.strokeColor = clear;
            layer.fill = Fill::color(strokeColor);
        } else {
            layer.strokeColor = Fill::color(strokeColor);
            layer.fill = clear;
        }
    } else {
        // Shapes are filled with strokeColor and get a clear stroke whatever the two style flags
        // say; the flags decide here only whether the stroke alignment is copied.
        layer.fill = Fill::color(strokeColor);
        layer.strokeColor = clear;
        if (style.stroked && style.filled) layer.strokeAlignment = style.strokeAlignment;
    }
    layer.strokeWidth = style.strokeWidth;
    layer.capStyle = style.capStyle;
    layer.joinStyle = style.joinStyle;
}

// Called on the first touch when the gesture can't go on in the selected layer. The mode, style
// and colours are read beforehand and captured by value for the callback that sets up the layer.
std::optional<PathTool::LayerData> PathTool::ensureTargetLayer(bool secondTouchActive, Float2 location) {
    Editor& ed = editor();
    const PathToolState::DrawMode mode = mState.mode;
    const PathToolState::PathStyle style = mState.defaultPathStyle;
    const RGBAColor stroke(ed.colors().primary, 1);
    const RGBAColor fill(ed.colors().secondary, 1);
    (void)addVectorFillTarget(ed, mState.createVectorGroups, 1, true, std::nullopt, false, [=](BaseLayer& layer) {
        // The callback receives a plain BaseLayer, so anything other than a path layer is left as
        // it came.
        if (auto* path = layerAs<PathLayer>(&layer)) configureNewPathLayer(*path, mode, style, stroke, fill);
    });
    // The tool refreshes itself at once instead of waiting for the editor, so the gizmo and the
    // colour target follow the selection before the first point is written. The layer data is then
    // made anew, since any older data belongs to another layer.
    refresh(RefreshFlags::changeDrawingLayer | RefreshFlags::changeSelection);
    return makeLayerData(secondTouchActive, location);
}

// Does nothing without a selected path layer. The edit carries the same name as the gesture, and
// both an editor refresh and a canvas render are requested afterwards.
void PathTool::setLayerPath(const Path& path) {
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    if (!layer) return;
    Editor& ed = editor();
    (void)edit(ed, LAYER_PATH_EDIT, *layer, pathLayerProperties().path, path);
    layer->lastModifiedDate = Date::now();
    // Marked before the refresh request, so that the next touch reads the new path back.
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor(); ae && ae->currentClip())
        ae->currentClip()->markLayerAsUpdated(layer->id());
    ed.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// Reached after each touch event through stop, but it acts only on an ended or cancelled state, so
// calling it for began and changed is harmless.
void PathTool::endGesture(ContinuousInputState state) {
    if (state.isEnded()) {
        mSnappingContext.reset();
        mControlPointInsertionContext.reset();
        // The second touch matters only while a gesture runs: handleTouch switches its recognizer
        // on at the first touch and this switches it off.
        if (mSecondTouchRec) mSecondTouchRec->setEnabled(false);
        mIsDuringTouchAndDrag = false;
        if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
    }
    if (state.isCancelled())
        if (const std::shared_ptr<HistoryManager> history = editor().history()) history->rollbackCurrentEdits(0, true);
}

void PathTool::handleTouch(ContinuousInputState state, bool secondTouchActive, Float2 location) {
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!history || !ae) return;
    // No edit group has been opened yet at this point, so this path must not go through stop,
    // whose endEdits would have no matching beginEdits. Later events of a gesture that was refused
    // at its start also end here.
    if (state.isCancelled() || (!mIsDuringTouchAndDrag && !state.isBegan())) {
        endGesture(state);
        return;
    }
    mIsDuringTouchAndDrag = true;
    // Each event opens its own group, and every return below must go through stop to close it.
    history->beginEdits();
    const auto stop = [&] {
        history->endEdits();
        endGesture(state);
    };
    if (state.isBegan()) {
        if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed))
            // Hidden layers may be drawn on; locked ones may not.
            if (const std::optional<DisallowedLayerEditInfo> refused = disallowedEditInfo(*ae, std::nullopt, ed.selectedLayer(), false)) {
                showDisallowedLayerEditAlert(*ae, *refused);
                // Clearing the flag makes the remaining events of this gesture fall into the guard
                // at the top, so the alert is shown once and nothing is drawn.
                mIsDuringTouchAndDrag = false;
                return stop();
            }
    } else if (!selectedPathLayer()) {
        return stop();
    }
    if (!mControlPointInsertionContext) mControlPointInsertionContext = ControlPointInsertionContext{};
    history->setEditName(LAYER_PATH_EDIT);
    std::optional<LayerData> data = makeLayerData(secondTouchActive, location);
    // Held by reference rather than copied, so firstSelected looks at the edit state at the moment
    // it is called, after any select made before.
    const PathControlPointIndexSet& selected = ae->editState().selectedPathControlPoints;
    const auto select = [&](PathControlPointIndexSet points) { setSelectedPathControlPoints(*ae, std::move(points)); };
    const auto firstSelected = [&]() -> std::optional<Path::ControlPointIndex> {
        if (selected.empty()) return std::nullopt;
        return *std::min_element(selected.begin(), selected.end());
    };
    const bool freehand = mState.mode == PathToolState::DrawMode::freehand;
    const std::optional<ShapePresetType> preset = presetOf(mState.mode);

    if (state.isBegan()) {
        mSnappingContext.reset();
        bool inserted = false;
        // Insertion on an existing segment is tried before anything else, so a touch near the path
        // adds a point to it instead of extending the path or starting a new layer.
        if (freehand && data)
            if (const std::optional<Insertion> insertion =
                    insertControlPoint(data->path, data->screenToLayer, data->layerToScreen, data->touchInLayerSpace)) {
                history->beginEdits();
                // The old count has to come from the path before the insertion: shiftPointChannels
                // moves the keyframes of the old points from pointIndex to oldCount - 1 up by one,
                // so that they stay with their points.
                const int64_t oldCount = int64_t(data->path.subpaths[size_t(insertion->subpathIndex)].controlPoints.size());
                setLayerPath(insertion->path);
                shiftPointChannels(ed, *data->pathLayer, insertion->subpathIndex, insertion->pointIndex, oldCount);
                select({{insertion->subpathIndex, insertion->pointIndex}});
                history->endEdits();
                inserted = true;
            }
        if (!inserted) {
            // Shapes get a new target at each gesture. Freehand stays in the selected layer when
            // addSubpathsInFreehandMode is on, or when a point is selected whose subpath is not
            // closed; a selected point on a closed subpath with the option off leads to a new
            // layer.
            bool needsNewLayer = true;
            if (freehand && data) {
                const std::optional<Path::ControlPointIndex> point = firstSelected();
                const bool closedSubpath = point && point->subpathIndex >= 0 &&
                                           size_t(point->subpathIndex) < data->path.subpaths.size() &&
                                           data->path.subpaths[size_t(point->subpathIndex)].closed;
                if (closedSubpath && !mState.addSubpathsInFreehandMode) needsNewLayer = true;
                else needsNewLayer = !(point || mState.addSubpathsInFreehandMode);
            }
            if (needsNewLayer) data = ensureTargetLayer(secondTouchActive, location);
        }
        if (!data) return stop();
        if (mSecondTouchRec) mSecondTouchRec->setEnabled(true);
        // Recorded before the return for inserted points and in parent space, because the shape's
        // extent is later measured from here.
        mControlPointInsertionContext->dragStartPointInParentSpace = data->touchInParentSpace;
        if (inserted) return stop();
        if (preset) {
            // The preset is scaled about the layer's origin, so placing that origin at the touch
            // keeps it under the starting point while the shape is stretched.
            data->pathLayer->transform.position = data->touchInParentSpace;
            // The changed branch below needs a selected point even for shapes, so the first one
            // stands in until the gesture ends. The preset is written at its own size, which is
            // what a plain tap leaves behind.
            select({{0, 0}});
            setLayerPath(shapePreset(*preset)->path());
        } else {
            Path path = data->path;
            std::optional<Path::ControlPointIndex> point = firstSelected();
            // A missing, outdated or closed subpath can't be extended, so an empty one is added.
            // Its index 0 with n = 0 then takes the appending case below.
            if (path.subpaths.empty() || !point || point->subpathIndex < 0 ||
                size_t(point->subpathIndex) >= path.subpaths.size() || path.subpaths[size_t(point->subpathIndex)].closed) {
                path.subpaths.push_back(Path::Subpath{});
                point = Path::ControlPointIndex{int64_t(path.subpaths.size()) - 1, 0};
                select({*point});
            }
            const int64_t s = point->subpathIndex, k = point->pointIndex;
            const int64_t n = int64_t(path.subpaths[size_t(s)].controlPoints.size());
            const PathControlPoint added{data->touchInLayerSpace, {}, {}};
            // With four points, a selected point 3 appends at 4, point 0 prepends at 0, and point
            // 1 or 2 is merely deselected, after which a drag changes nothing. A single point has
            // k = 0 and n = 1 and is appended to, at 1.
            if (k < n - 1 && k != 0) {
                select({});
            } else if (k < n - 1 && k == 0) {
                // Prepending renumbers every point of the subpath, so the channels of all n old
                // points move up by one. Appending leaves the indices as they are and needs no
                // shift.
                shiftPointChannels(ed, *data->pathLayer, s, 0, n);
                path.insert(added, s, 0);
                select({{s, 0}});
            } else {
                path.insert(added, s, n);
                select({{s, n}});
            }
            setLayerPath(path);
        }
    } else if (state.isChanged()) {
        // This event's touch was converted before the context exists, so makeLayerData starts to
        // snap with the following event.
        if (snappingEnabled(ed) && !mSnappingContext) mSnappingContext = createSnappingContext();
        const std::optional<Path::ControlPointIndex> point = firstSelected();
        if (data && point) {
            if (preset) {
                const std::optional<Float2>& start = mControlPointInsertionContext->dragStartPointInParentSpace;
                const Float2 d = start ? data->touchInParentSpace - *start : Float2{};
                // A zero extent on either axis would flatten the shape, so such an event is
                // skipped and the last path stays.
                if (start && d.x != 0 && d.y != 0) {
                    const Float2 size = shapePreset(*preset)->bounds().size;
                    // Negative values mirror the shape: for a preset of 100 by 50, a drag of (50,
                    // -100) gives the scale (0.5, -2).
                    Float2 scale{d.x / size.x, d.y / size.y};
                    if (secondTouchActive) {
                        // The same rule as the snapping diagonal in makeLayerData, so the shape's
                        // corner and the constrained touch agree. A preset of 30 by 40 dragged by
                        // (80, -60) gets the scale (2, -2).
                        const float k = lengthOf(d) / lengthOf(size);
                        scale = {signOf(d.x) * k, signOf(d.y) * k};
                    }
                    // Each event starts from the unscaled preset; scaling the layer's current path
                    // would multiply the scales of successive events.
                    Path path = shapePreset(*preset)->path();
                    path.transformInPlace(AffineTransform(scale.x, 0, 0, scale.y, 0, 0));
                    setLayerPath(path);
                }
            } else if (point->subpathIndex >= 0 && size_t(point->subpathIndex) < data->path.subpaths.size()) {
                const auto& points = data->path.subpaths[size_t(point->subpathIndex)].controlPoints;
                const int64_t n = int64_t(points.size()), k = point->pointIndex;
                if (k >= 0 && k < n) {
                    const PathControlPoint& p = points[size_t(k)];
                    // An inner point, such as one just inserted into a segment, follows the finger
                    // with its tangents unchanged. End points stay in place and have their
                    // tangents pulled instead.
                    if (k != 0 && k != n - 1) {
                        updateControlPoint(SINGLE_STEP, point->subpathIndex, k, data->touchInLayerSpace, p.inControl, p.outControl);
                    } else if (p.outControl != Float2::zero ||
                               lengthOf(data->layerToScreen * p.position - data->touchInScreenSpace) > 10) {
                        const Float2 v = data->touchInLayerSpace - p.position;
                        Float2 in = p.inControl, out = p.outControl;
                        // The tangent under the finger is the one facing the next point to be
                        // drawn: the in side at the start of a subpath, the out side at its end.
                        // The other one mirrors it, so v = (20, 0) on an end point gives out (20,
                        // 0) and in (-20, 0); with the second touch held it keeps its value, which
                        // allows a cusp.
                        if (k == 0 && n >= 2) {
                            in = v;
                            if (!secondTouchActive) out = v * -1.0f;
                        } else {
                            out = v;
                            if (!secondTouchActive) in = v * -1.0f;
                        }
                        updateControlPoint(SINGLE_STEP, point->subpathIndex, k, p.position, in, out);
                    }
                }
            }
        }
    } else if (state.isEnded()) {
        if (data) setLayerPath(data->path);
        if (const std::shared_ptr<PathLayer> target = selectedPathLayer()) {
            // A shape drops the point selected for the drag. Freehand keeps its selection, so the
            // next tap continues the same subpath.
            if (preset) select({});
            (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{target->id(), std::nullopt}, true);
        } else {
            // Point indices mean nothing without a path layer to refer to.
            select({});
        }
    }
    stop();
}

}  // namespace pemlark
