#include "engine/editor/PathControlPointDeletion.hpp"

#include <algorithm>
#include <vector>

namespace pemlark {

Path pathWithoutControlPoints(const Path& path, std::span<const Path::ControlPointIndex> points) {
    std::vector<Path::ControlPointIndex> sorted(points.begin(), points.end());
    // From the back, so that the indices still to go keep naming their points.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    Path edited = path;
    std::vector<bool> touched(edited.subpaths.size(), false);
    for (const auto& index : sorted) {
        if (index.subpathIndex < 0 || size_t(index.subpathIndex) >= edited.subpaths.size()) continue;
        touched[size_t(index.subpathIndex)] = true;
        edited.removeControlPointAt(index.subpathIndex, index.pointIndex);
    }
    Path out;
    std::vector<int64_t> newIndex(edited.subpaths.size(), -1);
    for (size_t i = 0; i < edited.subpaths.size(); ++i) {
        if (touched[i] && edited.subpaths[i].controlPoints.size() < 2) continue;
        newIndex[i] = int64_t(out.subpaths.size());
        out.subpaths.push_back(edited.subpaths[i]);
    }
    for (const auto& [index, radius] : edited.cornerRadius) {
        if (index.subpathIndex < 0 || size_t(index.subpathIndex) >= newIndex.size()) {
            out.cornerRadius[index] = radius;
            continue;
        }
        if (const int64_t to = newIndex[size_t(index.subpathIndex)]; to >= 0)
            out.cornerRadius[{to, index.pointIndex}] = radius;
    }
    return out;
}

}  // namespace pemlark
