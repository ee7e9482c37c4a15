#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/root/Engine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/dispatch/Clock.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/VectorNodes.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/thumbnails/ThumbnailTestSupport.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using AAQuality = TSSAContext::AAQuality;
using Type = RenderNodeType;

std::vector<Type> pendingRenderNodeTypes(const RenderQueue& queue) {
    std::vector<Type> out;
    for (const AnyRenderNode& n : queue.nodes) out.push_back(n.type());
    return out;
}

// What the render closure and the still-needed check saw; the renders before `readyAfter`
// report skipped video frames.
struct PendingProbe {
    int64_t readyAfter = 0;
    int64_t neededUntil = std::numeric_limits<int64_t>::max();  // still needed for this many checks
    int64_t passes = 0;
    int64_t neededChecks = 0;
};

struct PendingRendering : thumbnailtest::ThumbnailsFixture {
    std::shared_ptr<ThumbnailManager> manager;
    std::shared_ptr<Project> project;
    std::shared_ptr<Texture> texture;

    void SetUp() override {
        ThumbnailsFixture::SetUp();
        dispatch::drainMainQueue();  // this thread is the main thread from here on
        manager = engine->thumbnailManager();
        manager->frameTimer()->invalidate();
        project = makeProject();
        texture = getAndCaptureTexture(resources(), TextureDescriptor::create({8, 4}, TexturePixelFormat::bgra8));
    }
    void TearDown() override {
        engine->renderer()->waitForLastCommandBuffer();
        resources().release(*texture);
        manager.reset();
        ThumbnailsFixture::TearDown();
    }

    ThumbnailManager::PendingRender job(const std::shared_ptr<PendingProbe>& probe, int64_t maxIterations) const {
        ThumbnailManager::PendingRender j;
        j.renderData = std::make_shared<RenderDataSet>(GUID("no-such-clip"), 1, false, std::nullopt, true);
        j.texture = texture;
        j.projectId = project->id();
        j.services = thumbnailtest::StandInEditor(*engine, project, nullptr).services;
        j.maxIterations = maxIterations;
        j.aaQuality = AAQuality::low;
        j.render = [probe](RenderQueue& queue, const TSSAContext::RenderIterationData*) {
            const bool pending = probe->passes++ < probe->readyAfter;
            queue.push(ClearColorNode(RGBAColor{1, 0, 0, 1}));
            queue.push(CallbackNode([pending](RenderContext& c) { c.skippedPendingVideoFrames |= pending; }));
            return false;
        };
        j.thumbnailIsStillNeeded = [probe] { return probe->neededChecks++ < probe->neededUntil; };
        return j;
    }

    // Runs the main queue until the task ends, stepping the clock 16 ms whenever it is idle.
    bool runWithClock(const dispatch::MainTask& task, dispatch::ManualClock& clock) const {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!task.isDone()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            if (dispatch::drainMainQueue() == 0) {
                clock.advance(16ms);
                std::this_thread::yield();
            }
        }
        return true;
    }
};

TEST_F(PendingRendering, LowQualityBracketsThePassAndWrapsItInFXAAOnlyWhenAsked) {
    const std::vector<Type> plain{Type::beginDisplaySegment, Type::setRenderTarget, Type::clear, Type::clearColor,
                                  Type::endDisplaySegment};
    const std::vector<Type> fxaa{Type::beginDisplaySegment, Type::setRenderTarget, Type::clear,
                                 Type::beginDisplaySegment, Type::clearColor,      Type::endDisplaySegment,
                                 Type::setRenderTarget,     Type::fxaaBlit,        Type::releaseTempTarget,
                                 Type::endDisplaySegment};
    for (const bool asksForAA : {false, true}) {
        SCOPED_TRACE(asksForAA);
        RenderQueue queue;
        ThumbnailManager::fillThumbnailRenderQueue(AAQuality::low, texture, queue,
                                                   [&](RenderQueue& q, const TSSAContext::RenderIterationData* pass) {
                                                       EXPECT_EQ(pass, nullptr);
                                                       q.push(ClearColorNode(RGBAColor::white));
                                                       return asksForAA;
                                                   });
        EXPECT_EQ(pendingRenderNodeTypes(queue), asksForAA ? fxaa : plain);
        if (asksForAA) {
            const auto& inner = queue.nodes[3].as<BeginDisplaySegmentNode>();
            EXPECT_EQ(inner.targetSize, texture->size());
            EXPECT_TRUE(inner.futureTargetNeedsInitialization);
        }
    }
}

TEST_F(PendingRendering, OtherQualitiesRunTheSupersamplingPasses) {
    int64_t passes = 0;
    RenderQueue queue;
    ThumbnailManager::fillThumbnailRenderQueue(AAQuality::high, texture, queue,
                                               [&](RenderQueue& q, const TSSAContext::RenderIterationData* pass) {
                                                   EXPECT_NE(pass, nullptr);
                                                   ++passes;
                                                   q.push(ClearColorNode(RGBAColor::white));
                                                   return true;
                                               });
    EXPECT_EQ(passes, TSSAContext::maxSteps(AAQuality::high));

    // A pass that adds nothing of its own leaves too few nodes to submit.
    dispatch::ManualClock clock;
    auto probe = std::make_shared<PendingProbe>();
    ThumbnailManager::PendingRender j = job(probe, 16);
    j.aaQuality = AAQuality::none;
    j.render = [probe](RenderQueue&, const TSSAContext::RenderIterationData*) { return ++probe->passes, false; };
    auto completed = std::make_shared<bool>(false);
    const dispatch::MainTask task = manager->renderThumbnailWithPotentiallyPendingResources(j, completed);
    EXPECT_TRUE(task.isDone());  // nothing was submitted
    EXPECT_TRUE(*completed);
    EXPECT_EQ(probe->passes, 1);
    EXPECT_EQ(probe->neededChecks, 0);
}

TEST_F(PendingRendering, RendersAgainUntilNoVideoFrameIsPendingTheAttemptsRunOutOrNobodyWantsIt) {
    struct Case {
        const char* label;
        int64_t readyAfter, neededUntil, maxIterations;
        int64_t renders, checks;
        bool completed;
    };
    constexpr int64_t NEVER = 1000, ALWAYS = 1000;
    const Case cases[] = {
        {"no video", 0, ALWAYS, 16, 1, 1, true},
        {"the frame decodes during the third wait", 3, ALWAYS, 16, 4, 4, true},
        {"a frame never ready", NEVER, ALWAYS, 16, 16, 16, false},
        {"the cell scrolls away during the second attempt", NEVER, 1, 16, 2, 2, false},
        {"no longer wanted after a complete render", 0, 0, 16, 1, 1, true},
        {"one attempt", NEVER, ALWAYS, 1, 1, 1, false},
        {"no attempts", 0, ALWAYS, 0, 0, 0, false},
        {"negative attempts", 0, ALWAYS, -3, 0, 0, false},
    };
    dispatch::ManualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto probe = std::make_shared<PendingProbe>(PendingProbe{c.readyAfter, c.neededUntil});
        auto completed = std::make_shared<bool>(!c.completed);
        const dispatch::MainTask task =
            manager->renderThumbnailWithPotentiallyPendingResources(job(probe, c.maxIterations), completed);
        ASSERT_TRUE(runWithClock(task, clock));
        EXPECT_EQ(probe->passes, c.renders);
        EXPECT_EQ(probe->neededChecks, c.checks);
        EXPECT_EQ(*completed, c.completed);
    }
    // The last render reached the texture.
    engine->renderer()->waitForLastCommandBuffer();
    const std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
    ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
    EXPECT_EQ(std::to_integer<int>(pixels[2]), 255);  // red, in BGRA
    EXPECT_EQ(std::to_integer<int>(pixels[0]), 0);
}

TEST_F(PendingRendering, CancellingCutsTheWaitsShortButNotTheLoop) {
    dispatch::ManualClock clock;  // never stepped: every wait ends through the cancellation
    auto probe = std::make_shared<PendingProbe>(PendingProbe{1000});
    auto completed = std::make_shared<bool>(true);
    const dispatch::MainTask task = manager->renderThumbnailWithPotentiallyPendingResources(job(probe, 3), completed);
    task.cancel();
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!task.isDone() && std::chrono::steady_clock::now() < limit)
        if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(probe->passes, 3);
    EXPECT_FALSE(*completed);
}

// --- Shared steps ------------------------------------------------------------------------------

TEST(ThumbnailPictureSize, BoundsFitIntoTheBoxAndSidesBelowAPixelOrNotFiniteAreEmpty) {
    struct Case {
        const char* label;
        Rect bounds;
        std::optional<Int2> size;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"wide", {0, 0, 1000, 250}, Int2(80, 20)},
        {"tall, off the origin", {-30, 7, 40, 100}, Int2(32, 80)},
        {"small grows to the box", {0, 0, 10, 10}, Int2(80, 80)},
        {"height fits to 0.4 px", {0, 0, 1000, 5}, std::nullopt},
        {"zero width", {5, 5, 0, 30}, std::nullopt},
        {"zero height", {5, 5, 30, 0}, std::nullopt},
        {"negative width", {5, 5, -30, 30}, std::nullopt},
        {"infinite width", {0, 0, inf, 30}, std::nullopt},
        {"NaN height", {0, 0, 30, nan}, std::nullopt},
        {"infinite origin", {-inf, 0, 30, 30}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(thumbnailrender::fittedPictureSize(c.bounds, LayerThumbnail::maxSize), c.size);
    }
}

TEST(ThumbnailOpaqueNormal, OnlyTheNodesOfThePassBecomeOpaqueAndNormal) {
    RenderQueue queue;
    CompositeNode before(nullptr, AffineTransform::identity,
                         AnyTextureHandle(std::make_shared<SizedFutureTextureHandle>(Int2(1, 1), TexturePixelFormat::bgra8)));
    before.opacity = 0.3f;
    before.blendMode = BlendMode::multiply;
    queue.push(before);
    const size_t first = queue.nodes.size();
    queue.push(before);
    CompositeGroupNode group;
    group.opacity = 0.5f;
    group.blendMode = BlendMode::screen;
    queue.push(group);
    VectorShapeNode shape;
    shape.opacity = 0.2f;
    shape.blendMode = BlendMode::multiply;
    queue.push(shape);
    TextNode text;
    text.opacity = 0.1f;
    queue.push(text);
    thumbnailrender::makeOpaqueAndNormal(queue, first);

    EXPECT_EQ(queue.nodes[0].as<CompositeNode>().opacity, 0.3f);  // before the pass: untouched
    EXPECT_EQ(queue.nodes[1].as<CompositeNode>().opacity, 1.0f);
    EXPECT_EQ(queue.nodes[1].as<CompositeNode>().blendMode, BlendMode::normal);
    EXPECT_EQ(queue.nodes[2].as<CompositeGroupNode>().opacity, 1.0f);
    EXPECT_EQ(queue.nodes[2].as<CompositeGroupNode>().blendMode, BlendMode::normal);
    EXPECT_EQ(queue.nodes[3].as<VectorShapeNode>().opacity, 1.0f);
    EXPECT_EQ(queue.nodes[3].as<VectorShapeNode>().blendMode, BlendMode::normal);
    EXPECT_EQ(queue.nodes[4].as<TextNode>().opacity, 1.0f);
}

// --- Layer thumbnails --------------------------------------------------------------------------

// A box layer that also answers the world-space bounds query, as the content kinds do.
class WorldBoxLayer final : public test::BoxLayer {
public:
    using BoxLayer::BoxLayer;
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override {
        return bounds.aabbAfterTransform(concatenatedWith * getLocalToWorld(*context.renderData));
    }
};

struct LayerThumbnails : PendingRendering {
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<test::BoxLayer> box;
    std::shared_ptr<thumbnailtest::StandInEditor> editor;
    LayerThumbnailHandle key = LayerThumbnail::handle(GUID("box"), GUID("clip"), GUID("p"));
    std::shared_ptr<thumbnailtest::Heard> heard = std::make_shared<thumbnailtest::Heard>();

    void SetUp() override {
        PendingRendering::SetUp();
        clip = std::make_shared<AnimationClip>(GUID("clip"));
        engine->animationClips()->add(clip);
        box = addBox("box", Rect{10, 20, 1000, 250});
        editor = std::make_shared<thumbnailtest::StandInEditor>(*engine, project, clip);
        manager->setAnimationEditor(editor);
        key = LayerThumbnail::handle(box->id(), clip->id(), project->id());
        manager->layerThumbnails.requestThumbnail(
            key, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard), *manager);
        heard->states.clear();
        heard->thumbnails.clear();
    }
    void TearDown() override {
        manager->cancelAndReleaseAll();
        PendingRendering::TearDown();
    }
    // A red box layer with a drawing of frames 3 to 5.
    std::shared_ptr<test::BoxLayer> addBox(const char* name, Rect bounds) {
        auto layer = std::make_shared<WorldBoxLayer>(GUID(name), LayerType::pixel, bounds);
        layer->fillBoundsOnly = true;
        const GUID drawingId(std::string(name) + "-drawing");
        layer->drawingId = drawingId;
        clip->drawings.add(std::make_shared<AnimationDrawing>(drawingId, layer->id(), 3, 5));
        clip->layers.add(layer);
        return layer;
    }
    void refresh(const LayerThumbnailHandle& k) {
        const dispatch::MainTask task = manager->updateLayerThumbnail(k);
        ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
        EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
    }
    [[nodiscard]] std::shared_ptr<LayerThumbnail> heardThumbnail(size_t i = 0) const {
        return std::dynamic_pointer_cast<LayerThumbnail>(heard->thumbnails.at(i));
    }
};

TEST_F(LayerThumbnails, AHiddenLayerIsRenderedFittedAndKeptWhileItsDateIsNotLater) {
    box->visible = false;
    refresh(key);
    ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    const ThumbnailImage picture = heardThumbnail()->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 80);
    EXPECT_EQ(picture->height(), 20);
    // The box fills its bounds: every pixel is its red (BGRA).
    const auto& pixels = picture->pixels().pixels;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(std::to_integer<int>(pixels[i + 2]), 255) << i / 4;
        ASSERT_EQ(std::to_integer<int>(pixels[i + 3]), 255) << i / 4;
        ASSERT_EQ(std::to_integer<int>(pixels[i]), 0) << i / 4;
    }
    EXPECT_EQ(box->drawnWith.back().renderData->frame(), 3);  // the drawing's first frame
    EXPECT_TRUE(box->drawnWith.back().ignoreVisibilityState);

    // Nothing changed: the entry's picture is kept, nothing drawn.
    const size_t draws = box->drawnWith.size();
    refresh(key);
    EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailAlreadyCaptured);
    EXPECT_EQ(heardThumbnail(1)->image(), picture);
    EXPECT_EQ(box->drawnWith.size(), draws);

    // A later change of the layer draws it again.
    box->lastModifiedDate = Date{Date::now().timeIntervalSince1970 + 5};
    refresh(key);
    EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailRendered);
    EXPECT_GT(box->drawnWith.size(), draws);
}

TEST_F(LayerThumbnails, LayersWithoutADrawingOrLeftOutOfTheClipGetNoCallback) {
    box->drawingId.reset();
    refresh(key);
    const LayerThumbnailHandle gone = LayerThumbnail::handle(GUID("gone"), clip->id(), project->id());
    manager->layerThumbnails.requestThumbnail(gone, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard),
                                              *manager);
    heard->states.clear();
    refresh(gone);
    EXPECT_TRUE(heard->states.empty());
    EXPECT_FALSE(resources().isResourceLoaded(key));
}

TEST_F(LayerThumbnails, EmptyLayersAndPlaceholdersDropTheirPicture) {
    struct Case {
        const char* label;
        Rect bounds;
        LayerType kind;
        bool hadPicture;
        OnUpdateState state;
        bool lastModifiedIsLayerDate;
    };
    const Case cases[] = {
        {"no content", {5, 5, 0, 0}, LayerType::pixel, true, OnUpdateState::refreshThumbnailRendered, true},
        {"zero height", {5, 5, 100, 0}, LayerType::pixel, true, OnUpdateState::refreshThumbnailRendered, true},
        {"too thin to show", {0, 0, 1000, 5}, LayerType::pixel, true, OnUpdateState::refreshThumbnailRendered, true},
        {"off to infinity", {0, 0, std::numeric_limits<float>::infinity(), 5}, LayerType::pixel, true,
         OnUpdateState::refreshThumbnailRendered, true},
        {"placeholder with a picture", {0, 0, 50, 50}, LayerType::placeholder, true,
         OnUpdateState::refreshThumbnailRendered, false},
        {"placeholder without", {0, 0, 50, 50}, LayerType::placeholder, false, OnUpdateState::refreshThumbnailCached,
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "layer" + std::to_string(n++);
        auto layer = std::make_shared<test::BoxLayer>(GUID(name), c.kind, c.bounds);
        layer->drawingId = GUID(name + "-d");
        clip->drawings.add(std::make_shared<AnimationDrawing>(*layer->drawingId, layer->id(), 1, 1));
        clip->layers.add(layer);
        layer->lastModifiedDate = Date{1000};
        const LayerThumbnailHandle k = LayerThumbnail::handle(layer->id(), clip->id(), project->id());
        auto thumbnail = ThumbnailManager::createThumbnailResource<LayerThumbnail>(resources(), k);
        if (c.hadPicture) thumbnail->setImage(thumbnailtest::solidImage(4, 4, 1, 2, 3));
        thumbnail->setLastModifiedDate(Date{500});  // stale
        heard->states.clear();
        heard->thumbnails.clear();
        manager->layerThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard),
                                                  *manager);
        heard->states.clear();
        heard->thumbnails.clear();
        refresh(k);
        resources().release(*thumbnail);
        ASSERT_EQ(heard->states.size(), 1u);
        EXPECT_EQ(heard->thumbnails[0], thumbnail);
        EXPECT_EQ(heard->states[0], c.state);
        EXPECT_FALSE(thumbnail->image());
        if (c.lastModifiedIsLayerDate) {
            EXPECT_EQ(thumbnail->lastModifiedDate(), Date{1000});
        }
        EXPECT_TRUE(layer->drawnWith.empty());
    }
}

TEST_F(LayerThumbnails, AStoredPictureNotOlderThanTheClipIsLoadedInsteadOfRendering) {
    const auto png = thumbnailtest::solidImage(80, 20, 0, 255, 0)->encodePNG();
    ASSERT_TRUE(png);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older than the clip" : "newer than the clip");
        const auto layer = addBox(older ? "stale" : "fresh", Rect{0, 0, 100, 25});
        const LayerThumbnailHandle k = LayerThumbnail::handle(layer->id(), clip->id(), project->id());
        const std::filesystem::path file = ProjectManager::pathForLayerThumbnail(k.layerId, k.projectId);
        std::filesystem::create_directories(file.parent_path());
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
        }
        // The clip changed 10 s after the file, or 10 s before it.
        clip->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + (older ? 10 : -10)});
        manager->layerThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard),
                                                  *manager);
        heard->states.clear();
        heard->thumbnails.clear();
        refresh(k);
        ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
        const auto thumbnail = heardThumbnail();
        ASSERT_TRUE(thumbnail->image());
        const int green = std::to_integer<int>(thumbnail->image()->pixels().pixels[1]);
        EXPECT_EQ(green, older ? 0 : 255);
        EXPECT_EQ(layer->drawnWith.empty(), !older);
        EXPECT_EQ(thumbnail->lastPersistedDate().has_value(), !older);
    }
}

TEST_F(LayerThumbnails, ARowScrolledAwayDuringTheRenderHearsNothing) {
    const dispatch::MainTask task = manager->updateLayerThumbnail(key);
    ASSERT_FALSE(task.isDone());  // making the resource in the background
    manager->layerThumbnails.beginDefiningActiveThumbnails();
    manager->endDefiningActiveLayerThumbnails();
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
    EXPECT_TRUE(heard->states.empty());
    EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
}

// --- Drawing thumbnails ------------------------------------------------------------------------

struct DrawingThumbnails : LayerThumbnails {
    std::shared_ptr<AnimationDrawing> drawing;

    void SetUp() override {
        LayerThumbnails::SetUp();
        // The box's drawing spans clip frames 3 to 5: local frames 0 to 2.
        drawing = clip->drawings[*box->drawingId];
        drawing->layers = {box->id()};
    }
    [[nodiscard]] DrawingOrTimelineGroupThumbnailHandle drawingKey(int64_t localFrame) const {
        return {project->id(), clip->id(), drawing->id(), localFrame};
    }
    void keyframeRotationAt(std::vector<int64_t> frames, bool endInLoop) const {
        KeyframeChannelData channel;
        for (size_t i = 0; i < frames.size(); ++i) {
            EasingCurve easing;
            if (endInLoop && i + 1 == frames.size()) easing.kind = EasingCurve::Kind::loop;
            channel.insertKeyframe(frames[i], easing, KeyframeSingleValue{float(i)}, int64_t(i));
        }
        box->keyframes.emplace();
        box->keyframes->data[KeyframeChannel::channel("rot")] = channel;
    }
    void refreshDrawing(const DrawingOrTimelineGroupThumbnailHandle& k) {
        const dispatch::MainTask task = manager->updateDrawingThumbnail(k);
        ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
        EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
    }
};

TEST_F(DrawingThumbnails, FramesPastTheLastKeyframeShowItUnlessACurveLoops) {
    struct Case {
        const char* label;
        std::vector<int64_t> keyframes;
        bool loops;
        int64_t localFrame, canonical;
    };
    const Case cases[] = {
        {"before the last keyframe", {0, 12}, false, 5, 5},
        {"at it", {0, 12}, false, 12, 12},
        {"just past it", {0, 12}, false, 13, 12},
        {"far past it", {0, 12}, false, 40, 12},
        {"ending in a loop", {0, 12}, true, 40, 40},
        {"no keyframes", {}, false, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        box->keyframes.reset();
        if (!c.keyframes.empty()) keyframeRotationAt(c.keyframes, c.loops);
        EXPECT_EQ(ThumbnailManager::canonicalDrawingFrame(*drawing, c.localFrame, *clip, project->id(),
                                                          engine->animationClips().get(), &resources()),
                  c.canonical);
    }
    // The effects' keyframes count too.
    box->keyframes.reset();
    auto effect = std::make_shared<test::ProbeEffect>(GUID("fx"));
    effect->keyframes.emplace();
    KeyframeChannelData channel;
    channel.insertKeyframe(20, EasingCurve{}, KeyframeSingleValue{1.0f}, 0);
    effect->keyframes->data[KeyframeChannel::channel("amount")] = channel;
    clip->layers.add(effect);
    box->effects = std::vector<GUID>{effect->id()};
    EXPECT_EQ(ThumbnailManager::lastKeyframe(*box, *clip).frame, 20);
}

TEST_F(DrawingThumbnails, KeysSharingACanonicalFrameShareOnePictureAndAllHearOneRender) {
    keyframeRotationAt({0, 1}, false);
    drawing->end = 60;  // long enough for every key
    auto heardDrawings = std::make_shared<thumbnailtest::Heard>();
    manager->drawingThumbnails.beginDefiningActiveThumbnails();
    for (const int64_t f : {0, 1, 13, 40})
        manager->drawingThumbnails.defineActiveThumbnail(
            drawingKey(f), thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardDrawings));
    manager->endDefiningActiveDrawingThumbnails();
    heardDrawings->states.clear();
    heardDrawings->thumbnails.clear();

    // Frames 1, 13 and 40 show canonical frame 1; 13 draws it, 40 then finds it and both hear.
    refreshDrawing(drawingKey(13));
    ASSERT_EQ(heardDrawings->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    const auto picture = std::dynamic_pointer_cast<DrawingThumbnailImage>(heardDrawings->thumbnails[0]);
    ASSERT_TRUE(picture && picture->image());
    EXPECT_EQ(picture->localFrame(), 1);
    EXPECT_EQ(picture->id().text(), drawing->id().text() + "-tmbimg-1");
    // The box's 1000 × 250 world bounds fill 180 × 100 by width.
    EXPECT_EQ(picture->image()->width(), 180);
    EXPECT_EQ(picture->image()->height(), 45);
    EXPECT_EQ(std::to_integer<int>(picture->image()->pixels().pixels[2]), 255);
    const size_t draws = box->drawnWith.size();
    heardDrawings->states.clear();
    heardDrawings->thumbnails.clear();
    refreshDrawing(drawingKey(40));
    EXPECT_EQ(heardDrawings->states, (std::vector<OnUpdateState>(2, OnUpdateState::refreshThumbnailCached)));
    EXPECT_EQ(box->drawnWith.size(), draws);

    // After an edit one render reaches all three keys that show the picture.
    const Date later{Date::now().timeIntervalSince1970 + 5};
    box->lastModifiedDate = later;
    clip->setLastModifiedDate(later);
    heardDrawings->states.clear();
    heardDrawings->thumbnails.clear();
    refreshDrawing(drawingKey(1));
    EXPECT_EQ(heardDrawings->states, (std::vector<OnUpdateState>(3, OnUpdateState::refreshThumbnailRendered)));
    for (const auto& t : heardDrawings->thumbnails) EXPECT_EQ(t, picture);
    EXPECT_GT(box->drawnWith.size(), draws);
}

TEST_F(DrawingThumbnails, PlaceholderDrawingsAndFramesPastTheEndEndWithoutAPicture) {
    for (const bool placeholder : {true, false}) {
        SCOPED_TRACE(placeholder ? "only placeholders" : "past the drawing's end");
        auto heardDrawings = std::make_shared<thumbnailtest::Heard>();
        const GUID id(placeholder ? "placeholder-drawing" : "short-drawing");
        auto d = std::make_shared<AnimationDrawing>(id, box->id(), 1, 2);
        if (placeholder) {
            auto layer = std::make_shared<test::BoxLayer>(GUID("ph"), LayerType::placeholder, Rect{0, 0, 10, 10});
            clip->layers.add(layer);
            d->layers = {layer->id()};
        } else {
            d->layers = {box->id()};
            keyframeRotationAt({0, 12}, false);  // frame 5 is its own: clip frame 6, past the end
        }
        clip->drawings.add(d);
        const DrawingOrTimelineGroupThumbnailHandle k{project->id(), clip->id(), id, 5};
        manager->drawingThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardDrawings),
                                                    *manager);
        heardDrawings->states.clear();
        heardDrawings->thumbnails.clear();
        refreshDrawing(k);
        ASSERT_EQ(heardDrawings->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
        EXPECT_FALSE(std::dynamic_pointer_cast<DrawingThumbnailImage>(heardDrawings->thumbnails[0])->image());
    }
}

// A timeline group holding one frame-by-frame row whose drawing (clip frames 3 to 5) shows a box.
TEST_F(DrawingThumbnails, ATimelineGroupShowsItsRowsWhereTheyHaveContentAndAGroupInADrawingNone) {
    auto group = std::make_shared<GroupLayer>(GUID("tg"));
    auto row = std::make_shared<StandardAnimationLayer>(GUID("row"));
    auto content = std::make_shared<WorldBoxLayer>(GUID("gbox"), LayerType::pixel, Rect{0, 0, 400, 400});
    content->fillBoundsOnly = true;
    auto rowDrawing = std::make_shared<AnimationDrawing>(GUID("row-drawing"), row->id(), 3, 5);
    rowDrawing->layers = {content->id()};
    content->drawingId = rowDrawing->id();
    row->drawings = {rowDrawing->id()};
    row->parentGroupId = group->id();
    group->children = {row->id()};
    clip->data.animationLayerOrder.push_back(group->id());
    clip->drawings.add(rowDrawing);
    for (const std::shared_ptr<BaseLayer>& layer : std::initializer_list<std::shared_ptr<BaseLayer>>{content, row, group})
        clip->layers.add(layer);

    struct Case {
        const char* label;
        int64_t localFrame;  // the group starts at clip frame 1
        bool picture;
    };
    const Case cases[] = {
        {"on the row's drawing", 2, true},
        {"before the first content", 0, false},
        {"past the last content", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto heardGroup = std::make_shared<thumbnailtest::Heard>();
        const DrawingOrTimelineGroupThumbnailHandle k{project->id(), clip->id(), group->id(), c.localFrame};
        manager->drawingThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardGroup),
                                                    *manager);
        heardGroup->states.clear();
        heardGroup->thumbnails.clear();
        refreshDrawing(k);
        ASSERT_EQ(heardGroup->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
        const auto picture = std::dynamic_pointer_cast<DrawingThumbnailImage>(heardGroup->thumbnails[0]);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->id().text(), c.localFrame == 0 ? "tg-tmbimg" : "tg-tmbimg-" + std::to_string(c.localFrame));
        ASSERT_EQ(bool(picture->image()), c.picture);
        if (!c.picture) continue;
        // The square fits the 100-pixel height; its red fills the picture.
        EXPECT_EQ(picture->image()->width(), 100);
        EXPECT_EQ(picture->image()->height(), 100);
        EXPECT_EQ(std::to_integer<int>(picture->image()->pixels().pixels[2]), 255);
    }

    // A group inside a drawing is not on the timeline: nothing is heard.
    group->drawingId = drawing->id();
    auto heardNested = std::make_shared<thumbnailtest::Heard>();
    const DrawingOrTimelineGroupThumbnailHandle nested{project->id(), clip->id(), group->id(), 4};
    manager->drawingThumbnails.requestThumbnail(nested, thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardNested),
                                                *manager);
    heardNested->states.clear();
    heardNested->thumbnails.clear();
    const dispatch::MainTask task = manager->updateDrawingThumbnail(nested);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
    EXPECT_TRUE(heardNested->states.empty());
}

// --- Clip thumbnails ---------------------------------------------------------------------------

TEST_F(LayerThumbnails, TheCameraFillsTheCanvasAndOneWithoutAreaLeavesItAsItIs) {
    clip->resolution = Resolution{320, 240};
    auto set = std::make_shared<RenderDataSet>(clip->id(), 1, false, std::nullopt, true);
    EXPECT_EQ(ThumbnailManager::cameraTransform(*clip, *set), AffineTransform::identity);  // no camera
    auto camera = std::make_shared<CameraLayer>(GUID("camera"));
    clip->layers.add(camera);
    clip->data.cameraLayer = camera->id();
    struct Case {
        const char* label;
        Resolution camera;
        Float2 origin, corner;  // where the camera's corners land on the canvas
    };
    const Case cases[] = {
        {"wider than the canvas: filled by height", {200, 100}, {-80, 0}, {400, 240}},
        {"same shape: scaled to the canvas", {160, 120}, {0, 0}, {320, 240}},
        {"taller: filled by width", {100, 200}, {0, -200}, {320, 440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        camera->resolution = c.camera;
        const AffineTransform t = ThumbnailManager::cameraTransform(*clip, *set);
        const Float2 o = t * Float2(0, 0), k = t * Float2(float(c.camera.width), float(c.camera.height));
        EXPECT_NEAR(o.x, c.origin.x, 1e-3);
        EXPECT_NEAR(o.y, c.origin.y, 1e-3);
        EXPECT_NEAR(k.x, c.corner.x, 1e-3);
        EXPECT_NEAR(k.y, c.corner.y, 1e-3);
    }
    camera->resolution = Resolution{0, 100};
    EXPECT_EQ(ThumbnailManager::cameraTransform(*clip, *set), AffineTransform::identity);
}

TEST_F(LayerThumbnails, AClipIsDrawnFittedAndACanvasOrMarkerWithoutAreaClearsThePicture) {
    clip->resolution = Resolution{320, 240};
    box->bounds = Rect{0, 0, 320, 240};
    clip->data.animationLayerOrder = {box->id()};
    clip->data.thumbFrame = 3;
    auto heardClips = std::make_shared<thumbnailtest::Heard>();
    const auto refreshClip = [&](const ClipThumbnailHandle& k) {
        manager->clipThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::ClipThumbnails>(heardClips),
                                                 *manager);
        heardClips->states.clear();
        heardClips->thumbnails.clear();
        const dispatch::MainTask task = manager->updateClipThumbnail(k);
        ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
        ASSERT_EQ(heardClips->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    };
    refreshClip(ClipThumbnail::handle(clip->id(), project->id()));
    const auto picture = std::dynamic_pointer_cast<ClipThumbnail>(heardClips->thumbnails.at(0))->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 600);
    EXPECT_EQ(picture->height(), 450);

    // A marker whose content lies off the canvas, and a canvas of no area.
    box->bounds = Rect{1000, 1000, 50, 50};
    refreshClip(ClipThumbnail::handle(clip->id(), project->id(), 3));
    EXPECT_FALSE(std::dynamic_pointer_cast<ClipThumbnail>(heardClips->thumbnails.at(0))->image());
    clip->resolution = Resolution{0, 240};
    clip->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + 5});
    const auto whole = ClipThumbnail::handle(clip->id(), project->id());
    refreshClip(whole);
    EXPECT_FALSE(std::dynamic_pointer_cast<ClipThumbnail>(heardClips->thumbnails.at(0))->image());
}

// --- Delivery through the refresh task -----------------------------------------------------------

TEST_F(DrawingThumbnails, TheRefreshTaskDeliversLayerDrawingAndClipThumbnailsToTheirCallbacks) {
    clip->resolution = Resolution{320, 240};
    clip->data.animationLayerOrder = {box->id()};
    manager->frameTimer()->setEnabled(true);
    auto heardLayer = std::make_shared<thumbnailtest::Heard>();
    auto heardDrawing = std::make_shared<thumbnailtest::Heard>();
    auto heardClip = std::make_shared<thumbnailtest::Heard>();
    manager->layerThumbnails.beginDefiningActiveThumbnails();
    manager->layerThumbnails.defineActiveThumbnail(key, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heardLayer));
    manager->endDefiningActiveLayerThumbnails();
    manager->drawingThumbnails.beginDefiningActiveThumbnails();
    manager->drawingThumbnails.defineActiveThumbnail(
        drawingKey(0), thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardDrawing));
    manager->endDefiningActiveDrawingThumbnails();
    manager->clipThumbnails.beginDefiningActiveThumbnails();
    manager->clipThumbnails.defineActiveThumbnail(ClipThumbnail::handle(clip->id(), project->id()),
                                                  thumbnailtest::listener<ThumbnailManager::ClipThumbnails>(heardClip));
    manager->endDefiningActiveClipThumbnails();  // queues the clip and arms the timer
    manager->layerThumbnails.checkAllActiveThumbnailsForRefresh();
    manager->drawingThumbnails.checkAllActiveThumbnailsForRefresh();

    // Display refreshes until every queue has been worked off.
    const auto delivered = [&] {
        return !heardLayer->states.empty() && !heardDrawing->states.empty() && !heardClip->states.empty();
    };
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] {
        if (manager->frameTimer()->forceRender()) manager->frameTimer()->displayCallback();
        return delivered() && manager->activeThumbnailRefreshTask.isDone();
    }));
    for (const auto& heard : {heardLayer, heardDrawing, heardClip}) {
        ASSERT_FALSE(heard->thumbnails.empty());
        EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailRendered);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<LayerThumbnail>(heardLayer->thumbnails.back())->image());
    EXPECT_TRUE(std::dynamic_pointer_cast<DrawingThumbnailImage>(heardDrawing->thumbnails.back())->image());
    EXPECT_TRUE(std::dynamic_pointer_cast<ClipThumbnail>(heardClip->thumbnails.back())->image());
    EXPECT_FALSE(manager->hasQueuedWork());

    // The rendered pictures are written as PNG files outside tools accept (the clip, not listed in
    // the project, has no file).
    resources().saveLoadedResources();
    waitForWrites();
    for (const auto& heard : {heardLayer, heardDrawing}) {
        const std::optional<std::filesystem::path> file =
            resources().persistentWritePath(*heard->thumbnails.back()->getHandle());
        ASSERT_TRUE(file);
        EXPECT_TRUE(thumbnailtest::isValidPNG(*file));
    }
}

// --- Seeded runs of passes, requests, edits, loop ticks and cancellations ------------------------

// What a run checks: callbacks reach only active keys, every thumbnail is captured once per entry
// holding it, and a drained loop has told every active key's latest callback.
struct ThumbnailRun {
    DrawingThumbnails& t;
    ThumbnailManager& m;
    std::mt19937 random;
    int64_t generation = 0;
    std::map<std::string, int64_t> definedAt, heardAt;  // by kind and key id: the callback's generation
    int64_t strayCallbacks = 0;
    std::vector<LayerThumbnailHandle> layers;
    std::vector<DrawingOrTimelineGroupThumbnailHandle> drawings;
    std::vector<ClipThumbnailHandle> clips;
    std::vector<BrushTextureThumbnailHandle> textures;

    static std::string name(const char* kind, const ResourceHandle& key) { return std::string(kind) + ":" + key.id().text(); }
    static std::string name(const char* kind, const DrawingOrTimelineGroupThumbnailHandle& key) {
        return std::string(kind) + ":" + key.drawingOrGroupId.text() + "@" + std::to_string(key.localFrame);
    }

    // A callback of a new generation for the key, checking the key is active when it hears.
    template <class Data>
    typename Data::Callback callbackFor(Data ThumbnailManager::*kind, const char* kindName,
                                        const typename Data::KeyType& key) {
        const std::string id = name(kindName, key);
        const int64_t g = ++generation;
        definedAt[id] = g;
        return [this, kind, key, id, g](const typename Data::Update&) {
            if (!(m.*kind).entry(key)) ++strayCallbacks;
            heardAt[id] = std::max(heardAt[id], g);
        };
    }
    template <class Data, class Key>
    void pass(Data ThumbnailManager::*kind, const char* kindName, const std::vector<Key>& keys, void (ThumbnailManager::*end)()) {
        Data& data = m.*kind;
        data.beginDefiningActiveThumbnails();
        for (const Key& k : keys)
            if (random() % 2) data.defineActiveThumbnail(k, callbackFor(kind, kindName, k));
        // Sometimes a key twice: the second callback is the one kept.
        if (random() % 4 == 0) {
            const Key& k = keys[random() % keys.size()];
            data.defineActiveThumbnail(k, callbackFor(kind, kindName, k));
        }
        // Sometimes a nested pass inside this one.
        if (random() % 5 == 0) {
            data.beginDefiningActiveThumbnails();
            const Key& k = keys[random() % keys.size()];
            data.defineActiveThumbnail(k, callbackFor(kind, kindName, k));
            (m.*end)();
        }
        (m.*end)();
    }
    template <class Data, class Key>
    void request(Data ThumbnailManager::*kind, const char* kindName, const std::vector<Key>& keys) {
        const Key& k = keys[random() % keys.size()];
        (m.*kind).requestThumbnail(k, callbackFor(kind, kindName, k), m);
    }
    void tick() {
        if (m.frameTimer()->forceRender()) m.frameTimer()->displayCallback();
        for (int i = int(random() % 4); i >= 0; --i) dispatch::drainMainQueue();
    }
    bool drain() {
        return thumbnailtest::drainManagerUntil([&] {
            if (m.frameTimer()->forceRender()) m.frameTimer()->displayCallback();
            return !m.hasQueuedWork() && m.activeThumbnailRefreshTask.isDone() && !m.frameTimer()->forceRender();
        });
    }

    void step() {
        using M = ThumbnailManager;
        switch (random() % 11) {
            case 0: pass(&M::layerThumbnails, "layer", layers, &M::endDefiningActiveLayerThumbnails); break;
            case 1: pass(&M::drawingThumbnails, "drawing", drawings, &M::endDefiningActiveDrawingThumbnails); break;
            case 2: pass(&M::clipThumbnails, "clip", clips, &M::endDefiningActiveClipThumbnails); break;
            case 3: pass(&M::brushTextureThumbnails, "texture", textures, &M::endDefiningActiveBrushTextureThumbnails); break;
            case 4:
                switch (random() % 3) {
                    case 0: request(&ThumbnailManager::layerThumbnails, "layer", layers); break;
                    case 1: request(&ThumbnailManager::drawingThumbnails, "drawing", drawings); break;
                    default: request(&ThumbnailManager::clipThumbnails, "clip", clips); break;
                }
                break;
            case 5: {
                // An edit of the open clip, seen at the end of the editor's refresh.
                t.box->bounds = Rect{float(random() % 50), 20, 900 + float(random() % 100), 250};
                t.clip->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + double(generation)});
                m.refreshAfterEditorRefresh();
                break;
            }
            case 6:
                if (random() % 4 == 0) {
                    m.cancelAndReleaseAll();
                    expectCapturesMatchEntries();  // nothing is held any more
                    m.setAnimationEditor(t.editor);
                }
                break;
            default: tick(); break;
        }
    }

    template <class Data>
    void expectKindCapturesMatchEntries(Data ThumbnailManager::*kind, ResourceType type) {
        std::vector<std::shared_ptr<Resource>> loaded;
        t.resources().forEach(type, [&](const std::shared_ptr<Resource>& r, const ResourceManager::ResourceAccessContext&) {
            loaded.push_back(r);
        });
        for (const auto& r : loaded) {
            int64_t holders = 0;
            for (const auto& [key, entry] : (m.*kind).activeThumbnails) holders += entry.thumbnail.get() == r.get();
            EXPECT_EQ(int64_t(t.resources().captureCount(r->id()).value_or(0)), holders) << r->id().text();
        }
        for (const auto& [key, entry] : (m.*kind).activeThumbnails) {
            if (!entry.thumbnail) continue;
            EXPECT_TRUE(t.resources().captureCount(entry.thumbnail->id())) << entry.thumbnail->id().text();
        }
    }
    // Only while no refresh runs (a refresh holds a capture of its own).
    void expectCapturesMatchEntries() {
        if (!m.activeThumbnailRefreshTask.isDone()) return;
        expectKindCapturesMatchEntries(&ThumbnailManager::layerThumbnails, ResourceType::layerThumbnail);
        expectKindCapturesMatchEntries(&ThumbnailManager::drawingThumbnails, ResourceType::drawingThumbnailImage);
        expectKindCapturesMatchEntries(&ThumbnailManager::clipThumbnails, ResourceType::clipThumbnail);
        expectKindCapturesMatchEntries(&ThumbnailManager::brushTextureThumbnails, ResourceType::brushTextureThumbnail);
    }
    template <class Data>
    void expectEveryActiveKeyHeard(Data ThumbnailManager::*kind, const char* kindName) {
        for (const auto& [key, entry] : (m.*kind).activeThumbnails) {
            const std::string id = name(kindName, key);
            EXPECT_TRUE(entry.thumbnail) << id;
            EXPECT_EQ(heardAt[id], definedAt[id]) << id << " was not told after its last definition";
        }
    }
    void expectEveryActiveKeyHeard() {
        expectEveryActiveKeyHeard(&ThumbnailManager::layerThumbnails, "layer");
        expectEveryActiveKeyHeard(&ThumbnailManager::drawingThumbnails, "drawing");
        expectEveryActiveKeyHeard(&ThumbnailManager::clipThumbnails, "clip");
        expectEveryActiveKeyHeard(&ThumbnailManager::brushTextureThumbnails, "texture");
    }
};

TEST_F(DrawingThumbnails, SeededRunsKeepCapturesWithTheEntriesAndTellEveryActiveKey) {
    clip->resolution = Resolution{320, 240};
    const auto second = addBox("second", Rect{100, 50, 200, 100});
    clip->drawings[*second->drawingId]->layers = {second->id()};
    clip->data.animationLayerOrder = {box->id(), second->id()};
    clip->data.thumbFrame = 3;
    manager->frameTimer()->setEnabled(true);
    manager->layerThumbnails.activeThumbnails.clear();  // the fixture's request
    manager->cancelAndReleaseAll();
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        manager->setAnimationEditor(editor);
        ThumbnailRun run{*this, *manager, std::mt19937(seed)};
        run.layers = {key, LayerThumbnail::handle(second->id(), clip->id(), project->id())};
        run.drawings = {drawingKey(0), drawingKey(1), drawingKey(2),
                        {project->id(), clip->id(), *second->drawingId, 0}};
        run.clips = {ClipThumbnail::handle(clip->id(), project->id()), ClipThumbnail::handle(clip->id(), project->id(), 3)};
        run.textures = {BrushTextureThumbnail::handle(GUID("t1")), BrushTextureThumbnail::handle(GUID("t2"))};
        for (int i = 0; i < 120; ++i) {
            run.step();
            run.expectCapturesMatchEntries();
            if (i % 40 == 39) {
                ASSERT_TRUE(run.drain());
                run.expectCapturesMatchEntries();
                run.expectEveryActiveKeyHeard();
            }
        }
        ASSERT_TRUE(run.drain());
        run.expectEveryActiveKeyHeard();
        EXPECT_EQ(run.strayCallbacks, 0);
        EXPECT_GT(run.heardAt.size(), 8u);  // the run told most keys something
        manager->cancelAndReleaseAll();
        run.expectCapturesMatchEntries();
    }
}

// --- Brush texture thumbnails ------------------------------------------------------------------

TEST_F(PendingRendering, ABrushTextureThumbnailIsTheTexturesRedAsAlphaAsAnotherResizerSeesIt) {
    const std::filesystem::path dir = engine->thumbnailManager()->engine()->brushTexturesDir();
    std::filesystem::create_directories(dir);
    const std::filesystem::path texture = dir / "grain.png";
    const std::filesystem::path reference = dir / "grain.gray";
    // A vertical gradient, red 255 at the top to 0 at the bottom, 600 × 300: fitted to 512 × 256.
    ASSERT_EQ(test::runShell("convert -size 600x300 gradient:white-black " + test::shellQuoted(texture.string())), 0);
    ASSERT_EQ(test::runShell("convert " + test::shellQuoted(texture.string()) +
                             " -resize 512x256! -channel R -separate -depth 8 gray:" +
                             test::shellQuoted(reference.string())),
              0);
    const std::optional<std::vector<std::byte>> expected = FileIO::readFile(reference);
    ASSERT_TRUE(expected && expected->size() == 512u * 256u);

    const BrushTextureThumbnailHandle key = BrushTextureThumbnail::handle(GUID("grain"));
    auto heard = std::make_shared<thumbnailtest::Heard>();
    manager->brushTextureThumbnails.requestThumbnail(
        key, thumbnailtest::listener<ThumbnailManager::BrushTextureThumbnails>(heard), *manager);
    const dispatch::MainTask task = manager->updateBrushTextureThumbnail(key);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
    ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    const ThumbnailImage picture = std::dynamic_pointer_cast<BrushTextureThumbnail>(heard->thumbnails[0])->image();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), 512);
    ASSERT_EQ(picture->height(), 256);
    int worst = 0;
    for (size_t i = 0; i < 512u * 256u; ++i)
        worst = std::max(worst, std::abs(std::to_integer<int>(picture->pixels().pixels[i * 4 + 3]) -
                                         std::to_integer<int>((*expected)[i])));
    EXPECT_LE(worst, 3);

    // A picture once had is kept; a texture not to be had reports the empty thumbnail.
    heard->states.clear();
    const dispatch::MainTask again = manager->updateBrushTextureThumbnail(key);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return again.isDone(); }));
    EXPECT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailAlreadyCaptured}));
    const BrushTextureThumbnailHandle missing = BrushTextureThumbnail::handle(GUID("no-such-texture"));
    manager->brushTextureThumbnails.requestThumbnail(
        missing, thumbnailtest::listener<ThumbnailManager::BrushTextureThumbnails>(heard), *manager);
    heard->states.clear();
    heard->thumbnails.clear();
    const dispatch::MainTask none = manager->updateBrushTextureThumbnail(missing);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return none.isDone(); }));
    ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    EXPECT_FALSE(std::dynamic_pointer_cast<BrushTextureThumbnail>(heard->thumbnails[0])->image());
    manager->cancelAndReleaseAll();
}

}  // namespace
}  // namespace pemlark
