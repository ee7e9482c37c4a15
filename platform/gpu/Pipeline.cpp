/*
 * Resolves a pipeline's functions once, at construction, into the entry pointers and traits that
 * the accessors then return.
 */
#include "platform/gpu/Pipeline.hpp"

#include "platform/gpu/Library.hpp"

namespace pemlark::gpu {

RenderPipelineState::RenderPipelineState(RenderPipelineDescriptor descriptor) : mDescriptor(std::move(descriptor)) {
    // No function, or a null vertex(), leaves the null entry and zero varyings.
    if (const auto* v = mDescriptor.vertexFunction ? mDescriptor.vertexFunction->vertex() : nullptr) {
        mVertexEntry = v->entry;
        mVaryingCount = v->varyingCount;
    }
    if (const auto* f = mDescriptor.fragmentFunction ? mDescriptor.fragmentFunction->fragment() : nullptr) {
        mFragmentEntry = f->entry;
        mFragmentDiscards = f->discards;
        mFragmentTextureCopy = f->copiesTexture;
        mFragmentTextureOver = f->blendsTextureOver;
        mFragmentColorOver = f->laysColorOver;
        mFragmentAttachments = f->attachments;
    }
}

// Reads through mFunction because the parameter is already moved from.
ComputePipelineState::ComputePipelineState(std::shared_ptr<Function> function)
    : mFunction(std::move(function)), mEntry(mFunction->kernel()->entry) {}

}  // namespace pemlark::gpu
