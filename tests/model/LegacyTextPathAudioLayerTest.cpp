// Older layer records of the text, path and audio clip kinds: the fixture files of every version
// and the edge cases of paths and of audio clip references.
#include "tests/model/LegacyLayerDecodingTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::legacy_layer_decoding_test {
namespace {

// Version 1 is checked down to its channels; versions 2 to 4 carry just the required keys, so
// their cases pin down the defaults.
TEST_F(LegacyLayerFiles, TextLayersOfEveryVersion) {
    const auto v1 = read<TextLayer>("text-v1");
    ASSERT_TRUE(v1);
    EXPECT_FLOAT_EQ(v1->opacity, 0.5f);
    EXPECT_EQ(v1->blendMode, BlendMode::multiply);
    expectMovingTransform(*v1, v1->transform);
    EXPECT_EQ(v1->text, "Hello");
    // The plain colour equals the first value of the "co" channel: a property with several
    // keyframes sets both the channel and the plain value.
    EXPECT_EQ(v1->color, (RGBAColor{1, 0, 0, 1}));
    EXPECT_EQ(valuesOf<RGBAColor>(*v1, KC::channel("co")), (std::vector<RGBAColor>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
    EXPECT_EQ(v1->strokeColor, (RGBAColor{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(v1->strokeWidth, 0.1f);
    EXPECT_EQ(v1->alignment, TextAlignment::center);
    // Records below version 4 keep the font in separate "ty", "wg" and "st" keys, while the layer
    // has a single name, so decoding has to join family, weight and style.
    EXPECT_EQ(v1->fontName, "System Font Bold Italic") << "the system font by its label, no font lookup";
    EXPECT_FLOAT_EQ(v1->fontSize, 40);
    EXPECT_FLOAT_EQ(v1->lineSpacing, 1.5f);
    EXPECT_FLOAT_EQ(v1->letterSpacing, 0);
    EXPECT_FLOAT_EQ(v1->endTrim, 0.5f);
    EXPECT_EQ(v1->lineBreakMode, TextLayer::LineBreakMode::autoBreak);
    EXPECT_FLOAT_EQ(v1->lineBreakWidth, 300) << "the first keyframe's width, whatever follows";
    // The list is complete, so it also shows that the line break width gets no channel, although
    // its property in the record can hold keyframes.
    EXPECT_EQ(channelNames(*v1), (std::vector<std::string>{"co", "fs", "les", "op", "pos", "sw"}));

    struct Case {
        const char* file;
        const char* text;
        const char* fontName;
        float fontSize;
        float lineBreakWidth;
    };
    // Only the required keys: every other property at its default and no channel.
    const Case cases[] = {
        {"text-v2", "Hi", "System Font Regular", 72, 250},
        {"text-v3", "Hey", "System Font Light", 20, 120.5f},
        {"text-v4", "Yo", "Courier", 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto t = read<TextLayer>(c.file);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text, c.text);
        EXPECT_EQ(t->fontName, c.fontName);
        EXPECT_FLOAT_EQ(t->fontSize, c.fontSize);
        // The width is kept even though the mode is manualBreak, as 250 is for text-v2.
        EXPECT_FLOAT_EQ(t->lineBreakWidth, c.lineBreakWidth);
        EXPECT_FLOAT_EQ(t->opacity, 1);
        EXPECT_EQ(t->blendMode, BlendMode::normal);
        EXPECT_EQ(t->color, RGBAColor::black);
        EXPECT_EQ(t->strokeColor, RGBAColor::black);
        EXPECT_FLOAT_EQ(t->strokeWidth, 0);
        EXPECT_EQ(t->alignment, TextAlignment::left);
        EXPECT_FLOAT_EQ(t->lineSpacing, 1);
        EXPECT_FLOAT_EQ(t->letterSpacing, 0);
        EXPECT_FLOAT_EQ(t->endTrim, 1);
        EXPECT_EQ(t->lineBreakMode, TextLayer::LineBreakMode::manualBreak);
        // Stricter than an empty channel list: the keyframe data itself must be absent, and
        // channelNames gives the same empty result for both.
        EXPECT_FALSE(t->keyframes);
    }
}

// Path and audio clip layers: their current decoders hand an older record to the legacy readers.
TEST_F(LegacyLayerFiles, PathLayerOfOneTopologyGetsChannelsPerPoint) {
    const json::Value record = file("path-v1");
    PathLayer layer(g(""));
    // decode fills a layer that already exists and returns a bare status, unlike read, which gets
    // a new layer from the record.
    const Status decoded = layer.decode(record);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(layer.joinStyle, LineJoinStyle::round);
    EXPECT_EQ(layer.capStyle, LineCapStyle::square);
    EXPECT_EQ(layer.strokeAlignment, StrokeAlignment::outside);
    expectPoint(layer.transform.position, {7, 8}, "position");

    // The first keyframe after its one-handle segments became cubics.
    ASSERT_EQ(layer.path.subpaths.size(), 1u);
    const Path::Subpath& path = layer.path.subpaths[0];
    EXPECT_TRUE(path.closed);
    ASSERT_EQ(path.controlPoints.size(), 4u);
    // A segment with one handle, ending at Q, becomes a cubic whose handles go two thirds of the
    // way from each end to Q. For 0 -> 1, Q is (6, 0): 2/3 * 6 = 4 out of point 0 and 2/3 * (6 -
    // 9) = -2 into point 1. For 1 -> 2, Q is (9, 8): 2/3 * 8 = 16/3 out and 2/3 * (8 - 9) = -2/3
    // in.
    expectControlPoint(path.controlPoints[0], {0, 0}, {0, 0}, {4, 0});
    expectControlPoint(path.controlPoints[1], {9, 0}, {-2, 0}, {0, 16.0f / 3});
    expectControlPoint(path.controlPoints[2], {9, 9}, {0, -2.0f / 3}, {0, 2.0f / 3});
    expectControlPoint(path.controlPoints[3], {0, 9}, {6, 2.0f / 3}, {0, 0});
    // A radius of 0 gets no entry in this map, although the "cr" channels below do store zeros.
    EXPECT_TRUE(layer.path.cornerRadius.empty());

    // The two numbers are subpath and point. The four points give four "cp" and four "cr"
    // channels; the remaining names are properties with several keyframes.
    const std::vector<std::string> expected{"cp,0,0", "cp,0,1", "cp,0,2", "cp,0,3", "cr,0,0", "cr,0,1", "cr,0,2", "cr,0,3", "et", "fc", "sw"};
    EXPECT_EQ(channelNames(layer), expected) << "stroke colour, opacity and start trim have one keyframe";
    for (int64_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        // The path is a single track in the record, so each point's channel has to repeat all its
        // frames and easings; otherwise the points of one shape would move out of step.
        EXPECT_EQ(framesOf(layer, KC::indexChannel2("cp", 0, j)), (std::vector<int64_t>{0, 5, 10}));
        EXPECT_EQ(easingsOf(layer, KC::indexChannel2("cr", 0, j)), (std::vector<EK>{EK::linear, EK::linear, EK::hold}));
    }
    EXPECT_EQ(valuesOf<float>(layer, KC::indexChannel2("cr", 0, 1)), (std::vector<float>{0, 2, 0}))
        << "radii of 0 are kept too";
    // The second keyframe's rounded point has no handles, and its neighbours keep theirs.
    const auto second = valuesOf<PathControlPoint>(layer, KC::indexChannel2("cp", 0, 1));
    // The channel belongs to point 1, while the index into its values picks the keyframe:
    // second[1] is that point at frame 5.
    ASSERT_EQ(second.size(), 3u);
    expectControlPoint(second[1], {10, 0}, {0, 0}, {0, 0});
    const auto first = valuesOf<PathControlPoint>(layer, KC::indexChannel2("cp", 0, 0));
    ASSERT_EQ(first.size(), 3u);
    // The handle is the full (6, 0) here but (4, 0) in the first keyframe: at frame 5 the segment
    // runs into a rounded point without handles, and such a segment isn't converted.
    expectControlPoint(first[1], {1, 0}, {0, 0}, {6, 0});

    EXPECT_EQ(layer.strokeColor, Fill::color({0, 0, 0, 1}));
    // "sw" is among the channels, so this is the first keyframe's width. The start trim below has
    // no channel and takes the value of its one keyframe.
    EXPECT_FLOAT_EQ(layer.strokeWidth, 2);
    EXPECT_EQ(valuesOf<Fill>(layer, KC::channel("fc")),
              (std::vector<Fill>{Fill::color({1, 0, 0, 1}), Fill::color({0, 1, 0, 1})}));
    EXPECT_EQ(layer.fill, Fill::color({1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(layer.startTrim, 0.1f);
    EXPECT_FLOAT_EQ(layer.endTrim, 0.5f);
}

// Channels per point need the same points in every keyframe. Where the keyframes disagree, the
// whole path goes into one "lcp" channel that holds a Path for each of them.
TEST_F(LegacyLayerFiles, PathLayerOfChangingTopologyGetsWholePaths) {
    const json::Value record = file("path-v1-topology");
    PathLayer layer(g(""));
    ASSERT_TRUE(layer.decode(record));
    const auto paths = valuesOf<Path>(layer, KC::channel("lcp"));
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1].subpaths.at(0).controlPoints.size(), 5u);
    EXPECT_EQ(paths[0], layer.path) << "the first keyframe's path, also normalised";
    // rfind from position 0 tests for a prefix, so "lcp" passes although it contains "cp".
    for (const std::string& name : channelNames(layer))
        EXPECT_TRUE(name.rfind("cp", 0) != 0 && name.rfind("cr", 0) != 0) << name;
}

TEST_F(LegacyLayerFiles, AudioClipLayerVolumeAndClips) {
    const json::Value record = file("audio-clip-v1");
    AudioClipLayer layer(g(""));
    const Status decoded = layer.decode(record);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_FALSE(layer.videoClip);
    ASSERT_TRUE(layer.audioClip);
    EXPECT_EQ(*layer.audioClip, AudioClipHandle(g("AUDIO"), AudioFileType::wav));
    EXPECT_EQ(layer.startOffset, 12);
    EXPECT_FLOAT_EQ(layer.volume, 1.0f) << "an integer 1 is full volume";
    // The record's "vo" holds integers; they turn into floats in channel "v", and the first of
    // them is also the plain volume.
    EXPECT_EQ(valuesOf<float>(layer, KC::channel("v")), (std::vector<float>{1, 0}));
    EXPECT_EQ(framesOf(layer, KC::channel("v")), (std::vector<int64_t>{0, 24}));
}

// What the older records decode to is an ordinary layer: written in the current format, it reads
// back to the same record.

TEST(LegacyLayerDecoding, PathLayerEdgeCases) {
    // Just the path list varies. The other properties have one keyframe each and give no channel,
    // so a channel found below comes from the path.
    auto pathRecord = [](std::vector<Keyframe<LegacyPath>> paths) {
        return legacyRecord({{"v", json::Value(1)},
                             {"op", single(1.0f)},
                             {"bM", json::Value(0)},
                             {"tf", restingTransform()},
                             {"p", keyframes(std::move(paths))},
                             {"sC", single(Fill::color(RGBAColor::black))},
                             {"sW", single(1.0f)},
                             {"fC", single(Fill::color(RGBAColor::white))},
                             {"jS", json::Value(0)},
                             {"cS", json::Value(0)},
                             {"sA", json::Value(1)},
                             {"sT", single(0.0f)},
                             {"eT", single(1.0f)}});
    };
    // A segment with only an outgoing handle on the first point, then one into a rounded corner.
    LegacyPath bent;
    bent.controlPoints = {{{0, 0}, std::nullopt, Float2{3, 0}, PathControlPointType::disconnected, 0},
                          {{6, 0}, std::nullopt, std::nullopt, PathControlPointType::disconnected, 0},
                          {{6, 6}, std::nullopt, std::nullopt, PathControlPointType::disconnected, 4}};
    bent.closed = false;
    LegacyPath closed = bent;
    // Differs from bent in this flag alone, so the flag must be what causes the switch to whole
    // paths below.
    closed.closed = true;
    const EasingCurve linear = EasingCurve::linear();

    PathLayer one(g(""));
    // Calls the legacy reader itself, without the layer's own decode in front of it.
    ASSERT_TRUE(decodeLegacyPathLayer(one, pathRecord({{0, linear, bent}})));
    EXPECT_FALSE(one.keyframes) << "one keyframe: no path channel";
    ASSERT_EQ(one.path.subpaths.size(), 1u);
    ASSERT_EQ(one.path.subpaths[0].controlPoints.size(), 3u);
    // The one handle ends at Q = (3, 0), so point 0 gets 2/3 * (3 - 0) = 2 and point 1, at x = 6,
    // gets 2/3 * (3 - 6) = -2.
    expectControlPoint(one.path.subpaths[0].controlPoints[0], {0, 0}, {0, 0}, {2, 0});
    expectControlPoint(one.path.subpaths[0].controlPoints[1], {6, 0}, {-2, 0}, {0, 0});
    // The segment into the rounded corner has no handle to convert, and missing handles become
    // zero offsets.
    expectControlPoint(one.path.subpaths[0].controlPoints[2], {6, 6}, {0, 0}, {0, 0});
    ASSERT_EQ(one.path.cornerRadius.size(), 1u);
    // The key is subpath and point. The two points of radius 0 have no entry, hence the size of 1.
    EXPECT_EQ(one.path.cornerRadius.at({0, 2}), 4.0f);

    PathLayer flags(g(""));
    ASSERT_TRUE(decodeLegacyPathLayer(flags, pathRecord({{0, linear, bent}, {5, linear, closed}, {9, linear, bent}})));
    EXPECT_EQ(channelNames(flags), std::vector<std::string>{"lcp"}) << "open against closed";
    const auto whole = valuesOf<Path>(flags, KC::channel("lcp"));
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_TRUE(whole[1].subpaths.at(0).closed);

    PathLayer empty(g(""));
    // An empty keyframe list is accepted, unlike a missing "p", which fails with notFound below.
    ASSERT_TRUE(decodeLegacyPathLayer(empty, pathRecord({})));
    EXPECT_TRUE(empty.path.subpaths.empty()) << "no keyframes leave the path as it was";

    struct Case {
        const char* label;
        std::string key;
        json::Value value;  // null drops the key
        ErrorCode code;
    };
    // A required key that is absent gives notFound; one that is present with an unusable value
    // gives invalid, such as join style 5 or a number where a fill belongs.
    const Case failures[] = {
        {"no path", "p", json::Value(), ErrorCode::notFound},
        {"join style outside its cases", "jS", json::Value(5), ErrorCode::invalid},
        {"no cap style", "cS", json::Value(), ErrorCode::notFound},
        {"fill of the wrong type", "fC", single(1.0f), ErrorCode::invalid},
        {"no end trim", "eT", json::Value(), ErrorCode::notFound},
        {"control point without its in-control key", "p",
         test::parsed(R"({"v":1,"k":[{"v":1,"f":0,"e":{"tp":0},"vl":{"v":1,"cp":[{"v":1,"po":[0,0],"ou":null,)"
                      R"("pT":0,"r":0}],"cl":true}}]})"),
         ErrorCode::notFound},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.label);
        json::Value record = pathRecord({{0, linear, bent}});
        // The record is rebuilt member by member because a case may have to leave a key out, not
        // just replace it. A key that pathRecord doesn't write would change nothing, so each case
        // must name one that it does.
        json::Value damaged = json::Value::object();
        for (const auto& [k, v] : record.members())
            if (k != c.key || !c.value.isNull()) damaged.set(k, k == c.key ? c.value : v);
        PathLayer layer(g(""));
        auto r = decodeLegacyPathLayer(layer, damaged);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

TEST(LegacyLayerDecoding, AudioClipLayerReferences) {
    const Keys keys{{"v", json::Value(1)},
                    {"vC", test::parsed(R"({"v":1,"id":"VIDEO"})")},
                    {"aC", json::Value()},
                    {"vo", keyframes<int64_t>({{0, EasingCurve::linear(), 0}})},
                    {"sO", json::Value(-3)}};
    AudioClipLayer layer(g(""));
    // The clips and the start offset come back in the returned fields, while the volume is written
    // straight to the layer.
    auto fields = decodeLegacyAudioClipLayer(layer, legacyRecord(keys));
    ASSERT_TRUE(fields) << fields.error().message;
    EXPECT_EQ(fields->videoClip, std::optional<VideoClipHandle>(VideoClipHandle(g("VIDEO"))));
    // The key is present with null, which means no clip; leaving the key out is an error, as the
    // cases below show.
    EXPECT_FALSE(fields->audioClip);
    // A negative offset is accepted as it stands.
    EXPECT_EQ(fields->startOffset, -3);
    // One integer keyframe of 0 gives a plain float volume and no channel.
    EXPECT_FLOAT_EQ(layer.volume, 0);
    EXPECT_FALSE(layer.keyframes);

    struct Case {
        const char* label;
        Keys keys;
        ErrorCode code;
    };
    // The entries made by with carry a second "aC", "vo" or "sO" that overrides the first. Volumes
    // are read as integers, so 0.5 is refused, and 1e30 lies far beyond the signed 64-bit limit of
    // about 9.2e18.
    const Case cases[] = {
        {"no video clip key", without(keys, "vC"), ErrorCode::notFound},
        {"no audio clip key", without(keys, "aC"), ErrorCode::notFound},
        {"audio clip without its file type", with(keys, {{"aC", test::parsed(R"({"v":1,"id":"A"})")}}),
         ErrorCode::notFound},
        {"volume of a fraction", with(keys, {{"vo", single(0.5f)}}), ErrorCode::invalid},
        {"no start offset", without(keys, "sO"), ErrorCode::notFound},
        {"start offset beyond 64 bits", with(keys, {{"sO", json::Value(1e30)}}), ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new layer for each case, so nothing written before one failure can carry over into the
        // next.
        AudioClipLayer damaged(g(""));
        auto r = decodeLegacyAudioClipLayer(damaged, legacyRecord(c.keys));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

}  // namespace
}  // namespace pemlark::legacy_layer_decoding_test
