#pragma once
// Deleting control points of a path, as the path tools do: the points go with their corner radii,
// and a subpath left with fewer than two points goes with it. For a path layer, the deletion and
// the whole-path keyframe that the path tools write, as undoable edits of the open clip.
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/Path.hpp"

#include <span>

namespace pemlark {

// Indices that name no point are passed over.
[[nodiscard]] Path pathWithoutControlPoints(const Path& path, std::span<const Path::ControlPointIndex> points);

// Writes the whole path as the layer's keyframe of the older whole-path channel "lcp" at the
// current local frame: the keyframe there changes, or one is inserted with the default easing.
// One edit group "action.layer_path".
void setPathKeyframe(Editor& editor, PathLayer& layer, const Path& path);

// Deletes the points from the layer, highest index first, in one edit group "action.layer_path":
// on a layer with "lcp" keyframes as a keyframe of the evaluated path (an emptied subpath stays);
// otherwise in its stored path, an emptied subpath removed, the points' "cp" and "cr" channels
// dropped and the later ones renumbered. A closed subpath left with fewer than two points opens.
// The pivot follows and the deleted points leave the point selection. Nothing for a locked or
// hidden layer (unless the editor allows all edits).
void deletePathControlPoints(Editor& editor, PathLayer& layer, std::span<const Path::ControlPointIndex> indices);

}  // namespace pemlark
