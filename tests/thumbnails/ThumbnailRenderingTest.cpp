// Rendering thumbnails with pending video frames, the steps the kinds share, and brush texture
// thumbnails.
#include "tests/thumbnails/ThumbnailRenderingTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::thumbnailrenderingtest {
namespace {

// The closure answers only after it has pushed its nodes, so a true answer wraps nodes that are
// already in the queue: a second display segment opens in front of them and closes behind them,
// then the target is set again and the FXAA blit follows. With a false answer the nodes stay
// directly inside the outer segment.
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
            // Index 3 is the segment opened for the pass, since the outer begin, the target and
            // the clear take 0 to 2.
            const auto& inner = queue.nodes[3].as<BeginDisplaySegmentNode>();
            EXPECT_EQ(inner.targetSize, texture->size());
            EXPECT_TRUE(inner.futureTargetNeedsInitialization);
        }
    }
}

// At high quality the closure runs once per supersampling step and gets the data of that step,
// while low quality calls it with null. The second half goes through the manager instead, to show
// what an empty pass leads to.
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
    // The comma operator counts the call and then returns false without pushing a node. This
    // replaces the closure from `job`, which pushes two.
    j.render = [probe](RenderQueue&, const TSSAContext::RenderIterationData*) { return ++probe->passes, false; };
    auto completed = std::make_shared<bool>(false);
    // Nothing here drains the main queue or steps the clock, so the task has to be finished when
    // the call returns. An empty pass counts as complete, and the still-needed check is not asked.
    const dispatch::MainTask task = manager->renderThumbnailWithPotentiallyPendingResources(j, completed);
    EXPECT_TRUE(task.isDone());  // nothing was submitted
    EXPECT_TRUE(*completed);
    EXPECT_EQ(probe->passes, 1);
    EXPECT_EQ(probe->neededChecks, 0);
}

// An attempt costs one render and one still-needed check, so the two counts agree in every row,
// even where the render was complete. A no from the check stops further attempts but does not turn
// a complete render into an incomplete one.
TEST_F(PendingRendering, RendersAgainUntilNoVideoFrameIsPendingTheAttemptsRunOutOrNobodyWantsIt) {
    struct Case {
        const char* label;
        int64_t readyAfter, neededUntil, maxIterations;
        int64_t renders, checks;
        bool completed;
    };
    // Both lie far above 16, the largest attempt limit in the table, so no counter reaches them.
    constexpr int64_t NEVER = 1000, ALWAYS = 1000;
    // With readyAfter 3, renders 0, 1 and 2 are pending and render 3 is not, because 3 < 3 is
    // false: four renders with three waits between them. With neededUntil 1 the first check passes
    // (0 < 1) and the second fails (1 < 1), so the loop gives up after two renders. A limit of
    // zero or less renders nothing and reports incomplete, although the frame would have been
    // ready.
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
        // A new probe for each row starts its counters at zero. The texture and the clock are
        // shared by all rows.
        auto probe = std::make_shared<PendingProbe>(PendingProbe{c.readyAfter, c.neededUntil});
        // Starts as the opposite of the expected result, so a run that never writes it fails,
        // including the rows without an attempt.
        auto completed = std::make_shared<bool>(!c.completed);
        const dispatch::MainTask task =
            manager->renderThumbnailWithPotentiallyPendingResources(job(probe, c.maxIterations), completed);
        // The counters mean something only once the task has ended, so a timeout stops the test
        // here.
        ASSERT_TRUE(runWithClock(task, clock));
        EXPECT_EQ(probe->passes, c.renders);
        EXPECT_EQ(probe->neededChecks, c.checks);
        EXPECT_EQ(*completed, c.completed);
    }
    // The last render reached the texture.
    engine->renderer()->waitForLastCommandBuffer();
    // 8 × 4 pixels of four bytes give 128 bytes. The closure clears to opaque red, so byte 2 of
    // the first pixel is 255 and byte 0, its blue, is 0. The rows without attempts come last and
    // leave the texture as the earlier rows painted it.
    const std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
    ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
    EXPECT_EQ(std::to_integer<int>(pixels[2]), 255);  // red, in BGRA
    EXPECT_EQ(std::to_integer<int>(pixels[0]), 0);
}

// Cancelling ends a wait early but is not taken as a reason to skip the next attempt: with every
// render pending, all three attempts still run and the result is incomplete.
TEST_F(PendingRendering, CancellingCutsTheWaitsShortButNotTheLoop) {
    dispatch::ManualClock clock;  // never stepped: every wait ends through the cancellation
    // Only readyAfter is given, so neededUntil keeps its huge default and the check cannot be what
    // ends the loop.
    auto probe = std::make_shared<PendingProbe>(PendingProbe{1000});
    auto completed = std::make_shared<bool>(true);
    const dispatch::MainTask task = manager->renderThumbnailWithPotentiallyPendingResources(job(probe, 3), completed);
    task.cancel();
    // Drained by hand because `runWithClock` would advance the clock and let the waits run out
    // normally. The limit is in real time, so a loop that hangs fails the assertion below after 10
    // s.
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
    // The proportions are kept and the box is 80 on each side: 1000 × 250 is scaled by 80 / 1000
    // to 80 × 20, and 40 × 100 by 80 / 100 to 32 × 80. The same 0.08 turns a height of 5 into 0.4,
    // which is less than a pixel. A finite origin has no influence on the size, but an infinite
    // one still gives no picture.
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
    // Taken after the first push, so it is 1: node 0 lies in front of the pass and nodes 1 to 4
    // belong to it. The same composite node is pushed on both sides of this mark, so only its
    // position can explain why the two copies end up different.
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
    // For text only the opacity is set and checked; the other three kinds are checked for their
    // blend mode as well.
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

// --- Brush texture thumbnails ------------------------------------------------------------------

TEST_F(PendingRendering, ABrushTextureThumbnailIsTheTexturesRedAsAlphaAsAnotherResizerSeesIt) {
    // The texture is looked up by its id in this folder, so the file name has to agree with the
    // GUID used for the handle below.
    const std::filesystem::path dir = engine->thumbnailManager()->engine()->brushTexturesDir();
    std::filesystem::create_directories(dir);
    // Hides the fixture's member of the same name within this test.
    const std::filesystem::path texture = dir / "grain.png";
    const std::filesystem::path reference = dir / "grain.gray";
    // A vertical gradient, red 255 at the top to 0 at the bottom, 600 × 300: fitted to 512 × 256.
    ASSERT_EQ(test::runShell("convert -size 600x300 gradient:white-black " + test::shellQuoted(texture.string())), 0);
    // The reference holds the red channel alone as bare bytes, one per pixel and without a header,
    // hence the size checked below. The exclamation mark forces exactly 512 × 256, which keeps the
    // proportions anyway: 300 × 512 / 600 is 256.
    ASSERT_EQ(test::runShell("convert " + test::shellQuoted(texture.string()) +
                             " -resize 512x256! -channel R -separate -depth 8 gray:" +
                             test::shellQuoted(reference.string())),
              0);
    const std::optional<std::vector<std::byte>> expected = FileIO::readFile(reference);
    ASSERT_TRUE(expected && expected->size() == 512u * 256u);

    const BrushTextureThumbnailHandle key = BrushTextureThumbnail::handle(GUID("grain"));
    auto heard = std::make_shared<thumbnailtest::Heard>();
    // Registered before the update, because `heard` is how the test gets at the picture; the task
    // only tells when the work is over.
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
    // The picture has four bytes per pixel with alpha at offset 3 and the reference has one, so
    // pixel 2 compares byte 11 with byte 2. The largest single difference is kept, not an average
    // that could hide a bad row.
    for (size_t i = 0; i < 512u * 256u; ++i)
        worst = std::max(worst, std::abs(std::to_integer<int>(picture->pixels().pixels[i * 4 + 3]) -
                                         std::to_integer<int>((*expected)[i])));
    // Two resizers filter and round slightly differently, so a few steps out of 255 are allowed.
    EXPECT_LE(worst, 3);

    // A picture once had is kept; a texture not to be had reports the empty thumbnail.
    heard->states.clear();
    const dispatch::MainTask again = manager->updateBrushTextureThumbnail(key);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return again.isDone(); }));
    EXPECT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailAlreadyCaptured}));
    const BrushTextureThumbnailHandle missing = BrushTextureThumbnail::handle(GUID("no-such-texture"));
    manager->brushTextureThumbnails.requestThumbnail(
        missing, thumbnailtest::listener<ThumbnailManager::BrushTextureThumbnails>(heard), *manager);
    // Both textures report into the same `heard`. Clearing it between the request and the update
    // leaves only what this update reports, so index 0 is the missing texture's thumbnail and not
    // the grain picture.
    heard->states.clear();
    heard->thumbnails.clear();
    const dispatch::MainTask none = manager->updateBrushTextureThumbnail(missing);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return none.isDone(); }));
    ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    EXPECT_FALSE(std::dynamic_pointer_cast<BrushTextureThumbnail>(heard->thumbnails[0])->image());
    // `PendingRendering::TearDown` does not do this, unlike that of `LayerThumbnails`, so the test
    // ends its own requests before the manager is destroyed.
    manager->cancelAndReleaseAll();
}

}  // namespace
}  // namespace pemlark::thumbnailrenderingtest
