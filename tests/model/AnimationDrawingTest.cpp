/*
 * Tests how drawings are ordered, searched, queried and stored. Layer lists are flattened into
 * render order, frames are looked up by binary search in a list of drawing ids, and records are
 * written and read back in several versions. Drawings and groups hold only ids, which are resolved
 * through the clip passed to each call, so many cases use ids that resolve to nothing. The frame
 * search is also compared with a simple linear walk over random layouts.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "tests/testkit/ModelTestSupport.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pemlark::animation_drawing_test {
namespace {

using test::addLayer;
using test::g;

// Both frames belong to the drawing: start 5 and end 5 make a drawing of length 1.
std::shared_ptr<AnimationDrawing> addDrawing(AnimationClip& clip, const char* id, int64_t start, int64_t end) {
    auto d = std::make_shared<AnimationDrawing>(g(id), g("layer"), start, end);
    clip.drawings.add(d);
    return d;
}

TEST(Flatten, GroupsExpandInRenderOrder) {
    AnimationClip clip(g("clip"));
    addLayer<PixelLayer>(clip, "A");
    addLayer<PixelLayer>(clip, "B");
    addLayer<PixelLayer>(clip, "C");
    addLayer<PixelLayer>(clip, "D");
    auto gl = addLayer<GroupLayer>(clip, "G");
    auto h = addLayer<GroupLayer>(clip, "H");
    gl->children = {g("B"), g("H")};
    h->children = {g("C")};
    using Ids = std::vector<GUID>;
    // A group comes after its content: G gives B, then H's child C, then H, and last G itself.
    EXPECT_EQ(flatten({g("A"), g("G"), g("D")}, clip, true), (Ids{g("A"), g("B"), g("C"), g("H"), g("G"), g("D")}));
    EXPECT_EQ(flatten({g("A"), g("X")}, clip, true), (Ids{g("A"), g("X")}));
    // The unknown id X is kept in the list above, which has no group, but is left out here, where
    // a group is expanded.
    EXPECT_EQ(flatten({g("G"), g("X")}, clip, true), (Ids{g("B"), g("C"), g("H"), g("G")}));
    EXPECT_TRUE(flatten({}, clip, true).empty());
    h->visible = false;
    // With the last argument true, a hidden group disappears along with its children, so C is
    // missing too. With false, visibility is ignored.
    EXPECT_EQ(flatten({g("G")}, clip, true), (Ids{g("B"), g("G")}));
    EXPECT_EQ(flatten({g("G")}, clip, false), (Ids{g("B"), g("C"), g("H"), g("G")}));
    auto empty = addLayer<GroupLayer>(clip, "E");
    EXPECT_EQ(flatten({g("E")}, clip, true), (Ids{g("E")}));
    // A group that contains itself, or a cycle through two groups, ends.
    empty->children = {g("A"), g("E")};
    EXPECT_EQ(flatten({g("E")}, clip, true), (Ids{g("A"), g("E")}));
    h->visible = true;
    h->children = {g("C"), g("G")};
    // G is already being expanded when H lists it as a child, so it is not entered again and
    // appears once, at the end.
    EXPECT_EQ(flatten({g("G")}, clip, true), (Ids{g("B"), g("C"), g("H"), g("G")}));
}

TEST(AnimationDrawing, FrameSearch) {
    AnimationClip clip(g("clip"));
    addDrawing(clip, "A", 1, 3);
    addDrawing(clip, "B", 6, 8);
    const std::vector<GUID> ids{g("A"), g("B")};
    struct Case {
        int64_t frame;
        DrawingIndex expected;
    };
    // The flag is true when no drawing covers the frame, and the index is then the place where one
    // would be inserted. With A on 1 to 3 and B on 6 to 8, frame 4 gives {1, true}, frame 6 gives
    // {1, false} and frame 9, past the end, gives {2, true}.
    for (const Case& c : {Case{2, {0, false}}, Case{4, {1, true}}, Case{9, {2, true}}, Case{6, {1, false}},
                          Case{0, {0, true}}, Case{8, {1, false}}, Case{1, {0, false}}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(binarySearchIndexOfFrameIn(ids, c.frame, clip), c.expected);
    }
    EXPECT_EQ(binarySearchIndexOfFrameIn({}, 3, clip), (DrawingIndex{0, true}));
    const std::vector<GUID> withMissing{g("A"), g("missing"), g("B")};
    // A covers frame 2, but the id without a drawing makes the search give up with {0, true}.
    EXPECT_EQ(binarySearchIndexOfFrameIn(withMissing, 2, clip), (DrawingIndex{0, true}));
    const auto one = addDrawing(clip, "C", 5, 5);
    EXPECT_EQ(one->length(), 1);
    const std::vector<GUID> single{g("C")};
    EXPECT_EQ(binarySearchIndexOfFrameIn(single, 5, clip), (DrawingIndex{0, false}));
    EXPECT_EQ(binarySearchIndexOfFrameIn(single, 4, clip), (DrawingIndex{0, true}));
    EXPECT_EQ(binarySearchIndexOfFrameIn(single, 6, clip), (DrawingIndex{1, true}));
    // Against a linear walk over many random layouts.
    std::mt19937 rng(21);
    for (int round = 0; round < 100; ++round) {
        AnimationClip c(g("c"));
        std::vector<GUID> list;
        int64_t at = 1 + static_cast<int64_t>(rng() % 3);
        // The bound is drawn again on each pass; the list ends up with between one and eight
        // drawings.
        for (int i = 0; i < 1 + static_cast<int>(rng() % 8); ++i) {
            const int64_t len = 1 + static_cast<int64_t>(rng() % 4);
            const std::string id = "d" + std::to_string(i);
            addDrawing(c, id.c_str(), at, at + len - 1);
            list.push_back(GUID(id));
            // The gap is 0 to 2 frames, so some drawings touch and others leave empty frames
            // between them.
            at += len + static_cast<int64_t>(rng() % 3);
        }
        // Starts before the first possible drawing and runs past the last one, so both ends are
        // covered.
        for (int64_t f = 0; f <= at + 2; ++f) {
            DrawingIndex expected{static_cast<int64_t>(list.size()), true};
            for (size_t i = 0; i < list.size(); ++i) {
                const auto d = c.getDrawing(list[i]);
                // The drawings are in ascending order, so the first one starting after the frame
                // shows that the frame lies in the gap before it.
                if (f < d->start) { expected = {static_cast<int64_t>(i), true}; break; }
                if (f <= d->end) { expected = {static_cast<int64_t>(i), false}; break; }
            }
            ASSERT_EQ(binarySearchIndexOfFrameIn(list, f, c), expected) << f;
        }
    }
}

TEST(AnimationDrawing, Queries) {
    AnimationClip clip(g("clip"));
    auto placeholder = addLayer<PlaceholderLayer>(clip, "P");
    auto pixel = addLayer<PixelLayer>(clip, "X");
    auto group = addLayer<GroupLayer>(clip, "G");
    AnimationDrawing d(g("D"), std::nullopt, 1, 4);
    EXPECT_TRUE(d.isEmpty(clip));
    EXPECT_FALSE(d.containsMultipleDrawingLayers(clip));
    // Adding a layer also sets the layer's drawing id and stamps the drawing's modification date.
    d.add(*placeholder);
    EXPECT_EQ(placeholder->drawingId, g("D"));
    EXPECT_GT(d.lastModifiedDate.timeIntervalSince1970, 0);
    // A placeholder does not count as content, but below an id with no layer behind it does.
    EXPECT_TRUE(d.isEmpty(clip));
    d.layers.push_back(g("missing"));
    EXPECT_FALSE(d.isEmpty(clip));
    d.layers = {g("P"), g("X")};
    EXPECT_FALSE(d.isEmpty(clip));
    EXPECT_TRUE(d.containsMultipleDrawingLayers(clip));
    d.layers = {g("G")};
    // An empty group adds no drawing layer. Once it has two children, those are counted through
    // it.
    EXPECT_FALSE(d.containsMultipleDrawingLayers(clip));
    group->children = {g("X"), g("P")};
    EXPECT_TRUE(d.containsMultipleDrawingLayers(clip));
    d.layers = {g("missing")};
    EXPECT_FALSE(d.containsMultipleDrawingLayers(clip));

    // The latest date: an effect of a content layer inside a group.
    d.layers = {g("G")};
    d.lastModifiedDate = Date{10};
    group->lastModifiedDate = Date{20};
    pixel->lastModifiedDate = Date{30};
    placeholder->lastModifiedDate = Date{5};
    // The highest of the dates 10, 20, 30 and 5, found through the group.
    EXPECT_EQ(d.calculateLastModifiedDate(clip), Date{30});
    auto effect = addLayer<SpinEffect>(clip, "S");
    effect->lastModifiedDate = Date{40};
    // The effect id without a layer is skipped, and the search continues to S.
    pixel->effects = std::vector<GUID>{g("nope"), g("S")};
    EXPECT_EQ(d.calculateLastModifiedDate(clip), Date{40});
}

// Returns an error both for text that is not JSON and for JSON that is not a valid record.
Result<std::shared_ptr<AnimationDrawing>> parse(const char* text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return AnimationDrawing::fromJson(*v);
}

TEST(AnimationDrawing, RecordsPerVersion) {
    AnimationDrawing d(g("D"), std::nullopt, 2, 9);
    // The exact text fixes the order of the keys, and shows that a missing layer id is written as
    // null rather than left out.
    EXPECT_EQ(d.toJson().dump(), R"({"v":3,"id":"D","l":null,"s":2,"e":9,"ly":[],"lMD":"1970-01-01T00:00:00Z"})");
    writeRecordForCheck("drawing", d.toJson());
    d.layerId = g("L");
    d.layers = {g("a"), g("b")};
    d.lastModifiedDate = Date{1700000000};
    auto back = AnimationDrawing::fromJson(*json::parse(d.toJson().dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->toJson().dump(), d.toJson().dump());
    writeRecordForCheck("drawing", d.toJson());

    // Version 1 has neither a layer id nor a date; they read as none and as date 0.
    auto v1 = parse(R"({"v":1,"id":"D","s":1,"e":2,"ly":[]})");
    ASSERT_TRUE(v1);
    EXPECT_EQ((*v1)->layerId, std::nullopt);
    EXPECT_EQ((*v1)->lastModifiedDate, Date{0});
    // Version 2 needs the layer key but not the date, which is required from version 3 on.
    auto v2 = parse(R"({"v":2,"id":"D","l":"L","s":1,"e":2,"ly":["x"]})");
    ASSERT_TRUE(v2);
    EXPECT_EQ((*v2)->layerId, g("L"));
    for (const char* bad : {R"({"v":2,"id":"D","s":1,"e":2,"ly":[]})", R"({"v":3,"id":"D","l":null,"s":1,"e":2,"ly":[]})",
                            R"({"v":4,"id":"D","l":null,"s":1,"e":2,"ly":[],"lMD":"1970-01-01T00:00:00Z"})",
                            R"({"v":3,"id":"D","l":null,"e":2,"ly":[],"lMD":"1970-01-01T00:00:00Z"})",
                            R"({"v":3,"id":"D","l":null,"s":1.5,"e":2,"ly":[],"lMD":"1970-01-01T00:00:00Z"})",
                            R"({"v":3,"id":"D","l":7,"s":1,"e":2,"ly":[],"lMD":"1970-01-01T00:00:00Z"})",
                            R"({"v":3,"l":null,"s":1,"e":2,"ly":[],"lMD":"1970-01-01T00:00:00Z"})", "[]",
                            // Frames past 2^53 either side.
                            R"({"v":3,"id":"D","l":null,"s":-9223372036854775808,"e":2,"ly":[],"lMD":"1970-01-01T00:00:00Z"})",
                            R"({"v":3,"id":"D","l":null,"s":1,"e":9223372036854775807,"ly":[],"lMD":"1970-01-01T00:00:00Z"})",
                            R"({"v":3,"id":"D","l":null,"s":9007199254740993,"e":9007199254740993,"ly":[],"lMD":"1970-01-01T00:00:00Z"})"})
        EXPECT_FALSE(parse(bad)) << bad;
    auto widest = parse(R"({"v":3,"id":"D","l":null,"s":-9007199254740992,"e":9007199254740992,"ly":[],"lMD":"1970-01-01T00:00:00Z"})");
    ASSERT_TRUE(widest) << "frames at 2^53 read";
    // From -2^53 to 2^53, counting both ends, is 2 * 2^53 + 1 frames, which still fits in 64 bits.
    EXPECT_EQ((*widest)->length(), 2 * AnimationDrawing::MAX_FRAME + 1);
}

}  // namespace
}  // namespace pemlark::animation_drawing_test
