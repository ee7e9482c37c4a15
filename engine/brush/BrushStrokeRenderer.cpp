/*
 * Turns the marks of a brush's contexts into render nodes. For a context with new marks,
 * renderBrushStroke makes sure there is an atlas, picks the surface or the stroke texture as
 * target, and stamps the marks after lastRenderedMarkIndex, so repeated calls add only what is
 * new. Wet strokes alternate a paint pass with a stamp and swap two colour textures after each
 * chunk. Work is recorded, not run: textures are captured while recording and given back by nodes
 * in the queue, while flags and indices on the context change at once.
 */
#include "engine/brush/BrushStrokeRenderer.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushStrokeNodes.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/BrushNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/ToolPassNodes.hpp"
#include "engine/render/VectorNodes.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {

using namespace brush_nodes;

namespace {

// Into the brush context's own handle: type texture, not mipmapped.
TextureHandle plainHandleOf(const Texture& texture) {
    return TextureHandle(texture.id(), texture.size(), texture.descriptor().pixelFormat, false);
}

// A texture made for the brush: shared storage, not drawable, one level, one sample.
std::shared_ptr<Texture> makeBrushTexture(ResourceManager& manager, Int2 size, TexturePixelFormat format) {
    TextureDescriptor descriptor = TextureDescriptor::create(size, format);
    descriptor.storageMode = TextureStorageMode::shared;
    descriptor.isDrawable = false;
    descriptor.mipmapLevels = 1;
    descriptor.samples = 1;
    // The texture comes back already captured, so the caller must keep its handle and release it
    // later.
    return getAndCaptureTexture(manager, descriptor);
}

// How a wet stroke that is not real-time is split: C chunks of F new marks (consecutive chunks
// share their boundary mark). More, shorter chunks the longer the stroke grows, so each chunk
// picks up fresh paint first.
struct Chunking {
    int64_t count = 1;
    int64_t length = 1;
};

// Say 100 new marks lie 2 apart in a stroke of 400, with spacing 0.5. They travel 198, so d is 199
// / 100 = 1.99, q is held at 10 and a at 1. That gives 1 × 400 / 10 = 40 chunks of ceil(100 / 40)
// = 3 marks. At 800 marks in all, the same input gives 80 chunks of 2.
Chunking chunkingOf(const BrushStroke& stroke, size_t first, size_t newMarks, float spacing) {
    Chunking c;
    if (stroke.wetMixed && !stroke.realTimeRender) {
        float d = 1, q = 10;
        // A single mark has no distance to measure, so the starting values of d and q stand.
        if (newMarks >= 2) {
            float travelled = 0;
            for (size_t i = first + 1; i < first + newMarks; ++i)
                travelled += distance(stroke.marks[i - 1].position, stroke.marks[i].position);
            d = (1 + travelled) / float(newMarks);
            q = std::max(d * 0.5f, 10.0f);
        }
        const float a = std::max(d * spacing, 1.0f);
        const double chunks = double(a) * double(stroke.marks.size()) / double(q);
        // Tested before the conversion below, because casting a NaN or an out-of-range double to
        // an integer is undefined.
        if (!std::isfinite(chunks) || chunks >= double(std::numeric_limits<int64_t>::max()))
            fatalError("Brush::renderBrushStroke: a chunk count that is not a finite integer");
        // The cast drops the fraction, so 0.7 would give no chunk at all; one is the least.
        c.count = std::max<int64_t>(int64_t(chunks), 1);
        if (c.count < 2) c.count = 1;
    }
    // Rounded up so that the chunks cover every mark: 5 marks in 2 chunks need a length of 3, not
    // 2.
    c.length = int64_t(std::ceil(float(newMarks) / float(c.count)));
    return c;
}

}  // namespace

// ---- atlas --------------------------------------------------------------------------------

void BrushStrokeRenderer::updateShapeAtlas(SingleBrushContext& context) {
    const BrushSettings& s = context.settings;
    const BrushTextureAtlas::Metadata wanted = BrushTextureAtlas::wantedMetadata(
        s.shapeFlipX, s.shapeFlipY, s.antiAliasing, mBrush.setup().surfaceTransform.flippedX,
        mBrush.setup().surfaceTransform.flippedY);
    // An unchanged layout keeps its rendered texture. A change of flip or anti-aliasing, of the
    // brush or of the surface transform, falls through to a new one.
    if (context.shapeAtlas && context.shapeAtlas->metadata == wanted) return;
    context.shapeAtlas = BrushTextureAtlas::forShape(context.shapeTexture.size(), wanted);
    // Only the layout is made here, as there is no queue to draw with; renderShapeAtlasIfNeeded
    // draws the texture later.
    context.atlasNeedsRender = true;
    // A symmetry copy stamps from its source's atlas texture, never rendering its own: the
    // texture it borrowed for the old layout would not match the new one, so it borrows again.
    if (context.isSymmetryCopy() && context.shapeAtlasHandle) {
        mBrush.services().resourceManager->release(*context.shapeAtlasHandle);
        context.shapeAtlasHandle.reset();
    }
}

void BrushStrokeRenderer::ensureShapeAtlas(SingleBrushContext& context) {
    // Fills in a missing layout but does not notice changed settings; for those updateShapeAtlas
    // must be called itself.
    if (!context.shapeAtlas) updateShapeAtlas(context);
}

void BrushStrokeRenderer::renderShapeAtlasIfNeeded(SingleBrushContext& context, RenderQueue& queue) {
    if (!context.atlasNeedsRender || !context.shapeAtlas) return;
    ResourceManager& manager = *mBrush.services().resourceManager;
    // The context's own hold on the old atlas ends here. Nodes recorded earlier took their own
    // captures, so they can still use it.
    if (context.shapeAtlasHandle) manager.release(*context.shapeAtlasHandle);
    context.shapeAtlasHandle.reset();
    const BrushTextureAtlas& atlas = *context.shapeAtlas;
    const TextureHandle atlasTexture = plainHandleOf(*makeBrushTexture(manager, atlas.size, TexturePixelFormat::bgra8));
    context.shapeAtlasHandle = atlasTexture;  // holds the creation capture

    // These holds belong to the nodes and are separate from the context's, which may drop its
    // atlas before the queue runs.
    captureForNodes(manager, context.shapeTexture);
    captureForNodes(manager, atlasTexture);
    queue.pushAndRestoreRenderTarget({
        SetRenderTargetNode(atlasTexture, gpu::LoadAction::clear, std::nullopt),
        BrushAtlasCompositeNode(atlas, context.shapeTexture, atlas.metadata.flipX, atlas.metadata.flipY,
                                context.settings.antiAliasing),
        releaseNode(context.shapeTexture),
        releaseNode(atlasTexture),
    });
    // Cleared on recording, so another call before the queue runs does not draw the atlas twice.
    context.atlasNeedsRender = false;
}

// ---- wet mix ------------------------------------------------------------------------------

void BrushStrokeRenderer::renderWetMix(RenderQueue& queue, SingleBrushContext& context, const BrushMark& mark,
                         const WetMixMark& wetMixMark) {
    const std::optional<TextureHandle>& surfaceTexture = mBrush.surfaceTexture();
    if (!surfaceTexture) return;
    const TextureHandle surface = *surfaceTexture;
    ResourceManager& manager = *mBrush.services().resourceManager;
    // Made on the first wet mark and then kept by the context together with their creation
    // captures.
    if (!context.colorTextures) {
        std::vector<TextureHandle> pair;
        for (int i = 0; i < 2; ++i)
            pair.push_back(plainHandleOf(
                *makeBrushTexture(manager, {Brush::COLOR_TEXTURE_SIZE, Brush::COLOR_TEXTURE_SIZE}, surface.pixelFormat())));
        context.colorTextures = std::move(pair);
    }
    if (context.colorTextures->size() < 2) fatalError("Brush::renderWetMix: a colour texture pair of fewer than two");
    if (!context.shapeAtlas) fatalError("Brush::renderWetMix: a wet mark without its atlas layout");
    // Index 0 is the target of this pass and index 1 holds the paint of the chunk before.
    // renderContextStroke swaps them after stamping, so the roles alternate.
    const TextureHandle color0 = (*context.colorTextures)[0];
    const TextureHandle color1 = (*context.colorTextures)[1];

    // M takes the square [0, s]² onto the mark (turned about its centre, then through the
    // symmetry transform); the pass maps surface texture coordinates through M⁻¹ into the
    // colour texture, which so receives the surface under the mark, oriented with it.
    const Float2 g = getMarkUVsAndGeometrySize(mark, *context.shapeAtlas).size;
    // The colour texture is square, so the shorter side is taken: a 40 × 20 mark uses a square of
    // 20. Unturned at (100, 50), its corner is (90, 40).
    const float side = std::min(g.x, g.y);
    const AffineTransform turn = AffineTransform::forRotation(mark.rotation, mark.position);
    const Float2 corner = turn * (mark.position - Float2(side / 2, side / 2));
    const AffineTransform rotation = AffineTransform::forRotation(mark.rotation, {0, 0});
    const AffineTransform markSquare =
        context.stroke->symmetryTransform * AffineTransform(1, 0, 0, 1, corner.x, corner.y) * rotation;
    const Int2 size = surface.size();
    const AffineTransform uvToPixels(float(size.x), 0, 0, float(size.y), 0, 0);
    // Takes 0 to side onto -1 to 1, with y turned over. A side of 0 would divide by zero, so
    // everything is collapsed onto one point instead and the matrix stays finite.
    const AffineTransform squareToClip = side != 0 ? AffineTransform(2 / side, 0, 0, -2 / side, -1, 1)
                                                   : AffineTransform(0, 0, 0, 0, -1, 1);
    // Continuing that mark on a 200 × 100 surface without symmetry: texture coordinate (0.5, 0.5)
    // is pixel (100, 50), which lies at (10, 10) in the square and so at (0, 0) in clip space. The
    // mark's centre lands in the middle of the colour texture.
    const AffineTransform mvp = squareToClip * markSquare.inverted() * uvToPixels;

    // Held until the release at the end of the method, because the first-time copy below reads
    // this texture after the paint pass.
    captureForNodes(manager, color0);
    const bool first = context.needsFirstColorTransfer;
    const gpu::LoadAction load =
        first || context.strokeTextureNeedsClear ? gpu::LoadAction::clear : gpu::LoadAction::load;
    // A smooth ramp that fades the paint out over the last fifth of the load. A load of 0.1 gives
    // t = 0.5 and a factor of 0.5; with a wetMixMark.attack of 0.5, whose fourth power is 0.0625,
    // the result is 0.03125. From a load of 0.2 upwards the factor is 1.
    const float t = std::clamp(wetMixMark.load / 0.2f, 0.0f, 1.0f);
    const float attack = t * t * (3 - 2 * t) * std::pow(wetMixMark.attack, 4.0f);
    // The first pass has no earlier paint in color1 to carry over, so wetness is forced to 0 and
    // smearing to 1.
    const float wetness = first ? 0.0f : wetMixMark.wetness;
    const float smearing = first || mBrush.setup().smudge ? 1.0f : 0.0f;
    queue.pushAndRestoreRenderTarget({
        SetRenderTargetNode(color0, load, std::nullopt),
        WetMixNode(surface, color1, mvp, wetness, attack, smearing, mBrush.setup().primaryColor),
    });
    // Stamps read both colour textures, and color1 has not been painted yet. Copying color0 into
    // it gives the first chunk the same paint in both.
    if (first) {
        captureForNodes(manager, color1);
        queue.pushAndRestoreRenderTarget({
            SetRenderTargetNode(color1, gpu::LoadAction::dontCare, std::nullopt),
            BlitNode(color0),
            releaseNode(color1),
        });
    }
    context.needsFirstColorTransfer = false;
    queue.push(releaseNode(color0));
}

// ---- stamping -----------------------------------------------------------------------------

BrushNode BrushStrokeRenderer::stampNode(const SingleBrushContext& context, std::vector<BrushMark> marks,
                           const AffineTransform& projection) const {
    const BrushSettings& s = context.settings;
    const BrushStrokeSetup& setup = mBrush.setup();
    // Handle and layout are dereferenced unchecked, so a caller must test both first, as
    // renderContextStroke and pushStrokeForDisplay do.
    BrushNode node(*context.shapeAtlasHandle, context.grainTexture, *context.shapeAtlas, std::move(marks));
    node.projection = projection;
    node.antialiased = s.antiAliasing;
    node.wetMix = context.stroke->wetMixed;
    node.alphaLock = setup.alphaLock;
    node.strength = setup.strength;
    node.invertShape = s.shapeInverted;
    node.grainUniforms = grainUniformsOf(context);
    node.grainRenderinMode = s.grainRenderingMode;
    node.grainBlendMode = s.grainBlendMode;
    if (setup.maskTexture) node.maskTexture = AnyTextureHandle(*setup.maskTexture);
    if (node.wetMix) {
        if (!context.colorTextures || context.colorTextures->size() < 2)
            fatalError("Brush: wet marks stamped without their two colour textures");
        // When a chunk is stamped, index 1 is still the paint before it and index 0 the paint
        // renderWetMix has just recorded, so stamping must come before the swap.
        node.colorTexture = (*context.colorTextures)[1];
        node.nextColorTexture = (*context.colorTextures)[0];
    }
    return node;
}

void BrushStrokeRenderer::renderBrushStroke(RenderQueue& queue) {
    if (mBrush.brushMode() == BrushMode::vectorStroke) return;
    const bool primaryWet = mBrush.primaryBrush()->stroke->wetMixed;
    for (const std::shared_ptr<SingleBrushContext>& held : mBrush.contexts().brushes()) {
        SingleBrushContext& context = *held;
        // A skipped secondary counts as having found its target, so the loop goes on to the
        // remaining contexts.
        const bool skipped = context.mode == SingleBrushContext::Mode::secondary && primaryWet;
        const bool targetFound = skipped || renderContextStroke(context, queue);
        context.strokeTextureNeedsClear = false;
        // A missing target ends the pass for the later contexts too. Their lastRenderedMarkIndex
        // has not moved, so their marks are still pending for the next call.
        if (!targetFound) return;
    }
}

bool BrushStrokeRenderer::renderContextStroke(SingleBrushContext& context, RenderQueue& queue) {
    ResourceManager& manager = *mBrush.services().resourceManager;
    if (!context.isSymmetryCopy()) {
        renderShapeAtlasIfNeeded(context, queue);
    } else if (!context.shapeAtlasHandle) {
        const SingleBrushContext* source = mBrush.contexts().symmetrySource(context);
        if (source && source->shapeAtlasHandle) {
            // The borrowed texture gets a capture for this context, which updateShapeAtlas gives
            // back when the layout changes.
            manager.capture(*source->shapeAtlasHandle);
            context.shapeAtlasHandle = source->shapeAtlasHandle;
        }
    }

    BrushStroke& stroke = *context.stroke;
    const auto n = int64_t(stroke.marks.size());
    // The index starts at -1, so a fresh stroke begins at mark 0. With 10 marks and a last index
    // of 6, marks 7 to 9 are new.
    const int64_t first = context.lastPathData.lastRenderedMarkIndex + 1;
    if (context.strokeTextureNeedsClear) context.strokeTextureArea = Rect::zero;
    if (n - first < 1) {
        // Even without new marks a pending clear must be recorded now, since renderBrushStroke
        // drops the flag straight after this call.
        if (context.strokeTexture && context.strokeTextureNeedsClear)
            queue.pushAndRestoreRenderTarget(
                {SetRenderTargetNode(*context.strokeTexture, gpu::LoadAction::clear, std::nullopt), ClearNode()});
        return true;
    }

    const bool intoSurface = mBrush.isWetOrVectorStroke();
    const std::optional<TextureHandle>& surfaceTexture = mBrush.surfaceTexture();
    const std::optional<TextureHandle> target = intoSurface ? surfaceTexture : context.strokeTexture;
    if (!target) return false;
    // The surface is always loaded, as it holds what was drawn before; just a stroke texture may
    // start cleared.
    gpu::LoadAction load = !intoSurface && context.strokeTextureNeedsClear ? gpu::LoadAction::clear : gpu::LoadAction::load;
    if (!intoSurface)
        for (int64_t i = first; i < n; ++i)
            context.strokeTextureArea = context.strokeTextureArea.unionWith(
                mBrush.markGenerator().markArea(context, stroke.marks[size_t(i)]).aabbAfterTransform(stroke.symmetryTransform));

    // The fill goes under the new marks and takes over any clear. The load action is then
    // switched, or the first stamp would wipe the fill out again.
    if (mBrush.duringShapeAssist() && context.settings.autoFill && n > 2) {
        captureForNodes(manager, *target);
        queue.pushAndRestoreRenderTarget(
            {SetRenderTargetNode(*target, load, std::nullopt), autoFillShapeNode(context), releaseNode(*target)});
        load = gpu::LoadAction::load;
    }

    if (!surfaceTexture) fatalError("Brush::renderBrushStroke: marks stamped without a surface");
    const auto m = size_t(n - first);
    const auto from = size_t(first);
    const std::span<const BrushMark> newMarks(stroke.marks.data() + from, m);
    std::span<const BrushMarkOptionalData> newOptional;
    if (stroke.optionalData.size() == stroke.marks.size()) newOptional = {stroke.optionalData.data() + from, m};
    const Chunking chunking = chunkingOf(stroke, from, m, context.settings.spacing);
    // Stroke textures are made with the surface's size, so one projection serves either target.
    // The symmetry transform is applied first, to marks that are still in the primary stroke's
    // coordinates.
    const AffineTransform projection = pixelsToClip(surfaceTexture->size()) * stroke.symmetryTransform;

    for (int64_t k = 0; k < chunking.count; ++k) {
        const auto start = size_t(k * chunking.length);
        // Rounding the length up can use up the marks early: 100 marks in 40 chunks of 3 are done
        // after 34.
        if (start >= m) break;
        // The end is inclusive and is also the next chunk's start. Five marks at length 2 give 0
        // to 2, 2 to 4 and 4 to 4. A single chunk is cut back to m - 1.
        const size_t last = std::min(start + size_t(chunking.length), m - 1);
        captureForNodes(manager, *target);
        if (stroke.wetMixed) {
            // Wet-mix values are indexed over the whole stroke, newMarks from its first new mark,
            // hence the offset.
            if (from + last >= stroke.wetMixMarks.size())
                fatalError("Brush::renderBrushStroke: a wet mark without its wet-mix values");
            renderWetMix(queue, context, newMarks[last], stroke.wetMixMarks[from + last]);
        }
        const bool whole = chunking.count == 1;
        const std::span<const BrushMark> marks = whole ? newMarks : newMarks.subspan(start, last - start + 1);
        std::span<const BrushMarkOptionalData> optional = newOptional;
        // An empty span is passed on as it is, because subspan beyond its end is undefined.
        if (!whole) optional = newOptional.empty() ? newOptional : newOptional.subspan(start, last - start + 1);

        if (!context.shapeAtlasHandle || !context.shapeAtlas)
            fatalError("Brush::renderBrushStroke: marks stamped without an atlas");
        captureForNodes(manager, *context.shapeAtlasHandle);
        captureForNodes(manager, context.grainTexture);
        BrushNode node = stampNode(context, std::vector<BrushMark>(marks.begin(), marks.end()), projection);
        if (!optional.empty() && optional.size() == marks.size())
            node.markOptionalData = std::vector<BrushMarkOptionalData>(optional.begin(), optional.end());
        const TextureHandle atlasTexture = *context.shapeAtlasHandle;
        queue.pushAndRestoreRenderTarget({
            SetRenderTargetNode(*target, load, std::nullopt),
            std::move(node),
            releaseNode(*target),
            releaseNode(context.grainTexture),
            releaseNode(atlasTexture),
        });
        // Only the first group may clear the stroke texture.
        load = gpu::LoadAction::load;
        // The paint just made becomes the previous paint of the next chunk. The recorded nodes
        // keep their own handles, so the swap does not affect them.
        if (context.colorTextures) std::swap((*context.colorTextures)[0], (*context.colorTextures)[1]);
    }
    // Moved on after all chunks are recorded; the next call starts at n.
    context.lastPathData.lastRenderedMarkIndex = n - 1;
    return true;
}

// ---- stroke textures and auto fill --------------------------------------------------------

void BrushStrokeRenderer::makeStrokeTexture(SingleBrushContext& context, const TextureHandle& surface) {
    ResourceManager& manager = *mBrush.services().resourceManager;
    const std::shared_ptr<Texture> texture = makeBrushTexture(manager, surface.size(), surface.pixelFormat());
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    // Gives back the hold on a replaced texture. The new one's creation capture stays with the
    // context until pushStrokeTextureComposite records its release.
    if (context.strokeTexture) manager.release(*context.strokeTexture);
    context.strokeTexture = plainHandleOf(*texture);
    // A new texture has no defined contents, so the first pass into it must clear.
    context.strokeTextureNeedsClear = true;
}

VectorShapeNode BrushStrokeRenderer::autoFillShapeNode(const SingleBrushContext& context) const {
    VectorShape shape;
    const std::vector<BrushMark>& marks = context.stroke->marks;
    if (!marks.empty()) {
        // Two more than the marks, for the move and the close: three marks give five commands, the
        // first line ending where the path starts.
        shape.path.commands.reserve(marks.size() + 2);
        shape.path.commands.push_back(VectorPathCommand::moveTo(marks.front().position));
        for (const BrushMark& mark : marks) shape.path.commands.push_back(VectorPathCommand::lineTo(mark.position));
        shape.path.commands.push_back(VectorPathCommand::closePath());
    }
    // The fill is opaque here; at commit the stroke's opacity is applied to the group that holds
    // it.
    shape.fill = Fill::color(RGBAColor(mBrush.setup().primaryColor, 1));
    VectorShapeNode node;
    node.shapes.push_back(std::move(shape));
    node.opacity = 1;
    node.blendMode = BlendMode::normal;
    // copyInto hands the marks over untransformed, so a symmetry copy has to move its outline into
    // place here.
    node.mv = context.isSymmetryCopy() ? context.stroke->symmetryTransform : AffineTransform::identity;
    node.composite = true;
    node.clearColor = RGBAColor::clear;
    // A loop wound twice in the same direction stays filled, where an even-odd rule would leave a
    // hole.
    node.fillRule = VectorShapeNode::FillRule::nonZero;
    return node;
}

}  // namespace pemlark
