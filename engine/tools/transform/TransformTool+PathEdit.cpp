// The transform tool's path editing deleting its selection.
#include "engine/tools/transform/TransformTool.hpp"

#include "engine/editor/PathControlPointDeletion.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"

#include <algorithm>

namespace pemlark {

bool TransformTool::clearPathEditSelection() {
    if (!mPathEditSelection) return false;
    const PathEditSelection selection = *mPathEditSelection;
    const auto layer = selectedLayer();
    if (!layer) return false;
    Editor& ed = editor();
    bool deleted = false;
    if (auto* path = layerAs<PathLayer>(layer.get()); path && !selection.controlPoints.empty()) {
        std::vector<Path::ControlPointIndex> points;
        for (const auto& [subpath, point] : selection.controlPoints) points.push_back({subpath, point});
        Path edited = pathWithoutControlPoints(path->path, points);
        if (edited != path->path) {
            ed.edit("action.layer_path", *path, pathLayerProperties().path, std::move(edited));
            deleted = true;
        }
    } else if (auto* vector = layerAs<VectorLayer>(layer.get()); vector && !selection.strokes.empty()) {
        std::vector<VectorLayerShape> shapes;
        for (size_t i = 0; i < vector->shapes.size(); ++i)
            if (std::find(selection.strokes.begin(), selection.strokes.end(), int64_t(i)) == selection.strokes.end())
                shapes.push_back(vector->shapes[i]);
        if (shapes.size() != vector->shapes.size()) {
            ed.edit("action.layer_path", *vector, vectorLayerProperties().shapes, std::move(shapes));
            deleted = true;
        }
    }
    if (deleted) mPathEditSelection = PathEditSelection{};
    return deleted;
}

}  // namespace pemlark
