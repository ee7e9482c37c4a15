#pragma once
// What the effects sessions share: a bar bent by two bones with a mesh, a blur and a drop shadow
// on its timeline layer; the canvas's page read back from its render target; a frame as the PNG
// exporter writes it.
#include "engine/canvas/Canvas.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/root/Engine.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::effectstest {

// The page of the projects these sessions make: 640 × 480.
inline constexpr Int2 PAGE{640, 480};

// Which effects the bar's layer gets besides its rig, in this order after it.
struct BarEffects {
    bool mesh = true;
    bool blur = true;
    bool shadow = true;
};

// A timeline layer "Bar" on top of the clip, showing a blue bar from (100, 200) to (540, 280)
// over frames 1 and 2; its effects: a rig of two bones along the bar whose second turns by 0.9 at
// frame 1 and bends the right half down, then a mesh of 2 × 6 points over the bar, a blur of
// radius 6 and a drop shadow, as asked. Gives the layer's id.
inline GUID addBentBar(AnimationClip& clip, BarEffects with = {}) {
    auto layer = std::make_shared<StandardAnimationLayer>(GUID());
    layer->name = "Bar";
    clip.layers.add(layer);
    clip.data.animationLayerOrder.push_back(layer->id());
    clip.markLayerAsAdded(layer->id());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), 1, 2);
    auto bar = std::make_shared<VectorLayer>(GUID());
    Path path;
    const Float2 a{100, 200}, b{540, 280};
    path.subpaths.push_back({{{a, {}, {}}, {{b.x, a.y}, {}, {}}, {b, {}, {}}, {{a.x, b.y}, {}, {}}}, true});
    VectorLayerShape shape;
    shape.path = std::move(path);
    shape.fill = Fill::color(RGBAColor{0.1f, 0.4f, 0.9f, 1});
    bar->shapes.push_back(std::move(shape));
    drawing->add(*bar);
    clip.layers.add(bar);
    clip.markLayerAsAdded(bar->id());
    clip.drawings.add(drawing);
    layer->drawings.push_back(drawing->id());
    clip.markDrawingAsAdded(drawing->id());

    std::vector<GUID> effects;
    const auto attach = [&](const std::shared_ptr<BaseLayer>& effect) {
        effect->effectTargetId = layer->id();
        clip.layers.add(effect);
        clip.markLayerAsAdded(effect->id());
        effects.push_back(effect->id());
    };
    auto rig = std::make_shared<BoneEffect>(GUID());
    Bone root, tip;
    root.bindPose = {{100, 240}, 0, 220};
    tip.parentIndex = 0;
    tip.bindPose = {{1, 0}, 0, 220};  // at the end of its parent: positions count in parent lengths
    rig->bones = {root, tip};
    rig->keyframes = KeyframeData{};
    KeyframeChannelData turn;
    turn.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{0.9f}, 0);
    rig->keyframes->set(BoneEffect::Channels::ROT(1), std::move(turn));
    attach(rig);
    if (with.mesh) {
        auto mesh = std::make_shared<MeshEffect>(GUID());
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 6; ++col)
                mesh->controlPoints.push_back({80.0f + 100.0f * float(col), 180.0f + 120.0f * float(row)});
        for (uint16_t col = 0; col < 5; ++col) {
            const uint16_t top = col, bottom = uint16_t(col + 6);
            mesh->indices.insert(mesh->indices.end(),
                                 {top, uint16_t(top + 1), bottom, uint16_t(top + 1), uint16_t(bottom + 1), bottom});
        }
        attach(mesh);
    }
    if (with.blur) {
        auto blur = std::make_shared<GaussianBlurEffect>(GUID());
        blur->radius = 6;
        attach(blur);
    }
    if (with.shadow) attach(std::make_shared<DropShadowEffect>(GUID()));
    layer->effects = effects;
    clip.markLayerAsUpdated(layer->id());
    return layer->id();
}

// Shows the page at the canvas point, one pixel a world unit, without anti-aliasing: the canvas
// then draws what an export without anti-aliasing draws.
inline void showPageOneToOne(Canvas& canvas, Float2 at) {
    canvas.setAAEnabled(false);
    Transform view;
    view.position = at;
    canvas.setWorldFlipToCanvas(view, false, 0);
    // From the first, unjittered step: the steps drawn before stay blended in otherwise.
    canvas.setNeedsRender(std::nullopt, true, true);
}

// The page of the canvas's last frame: its render target read back where the page lies, BGRA
// premultiplied. Empty, with a failure, when the page is not drawn one pixel a unit inside it.
inline std::vector<std::byte> canvasPage(Canvas& canvas, Renderer& renderer) {
    canvas.flush();
    renderer.waitForLastCommandBuffer();
    const AffineTransform m = canvas.worldToCanvas();
    const Int2 size = canvas.size();
    const int32_t x0 = int32_t(m.tx), y0 = int32_t(m.ty);
    if (!(m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) || float(x0) != m.tx || float(y0) != m.ty || x0 < 0 ||
        y0 < 0 || x0 + PAGE.x > size.x || y0 + PAGE.y > size.y) {
        ADD_FAILURE() << "the page is not drawn one pixel a unit inside the canvas of " << size.x << " × " << size.y
                      << ": world to canvas " << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.tx << " "
                      << m.ty;
        return {};
    }
    const Texture& texture = *canvas.renderTarget().texture;
    if (texture.descriptor().pixelFormat != TexturePixelFormat::bgra8) {
        ADD_FAILURE() << "the canvas does not draw in BGRA";
        return {};
    }
    const std::vector<std::byte> all = Texture::getPixelData(texture, std::nullopt, 0);
    std::vector<std::byte> page;
    page.reserve(size_t(PAGE.x) * size_t(PAGE.y) * 4);
    for (int32_t y = y0; y < y0 + PAGE.y; ++y) {
        const auto row = all.begin() + std::ptrdiff_t((int64_t(y) * size.x + x0) * 4);
        page.insert(page.end(), row, row + PAGE.x * 4);
    }
    return page;
}

// Frame 1 of the project's first scene, two frames long, as the PNG exporter writes it without
// anti-aliasing; the file decoded, BGRA premultiplied. Empty, with a failure, when it fails.
inline std::vector<std::byte> exportedFrame(const std::shared_ptr<Engine>& engine, const std::shared_ptr<Project>& project) {
    ImageExportSettings settings;
    settings.name = "Frame";
    settings.frame = 1;
    settings.resolution = {PAGE.x, PAGE.y};
    settings.aaQuality = ExportAntialiasingQuality::none;
    ExportClipsContext clips;
    clips.currentClipHandle = project->scenes().at(0);
    clips.lengthOfCurrentClip = 2;
    clips.absoluteFrameRangesOfAllScenes = {{1, 2}};
    const auto result = std::make_shared<ExportResult>(ExportResult{Error::general("the export did not finish")});
    const dispatch::MainTask task =
        ImageExporter(settings).export_(ExportContext{engine, project, clips, std::make_shared<Progress>()}, result);
    EXPECT_TRUE(testkit::drainUntil([&] { return task.isDone(); }));
    if (!result->ok()) {
        ADD_FAILURE() << "the export failed";
        return {};
    }
    std::ifstream in(*(*result), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Result<image::Image> decoded = image::decode(std::as_bytes(std::span(bytes)));
    if (!decoded || decoded->width != PAGE.x || decoded->height != PAGE.y) {
        ADD_FAILURE() << "the exported PNG does not read back at " << PAGE.x << " × " << PAGE.y;
        return {};
    }
    return decoded->pixels;
}

// Frame 1 of the editor's clip drawn from render data evaluated anew, as a fresh engine evaluates
// it (the engine's cached sets are not asked), without anti-aliasing; BGRA premultiplied.
inline std::vector<std::byte> freshRender(Engine& engine, AnimationEditor& editor) {
    editor.canvas()->flush();
    const std::shared_ptr<AnimationClip> clip = editor.currentClip();
    const RenderDataServices& services = editor.renderDataServices();
    const GUID projectId = editor.project()->id();
    RenderDataSet set(clip->id(), 1, false, std::nullopt, true);
    set.update(services, projectId, clip, {}, std::nullopt);
    ResourceManager& manager = *engine.resourceManager();
    const auto texture = getAndCaptureTexture(manager, TextureDescriptor::create(PAGE, TexturePixelFormat::bgra8));
    AnimationRenderContext animation(1, 0, RenderMode::export_, {clip->id()}, clip, services.audioOutputSettings.samplingRate);
    animation.services = &services;
    LayerRenderContext context = makeClipLayerRenderContext(AffineTransform::identity, PAGE, TexturePixelFormat::bgra8,
                                                            editor.editor()->layerResolver().get(), &set, projectId,
                                                            &animation, services);
    context.capturePixelLayerTexturesInQueue = true;
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(texture, gpu::LoadAction::clear)));
    queue.push(ClearNode());
    clip->render(queue, context);
    queue.push(EndDisplaySegmentNode());
    engine.renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::export_, false);
    std::vector<std::byte> out = Texture::getPixelData(*texture, std::nullopt, 0);
    texture->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
    manager.release(*texture);
    return out;
}

// What two pictures of one frame may differ by, for ImageMagick's compare: pixels more than fuzz
// percent apart, at most allowed of them. The canvas draws the edges of a layer drawn through its
// effects a little softer than the exporter (a one-pixel seam, up to about half a pixel's value;
// a few hundred pixels of the page past 25 %); a bend missing from one of them moves thousands of
// pixels by all of theirs.
struct Likeness {
    int fuzz = 1;
    double allowed = 0;
};
inline constexpr Likeness CANVAS_AND_EXPORT{25, 0.002 * PAGE.x * PAGE.y};
// Two exports of one frame.
inline constexpr Likeness TWO_EXPORTS{1, 0};

// ImageMagick's count of the pixels more than the fuzz apart is within what is allowed. Under
// $PEMLARK_UI_SCREEN_DIR both pictures of a difference are kept for a look.
inline void expectAlike(const std::vector<std::byte>& a, const std::vector<std::byte>& b, Likeness likeness,
                        const std::string& what) {
    const int fuzz = likeness.fuzz;
    const size_t bytes = size_t(PAGE.x) * size_t(PAGE.y) * 4;
    if (a.size() != bytes || b.size() != bytes) {
        ADD_FAILURE() << what << ": pictures of " << a.size() << " and " << b.size() << " bytes";
        return;
    }
    ASSERT_EQ(test::runShell("command -v compare"), 0) << "ImageMagick's compare is needed (scripts/install-deps)";
    const pemlark::testing::TempDirectory dir;
    const std::filesystem::path first = dir.path() / "a.pam", second = dir.path() / "b.pam";
    test::writeFramePam(first, a, PAGE);
    test::writeFramePam(second, b, PAGE);
    std::string printed;
    // 0 for alike pictures, 1 for different ones, 2 for an error.
    const int status = test::runShell("compare -metric AE -fuzz " + std::to_string(fuzz) + "% " +
                                          test::shellQuoted(first.string()) + " " + test::shellQuoted(second.string()) +
                                          " null:",
                                      &printed);
    char* end = nullptr;
    const double differing = std::strtod(printed.c_str(), &end);
    ASSERT_TRUE((status == 0 || status == 1) && end != printed.c_str()) << "compare ended with " << status << ": " << printed;
    EXPECT_LE(differing, likeness.allowed) << what << " (pixels more than " << fuzz << " % apart)";
    const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
    if (differing != 0 && keep && *keep) {
        static int differences = 0;
        const std::string stem = (std::filesystem::path(keep) / ("effects-difference-" + std::to_string(++differences))).string();
        std::filesystem::copy_file(first, stem + "-a.pam", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(second, stem + "-b.pam", std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace pemlark::effectstest
