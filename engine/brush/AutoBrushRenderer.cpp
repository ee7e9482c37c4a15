/*
 * Runs a whole brush stroke from scripted inputs and turns the result into an image. The main path
 * captures a texture, lets a Brush gather marks between the start and end of its stroke, and
 * collects the drawing in one local queue. The renderer runs that queue once it is complete, and
 * the pixels are then read back. Vector-stroke brushes take an extra branch: their path is
 * converted to drawing commands once and pushed again for each anti-aliasing step, shifted by that
 * step's offset.
 */
#include "engine/brush/AutoBrushRenderer.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/image/Image.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// The anti-aliasing of a preview's vector path.
constexpr TSSAContext::AAQuality VECTOR_STROKE_AA = TSSAContext::AAQuality::high;

bool hasHandle(Float2 handle) { return handle.x != 0 || handle.y != 0; }

}  // namespace

// Subpaths without points add nothing. A closed triangle gives five commands: the move, three
// segments including the one back to the start, and the close.
VectorPath vectorPathOf(const Path& path) {
    VectorPath out;
    for (const Path::Subpath& subpath : path.subpaths) {
        const std::vector<PathControlPoint>& points = subpath.controlPoints;
        if (points.empty()) continue;
        out.commands.push_back(VectorPathCommand::moveTo(points.front().position));
        auto segment = [&](const PathControlPoint& a, const PathControlPoint& b) {
            // A handle at either end is enough for a cubic; a missing one leaves its control on
            // its own point.
            if (!hasHandle(a.outControl) && !hasHandle(b.inControl)) {
                out.commands.push_back(VectorPathCommand::lineTo(b.position));
            } else {
                // Handles are offsets, while the command takes absolute positions with the end
                // point first: a point at (10, 0) with an out-handle of (5, 0) has its control at
                // (15, 0).
                out.commands.push_back(
                    VectorPathCommand::curveTo(b.position, a.position + a.outControl, b.position + b.inControl));
            }
        };
        for (size_t i = 1; i < points.size(); ++i) segment(points[i - 1], points[i]);
        if (subpath.closed) {
            // The way back is written out as a segment because the handles of the last and first
            // points may bend it, which the bare close cannot express.
            if (points.size() > 1) segment(points.back(), points.front());
            out.commands.push_back(VectorPathCommand::closePath());
        }
    }
    return out;
}

void AutoBrushRenderer::pushVectorStroke(const Brush& brush, const VectorPath& path, RenderQueue& queue,
                                         const AffineTransform& mv) {
    const BrushSettings& settings = brush.primaryBrush()->settings;
    PathStroke stroke;
    stroke.color = RGBAColor(brush.setup().primaryColor, 1);
    stroke.width = static_cast<float>(brush.setup().size);
    stroke.lineCap = settings.vectorLineCap;
    stroke.lineJoin = settings.vectorLineJoin;
    const float maxOpacity = std::clamp(settings.maxRelativeOpacity, 0.0f, 1.0f);
    // The lower bound is clamped to the clamped upper one, so the two cannot cross: a maximum of
    // 0.6 with a minimum of 0.8 gives 0.6 for both.
    const float minOpacity = std::clamp(settings.minRelativeOpacity, 0.0f, maxOpacity);
    GPUVectorNode node;
    node.shape = VectorShape{path, std::nullopt, std::move(stroke)};
    const float strength = brush.setup().strength;
    // Strength blends between the two bounds: with 0.8, 0.2 and a strength of 0.5, the opacity is
    // 0.4 + 0.1 = 0.5.
    node.opacity = strength * maxOpacity + (1 - strength) * minOpacity;
    node.mv = mv;
    queue.push(std::move(node));
}

std::shared_ptr<image::Image> AutoBrushRenderer::render(const std::shared_ptr<BrushSettingsContainer>& brushSettings,
                                                        const BrushInputPath& path, Int2 size, const Services& services,
                                                        std::optional<uint64_t> seed) {
    int64_t bytes = 0;
    precondition(size.x >= 0 && size.y >= 0 && !__builtin_mul_overflow(size.x, size.y, &bytes) &&
                     !__builtin_mul_overflow(bytes, int64_t(4), &bytes),
                 "AutoBrushRenderer: the output size's byte count overflows");
    ResourceManager& manager = *services.brush.resourceManager;
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8), {}, GUID());
    texture->setReleasePolicy(ResourceReleasePolicy::unload);

    RenderQueue queue;
    const std::shared_ptr<Brush> brush = Brush::make(brushSettings, services.brush);
    BrushStrokeSetup setup;
    setup.primaryColor = RGBColor::white;
    setup.secondaryColor = RGBColor::white;
    // A scripted path needs no input smoothing.
    BrushSettings settings = brushSettings->settingsValue();
    // Changed in a local copy that travels as the stroke's override, so the shared container keeps
    // its own value.
    settings.smoothing = 0;
    setup.settingsOverride = std::move(settings);
    // Also keeps the user's preferences out: their minimum smoothing would otherwise replace the
    // zero set above.
    setup.renderingBrushPreview = true;

    // A height of 64 gives 22.4 and so a size of 22; heights below 3 give 0.
    const float brushSize = std::floor(RELATIVE_BRUSH_SIZE * static_cast<float>(size.y));
    // The range is checked before the cast, which is undefined outside it. The upper test is
    // strict because the largest int64_t rounds up to 2^63 as a float, one too many.
    precondition(std::isfinite(brushSize) && brushSize >= float(std::numeric_limits<int64_t>::min()) &&
                     brushSize < float(std::numeric_limits<int64_t>::max()),
                 "AutoBrushRenderer: the brush size is not an integer");
    setup.size = static_cast<int64_t>(brushSize);
    if (seed) {
        auto random = std::make_shared<SeededRandom>(*seed);
        random->setMaxValue(SEEDED_RANDOM_MAX);
        random->setMinValue(std::numeric_limits<int64_t>::min());
        setup.rng = std::move(random);
    }

    brush->beginStroke(texture->handle(), std::move(setup));
    (void)brush->addInputs(PencilInputSet{path.inputs, std::nullopt});
    // Must precede the nodes endStroke adds: the pass below loads the target's contents, so this
    // node provides the blank start.
    queue.push(ClearNode());
    (void)brush->endStroke(queue);

    if (brush->primaryBrush()->settings.brushMode == BrushMode::vectorStroke && brush->markGenerator().vectorStroke()) {
        const VectorPath vectorPath = vectorPathOf(*brush->markGenerator().vectorStroke());
        TSSAContext::renderWithAAIfNecessary(VECTOR_STROKE_AA, texture, queue,
                                             [&](const TSSAContext::RenderIterationData& step) {
                                                 queue.push(step.beginDisplaySegmentNode);
                                                 pushVectorStroke(*brush, vectorPath, queue, step.aaOffset);
                                                 queue.push(EndDisplaySegmentNode());
                                                 return true;
                                             });
    }

    services.renderer->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::load), RenderMode::editing, false);

    PixelPointer<BGRAPixel> pixels = Texture::getBGRAPixelData(*texture, std::nullopt);
    std::shared_ptr<image::Image> picture = Texture::getImage(pixels, true);
    pixels.deallocate();

    manager.release(*texture);
    return picture;
}

}  // namespace pemlark
