/*
 * Starts a bounds query that points at the caller's clip and render data, which must outlive it.
 */
#include "engine/model/LayerRenderContext.hpp"

#include "engine/model/AnimationClip.hpp"

namespace pemlark {

BoundsQueryContext::BoundsQueryContext(const AnimationClip& clip_, RenderDataSet& renderData_, GUID projectId_)
    : clip(&clip_), renderData(&renderData_), projectId(std::move(projectId_)), parentClipIds{clip_.id()} {}

}  // namespace pemlark
