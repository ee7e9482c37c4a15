/*
 * Checks how a video layer turns a clip frame into a frame handle, a render node, bounds and a
 * stored record. A stage holds one clip with the video layer on top; a test requests a frame, gets
 * a set of render data, and reads the handle from that set or builds a render or bounds context on
 * it. Every set is tied to the frame it was requested for, so moving to another frame takes a new
 * request. Two tests use the plain media stage instead, to supply a broken clip record or to put
 * the layer inside a symbol's clip.
 */
#include "engine/foundation/Localization.hpp"
#include "engine/render/VideoOperation.hpp"
#include "tests/testkit/MediaLayerTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::video_layer_test {
namespace {

using test::g;
using RD = VideoLayer::RenderData;

struct VideoStage : test::MediaStage {
    // A 10-second 640 × 360 video in the 24 fps clip.
    VideoClipHandle video = addVideo("V", 10, Resolution{640, 360});
    // Initialised from video, so it has to stay declared after it: members are initialised in the
    // order of declaration.
    std::shared_ptr<VideoLayer> layer = addTop(std::make_shared<VideoLayer>(video, g("L")));

    std::optional<VideoFrameHandle> handleAt(int64_t frame) {
        // An empty result means the layer has no picture at this frame; that is an expected answer
        // and not an error.
        auto set = request(frame);
        return set->withRenderData<RD>(layer->id(), [](RD& d) { return d.frameHandle; });
    }
    // The nodes of an editing render at the frame.
    std::vector<AnyRenderNode> renderAt(int64_t frame, const std::function<void(LayerRenderContext&)>& adjust = {}) {
        auto set = request(frame);
        Render r = renderContext(*set, double(frame));
        // Runs after the context is filled and before the layer sees it, so a test can override
        // any default of the context.
        if (adjust) adjust(r.context);
        RenderQueue queue;
        layer->render(r.context, nullptr, queue);
        // A member of a local is not moved implicitly on return, so the nodes are moved out by
        // hand.
        return std::move(queue.nodes);
    }
};

TEST(VideoLayer, FrameHandlesFollowTheClipUntilTheVideoEnds) {
    VideoStage s;
    struct Case {
        int64_t frame;
        bool shown;
    };
    // 10 s at 24 fps: the last frame is 240.
    for (const Case& k : {Case{1, true}, Case{7, true}, Case{240, true}, Case{241, false}, Case{500, false}}) {
        // Frames count from 1, so 10 × 24 = 240 frames are numbered 1 to 240 and 241 is the first
        // one without a picture.
        SCOPED_TRACE(k.frame);
        const auto handle = s.handleAt(k.frame);
        ASSERT_EQ(handle.has_value(), k.shown);
        // Past the end there is no handle to inspect, but rendering must still work and queue
        // nothing. Skipping the rest keeps the empty optional from being dereferenced.
        if (!handle) {
            EXPECT_TRUE(s.renderAt(k.frame).empty());
            continue;
        }
        EXPECT_EQ(handle->frame(), k.frame);
        EXPECT_EQ(handle->id().text(), "V-frame:" + std::to_string(k.frame));
        EXPECT_EQ(handle->clipId(), g("V"));
        EXPECT_EQ(handle->type(), ResourceType::videoFrame);
        EXPECT_EQ(handle->resolution(), (Resolution{640, 360}));
        // Render data carries a placeholder identity shared by all uses of the clip; the real one
        // is put on while rendering, as the next test shows.
        EXPECT_EQ(handle->playbackId(), VideoFrame::dummyPlaybackId());
    }
    // The requests above filled this cache; the assertion stops the test before a null cache would
    // be read.
    ASSERT_TRUE(s.clip->cachedData);
    EXPECT_EQ(s.clip->cachedData->lastFramesPerLayer.at(g("L")), (AnimationClipLastFrames{240, 240}));
    // The layer does not keep its clip captured.
    EXPECT_EQ(s.manager->captureCount(g("V")), std::nullopt);
}

TEST(VideoLayer, EachInstanceDecodesUnderItsOwnPlaybackIdentity) {
    struct Case {
        const char* label;
        bool animationContext;
        std::vector<GUID> symbolPath;
        bool realtime, firstFrameOfDrawing;
        std::string playbackId;
    };
    // The expected identity joins the symbol path, the layer and the clip with slashes. With S and
    // T on the path it is S/T/L/V; an empty path leaves the leading slash of /L/V; without an
    // animation context the layer's id stands alone.
    const Case cases[] = {
        {"without a render context", false, {}, false, false, "L"},
        {"top level", true, {}, false, false, "/L/V"},
        {"in a symbol", true, {g("S")}, true, true, "S/L/V"},
        {"two symbols deep", true, {g("S"), g("T")}, false, true, "S/T/L/V"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        VideoStage s;
        const AffineTransform viewProjection{0.5f, 0, 0, -0.5f, -1, 1};
        const auto nodes = s.renderAt(7, [&](LayerRenderContext& c) {
            c.viewProjection = viewProjection;
            c.realtimePlayback = k.realtime;
            c.animationRenderContext->symbolPath = k.symbolPath;
            c.animationRenderContext->localFrameOfAnyParentDrawingIsZero = k.firstFrameOfDrawing;
            // Dropping the context comes last, because the two lines before it still write through
            // the pointer.
            if (!k.animationContext) c.animationRenderContext = nullptr;
        });
        ASSERT_EQ(nodes.size(), 1u);
        const auto* node = nodes[0].tryAs<VideoNode>();
        ASSERT_TRUE(node);
        EXPECT_EQ(node->videoFrame.playbackId().text(), k.playbackId);
        EXPECT_EQ(node->videoFrame.id().text(), "V-frame:7");
        EXPECT_EQ(node->mvp, viewProjection);
        // Frames ahead may stand in for a missing one while editing, but not in realtime playback,
        // so the flag is the opposite of realtime.
        EXPECT_EQ(node->useFramesAheadAsFallback, !k.realtime);
        EXPECT_TRUE(node->useThumbnailAsFallbackDuringEditing);
        // The flag lives in the animation context, so without one the node must report false
        // whatever the case says.
        EXPECT_EQ(node->requestedForFirstFrameOfSomeDrawing, k.firstFrameOfDrawing && k.animationContext);
        // The render data keeps the shared identity.
        EXPECT_EQ(s.handleAt(7)->playbackId(), VideoFrame::dummyPlaybackId());
    }
}

TEST(VideoLayer, HiddenVideosDrawNothingEvenWhenVisibilityIsIgnored) {
    VideoStage s;
    s.layer->visible = false;
    // Ignoring visibility does not bring back a video that is itself hidden. The second half of
    // the test draws the same frame once visible, which shows that the flag alone made the queue
    // empty.
    EXPECT_TRUE(s.renderAt(1, [](LayerRenderContext& c) { c.ignoreVisibilityState = true; }).empty());
    s.layer->visible = true;
    EXPECT_EQ(s.renderAt(1).size(), 1u);
}

TEST(VideoLayer, BoundsAreTheVideosRectangleInTheClipsWorld) {
    VideoStage s;
    auto group = s.addTop(std::make_shared<GroupLayer>(g("G")));
    group->transform.position = {100, 100};
    // The link is set on both sides, children on the group and the parent id on the layer, since
    // the stage adds both as separate top layers.
    group->children = {s.layer->id()};
    s.layer->parentGroupId = group->id();
    auto set = s.request(1);
    BoundsQueryContext query = s.boundsContext(*set);
    EXPECT_EQ(s.layer->calculateBounds(query), Rect(0, 0, 640, 360));
    // The group's offset of (100, 100) leaves the rectangle where it was: a video ignores the
    // transform of the group it is in.
    EXPECT_EQ(s.layer->calculateBoundsInWorldSpace(query, std::nullopt), Rect(0, 0, 640, 360));
    // The expected result sends a point (x, y) to (y + 10, -x). The far corner (640, 360) lands on
    // (370, -640), so the box starts at (10, -640) and its width and height change places.
    EXPECT_EQ(s.layer->calculateBoundsInWorldSpace(query, AffineTransform{0, 1, -1, 0, 10, 0}), Rect(10, -640, 360, 640));
    // It is hit where its picture is drawn, and so is the group that holds it; after its last
    // frame it draws nothing and is hit nowhere.
    group->transform.rotation = 0.5f;
    // The group has just been turned, so a new request is made before the hit tests.
    set = s.request(2);
    BoundsQueryContext turned = s.boundsContext(*set);
    // The list names its element type because the two pointers have different static types and
    // none could be deduced.
    for (const BaseLayer* layer : std::initializer_list<const BaseLayer*>{s.layer.get(), group.get()}) {
        SCOPED_TRACE(layer->type() == LayerType::group ? "the group" : "the video");
        // The far corner itself counts as inside, while 641 is one unit past the right edge. The
        // group's rotation moves neither answer.
        EXPECT_TRUE(layer->isPointInside({640, 360}, turned));
        EXPECT_TRUE(layer->isPointInside({5, 5}, turned));
        EXPECT_FALSE(layer->isPointInside({641, 100}, turned));
    }
    auto after = s.request(241);
    BoundsQueryContext ended = s.boundsContext(*after);
    EXPECT_FALSE(s.layer->isPointInside({5, 5}, ended));
    EXPECT_FALSE(group->isPointInside({5, 5}, ended));
}

// A clip that cannot be had never ends the program: no frames, no bounds, no last frame.
TEST(VideoLayer, AVideoThatCannotBeHadShowsNothing) {
    struct Case {
        const char* label;
        std::optional<std::string> record;
    };
    // At 24 frames per second, 1e308 seconds overflow a double to infinity, 1e18 seconds give
    // 2.4e19 frames, more than a signed 64-bit integer holds, and -5 seconds give a negative
    // count. Each of these must end as zero frames.
    const Case cases[] = {
        {"no record", std::nullopt},
        {"unreadable record", std::string("not a video clip")},
        {"a duration whose frames are not finite", VideoClip(g("V"), "v", 30, 1e308, {64, 48}).toJson().dump()},
        {"a duration beyond the Int range", VideoClip(g("V"), "v", 30, 1e18, {64, 48}).toJson().dump()},
        {"a negative duration", VideoClip(g("V"), "v", 30, -5, {64, 48}).toJson().dump()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        test::MediaStage s;
        if (k.record) s.folder.write("V", *k.record);
        // The layer gets a handle made from the bare id, so the clip is looked up in what the test
        // wrote to the folder, if it wrote anything.
        auto layer = s.addTop(std::make_shared<VideoLayer>(VideoClipHandle(g("V")), g("L")));
        auto set = s.request(1);
        EXPECT_FALSE(set->withRenderData<RD>(layer->id(), [](RD& d) { return d.frameHandle; }));
        EXPECT_EQ(s.clip->getLastFrames(*layer, s.manager.get()).lastGloballyVisibleFrame, 0);
        // Records that start with a brace are well-formed JSON and still state a size of 64 × 48,
        // so empty bounds are checked just for the missing and the unreadable record.
        if (!k.record || k.record->front() != '{') {
            BoundsQueryContext query = s.boundsContext(*set);
            EXPECT_EQ(layer->calculateBounds(query), Rect::zero);
            // Empty bounds must stay the zero rectangle and not be scaled or shifted to (5, 5).
            EXPECT_EQ(layer->calculateBoundsInWorldSpace(query, AffineTransform{2, 0, 0, 2, 5, 5}), Rect::zero);
        }
    }
}

// Symbols loop over their clip's length, which counts the frames of its videos.
TEST(VideoLayer, ASymbolOfAVideoLoopsOverTheVideosFrames) {
    test::MediaStage s;
    auto inner = s.makeClip("inner", 24);
    // The second argument puts the video into the inner clip; the symbol that plays that clip goes
    // into the stage's own one.
    s.addTop(std::make_shared<VideoLayer>(s.addVideo("V", 2.5, Resolution{64, 48}), g("L")), inner.get());
    auto symbol = s.addTop(std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, g("S")));
    symbol->loop.enabled = true;
    struct Case {
        int64_t frame, clipFrame;
    };
    // 2.5 s at 24 fps: 60 frames, then the video starts over.
    for (const Case& k : {Case{11, 11}, Case{60, 60}, Case{61, 1}, Case{75, 15}}) {
        SCOPED_TRACE(k.frame);
        // The wrap keeps frames counted from 1: (75 - 1) % 60 + 1 = 15, and frame 60 stays 60
        // instead of becoming 0.
        EXPECT_EQ(symbol->roundedClipFrame(*s.request(k.frame)), k.clipFrame);
    }
}

TEST(VideoLayer, NewLayersAndStoredForm) {
    const VideoLayer fresh(VideoClipHandle(g("V")));
    EXPECT_EQ(fresh.name, localized("layer.video.short"));
    EXPECT_EQ(fresh.name, "Video");
    // A layer made without an id gets a new one each time, even for the same clip.
    EXPECT_NE(fresh.id(), VideoLayer(VideoClipHandle(g("V"))).id());
    EXPECT_TRUE(fresh.getChannelsForTimeline().empty());
    // Pins the exact text of the keys this layer kind writes, so renaming or reordering them fails
    // here.
    EXPECT_EQ(test::ownKeysOf(fresh), R"("v":1,"cl":{"v":1,"id":"V"})");

    auto back = getLayerClass(LayerType::video).decode(fresh.toJson());
    ASSERT_TRUE(back) << back.error().message;
    // The cast is unchecked and relies on the video layer class decoding to a VideoLayer.
    const auto& read = static_cast<const VideoLayer&>(**back);
    EXPECT_EQ(read.clip, VideoClipHandle(g("V")));
    EXPECT_EQ(read.id(), fresh.id());
    EXPECT_EQ(read.toJson().dump(), fresh.toJson().dump());

    struct Case {
        const char* label;
        std::string keys;
        std::optional<ErrorCode> error;
    };
    // An empty error means the record must decode. An unknown version is told apart from a missing
    // key, and a missing version is an error, not a default of 1.
    const Case cases[] = {
        {"version 1", R"("v":1,"cl":{"v":1,"id":"W"})", std::nullopt},
        {"version 2", R"("v":2,"cl":{"v":1,"id":"W"})", ErrorCode::unsupportedVersion},
        {"no version", R"("cl":{"v":1,"id":"W"})", ErrorCode::notFound},
        {"no clip", R"("v":1)", ErrorCode::notFound},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto layer = test::decodeKindExpecting<VideoLayer>(LayerType::video, k.keys, k.error);
        if (!k.error && layer) {
            EXPECT_EQ(layer->clip, VideoClipHandle(g("W")));
            EXPECT_EQ(layer->name, "");  // the base record's name
        }
    }
}

TEST(VideoLayerDeathTest, IsMadeWithItsClip) {
    // The message is matched as a regular expression, hence the escaped parentheses. The suite
    // name ends in DeathTest so that GoogleTest runs it ahead of the ordinary suites.
    EXPECT_DEATH((void)getLayerClass(LayerType::video).create(g("L")), "Use init\\(clip:\\) instead!");
}

}  // namespace
}  // namespace pemlark::video_layer_test
