// A ready-made shape as a new path layer, placed in the middle of the part of
// the canvas the user sees and sized to it. The layers it adds and replaces are recorded by the
// operations that add them; the command only groups them into one step.
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/commands/Layers.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ShapePreset.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

// Scales a copy of the preset's path by one factor for both axes, so the shape keeps its
// proportions inside a square of the given side. The pivot is half the fitted size, which is the
// middle of a shape whose bounds start at the origin; with the position set to the centre, that
// middle lands on the centre.
void configureShapeLayer(PathLayer& layer, const ShapePreset& preset, const Fill* fill, float side,
                         Float2 centre, Float2 visibleSize) {
    const Float2 box = preset.bounds().size;
    const Float2 fitted = MathUtils::sizeThatFits(box, Float2{side, side});
    // The width alone gives the factor: a box 200 wide fitted to a width of 80 gives 0.4. A box of
    // zero width gets 0, so no division by zero reaches the transform.
    const float s = box.x != 0 ? fitted.x / box.x : 0;
    Path path = preset.path();
    path.transformInPlace(AffineTransform{s, 0, 0, s, 0, 0});
    layer.transform.position = centre;
    layer.transform.pivot = fitted * 0.5f;
    layer.path = std::move(path);
    // The stroke starts out invisible, but its width is still set, so a colour given later shows
    // at a fitting thickness.
    layer.strokeColor = Fill::color(RGBAColor::clear);
    const float w = visibleSize.x, h = visibleSize.y;
    // A NaN side is passed over for the other one; std::min alone would let a NaN first argument
    // through. A visible size of 1000 by 600 gives a width of 24.
    layer.strokeWidth = 0.04f * (std::isnan(w) ? h : std::isnan(h) ? w : std::min(w, h));
    // Without a fill the layer keeps the one it was created with.
    if (fill) layer.fill = *fill;
}

// Works out centre and size in the space of the future parent, then takes one of three routes:
// replace a selected placeholder, add to a selected group of a drawing, or add a new layer, with a
// new group round it if the path tool asks for one. Returns the id of the path layer, or nothing
// when there is no preset, which is tested before the history is touched.
std::optional<GUID> insertShape(AnimationEditor& editor, const InsertShapeAction& action) {
    if (!action.preset) return std::nullopt;
    const auto history = editor.history();
    // The level opened here is closed by endEdits at the end. A return added in between would have
    // to close it too.
    if (history) {
        (void)history->beginEdits();
        history->setEditName(InsertShapeAction::localizationKey);
    }
    Editor& host = *editor.editor();
    RenderDataSet& renderData = editor.renderData();
    const std::shared_ptr<BaseLayer> selected =
        host.selectedLayer() ? host.layerResolver()->getLayer(*host.selectedLayer()) : nullptr;

    // The space of the new layer's parent: a selected group's content space, else the selection's
    // parent space, else that of the selected animation layer.
    AffineTransform parentToWorld = AffineTransform::identity;
    if (selected) {
        parentToWorld = selected->getParentToWorld(renderData).value_or(AffineTransform::identity);
        if (const auto group = layerAs<GroupLayer>(selected))
            parentToWorld = parentToWorld * group->getLocalToParent(renderData);
    } else {
        parentToWorld = selectedAnimationLayerParentToWorld(editor).value_or(AffineTransform::identity);
    }

    const Rect visible = host.viewController()->visibleCanvasRect(true, false);
    // Products apply from right to left: world to canvas, then canvas to screen. The next line
    // runs the way back, screen to world and then world to parent.
    const AffineTransform worldToScreen = editor.canvas()->canvasToScreen() * editor.canvas()->worldToCanvas();
    const AffineTransform screenToParent = parentToWorld.inverted() * worldToScreen.inverted();
    const Float2 centre = screenToParent * (visible.origin + visible.size * 0.5f);
    const float w = visible.size.x, h = visible.size.y;
    const float m = std::isnan(w) ? h : std::isnan(h) ? w : std::min(w, h);
    // The side is measured on screen and converted to the parent's space, so the shape looks
    // equally large at any zoom. With a smaller visible side of 600, a zoom of 2 and nothing else
    // in the transforms, 600 becomes 300 and the side 120.
    const float side = 0.4f * screenToParent.transformedLength(m);
    const Fill fill = Fill::color(RGBAColor(host.colors().primary, 1));
    // The locals are captured by reference, so the callback must not outlive this call. A layer
    // that is not a path is left as it is.
    const auto configure = [&](BaseLayer& layer) {
        if (auto* path = layerAs<PathLayer>(&layer))
            configureShapeLayer(*path, *action.preset, &fill, side, centre, visible.size);
    };

    const auto pathTool = host.getTool(ToolType::path);
    if (!pathTool) fatalErrorMissingTool(ToolType::path);
    // The grouping option belongs to the path tool, which writes its state into this fresh object;
    // the tool need not be the selected one.
    EditorState saved;
    pathTool->saveState(saved);
    const bool createVectorGroups = saved.pathToolState.createVectorGroups;

    std::optional<GUID> result;
    std::optional<GUID> groupToAdjust;
    bool handled = false;
    std::optional<GUID> parentGroup = selected ? editor.currentClip()->findParentGroup(selected->id()) : std::nullopt;
    const auto intoGroup = [](const GUID& group) {
        AddContentLayerPlacement placement;
        placement.intoGroup = true;
        placement.referenceLayerId = group;
        return placement;
    };

    if (const auto placeholder = layerAs<PlaceholderLayer>(selected)) {
        handled = true;
        // The replacement takes the placeholder's id, so a reference to that id now finds the new
        // layer. The path stands in directly when grouping is off or a group already surrounds it.
        if (!createVectorGroups || parentGroup) {
            auto layer = std::make_shared<PathLayer>(placeholder->id());
            configure(*layer);
            replacePlaceholder(host, std::make_shared<ReplacePlaceholderAction>(*placeholder, layer));
            result = layer->id();
            groupToAdjust = parentGroup;
        } else {
            // Here the group inherits the placeholder's id and the path gets its own. The group
            // has to be in place before the path can be added with that group as its reference.
            auto group = std::make_shared<GroupLayer>(placeholder->id());
            group->collapsed = false;
            replacePlaceholder(host, std::make_shared<ReplacePlaceholderAction>(*placeholder, group));
            result = addContentLayer(host, LayerType::path, intoGroup(group->id()), configure);
            groupToAdjust = group->id();
        }
    } else if (const auto group = layerAs<GroupLayer>(selected); group && group->drawingId) {
        // A group outside a drawing does not come here and is handled like other selections below.
        handled = true;
        result = addContentLayer(host, LayerType::path, intoGroup(group->id()), configure);
        groupToAdjust = group->id();
    }

    if (!handled) {
        std::optional<GUID> newGroup;
        if (createVectorGroups && !parentGroup)
            newGroup = addContentLayer(host, LayerType::group, {}, [](BaseLayer& layer) {
                if (auto* g = layerAs<GroupLayer>(&layer)) {
                    g->collapsed = false;
                    g->name.clear();
                }
            });
        // If no group was wanted or none could be added, the path goes to the default placement.
        result = newGroup ? addContentLayer(host, LayerType::path, intoGroup(*newGroup), configure)
                          : addContentLayer(host, LayerType::path, {}, configure);
        groupToAdjust = newGroup ? newGroup : parentGroup;
    }

    // Runs once the shape is inside, because the pivot follows the bounds of the content. Passing
    // true carries the adjustment on to the groups further out, all within the same history step.
    if (groupToAdjust)
        (void)autoAdjustPivot(editor, AutoAdjustPivotAction{*groupToAdjust, std::nullopt}, true, nullptr);
    host.setNeedsRefresh(RefreshFlags::modifyAnimation);
    host.setNeedsRefresh(RefreshFlags::addLayer);
    if (history) history->endEdits();
    return result;
}

}  // namespace pemlark
