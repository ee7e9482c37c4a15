// The queries the drawing commands and merging share: a layer's first content frame (cached in
// the clip), the drawing before a frame, and whether a layer merges as vector geometry.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::drawing_queries_test {
namespace {

using test::addLayer;
using test::g;

// Builds a layer with one drawing per {start, end} pair, in the order given.
std::shared_ptr<StandardAnimationLayer> timelineWith(AnimationClip& clip, const char* id,
                                                     std::vector<std::pair<int64_t, int64_t>> ranges) {
    auto layer = addLayer<StandardAnimationLayer>(clip, id);
    for (const auto& [start, end] : ranges) {
        // The id joins layer and start, such as "late.5", so the starts within one layer must
        // differ, as must the layer ids within a clip.
        auto d = std::make_shared<AnimationDrawing>(g((std::string(id) + "." + std::to_string(start)).c_str()),
                                                    layer->id(), start, end);
        // The clip holds the drawing and the layer lists only its id. Both steps are needed,
        // because the queries take the clip to get from the id to the drawing.
        clip.drawings.add(d);
        layer->drawings.push_back(d->id());
    }
    return layer;
}

TEST(FirstFrame, ByKindWithGroupsAndTheCache) {
    AnimationClip clip(g("clip"));
    const auto late = timelineWith(clip, "late", {{5, 6}, {9, 9}});
    const auto empty = timelineWith(clip, "empty", {});
    const auto pixels = addLayer<PixelLayer>(clip, "pixels");
    auto onlyPixels = addLayer<GroupLayer>(clip, "only pixels");
    onlyPixels->children = {pixels->id()};
    auto fromZero = addLayer<GroupLayer>(clip, "from zero");
    // This group has no children, so its answer of 1 below comes from the start frame alone; a
    // start of 0 is reported as frame 1.
    fromZero->startFrame = 0;
    auto mixed = addLayer<GroupLayer>(clip, "mixed");
    // The pixel layer has no first frame and "missing" names no layer; neither hides the 5 that
    // comes from late.
    mixed->children = {pixels->id(), late->id(), g("missing")};
    auto self = addLayer<GroupLayer>(clip, "self");
    // A group that contains itself must not send the search round forever; it ends with no frame.
    self->children = {g("self")};

    EXPECT_EQ(clip.getFirstFrame(*late), 5);
    EXPECT_EQ(clip.getFirstFrame(*empty), std::nullopt);
    EXPECT_EQ(clip.getFirstFrame(*pixels), std::nullopt);
    EXPECT_EQ(clip.getFirstFrame(*onlyPixels), std::nullopt);
    EXPECT_EQ(clip.getFirstFrame(*fromZero), 1);
    EXPECT_EQ(clip.getFirstFrame(*mixed), 5);
    EXPECT_EQ(clip.getFirstFrame(*self), std::nullopt);
    ASSERT_TRUE(clip.cachedData);
    // "No first frame" is cached as well. The key has to be tested apart from the value, since an
    // entry holding nullopt differs from a layer not yet asked about.
    ASSERT_TRUE(clip.cachedData->firstFramesPerLayer.contains(onlyPixels->id()));
    EXPECT_EQ(clip.cachedData->firstFramesPerLayer.at(onlyPixels->id()), std::nullopt);

    // The cached answer holds until the clip drops its cache.
    clip.getDrawing(late->drawings.front())->start = 2;
    EXPECT_EQ(clip.getFirstFrame(*late), 5);
    clip.cachedData.reset();
    EXPECT_EQ(clip.getFirstFrame(*late), 2);
}

TEST(LastDrawing, TheLastThatStartsBeforeTheFrame) {
    AnimationClip clip(g("clip"));
    const auto layer = timelineWith(clip, "L", {{1, 2}, {4, 7}, {9, 9}});
    struct Case {
        int64_t frame;
        std::optional<int64_t> start;
    };
    // The start must lie strictly before the frame: frame 4 still gives the drawing from 1, and
    // frame 5 is the first to give the one from 4. Ends play no part, so frame 99 gives the
    // drawing 9 to 9.
    for (const Case c : {Case{1, std::nullopt}, Case{2, 1}, Case{4, 1}, Case{5, 4}, Case{9, 4}, Case{10, 9}, Case{99, 9}}) {
        const auto d = layer->findLastDrawing(c.frame, clip);
        // Turns a null result into nullopt, so that frame 1, with nothing before it, compares like
        // the others.
        EXPECT_EQ(d ? std::optional<int64_t>(d->start) : std::nullopt, c.start) << "before frame " << c.frame;
    }
    EXPECT_FALSE(timelineWith(clip, "empty", {})->findLastDrawing(5, clip));
}

TEST(MergeableAsVector, OpacityBlendingEffectsClippingCornersAndTrim) {
    VectorLayer vector(g("v"));
    // The untouched layer must be mergeable first, or the failures below would prove nothing about
    // the changes.
    EXPECT_TRUE(vector.isMergeableAsVector());
    vector.blendMode = BlendMode::passthrough;
    EXPECT_TRUE(vector.isMergeableAsVector());
    // Each entry makes a single change, enough on its own to rule out merging; opacity has no
    // tolerance, as 0.999 already counts.
    const std::vector<std::function<void(VectorLayer&)>> vectorBreaks = {
        [](VectorLayer& l) { l.opacity = 0.999f; },
        [](VectorLayer& l) { l.effects = std::vector<GUID>{g("drop shadow")}; },
        [](VectorLayer& l) { l.blendMode = BlendMode::multiply; },
        [](VectorLayer& l) { l.maskingData.clipping = true; },
        [](VectorLayer& l) {
            l.keyframes = KeyframeData{};
            // The channel holds no keyframes, yet its presence is enough.
            l.keyframes->set(KeyframeChannel::channel("op"), KeyframeChannelData{});
        },
    };
    for (size_t i = 0; i < vectorBreaks.size(); ++i) {
        // A fresh layer for every change, so that one change cannot mask the next.
        VectorLayer l(g("v"));
        vectorBreaks[i](l);
        EXPECT_FALSE(l.isMergeableAsVector()) << "vector change " << i;
    }
    PathLayer path(g("p"));
    EXPECT_TRUE(path.isMergeableAsVector());
    const std::vector<std::function<void(PathLayer&)>> pathBreaks = {
        [](PathLayer& l) { l.endTrim = 0.9f; },
        [](PathLayer& l) { l.startTrim = 0.1f; },
        [](PathLayer& l) { l.opacity = 0.5f; },
        [](PathLayer& l) { l.path.cornerRadius[{0, 0}] = 2; },
        [](PathLayer& l) {
            KeyframeChannelData channel;
            // Unlike the vector case, this channel holds a real keyframe, at frame 0 with the
            // value 1.
            channel.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{1.0f}, 0);
            l.keyframes = KeyframeData{};
            l.keyframes->set(KeyframeChannel::channel("sW"), channel);
        },
    };
    for (size_t i = 0; i < pathBreaks.size(); ++i) {
        PathLayer l(g("p"));
        pathBreaks[i](l);
        EXPECT_FALSE(l.isMergeableAsVector()) << "path change " << i;
    }
}

}  // namespace
}  // namespace pemlark::drawing_queries_test
