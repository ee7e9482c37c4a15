/*
 * Checks how a clip is read from and written to its JSON document, and how the repair mends
 * references between layers, groups and drawings. The coding tests put document text together
 * around a small valid clip and decode it, or encode a clip and read it back. Decoding a document
 * with layers ends in the repair, while one without layers skips it, so the layer order shows
 * whether it ran. The repair tests call it directly on clips built in memory, break references
 * through shared pointers, and then look at the same objects. One helper walks the repaired tree
 * independently to confirm the nesting bound.
 */
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/values/GroupDepth.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemlark {
namespace {

using test::g;

// A clip document of the version with the given extra members ("tF", "ma", "dr", "ly"...).
std::string clipDocument(int64_t version, const std::string& extra, bool withCamera = true) {
    // The hierarchy comes from its own encoder, so the text keeps to that format by itself. The
    // order names L1, which a test may supply as a layer, and GONE, which no test supplies, so a
    // repair shows as GONE dropping out of the order.
    std::string text = R"({"v":)" + std::to_string(version) +
                       R"(,"lMD":"2024-03-05T14:07:09Z","id":"CLIP","na":"Walk","cD":"2023-01-02T03:04:05Z",)"
                       R"("re":{"w":640,"h":480},"fr":12.0,"tH":)" +
                       transformHierarchyToJson(TransformHierarchy{}).dump() + R"(,"lO":["L1","GONE"])";
    // A null camera and an absent key differ to the decoder: null reads as no camera, while a
    // missing key fails the whole document.
    if (withCamera) text += R"(,"cL":null)";
    // The comma goes in together with the extra members, because a trailing comma would make the
    // text invalid JSON.
    if (!extra.empty()) text += "," + extra;
    return text + "}";
}

// Layers of several kinds share one list, so each is wrapped in AnyLayer; drawings are of one kind
// and are written bare. The given order is kept and repeated ids are written out, which the
// replace-by-id test relies on.
std::string layersMember(const std::vector<std::shared_ptr<BaseLayer>>& layers) {
    json::Value list = json::Value::array();
    for (const auto& layer : layers) list.push(AnyLayer(layer).toJson());
    return R"("ly":)" + list.dump();
}

std::string drawingsMember(const std::vector<std::shared_ptr<AnimationDrawing>>& drawings) {
    json::Value list = json::Value::array();
    for (const auto& drawing : drawings) list.push(drawing->toJson());
    return R"("dr":)" + list.dump();
}

// The version decides how a key is treated: tF is ignored in version 0 and required in version 3,
// and ma is ignored in version 4 and read in version 5. So version 4 with tF 7 and one marker
// gives frame 7 and no markers, while version 0 with tF 7 gives frame 1.
TEST(ClipCodingTest, VersionsDecideWhichKeysAreRead) {
    const std::string marker = R"("ma":[{"v":1,"s":1,"e":2,"cm":"x","cl":null}])";
    struct Case {
        const char* label;
        std::string text;
        bool ok;
        int64_t thumbFrame;
        size_t markers;
    };
    // The last two columns are compared for accepted documents only, so the zeros in refused rows
    // carry no meaning. A refusal covers the whole clip: one layer of an unknown kind or one
    // incomplete drawing is enough, whereas dr and ly may be null.
    const Case cases[] = {
        {"version 2 without tF", clipDocument(2, ""), true, 1, 0},
        {"version 3 without tF", clipDocument(3, ""), false, 0, 0},
        {"version 4 ignores ma", clipDocument(4, R"("tF":7,)" + marker), true, 7, 0},
        {"version 5", clipDocument(5, R"("tF":7,)" + marker), true, 7, 1},
        {"version 6", clipDocument(6, R"("tF":7,)" + marker), false, 0, 0},
        {"version 0 reads like 2", clipDocument(0, R"("tF":7)"), true, 1, 0},
        {"no cL key", clipDocument(2, "", false), false, 0, 0},
        {"unknown keys", clipDocument(2, R"("zz":[1,2])"), true, 1, 0},
        {"dr and ly null", clipDocument(2, R"("dr":null,"ly":null)"), true, 1, 0},
        {"ly not an array", clipDocument(2, R"("ly":{"a":1})"), false, 0, 0},
        {"a layer of no kind", clipDocument(2, R"("ly":[{"v":1,"t":55,"l":{}}])"), false, 0, 0},
        {"a broken drawing", clipDocument(2, R"("dr":[{"v":1}])"), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto clip = AnimationClipCoding::decode(test::parsed(c.text));
        // An assertion rather than an expectation, so that a mismatch ends the test before the
        // lines below read a clip out of a failed result. Rows that are meant to fail leave
        // through the continue.
        ASSERT_EQ(clip.ok(), c.ok) << (clip.ok() ? "" : clip.error().message);
        if (!clip.ok()) continue;
        EXPECT_EQ((*clip)->data.thumbFrame, c.thumbFrame);
        EXPECT_EQ((*clip)->data.markers.size(), c.markers);
        EXPECT_FALSE((*clip)->data.cameraLayer);
        EXPECT_EQ((*clip)->data.animationLayerOrder.size(), 2u) << "no layers, no repair";
    }
    // A version above 5 is reported under its own code, so a caller can tell a document that is
    // too new from a damaged one.
    auto six = AnimationClipCoding::decode(test::parsed(clipDocument(6, "")));
    ASSERT_FALSE(six.ok());
    EXPECT_EQ(six.error().code, ErrorCode::unsupportedVersion);
}

// A damaged file's thumbnail frame is read from frame 1, as its command sets it, and a marker's
// frames within the stored frames, so that the ruler's differences of them stay in the Int range;
// the clip's settings document reads its thumbnail frame alike.
TEST(ClipCodingTest, TheThumbnailFrameAndMarkersAreReadWithinTheStoredFrames) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max(), MIN = std::numeric_limits<int64_t>::min();
    constexpr int64_t EDGE = MAX_STORED_FRAME;
    struct Case {
        int64_t stored;
        int64_t thumbFrame, markerFrame;  // as read
    };
    // Thumbnail frames are held to 1..EDGE and marker frames to -EDGE..EDGE; a value outside moves
    // to the nearest limit and is not refused. MIN becomes 1 and -EDGE, 0 becomes 1 as a thumbnail
    // but stays 0 in a marker, and 7 passes unchanged. The values one step past each edge catch a
    // limit that is off by one.
    const Case cases[] = {{MAX, EDGE, EDGE},       {MIN, 1, -EDGE}, {EDGE + 1, EDGE, EDGE}, {-EDGE - 1, 1, -EDGE},
                          {EDGE, EDGE, EDGE}, {-EDGE, 1, -EDGE}, {0, 1, 0},               {7, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string n = std::to_string(c.stored);
        // The number is written as text, so the extremes of int64_t pass through the JSON reader
        // as well before the limits apply.
        const std::string marker = R"("ma":[{"v":1,"s":)" + n + R"(,"e":)" + n + R"(,"cm":"x","cl":null}])";
        auto clip = AnimationClipCoding::decode(test::parsed(clipDocument(5, R"("tF":)" + n + "," + marker)));
        ASSERT_TRUE(clip.ok()) << clip.error().message;
        EXPECT_EQ((*clip)->data.thumbFrame, c.thumbFrame);
        ASSERT_EQ((*clip)->data.markers.size(), 1u);
        EXPECT_EQ((*clip)->data.markers[0].startFrame, c.markerFrame);
        EXPECT_EQ((*clip)->data.markers[0].endFrame, c.markerFrame);
        // The settings document carries no version of its own, yet tF and ma are read from it as
        // they are from a version 5 clip.
        auto data = AnimationClipCoding::decodeData(test::parsed(R"({"fr":1.0,"tH":{"v":1,"r":[],"c":[]},"lO":[],"tF":)" +
                                                                 n + "," + marker + "}"));
        ASSERT_TRUE(data.ok()) << data.error().message;
        EXPECT_EQ(data->thumbFrame, c.thumbFrame);
    }
}

// The drawing is added to show that encode leaves drawings out: dr and ly are not among the
// expected keys, and the clip read back has neither. As no layers come back, the repair does not
// run, so the references to A and CAM survive although the clip has no such layers.
TEST(ClipCodingTest, EncodedClipDecodesToTheSameClip) {
    AnimationClip clip(g("C"), "Scene 1", 30, Resolution{1920, 1080});
    clip.data.cameraLayer = g("CAM");
    clip.data.animationLayerOrder = {g("A"), g("CAM")};
    clip.data.thumbFrame = 4;
    clip.data.markers.push_back(FrameMarker{2, 5, "hi", RGBColor(1, 0, 0), true});
    // The fraction is there to be lost: 1700000000.75 is written to the second and comes back as
    // 1700000000. The creation date is set by the clip itself, so its check further down applies
    // floor to whatever it was.
    clip.setLastModifiedDate(Date{1700000000.75});
    clip.drawings.add(std::make_shared<AnimationDrawing>(g("D"), g("A"), 1, 2));
    const json::Value written = AnimationClipCoding::encode(clip);
    writeRecordForCheck("AnimationClip", written);
    EXPECT_EQ(test::keysOf(written),
              (std::set<std::string>{"v", "lMD", "id", "na", "cD", "re", "fr", "tH", "cL", "lO", "tF", "ma"}));
    auto read = AnimationClipCoding::decode(test::parsed(written.dump()));
    ASSERT_TRUE(read.ok()) << read.error().message;
    const AnimationClip& back = **read;
    EXPECT_EQ(back.id(), clip.id());
    EXPECT_EQ(back.name(), "Scene 1");
    EXPECT_EQ(back.resolution, clip.resolution);
    EXPECT_EQ(back.data, clip.data);
    EXPECT_EQ(back.lastModifiedDate().timeIntervalSince1970, 1700000000.0) << "dates are cut to the second";
    EXPECT_EQ(back.createdDate().timeIntervalSince1970, std::floor(clip.createdDate().timeIntervalSince1970));
    // The encoder writes version 5, the newest that decode accepts. The clip remembers the version
    // it came from because the repair treats version 1 clips differently.
    EXPECT_EQ(back.loadedFromSerializationVersion, 5);
    EXPECT_TRUE(back.drawings.empty());
    EXPECT_TRUE(back.layers.empty());
}

// Unlike the clip document, which fails without a cL key, the settings document leaves the key out
// for a missing camera and accepts that when reading. The hierarchy stays required: the last
// document here lacks tH and is refused.
TEST(ClipCodingTest, SettingsDocumentLeavesOutAMissingCamera) {
    AnimationClip::Data data;
    data.fps = 8;
    data.animationLayerOrder = {g("A")};
    const json::Value written = AnimationClipCoding::encodeData(data);
    EXPECT_EQ(written.find("cL"), nullptr);
    auto read = AnimationClipCoding::decodeData(written);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, data);
    data.cameraLayer = g("CAM");
    EXPECT_EQ(*AnimationClipCoding::decodeData(AnimationClipCoding::encodeData(data)), data);
    EXPECT_FALSE(AnimationClipCoding::decodeData(test::parsed(R"({"fr":1.0,"lO":[],"tF":1,"ma":[]})")).ok());
}

// Handles are written as version 1. Version 0 is still read, version 2 is refused, and so is a
// handle without an id.
TEST(ClipCodingTest, HandleVersions) {
    EXPECT_EQ(AnimationClipCoding::encodeHandle({g("X")}).dump(), R"({"v":1,"id":"X"})");
    EXPECT_TRUE(AnimationClipCoding::decodeHandle(test::parsed(R"({"v":0,"id":"X"})")).ok());
    EXPECT_FALSE(AnimationClipCoding::decodeHandle(test::parsed(R"({"v":2,"id":"X"})")).ok());
    EXPECT_FALSE(AnimationClipCoding::decodeHandle(test::parsed(R"({"v":1})")).ok());
}

// Each list holds one id twice and the later entry wins: three layers leave two with L1 named
// second, and two drawings leave one that starts at 3. With layers present the order shrinks from
// L1 and GONE to L1 alone.
TEST(ClipCodingTest, DocumentLayersAndDrawingsReplaceByIdAndRunTheRepair) {
    auto first = std::make_shared<BackgroundLayer>(g("L1"));
    first->name = "first";
    auto second = std::make_shared<BackgroundLayer>(g("L1"));
    second->name = "second";
    auto group = std::make_shared<PlaceholderLayer>(g("P"));
    auto drawingA = std::make_shared<AnimationDrawing>(g("D"), std::nullopt, 1, 1);
    auto drawingB = std::make_shared<AnimationDrawing>(g("D"), g("L1"), 3, 4);

    auto withLayers = AnimationClipCoding::decode(
        test::parsed(clipDocument(5, R"("tF":1,"ma":[],)" + layersMember({first, group, second}))));
    ASSERT_TRUE(withLayers.ok()) << withLayers.error().message;
    const AnimationClip& clip = **withLayers;
    EXPECT_EQ(clip.layers.count(), 2);
    EXPECT_EQ(clip.layers[g("L1")]->name, "second");
    // Replacing has to take the first L1 out of the counts too, or this would say two backgrounds
    // while the clip holds one.
    EXPECT_EQ(clip.layers.typeCounts()[static_cast<size_t>(LayerType::background)], 1);
    EXPECT_EQ(clip.layers.typeCounts()[static_cast<size_t>(LayerType::placeholder)], 1);
    EXPECT_EQ(clip.data.animationLayerOrder, std::vector<GUID>{g("L1")}) << "the repair ran";
    EXPECT_TRUE(clip.drawings.empty());

    auto withDrawings = AnimationClipCoding::decode(
        test::parsed(clipDocument(5, R"("tF":1,"ma":[],)" + drawingsMember({drawingA, drawingB}))));
    ASSERT_TRUE(withDrawings.ok()) << withDrawings.error().message;
    EXPECT_EQ((*withDrawings)->drawings.count(), 1);
    EXPECT_EQ((*withDrawings)->drawings[g("D")]->start, 3);
    EXPECT_EQ((*withDrawings)->data.animationLayerOrder.size(), 2u) << "no layers, no repair";
}

// Repair on clips built in memory.
struct RepairClip {
    AnimationClip clip{g("CLIP")};
    // The clip and the caller hold the same object, so a test can set references after adding the
    // layer and see through its own pointer what the repair did.
    template <class L>
    std::shared_ptr<L> add(const char* id) {
        auto layer = std::make_shared<L>(g(id));
        clip.layers.add(layer);
        return layer;
    }
    std::shared_ptr<AnimationDrawing> drawing(const char* id, std::optional<GUID> layer) {
        auto d = std::make_shared<AnimationDrawing>(g(id), std::move(layer), 1, 1);
        clip.drawings.add(d);
        return d;
    }
    // The warnings the repair logs, one a line.
    std::string repair(std::optional<bool> lacking) {
        // The capture starts before the repair and lasts until the function returns. The argument
        // tells the repair whether some drawing lacks its layer id: with false it sets none, and
        // with nullopt it has to find out from the drawings.
        const test::LoggedLines log;
        repairMissingChildren(clip, lacking);
        std::string warnings;
        for (const std::string& warning : log.messages("WARNING")) warnings += warning + "\n";
        return warnings;
    }
};

// In a version 1 clip the camera found among the children of G is moved to the top-level order,
// which becomes G, CAM. From version 2 the same nesting is left as it is. The clip's reference to
// the camera holds either way.
TEST(ClipCodingTest, RepairMovesTheCameraOfVersionOneClipsOutOfItsGroup) {
    for (int64_t version : {1, 2}) {
        SCOPED_TRACE(version);
        RepairClip r;
        auto group = r.add<GroupLayer>("G");
        r.add<CameraLayer>("CAM");
        group->children = {g("CAM")};
        r.clip.data.animationLayerOrder = {g("G")};
        r.clip.data.cameraLayer = g("CAM");
        r.clip.loadedFromSerializationVersion = version;
        r.repair(false);
        if (version == 1) {
            EXPECT_EQ(r.clip.data.animationLayerOrder, (std::vector<GUID>{g("G"), g("CAM")}));
            EXPECT_TRUE(group->children.empty());
        } else {
            EXPECT_EQ(r.clip.data.animationLayerOrder, std::vector<GUID>{g("G")});
            EXPECT_EQ(group->children, std::vector<GUID>{g("CAM")});
        }
        EXPECT_EQ(r.clip.data.cameraLayer, g("CAM"));
    }
}

// There are two ways for the reference to be bad: BG exists but is no camera layer, and NONE is no
// layer at all. Both are cleared and not pointed elsewhere.
TEST(ClipCodingTest, RepairClearsCameraReferencesToOtherKindsOrNothing) {
    for (const char* camera : {"BG", "NONE"}) {
        SCOPED_TRACE(camera);
        RepairClip r;
        r.add<BackgroundLayer>("BG");
        r.clip.data.cameraLayer = g(camera);
        r.repair(false);
        EXPECT_FALSE(r.clip.data.cameraLayer);
    }
}

// Of X1, C and X2 only C exists, and C names H as its parent. The children list decides: C gets G
// as parent, and H gains no child from the old value. Two missing entries give one warning for the
// group. G is not in the top-level order, so the repair covers groups that nothing reaches.
TEST(ClipCodingTest, RepairFiltersGroupChildrenAndSetsTheirParent) {
    RepairClip r;
    auto group = r.add<GroupLayer>("G");
    auto other = r.add<GroupLayer>("H");
    auto child = r.add<BackgroundLayer>("C");
    child->parentGroupId = g("H");
    group->children = {g("X1"), g("C"), g("X2")};
    EXPECT_EQ(r.repair(false), "Group G has missing children. Removing the entries.\n");
    EXPECT_EQ(group->children, std::vector<GUID>{g("C")});
    EXPECT_EQ(child->parentGroupId, g("G"));
    EXPECT_EQ(r.repair(false), "") << "a second run changes nothing";
    EXPECT_TRUE(other->children.empty());
}

// Four edges go in: A to B, B to C, C to A and C to itself. Two must go, which leaves 4 - 2 = 2.
// The drawing holds A as well, so the cycle can be entered from the top-level order and from a
// drawing.
TEST(ClipCodingTest, RepairBreaksCyclesOfGroupsAndEnds) {
    RepairClip r;
    auto a = r.add<GroupLayer>("A");
    auto b = r.add<GroupLayer>("B");
    auto c = r.add<GroupLayer>("C");
    a->children = {g("B")};
    b->children = {g("C")};
    c->children = {g("A"), g("C")};
    r.clip.data.animationLayerOrder = {g("A")};
    auto drawing = r.drawing("D", std::nullopt);
    drawing->layers = {g("A")};
    const std::string printed = r.repair(false);
    EXPECT_FALSE(printed.empty());
    // Whichever edges were dropped, the groups form no cycle: every parent walk ends.
    for (const char* start : {"A", "B", "C"}) {
        std::set<GUID> seen;
        std::optional<GUID> at = g(start);
        while (at) {
            // The insert reports whether the id is new, so a parent cycle ends the test here
            // instead of looping for ever.
            ASSERT_TRUE(seen.insert(*at).second) << "parent cycle through " << at->text();
            auto layer = r.clip.layers[*at];
            at = layer ? layer->parentGroupId : std::nullopt;
        }
    }
    size_t edges = a->children.size() + b->children.size() + c->children.size();
    EXPECT_EQ(edges, 2u) << "the two edges that close a cycle are dropped";
    EXPECT_EQ(r.repair(false), "");
}

// The deepest group with children, counted as the repair counts: the groups around it, those
// that hold an animation layer counting for its drawings' content. Walked with an explicit stack.
int64_t deepestNonEmptyGroupLevel(const AnimationClip& clip, const std::vector<GUID>& roots) {
    // Stays -1 when no group with children is reached, which passes the comparison with the bound.
    int64_t deepest = -1;
    std::unordered_map<GUID, int64_t> level;
    std::vector<std::pair<GUID, int64_t>> stack;
    for (const GUID& id : roots) stack.emplace_back(id, 0);
    // An id is walked again when it turns up deeper than before, so the result follows the longest
    // path. In a cycle the level would keep rising and the walk would not end, so this must be
    // given a clip that has been repaired.
    while (!stack.empty()) {
        // The pair is copied, because pop_back destroys the entry that a reference would point to.
        const auto [id, at] = stack.back();
        stack.pop_back();
        if (const auto found = level.find(id); found != level.end() && found->second >= at) continue;
        level[id] = at;
        const auto layer = clip.layers[id];
        if (const auto* group = layerAs<GroupLayer>(layer.get()); group && !group->children.empty()) {
            deepest = std::max(deepest, at);
            for (const GUID& child : group->children) stack.emplace_back(child, at + 1);
        } else if (const auto* animation = layerAs<StandardAnimationLayer>(layer.get())) {
            // Content keeps the level of its animation layer, since neither that layer nor the
            // drawing is a group. With group A at level 0 holding S, S is at 1, and a group inside
            // one of its drawings is at 1 too.
            for (const GUID& drawing : animation->drawings)
                if (const auto d = clip.drawings[drawing])
                    for (const GUID& content : d->layers) stack.emplace_back(content, at);
        }
    }
    return deepest;
}

// Groups nested deeper than the bound are emptied where they pass it, with one sentence of
// damage; every layer stays in the clip. A tree within the bound, strays and cycles through
// drawings end the walk too.
TEST(ClipCodingTest, RepairEmptiesGroupsNestedDeeperThanTheBound) {
    // A chain of timeline groups from the top, count deep, the last holding a layer of its own;
    // returns the chain's ids from the top.
    const auto chain = [](RepairClip& r, const std::string& prefix, int64_t count, bool fromTop) {
        std::vector<GUID> ids;
        for (int64_t i = 0; i < count; ++i) ids.push_back(r.add<GroupLayer>((prefix + std::to_string(i)).c_str())->id());
        for (int64_t i = 0; i + 1 < count; ++i) layerAs<GroupLayer>(r.clip.layers[ids[size_t(i)]].get())->children = {ids[size_t(i + 1)]};
        // The leaf makes the last group count as non-empty, so a chain of count groups reaches
        // level count - 1.
        layerAs<GroupLayer>(r.clip.layers[ids.back()].get())->children = {r.add<BackgroundLayer>((prefix + "-leaf").c_str())->id()};
        if (fromTop) r.clip.data.animationLayerOrder.push_back(ids.front());
        return ids;
    };
    struct Case {
        const char* label;
        std::function<void(RepairClip&)> make;
        bool damaged;
    };
    const Case cases[] = {
        {"a chain of 3,000 groups", [&](RepairClip& r) { chain(r, "G", 3000, true); }, true},
        {"a chain as deep as the bound", [&](RepairClip& r) { chain(r, "G", MAX_GROUP_DEPTH, true); }, false},
        {"one deeper than the bound", [&](RepairClip& r) { chain(r, "G", MAX_GROUP_DEPTH + 1, true); }, true},
        {"timeline groups, then groups inside a drawing", [&](RepairClip& r) {
             // Counting runs on through the drawing: 200 groups outside and 100 inside make 300,
             // which is past the bound.
             const std::vector<GUID> outer = chain(r, "T", 200, true);
             auto animation = r.add<StandardAnimationLayer>("S");
             // This replaces the leaf that the chain gave its last group; the leaf itself stays in
             // the clip as a stray.
             layerAs<GroupLayer>(r.clip.layers[outer.back()].get())->children = {g("S")};
             const std::vector<GUID> inner = chain(r, "C", 100, false);
             animation->drawings = {g("D")};
             r.drawing("D", g("S"))->layers = {inner.front()};
         }, true},
        {"a stray chain no top-level layer reaches", [&](RepairClip& r) { chain(r, "X", 3000, false); }, false},
        {"a cycle through a drawing", [&](RepairClip& r) {
             // A holds S, S lists D, and D holds A again, so A sits inside itself although no
             // group lists it as a child. Each pass would add a level, and so the loop is reported
             // as nesting past the bound.
             auto group = r.add<GroupLayer>("A");
             auto animation = r.add<StandardAnimationLayer>("S");
             group->children = {g("S")};
             animation->drawings = {g("D")};
             r.drawing("D", g("S"))->layers = {g("A")};
             r.clip.data.animationLayerOrder = {g("A")};
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RepairClip r;
        c.make(r);
        const int64_t layers = r.clip.layers.count();
        r.repair(false);
        // Levels start at 0, so a chain exactly as deep as the bound ends at MAX_GROUP_DEPTH - 1
        // and passes.
        EXPECT_LT(deepestNonEmptyGroupLevel(r.clip, r.clip.data.animationLayerOrder), MAX_GROUP_DEPTH);
        EXPECT_EQ(r.clip.layers.count(), layers) << "every layer stays";
        // Asserted because the next check reads the first entry. The stray chain expects no damage
        // sentence, yet the sampled walk below holds it to the bound as well.
        ASSERT_EQ(r.clip.damageFoundOnLoad.size(), c.damaged ? 1u : 0u);
        if (c.damaged) {
            EXPECT_NE(r.clip.damageFoundOnLoad[0].find("deeper than " + std::to_string(MAX_GROUP_DEPTH)), std::string::npos)
                << r.clip.damageFoundOnLoad[0];
        }
        // Groups of the clip, reached or not (every 97th), hold trees within the bound.
        size_t seen = 0;
        // Other layers stop at the first half of the condition, so the counter rises for groups
        // alone and the first group met is checked in any case. Among 3,000 groups this makes 31
        // walks, where walking from every group would be slow.
        for (const auto& [id, layer] : r.clip.layers) {
            if (!layerAs<GroupLayer>(layer.get()) || seen++ % 97 != 0) continue;
            ASSERT_LT(deepestNonEmptyGroupLevel(r.clip, {id}), MAX_GROUP_DEPTH) << id.text();
        }
    }
    // Within the bound nothing changes: the chain keeps every child.
    RepairClip kept;
    const std::vector<GUID> ids = chain(kept, "K", MAX_GROUP_DEPTH, true);
    kept.repair(false);
    EXPECT_EQ(layerAs<GroupLayer>(kept.clip.layers[ids.back()].get())->children, std::vector<GUID>{g("K-leaf")});
    EXPECT_TRUE(kept.clip.damageFoundOnLoad.empty());
}

// D1 holds G, G holds IN and IN holds LEAF, and all three must end up naming D1, so the id is
// passed down through nested groups, the hidden one included. The ids MISSING and GONE are dropped
// from their lists. No layer lists D3, so it stays without a layer.
TEST(ClipCodingTest, RepairRestoresDrawingReferences) {
    RepairClip r;
    auto layer = r.add<StandardAnimationLayer>("L");
    auto group = r.add<GroupLayer>("G");
    auto inner = r.add<GroupLayer>("IN");
    auto leaf = r.add<BackgroundLayer>("LEAF");
    inner->visible = false;
    group->children = {g("IN")};
    inner->children = {g("LEAF")};
    layer->drawings = {g("D1"), g("MISSING"), g("D2")};
    auto d1 = r.drawing("D1", std::nullopt);
    // This layer id is set but wrong. The list in L decides, so it is overwritten with L and not
    // just filled in where empty.
    auto d2 = r.drawing("D2", g("ELSEWHERE"));
    auto loose = r.drawing("D3", std::nullopt);
    d1->layers = {g("GONE"), g("G")};

    // The decoder said no drawing lacks a layer id: none is set.
    RepairClip told;
    // Here D is also listed by L and lacks its layer id, but the gap stays open: false is taken at
    // its word and not checked against the drawings.
    auto toldLayer = told.add<StandardAnimationLayer>("L");
    toldLayer->drawings = {g("D")};
    auto toldDrawing = told.drawing("D", std::nullopt);
    told.repair(false);
    EXPECT_FALSE(toldDrawing->layerId);

    EXPECT_EQ(r.repair(std::nullopt), "");
    EXPECT_EQ(layer->drawings, (std::vector<GUID>{g("D1"), g("D2")}));
    EXPECT_EQ(d1->layerId, g("L"));
    EXPECT_EQ(d2->layerId, g("L")) << "every listed drawing is given its layer";
    EXPECT_FALSE(loose->layerId);
    EXPECT_EQ(d1->layers, std::vector<GUID>{g("G")});
    for (const auto& l : {std::shared_ptr<BaseLayer>(group), std::shared_ptr<BaseLayer>(inner), std::shared_ptr<BaseLayer>(leaf)})
        EXPECT_EQ(l->drawingId, g("D1")) << l->id().text();
}

// Decoding skips the repair for a clip without layers, but a direct call does work on one. With
// nothing left to refer to, the order, the camera, the hierarchy roots and the drawing's content
// are emptied, while the drawing itself stays.
TEST(ClipCodingTest, RepairOfAClipWithoutLayersEmptiesItsReferences) {
    RepairClip r;
    r.clip.data.animationLayerOrder = {g("A")};
    r.clip.data.cameraLayer = g("CAM");
    r.clip.data.transformHierarchy.roots = {g("A")};
    auto d = r.drawing("D", std::nullopt);
    d->layers = {g("A")};
    r.repair(std::nullopt);
    EXPECT_TRUE(r.clip.data.animationLayerOrder.empty());
    EXPECT_FALSE(r.clip.data.cameraLayer);
    EXPECT_TRUE(r.clip.data.transformHierarchy.roots.empty());
    EXPECT_TRUE(d->layers.empty());
    EXPECT_EQ(r.clip.drawings.count(), 1);
}

}  // namespace
}  // namespace pemlark
