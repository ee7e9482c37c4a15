#pragma once
// The partial-overlap repair pass of a project's vector fills. It lives beside the editor, whose
// undo history and active state it drives through ProjectEditorServices, as the vector-group pass
// does; its steps over one layer's working list are PartialOverlapRepair's.
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace pemlark {

class Project;
class ProjectEditorServices;
class ProjectManager;
class ScreenPresenter;
struct LegacyVectorStroke;

// One curve of the working list: shape, closed path within it, curve within that path.
struct PartialOverlapIndex {
    int64_t shapeIndex = 0;
    int64_t subpathIndex = 0;
    int64_t curveIndex = 0;

    bool operator==(const PartialOverlapIndex&) const = default;
    [[nodiscard]] size_t hash() const;
};

// A cut of a curve at parameter t; point is the vertex both meeting outlines receive.
struct CurveModificationSplit {
    float t = 0;
    Float2 point;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::PartialOverlapIndex> {
    size_t operator()(const pemlark::PartialOverlapIndex& i) const { return i.hash(); }
};

namespace pemlark {

// Where the curves of a layer's working list are to be cut, keyed by the curve.
using PartialOverlapSplits = std::unordered_map<PartialOverlapIndex, std::vector<CurveModificationSplit>>;

// Makes the outlines of the closed, stroke-less fills of every drawing layer of the project
// agree where they meet: wherever the outline of one fill crosses another's, or starts or stops
// running along it, both get a vertex at the very same point. Vector layers whose shapes all
// qualify, and groups whose children are all such plain path layers, are rewritten in place;
// nothing else changes. Behind a progress screen presented from viewController, with the editor
// inactive and saving off; then the changed clips are saved, the undo history is reset, and the
// editor's active state and saving come back. Not undoable, not cancellable. Nothing without the
// manager's engine. Main thread; suspends after every processed layer and clip.
dispatch::MainTask removePartialOverlaps(const ProjectManager& projectManager, std::shared_ptr<Project> project,
                                         std::shared_ptr<ProjectEditorServices> editor,
                                         std::shared_ptr<ScreenPresenter> viewController);

// The steps of one layer over its working list (one entry per fill), each parallel loop
// iteration touching only what its comment says.
class PartialOverlapRepair {
public:
    PartialOverlapRepair() = delete;

    // bounds[at]: the union of the control-point boxes of the entry's closed paths.
    static void computeStrokeBounds(size_t at, std::span<const LegacyVectorStroke> strokes, std::span<Rect> bounds);
    // Meets entry at with every later entry whose bounds touch its own; a meeting point farther
    // than tolerance from both ends of a curve becomes a cut of that curve, appended under the
    // map's mutex, both curves receiving the same point.
    static void collectPartialOverlapSplits(size_t at, std::span<const LegacyVectorStroke> strokes,
                                            std::span<const Rect> bounds, Atomic<PartialOverlapSplits>& splits,
                                            double tolerance);
    // Cuts the curves, holding the map's mutex: every entry with a cut is copied into `into`, rebuilt
    // there, then written back into strokes.
    static void applyPartialOverlapSplits(Atomic<PartialOverlapSplits>& splits,
                                          std::unordered_map<int64_t, LegacyVectorStroke>& into,
                                          std::vector<LegacyVectorStroke>& strokes);
};

}  // namespace pemlark
