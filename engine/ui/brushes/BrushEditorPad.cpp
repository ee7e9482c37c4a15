/*
 * Runs the brush editor's test pad: a small editor with its own canvas, one pixel sketch layer and
 * a list of path layers. Each finished stroke is recorded with its inputs, colours, size, strength
 * and random seed, so replay() can draw the same strokes again with the brush's current settings.
 * Replays compute on the export thread with a separate brush and hand their result to the main
 * thread, where the canvas and layers change. The sketch texture follows the canvas size through
 * fitSketchTexture(), and a generation counter tells a late pixel replay that its texture has been
 * replaced.
 */
#include "engine/ui/brushes/BrushEditorPad.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushServices.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/brush/BrushToolForBrushEditor.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/random/RandomSource.hpp"
#include "platform/ui/controls/MetalView.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace pemlark {

// Resolves the pad's layer ids to its own layers; nothing once the pad is gone.
class BrushEditorPad::Layers final : public LayerResolver {
public:
    // Weak because the pad owns this resolver. It is filled in by setUp(); before that, and from
    // the moment the pad's destructor starts, every id resolves to null.
    std::weak_ptr<BrushEditorPad> pad;
    std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override {
        const auto p = pad.lock();
        return p ? p->layer(id) : nullptr;
    }
};

// Seeding with the stroke's own seed restarts the random sequence, so a brush's random variation
// comes out the same on every replay. The stroke is left open: the caller must call endStroke()
// before replaying the next. Without a target, as in the vector replay, no texture is handed to
// the brush.
void BrushEditorPad::replayStroke(Brush& brush, const std::shared_ptr<SeededRandom>& random, const StrokeInputPath& stroke,
                                  const std::optional<TextureHandle>& target) {
    random->setSeed(stroke.seed);
    BrushStrokeSetup setup;
    setup.size = stroke.size;
    setup.strength = stroke.strength;
    setup.rng = random;
    setup.primaryColor = stroke.primaryColor;
    setup.secondaryColor = stroke.secondaryColor;
    brush.beginStroke(target, std::move(setup));
    brush.addInputs(PencilInputSet{stroke.path.inputs, std::nullopt});
}

namespace {

// The pad's backdrop: a dark grey under the dark theme, a light one under the light theme.
constexpr float PAD_GREY_DARK = 0.1f;
constexpr float PAD_GREY_LIGHT = 0.7f;
}  // namespace

// Construction takes two steps because weak_from_this() and shared_from_this(), which setUp()
// relies on, work only once a shared_ptr owns the pad.
std::shared_ptr<BrushEditorPad> BrushEditorPad::make(std::shared_ptr<ScreensEngine> engine,
                                                     std::shared_ptr<BrushSettingsContainer> brush,
                                                     TexturePixelFormat pixelFormat, graphics::Rect frame, bool darkTheme) {
    auto pad = std::make_shared<BrushEditorPad>(Passkey{}, std::move(engine), std::move(brush), pixelFormat);
    pad->setUp(frame, darkTheme);
    return pad;
}

BrushEditorPad::BrushEditorPad(Passkey, std::shared_ptr<ScreensEngine> engine, std::shared_ptr<BrushSettingsContainer> brush,
                               TexturePixelFormat pixelFormat)
    : mEngine(std::move(engine)),
      mBrush(std::move(brush)),
      mPixelFormat(pixelFormat),
      mLayers(std::make_shared<Layers>()),
      mDrawing(std::make_shared<AnimationDrawing>(GUID(), std::nullopt, 1, 1)),
      mSketchLayer(std::make_shared<PixelLayer>(GUID())),
      mProjectResources(std::make_shared<ProjectResources>()),
      mRenderData(RenderDataSet::dummyRenderDataSetAtFrame(0)) {}

// The texture goes first, while the project resources and the sketch layer that identify it still
// exist. The editor is then deactivated and left without a tool before a last refresh; the weak
// references back to the pad have already expired, so its callbacks do nothing.
BrushEditorPad::~BrushEditorPad() {
    releaseSketchTexture();
    if (mEditor) {
        mEditor->setActive(false);
        mEditor->setSelectedTool(std::nullopt);
        mEditor->refresh();
    }
}

void BrushEditorPad::setUp(graphics::Rect frame, bool darkTheme) {
    // Set before the editor is made, as the editor finds the pad's layers through this resolver.
    mLayers->pad = weak_from_this();
    mSketchLayer->drawingId = mDrawing->id();
    // The drawing lists just the sketch layer. The path layers live in mSketchPathLayers and are
    // found through layer() and drawn by editorRender().
    mDrawing->layers = {mSketchLayer->id()};

    mView = std::make_shared<ui::MetalView>(frame, GraphicsDevice::shared().device().value());
    mView->setAccessibilityIdentifier("brush_editor/pad");
    Canvas::Options canvasOptions;
    canvasOptions.lockViewTransform = true;
    canvasOptions.showGridIfRequested = false;
    mCanvas = Canvas::make(mView, mEngine, canvasOptions);
    const float grey = darkTheme ? PAD_GREY_DARK : PAD_GREY_LIGHT;
    mCanvas->setClearColor(RGBAColor{grey, grey, grey, 1});

    EditorOptions options;
    options.tools = {ToolType::brush};
    options.availableTools = std::unordered_set<ToolType>{ToolType::brush};
    options.initialViewControllerFrame = frame;
    options.topToolbarCompactWidthThreshold = 575;
    options.showColorButtonInTopCorner = true;
    options.consumeTapForColorPickerDismissal = true;
    options.pixelLayerSize = mCanvas->size();
    options.pixelFormat = mPixelFormat;
    // The editor's callbacks hold the pad weakly: the pad owns the editor, so a strong capture
    // would form a cycle and neither would be freed.
    const std::weak_ptr<BrushEditorPad> weak = weak_from_this();
    options.tryToSelectLayerForBrushWithType = [weak](LayerType type) {
        if (const auto pad = weak.lock()) pad->selectLayerFor(type);
    };
    EditorState state;
    state.primaryColor = darkTheme ? RGBColor::white : RGBColor::black;
    state.brushToolState.selectedBrush = mBrush->handle();
    mEditor = Editor::make(mEngine, mCanvas, mLayers, mProjectResources, std::move(options), state);
    mEditor->setDelegate(std::weak_ptr<EditorDelegate>(shared_from_this()));
    mEditor->setSelectedLayer(mSketchLayer->id());
    mEditor->setSelectedTool(ToolType::brush);
    mCanvas->setDelegate(std::weak_ptr<CanvasDelegate>(mEditor->canvasDelegate()));
    mEditor->setActive(true);
    mEditor->setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
    mEditor->refresh();

    mObservations.add(mEditor->notifications().on(std::string(EditorNotifications::DID_ADD_BRUSH_STROKE), [weak] {
        if (const auto pad = weak.lock()) pad->onDidAddBrushStroke();
    }));
    if (BrushToolForBrushEditor* tool = brushTool()) {
        tool->setBrushRNG(std::make_shared<SeededRandom>());
        // The pad supplies the path layers itself, through addSketchPathLayer(), so the tool must
        // not create its own.
        tool->setAllowVectorLayerCreation(false);
    }
    clearSketch();
    reseedBrushRandom();
}

// Null before the editor exists or when its brush tool has no brush editor interface; callers have
// to check.
BrushToolForBrushEditor* BrushEditorPad::brushTool() const {
    const auto tool = mEditor ? mEditor->getTool(ToolType::brush) : nullptr;
    return tool ? tool->brushToolForBrushEditor() : nullptr;
}

// The sketch layer or one of the path layers; null for any other id.
std::shared_ptr<BaseLayer> BrushEditorPad::layer(const GUID& id) const {
    if (id == mSketchLayer->id()) return mSketchLayer;
    for (const auto& path : mSketchPathLayers)
        if (path->id() == id) return path;
    return nullptr;
}

std::optional<SharedTexture> BrushEditorPad::sketchTexture() const { return mSketchLayer->getTexture(*mProjectResources); }

// Called back by the editor when the brush needs a layer of another type. A pixel brush returns to
// the one sketch layer, a path brush gets a new path layer, and other types leave the selection
// alone.
void BrushEditorPad::selectLayerFor(LayerType type) {
    if (type == LayerType::pixel) mEditor->setSelectedLayer(mSketchLayer->id());
    else if (type == LayerType::path) addSketchPathLayer();
}

void BrushEditorPad::addSketchPathLayer() {
    auto path = std::make_shared<PathLayer>(GUID());
    path->drawingId = mDrawing->id();
    // Layers are drawn from first to last, so inserting at the front puts the new stroke beneath
    // the earlier ones. Three layers added in the order A, B, C are stored as C, B, A with
    // drawBehind and as A, B, C without it.
    if (mBrush->settingsValue().drawBehind) mSketchPathLayers.insert(mSketchPathLayers.begin(), path);
    else mSketchPathLayers.push_back(path);
    if (mEditor) mEditor->setSelectedLayer(path->id());
}

void BrushEditorPad::reseedBrushRandom() {
    if (BrushToolForBrushEditor* tool = brushTool(); tool && tool->brushRNG()) tool->brushRNG()->setSeed(secureRandomSeed());
}

// Records the stroke just finished, then prepares for the next one. With no stroke brush the size
// and strength keep their defaults, and with no random source the seed is 0.
void BrushEditorPad::onDidAddBrushStroke() {
    BrushToolForBrushEditor* tool = brushTool();
    if (!tool) return;
    StrokeInputPath stroke;
    stroke.path = tool->lastStrokeInputs();
    stroke.primaryColor = mEditor->colors().primary;
    stroke.secondaryColor = mEditor->colors().secondary;
    const auto brush = tool->strokeBrush();
    if (brush) {
        stroke.size = brush->size;
        stroke.strength = brush->strength;
    }
    // Must be read before reseedBrushRandom() below replaces it, or the replay would use the seed
    // of the next stroke.
    stroke.seed = tool->brushRNG() ? tool->brushRNG()->seed() : 0;
    mStrokes.push_back(std::move(stroke));
    reseedBrushRandom();
    // Each vector stroke gets its own path layer, so a spare one is made ready here. After two
    // such strokes on a cleared pad there are three layers, the newest still empty.
    if (brush && brush->mode != BrushMode::pixel) addSketchPathLayer();
}

// Forgets the strokes, clears the texture and starts over with one empty path layer. Without a
// texture it stops after forgetting the strokes; fitSketchTexture() calls it again when it creates
// one.
void BrushEditorPad::clearSketch() {
    mStrokes.clear();
    const std::optional<SharedTexture> texture = sketchTexture();
    if (!texture) return;
    RenderQueue& queue = mCanvas->renderQueue();
    // The clear needs the sketch texture as render target; the canvas's previous target is put
    // back afterwards.
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(texture->texture, gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode{});
    });
    mCanvas->flush();
    mCanvas->setNeedsRender(std::nullopt, true, true);
    mSketchLayer->didModifySurface(Date::now(), nullptr);
    // Has to run before the list is emptied, because it walks the list to find whose cached
    // geometry to drop.
    forgetPathGeometry();
    mSketchPathLayers.clear();
    addSketchPathLayer();
}

void BrushEditorPad::forgetPathGeometry() {
    RenderDataSetManager* sets = editorRenderDataServices(*mEngine, mProjectResources).renderDataSets;
    if (!sets) return;
    for (const auto& path : mSketchPathLayers) sets->pathLayerDataEntries().set(path->id(), std::nullopt);
}

// Keeps the stored order in step with drawBehind. When that setting flips, the existing layers
// must be reversed too, since applyVectorReplay() uses the setting to work out which layer belongs
// to which stroke.
void BrushEditorPad::reverseSketchPathLayers() {
    std::reverse(mSketchPathLayers.begin(), mSketchPathLayers.end());
    mCanvas->setNeedsRender(std::nullopt, true, true);
}

// Releasing a texture of the wrong size leaves none, so the second step creates a new one. Going
// from 400 by 300 to 400 by 500, for example, replaces the texture and, through clearSketch(),
// also drops the recorded strokes. If the size matches, nothing happens.
void BrushEditorPad::fitSketchTexture() {
    const Int2 size = mCanvas->size();
    if (const auto texture = sketchTexture(); texture && texture->texture.size() != size) {
        releaseSketchTexture();
        setPixelLayerSize(*mEditor, size);
        mCanvas->setBaseWorldBounds(Rect{{0, 0}, {float(size.x), float(size.y)}});
        updateTransformToFit(*mEditor);
    }
    if (!sketchTexture()) {
        createSketchTexture();
        clearSketch();
    }
}

void BrushEditorPad::createSketchTexture() {
    const Int2 size = mCanvas->size();
    if (size.x <= 0 || size.y <= 0) return;  // a canvas of no area has no sketch texture
    TextureDescriptor descriptor;
    descriptor.size = size;
    descriptor.pixelFormat = mPixelFormat;
    descriptor.storageMode = TextureStorageMode::shared;
    descriptor.mipmapLevels = 1;
    descriptor.samples = 1;
    const auto texture = getAndCaptureTexture(*mEngine->resourceManager(), descriptor);
    const SharedTexture shared{TextureHandle(texture->id(), size, mPixelFormat, false), IntRect({0, 0}, size)};
    // Registering the sketch layer as owner is what lets sketchTexture() find the texture;
    // releaseSketchTexture() takes this entry out again.
    mProjectResources->addSharedOwner(shared, std::nullopt, SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, mSketchLayer->id()});
    // Creation and release both advance the generation, so a resize moves it by two: a replay
    // started at 1 finds 3 and is dropped.
    ++mTextureGeneration;
}

void BrushEditorPad::releaseSketchTexture() {
    // A copy, so the handle is still at hand for the resource manager after the owner entry has
    // been removed.
    const auto texture = sketchTexture();
    if (!texture) return;
    mProjectResources->removeSharedOwner(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, mSketchLayer->id()});
    mEngine->resourceManager()->release(texture->texture);
    ++mTextureGeneration;
}

// Called on the export thread by both replays. The brush is kept between replays and rebuilt,
// along with its random source, when it reports that it needs reloading.
void BrushEditorPad::prepareQuickRenderBrush() {
    if (mQuickRenderBrush && !mQuickRenderBrush->needsReload()) return;
    mQuickRenderBrush = Brush::make(mBrush, BrushServices{mEngine->resourceManager(), mEngine->preferences(), mEngine->brushManager()});
    mQuickRenderRandom = std::make_shared<SeededRandom>();
    mQuickRenderRandom->setMinValue(std::numeric_limits<int64_t>::min());
    mQuickRenderRandom->setMaxValue(120000);
}

// Redraws the recorded strokes as pixels or as vector paths, according to the brush. If there is
// nothing to replay, completion runs before this returns; otherwise it runs later on the main
// thread.
void BrushEditorPad::replay(std::function<void()> completion) {
    BrushToolForBrushEditor* tool = brushTool();
    if (!tool) return completion();
    if (std::optional<SharedTexture> texture = sketchTexture(); texture && tool->drawsPixels())
        return replayPixels(std::move(*texture), std::move(completion));
    if (mBrush->settingsValue().brushMode == BrushMode::vectorStroke) return replayVectors(std::move(completion));
    completion();
}

void BrushEditorPad::replayPixels(SharedTexture sketch, std::function<void()> completion) {
    const std::weak_ptr<BrushEditorPad> weak = weak_from_this();
    const uint64_t generation = mTextureGeneration;
    // The block works on copies of the strokes and the texture handle, so strokes added meanwhile
    // on the main thread do not affect it. The generation noted above is compared when the result
    // comes back.
    Threads::async(Threads::export_(), [weak, strokes = mStrokes, texture = std::move(sketch), generation,
                                        completion = std::move(completion)]() mutable {
        const auto pad = weak.lock();
        // Completion is still delivered on the main thread when the pad has gone, so a caller
        // waiting for it is not left hanging.
        if (!pad) return Threads::async(Threads::main(), std::move(completion));
        pad->prepareQuickRenderBrush();
        Brush& brush = *pad->mQuickRenderBrush;
        RenderQueue& queue = pad->mQuickRenderFlushQueue;
        queue.push(SetRenderTargetNode(texture.texture, gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode{});
        for (const StrokeInputPath& s : strokes) {
            replayStroke(brush, pad->mQuickRenderRandom, s, texture.texture);
            brush.endStroke(queue);
        }
        // The nodes are only collected here and run through the canvas's own queue on the main
        // thread. The quick-render queue is emptied because the next replay uses it again.
        std::vector<AnyRenderNode> nodes = std::move(queue.nodes);
        queue.nodes.clear();
        Threads::async(Threads::main(), [weak, nodes = std::move(nodes), generation, completion = std::move(completion)] {
            // Runs before the checks below, so the caller hears back even when the result is
            // dropped.
            completion();
            const auto pad = weak.lock();
            if (!pad) return;
            // The texture this replay drew for is gone (a resize or the teardown): drop it.
            if (generation != pad->mTextureGeneration || !pad->sketchTexture()) {
                ++pad->mDroppedReplays;
                return;
            }
            RenderQueue& canvasQueue = pad->mCanvas->renderQueue();
            canvasQueue.pushAndRestoreRenderTarget(std::span<const AnyRenderNode>(nodes));
            ++pad->mPixelReplays;
            BrushToolForBrushEditor* tool = pad->brushTool();
            // The brush may have stopped drawing pixels while the replay was under way; then the
            // sketch is not marked as modified and no redraw is asked for.
            if (!tool || !tool->drawsPixels()) return;
            pad->mSketchLayer->didModifySurface(Date::now(), nullptr);
            pad->mCanvas->setNeedsRender(std::nullopt, true, true);
        });
    });
}

// Same path between the threads as replayPixels(), but the result is one path per stroke and no
// texture is involved, so there is no generation to compare.
void BrushEditorPad::replayVectors(std::function<void()> completion) {
    const std::weak_ptr<BrushEditorPad> weak = weak_from_this();
    Threads::async(Threads::export_(), [weak, strokes = mStrokes, completion = std::move(completion)]() mutable {
        const auto pad = weak.lock();
        if (!pad) return Threads::async(Threads::main(), std::move(completion));
        pad->prepareQuickRenderBrush();
        Brush& brush = *pad->mQuickRenderBrush;
        RenderQueue& queue = pad->mQuickRenderFlushQueue;
        std::vector<std::optional<Path>> paths;
        paths.reserve(strokes.size());
        for (const StrokeInputPath& s : strokes) {
            replayStroke(brush, pad->mQuickRenderRandom, s, std::nullopt);
            brush.endStroke(queue);
            std::optional<Path> path = brush.markGenerator().vectorStroke();
            if (path) VectorLayerBrushSubTool::fitStrokePath(path->subpaths, brush.primaryBrush()->settings);
            // A stroke without a path still adds an empty entry, which keeps paths and strokes
            // matched by index.
            paths.push_back(std::move(path));
        }
        // What the strokes queued is not drawn: a later pixel replay must not run it.
        queue.nodes.clear();
        Threads::async(Threads::main(), [weak, paths = std::move(paths), strokes = std::move(strokes),
                                         completion = std::move(completion)] {
            completion();
            if (const auto pad = weak.lock()) pad->applyVectorReplay(paths, strokes);
        });
    });
}

void BrushEditorPad::applyVectorReplay(const std::vector<std::optional<Path>>& paths,
                                       const std::vector<StrokeInputPath>& strokes) {
    // The settings are read now, on the main thread, so joins, caps and fill reflect the brush as
    // it is when the result arrives.
    const BrushSettings settings = mBrush->settingsValue();
    std::vector<std::shared_ptr<PathLayer>> layers = mSketchPathLayers;
    // Puts the copied list back into stroke order. With drawBehind and two strokes the stored
    // layers are spare, second, first; reversed, they are first, second, spare, so index 0 meets
    // the first stroke. The stored list itself is not changed.
    if (settings.drawBehind) std::reverse(layers.begin(), layers.end());
    const PathLayerProperties& p = pathLayerProperties();
    // Stops at the shortest list, so the spare layer stays untouched, as do strokes that have no
    // layer. A stroke without a path empties its layer.
    for (size_t i = 0; i < paths.size() && i < strokes.size() && i < layers.size(); ++i) {
        PathLayer& layer = *layers[i];
        const StrokeInputPath& stroke = strokes[i];
        layer.lastModifiedDate = Date::now();
        (void)edit(*mEditor, {}, layer, p.path, paths[i] ? *paths[i] : Path{});
        (void)edit(*mEditor, {}, layer, p.joinStyle, settings.vectorLineJoin);
        (void)edit(*mEditor, {}, layer, p.capStyle, settings.vectorLineCap);
        (void)edit(*mEditor, {}, layer, p.fill,
                            settings.autoFill ? Fill::color(RGBAColor(stroke.secondaryColor, stroke.strength))
                                              : Fill::color(RGBAColor::clear));
    }
    ++mVectorReplays;
    mCanvas->setNeedsRender(std::nullopt, true, true);
}

std::shared_ptr<AnimationDrawing> BrushEditorPad::getDrawing(Editor&) { return mDrawing; }

// Draws the pixel sketch first and the path layers over it. When an override names one of these
// layers, such as during a stroke, its render function is called in place of that layer's own.
CanvasDelegateRenderResultInfo BrushEditorPad::editorRender(Canvas& canvas, RenderQueue& queue,
                                                            const std::optional<AnimationRenderOverride>& layerRenderOverride) {
    const RenderDataServices services = editorRenderDataServices(*mEngine, mProjectResources);
    LayerRenderContext context = makeClipLayerRenderContext(canvas.viewMat(), canvas.size(), mPixelFormat, mLayers.get(),
                                                            mRenderData.get(), GUID(), nullptr, services);
    if (layerRenderOverride && layerRenderOverride->render && layerRenderOverride->contentLayerToReplace == mSketchLayer->id())
        layerRenderOverride->render(mSketchLayer.get(), queue, context, nullptr);
    else
        mSketchLayer->render(context, nullptr, queue);
    // The path layers evaluated afresh each frame (no cached geometry), then drawn in order.
    LayerUpdateContext update(1, std::nullopt, services.audioOutputSettings, 0, *mRenderData, {}, std::nullopt, true, GUID(),
                              {});
    // The path layers are updated with effects off, using the pad's own resources and services.
    update.effectsEnabled = false;
    update.resources = mProjectResources;
    update.services = &services;
    for (const auto& path : mSketchPathLayers) {
        if (services.renderDataSets) services.renderDataSets->pathLayerDataEntries().set(path->id(), std::nullopt);
        path->update(update);
    }
    for (const auto& path : mSketchPathLayers)
        if (layerRenderOverride && layerRenderOverride->render && layerRenderOverride->contentLayerToReplace == path->id())
            layerRenderOverride->render(path.get(), queue, context, nullptr);
        else if (path->visible)
            path->render(context, nullptr, queue);
    // The pointer is tested first, so a context without the flag reports that no screen-space
    // antialiasing is needed.
    return {context.needsScreenSpaceAA && context.needsScreenSpaceAA->value()};
}

// The pad keeps a single drawing for its whole life, so a request to create one is ignored.
void BrushEditorPad::tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>&) {}

}  // namespace pemlark
