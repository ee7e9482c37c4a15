#pragma once
// The merge commands: a layer merged into the one below (vectors stay vectors, anything else is
// rendered to pixels), every visible layer merged into one, and a frame-by-frame layer merged
// into the one below it frame by frame.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "platform/dispatch/Forward.hpp"

#include <memory>
#include <vector>

namespace pemlark {

// Both ids name frame-by-frame layers of the current clip, neither an audio layer, each with
// at least one drawing.
[[nodiscard]] bool canMergeAnimationLayers(const AnimationEditor& editor, const GUID& layer, const GUID& into);
// The drawings of the merged layer, in time order, for the two layers' drawings.
[[nodiscard]] std::vector<DrawingMerge> planDrawingMerges(AnimationEditor& editor, const StandardAnimationLayer& upper,
                                                          const StandardAnimationLayer& bottom);
// Merges the upper layer into the one below as a new frame-by-frame layer in the upper one's
// place, deleting both, as one undo step held open until the last frame is rendered; it gives
// way to the main queue after every rendered frame. Checks that fail change nothing.
dispatch::MainTask mergeAnimationLayers(std::shared_ptr<AnimationEditor> editor,
                                        MergeAnimationLayers action, std::shared_ptr<Progress> progress);
// Saves, then runs the merge as the one asynchronous edit behind a modal progress screen;
// returns before the work is done. Ignored while another asynchronous edit runs.
void mergeAnimationLayersWithProgressScreen(AnimationEditor& editor, const MergeAnimationLayers& action);
// Copies of the source's content layers appended to target.
void copyDrawingLayersForMerge(AnimationEditor& editor, const AnimationDrawing& source, AnimationDrawing& target);
// Merges the layer into its sibling below, as one undo step: vector content stays vector
// (shapes moved into the receiving layer's space, two joinable paths become one path, two
// plain paths a new vector layer, vector groups their children), every other pair is
// rendered into a new pixel layer replacing both. A hidden or locked layer shows the
// disallowed-edit alert; a layer with nothing below it records nothing.
void mergeDown(AnimationEditor& editor, const MergeDownLayerAction& action);
// Joins the upper path layer's outline into the lower one's path (in its space), re-fits the
// lower layer's pivot and deletes the upper layer; nothing when the outlines cannot be made
// or joined.
void mergeDownPathIntoPath(AnimationEditor& editor, PathLayer& upper, PathLayer& lower);
// Whether merge down would take one of its vector routes for the pair.
[[nodiscard]] bool canMergeDownAsVectors(const AnimationEditor& editor, const BaseLayer& upper, const BaseLayer& lower);
// A group whose content can move as it is into another group: opacity exactly 1 without an
// "op" keyframe, normal or passthrough blending, no effects, no clipping, and every child a
// vector, path or placeholder layer of the current clip.
[[nodiscard]] bool isMergeableVectorGroup(const AnimationEditor& editor, const GroupLayer& group);
// Adds the visible sources' shapes, mapped from their world placement into the target's
// space (targetTransform: its local-to-world matrix), to the target's shapes: appended, or
// with insertAtStart below its own shapes in source order. renderData: the current set when
// null.
void mergeDownVectorPaths(AnimationEditor& editor, const std::vector<PathOrVectorLayer>& sources, VectorLayer& target,
                          bool insertAtStart,
                          const AffineTransform& targetTransform, RenderDataSet* renderData = nullptr);
// The vector and path children of each visible group, through mergeDownVectorPaths.
void mergeVectorLayers(AnimationEditor& editor, const std::vector<std::shared_ptr<GroupLayer>>& groups,
                       VectorLayer& target,
                       bool insertAtStart, const AffineTransform& targetTransform,
                       RenderDataSet* renderData = nullptr);
// Brings the children of each visible group into the target group: moved (with move), else
// its vector and path children copied keeping their world placement.
void mergeVectorGroups(AnimationEditor& editor, const std::vector<std::shared_ptr<GroupLayer>>& groups,
                       GroupLayer& target,
                       const AffineTransform& targetTransform, bool move, RenderDataSet* renderData = nullptr);
// One new layer at the anchor's place made of every visible top-level layer of the drawing
// (a vector layer, a vector group, else a pixel layer), selected; the sources stay.
void mergeAllVisibleLayers(AnimationEditor& editor, const MergeAllVisibleLayersAction& action);

}  // namespace pemlark
