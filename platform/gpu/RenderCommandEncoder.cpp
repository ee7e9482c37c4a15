/*
 * Records a render pass while the client encodes and replays it when the command buffer executes.
 * Setters change a current state; a draw checks its arguments, snapshots that state if it has
 * changed since the last draw, and stores the state's index. endEncoding hands the recording to
 * the command buffer as a command that runs executeRenderPass. Recoverable mistakes in draws are
 * kept as text and returned as an error on execution, while broken call order and bad slot numbers
 * fail a precondition.
 */
#include "platform/gpu/RenderCommandEncoder.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderPass+Private.hpp"
#include "platform/gpu/Texture.hpp"

#include <cstring>

namespace pemlark::gpu {

namespace {

// Owns the recording from endEncoding on, and with it the references that keep textures, buffers
// and pipelines alive until execution.
class RenderPassCommand final : public Command {
public:
    explicit RenderPassCommand(std::unique_ptr<RenderPassRecording> recording) : mRecording(std::move(recording)) {}
    Status execute(ExecutionContext& context) override {
        PEMLARK_TRY(executeRenderPass(*mRecording, context));
        // Checked after rendering, so the load, clear and draws recorded before the mistake still
        // take effect, and the error becomes the status of the command.
        if (!mRecording->error.empty())
            return Error::invalid(mRecording->error);
        return {};
    }

private:
    std::unique_ptr<RenderPassRecording> mRecording;
};

// An attachment with the role it plays, so that one loop can check colour, depth and stencil
// alike.
struct AttachmentView {
    const RenderPassAttachmentDescriptor* a;
    bool color, depth, stencil;
};

}  // namespace

// Returns a description of the first problem found, or null if the pass is usable. The texts are
// literals, so the caller has nothing to free.
const char* renderPassProblem(const RenderPassDescriptor& pass) {
    AttachmentView views[MAX_COLOR_ATTACHMENTS + 2];
    size_t count = 0;
    for (const auto& c : pass.colorAttachments)
        views[count++] = {&c, true, false, false};
    views[count++] = {&pass.depthAttachment, false, true, false};
    views[count++] = {&pass.stencilAttachment, false, false, true};
    const Texture* first = nullptr;
    uint32_t firstLevel = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto& v = views[i];
        const Texture* t = v.a->texture.get();
        if (!t)
            continue;
        const PixelFormat f = t->pixelFormat();
        if (v.color && !isColorFormat(f))
            return "colour attachment without a colour format";
        if (v.depth && !hasDepth(f))
            return "depth attachment without depth";
        if (v.stencil && !hasStencil(f))
            return "stencil attachment without stencil";
        if (v.a->level >= t->mipmapLevelCount())
            return "attachment level out of range";
        // A texture without memory has nothing to load from or store to. Resolving from it is
        // allowed, as the samples are averaged into another texture.
        if (!t->hasMemory() && (v.a->loadAction == LoadAction::load || v.a->storeAction == StoreAction::store ||
                                v.a->storeAction == StoreAction::storeAndMultisampleResolve))
            return "memoryless attachment that is loaded or stored";
        const bool resolves = v.a->storeAction == StoreAction::multisampleResolve ||
                              v.a->storeAction == StoreAction::storeAndMultisampleResolve;
        if (resolves) {
            const Texture* r = v.a->resolveTexture.get();
            // Resolving applies to colour only, from several samples to one. Level sizes must
            // match exactly and both formats must be integer or neither; the formats themselves
            // may differ.
            if (!v.color || !r || !r->hasMemory() || r->sampleCount() != 1 || t->sampleCount() == 1 ||
                v.a->resolveLevel >= r->mipmapLevelCount() || isIntegerFormat(r->pixelFormat()) != isIntegerFormat(f) ||
                !isColorFormat(r->pixelFormat()) || r->levelWidth(v.a->resolveLevel) != t->levelWidth(v.a->level) ||
                r->levelHeight(v.a->resolveLevel) != t->levelHeight(v.a->level))
                return "multisample resolve without a fitting resolve texture";
        }
        // The first attachment found sets the size and sample count that the later ones are
        // compared with.
        if (!first) {
            first = t;
            firstLevel = v.a->level;
            continue;
        }
        // Sizes are compared at the attached level, so level 1 of a 512-pixel texture fits level 0
        // of a 256-pixel one.
        if (t->levelWidth(v.a->level) != first->levelWidth(firstLevel) ||
            t->levelHeight(v.a->level) != first->levelHeight(firstLevel))
            return "attachments of different sizes";
        if (t->sampleCount() != first->sampleCount())
            return "attachments of different sample counts";
    }
    if (!first)
        return "render pass without attachments";
    return nullptr;
}

// Copies the descriptor, takes the pass size and sample count from the first attachment that has a
// texture, and sets viewport and scissor to cover that whole area.
RenderCommandEncoder::RenderCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer, const RenderPassDescriptor& pass)
    : mCommandBuffer(std::move(commandBuffer)), mRecording(std::make_unique<RenderPassRecording>()) {
    // Paired with encoderEnded in endEncoding.
    mCommandBuffer->encoderBegan();
    auto& r = *mRecording;
    r.pass = pass;
    const RenderPassAttachmentDescriptor* attachments[] = {&pass.colorAttachments[0], &pass.colorAttachments[1],
                                                           &pass.colorAttachments[2], &pass.depthAttachment,
                                                           &pass.stencilAttachment};
    for (const auto* a : attachments) {
        if (a->texture) {
            r.width = a->texture->levelWidth(a->level);
            r.height = a->texture->levelHeight(a->level);
            r.samples = a->texture->sampleCount();
            break;
        }
    }
    r.current.vertexBindings = std::make_shared<BindingTable>();
    r.current.fragmentBindings = std::make_shared<BindingTable>();
    r.current.viewport = {0, 0, double(r.width), double(r.height), 0, 1};
    r.current.scissor = {0, 0, r.width, r.height};
}

RenderCommandEncoder::~RenderCommandEncoder() {
    precondition(mEnded, "render command encoder destroyed without endEncoding");
}

void RenderCommandEncoder::setLabel(std::string label) { mRecording->label = std::move(label); }

// Only marks the state; the copy is made by the next draw. Several setters in a row therefore cost
// one snapshot, and changes after the last draw cost none.
void RenderCommandEncoder::stateChanged() { mRecording->dirty = true; }

// Copy on write. Recorded states share their binding tables with the current one, so a count above
// 1 means that an earlier draw still needs the old contents. After the copy, further changes
// before the next draw go to the same new table.
BindingTable& RenderCommandEncoder::writable(std::shared_ptr<BindingTable>& table) {
    if (table.use_count() > 1)
        table = std::make_shared<BindingTable>(*table);
    stateChanged();
    return *table;
}

namespace {
// A slot holds either a buffer or inline bytes, so binding one clears the other.
void bindBuffer(BindingTable& t, std::shared_ptr<Buffer> buffer, size_t offset, int index) {
    precondition(index >= 0 && index < BINDING_SLOTS, "buffer index out of range");
    auto& slot = t.buffers[size_t(index)];
    slot.buffer = std::move(buffer);
    slot.offset = offset;
    slot.bytes.clear();
    slot.hasBytes = false;
}
void bindBytes(BindingTable& t, const void* bytes, size_t length, int index) {
    precondition(index >= 0 && index < BINDING_SLOTS, "buffer index out of range");
    auto& slot = t.buffers[size_t(index)];
    slot.buffer.reset();
    slot.offset = 0;
    const auto* p = static_cast<const std::byte*>(bytes);
    // The bytes are copied, so the caller may reuse its memory as soon as the call returns.
    slot.bytes.assign(p, p + length);
    // A separate flag, so that inline data of length 0 can be told from a slot with nothing bound.
    slot.hasBytes = true;
}
// Hands the index back so that the check can sit inside the subscript.
int checkedSlot(int index) {
    precondition(index >= 0 && index < BINDING_SLOTS, "binding index out of range");
    return index;
}
}  // namespace

void RenderCommandEncoder::setRenderPipelineState(std::shared_ptr<RenderPipelineState> state) {
    mRecording->current.pipeline = std::move(state);
    stateChanged();
}

void RenderCommandEncoder::setVertexBuffer(std::shared_ptr<Buffer> buffer, size_t offset, int index) {
    bindBuffer(writable(mRecording->current.vertexBindings), std::move(buffer), offset, index);
}

void RenderCommandEncoder::setVertexBytes(const void* bytes, size_t length, int index) {
    bindBytes(writable(mRecording->current.vertexBindings), bytes, length, index);
}

void RenderCommandEncoder::setVertexTexture(std::shared_ptr<Texture> texture, int index) {
    writable(mRecording->current.vertexBindings).textures[size_t(checkedSlot(index))] = std::move(texture);
}

void RenderCommandEncoder::setVertexSamplerState(std::shared_ptr<SamplerState> sampler, int index) {
    writable(mRecording->current.vertexBindings).samplers[size_t(checkedSlot(index))] = std::move(sampler);
}

void RenderCommandEncoder::setFragmentBuffer(std::shared_ptr<Buffer> buffer, size_t offset, int index) {
    bindBuffer(writable(mRecording->current.fragmentBindings), std::move(buffer), offset, index);
}

void RenderCommandEncoder::setFragmentBytes(const void* bytes, size_t length, int index) {
    bindBytes(writable(mRecording->current.fragmentBindings), bytes, length, index);
}

void RenderCommandEncoder::setFragmentTexture(std::shared_ptr<Texture> texture, int index) {
    writable(mRecording->current.fragmentBindings).textures[size_t(checkedSlot(index))] = std::move(texture);
}

void RenderCommandEncoder::setFragmentSamplerState(std::shared_ptr<SamplerState> sampler, int index) {
    writable(mRecording->current.fragmentBindings).samplers[size_t(checkedSlot(index))] = std::move(sampler);
}

void RenderCommandEncoder::setViewport(const Viewport& viewport) {
    mRecording->current.viewport = viewport;
    stateChanged();
}

void RenderCommandEncoder::setScissorRect(const ScissorRect& rect) {
    // Cut to the target so that every scissor lies inside it.
    const auto& r = *mRecording;
    ScissorRect s = rect;
    // The origin is cut first, so the subtractions below cannot wrap. In a target 100 wide, x = 90
    // with width 50 becomes width 10, and x = 120 becomes an empty scissor at 100.
    s.x = std::min(s.x, r.width);
    s.y = std::min(s.y, r.height);
    s.width = std::min(s.width, r.width - s.x);
    s.height = std::min(s.height, r.height - s.y);
    mRecording->current.scissor = s;
    stateChanged();
}

void RenderCommandEncoder::setBlendColor(float red, float green, float blue, float alpha) {
    mRecording->current.blendColor = {red, green, blue, alpha};
    stateChanged();
}

void RenderCommandEncoder::setCullMode(CullMode mode) {
    mRecording->current.cullMode = mode;
    stateChanged();
}

void RenderCommandEncoder::setDepthStencilState(std::shared_ptr<DepthStencilState> state) {
    mRecording->current.depthStencil = std::move(state);
    stateChanged();
}

void RenderCommandEncoder::setStencilReferenceValue(uint32_t value) {
    mRecording->current.stencilReference = value;
    stateChanged();
}

// Common end of both draw calls. The first error stops all later draws from being recorded, so its
// message is the one reported. Draws without vertices or instances are dropped before any check of
// the state.
void RenderCommandEncoder::addDraw(PrimitiveType type, uint32_t start, uint32_t count, std::shared_ptr<Buffer> indices,
                                   size_t offset, uint32_t instances) {
    auto& r = *mRecording;
    precondition(!mEnded, "draw after endEncoding");
    if (!r.error.empty() || count == 0 || instances == 0)
        return;
    if (!r.current.pipeline) {
        r.error = "draw without a render pipeline state";
        return;
    }
    const auto& pd = r.current.pipeline->descriptor();
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const auto& t = r.pass.colorAttachments[size_t(i)].texture;
        const PixelFormat wanted = pd.colorAttachments[size_t(i)].pixelFormat;
        // Formats need not be equal, but an integer target cannot take the output of a
        // floating-point pipeline or the reverse. Attachments the pipeline leaves invalid are not
        // checked.
        if (t && wanted != PixelFormat::invalid && isIntegerFormat(t->pixelFormat()) != isIntegerFormat(wanted)) {
            r.error = "draw: pipeline " + pd.label + " expects " + std::string(toString(wanted)) +
                      " at colour attachment " + std::to_string(i) + ", the pass has " +
                      std::string(toString(t->pixelFormat()));
            return;
        }
    }
    if (indices) {
        // Indices are 16-bit, so the offset must be even. It is compared with the length before
        // the subtraction, which could otherwise wrap: length 10 and offset 4 leave room for 3
        // indices.
        if (offset % 2 != 0 || offset > indices->length() || (indices->length() - offset) / 2 < count) {
            r.error = "drawIndexedPrimitives: index range beyond the index buffer";
            return;
        }
    }
    // A first draw always stores a state, because it needs a pipeline and setting one marks the
    // state dirty. That makes size() - 1 below a valid index.
    if (r.dirty) {
        r.states.push_back(r.current);
        r.dirty = false;
    }
    r.draws.push_back({uint32_t(r.states.size() - 1), type, start, count, std::move(indices), offset, instances});
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount,
                                          uint32_t instanceCount) {
    addDraw(type, vertexStart, vertexCount, nullptr, 0, instanceCount);
}

void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount,
                                                 std::shared_ptr<Buffer> indexBuffer, size_t indexBufferOffset,
                                                 uint32_t instanceCount) {
    // Caught here because addDraw takes a null buffer to mean an unindexed draw. An earlier error
    // is kept.
    if (!indexBuffer) {
        if (mRecording->error.empty())
            mRecording->error = "drawIndexedPrimitives without an index buffer";
        return;
    }
    addDraw(type, 0, indexCount, std::move(indexBuffer), indexBufferOffset, instanceCount);
}

// Moves the recording into the command buffer. The encoder holds none afterwards, so setters and
// draws must come before this call, and it must be made once before destruction.
void RenderCommandEncoder::endEncoding() {
    precondition(!mEnded, "endEncoding called twice");
    mEnded = true;
    mCommandBuffer->addCommand(std::make_unique<RenderPassCommand>(std::move(mRecording)));
    mCommandBuffer->encoderEnded();
}

}  // namespace pemlark::gpu
