// Layer records of the older per-layer format, read by the current decoders of their kinds: the
// files of the vector, group, camera, transform, symbol, pixel and background kinds written by
// legacy_layer_fixtures.py and their round trip, then tables of the edge cases and of damaged
// records.
#include "tests/model/LegacyLayerDecodingTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::legacy_layer_decoding_test {
namespace {

TEST_F(LegacyLayerFiles, VectorLayersOfBothVersions) {
    const auto v2 = read<VectorLayer>("vector-v2");
    ASSERT_TRUE(v2);
    // The plain field takes the value of the first keyframe, 0.25, while the channel keeps both
    // keyframes with their easings.
    EXPECT_FLOAT_EQ(v2->opacity, 0.25f);
    EXPECT_EQ(valuesOf<float>(*v2, KC::channel("op")), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(easingsOf(*v2, KC::channel("op")), (std::vector<EK>{EK::linear, EK::cubic}));
    EXPECT_EQ(v2->blendMode, BlendMode::multiply);
    expectMovingTransform(*v2, v2->transform);
    ASSERT_EQ(v2->shapes.size(), 2u) << "one shape per stroke";
    for (const VectorLayerShape& shape : v2->shapes) {
        // The older stroke's colour arrives as the fill of its outline, so the shape's own stroke
        // has to be invisible: clear and of width 0. Carrying the colour over as a stroke as well
        // would draw an extra line around the outline.
        EXPECT_EQ(shape.strokeColor, Fill::color(RGBAColor::clear));
        EXPECT_EQ(shape.strokeWidth, 0);
        EXPECT_EQ(shape.joinStyle, LineJoinStyle::miter);
        EXPECT_EQ(shape.capStyle, LineCapStyle::butt);
        EXPECT_EQ(shape.strokeAlignment, StrokeAlignment::center);
        EXPECT_TRUE(shape.path.cornerRadius.empty());
    }
    // The outline without curves adds no subpath; three curves give three points, the first
    // arriving by the third curve's second handle.
    const VectorLayerShape& triangle = v2->shapes[0];
    EXPECT_EQ(triangle.fill, Fill::color({1, 0, 0, 1}));
    // These size checks are assertions because the lines after them index into the lists; a wrong
    // size has to end the test before an access out of range.
    ASSERT_EQ(triangle.path.subpaths.size(), 1u);
    const Path::Subpath& outline = triangle.path.subpaths[0];
    EXPECT_TRUE(outline.closed);
    ASSERT_EQ(outline.controlPoints.size(), 3u);
    expectControlPoint(outline.controlPoints[0], {0, 0}, {5, 20}, {10, -5});
    expectControlPoint(outline.controlPoints[1], {30, 0}, {-10, -5}, {5, 10});
    expectControlPoint(outline.controlPoints[2], {30, 30}, {5, -10}, {-10, 5});
    // An outline that does not end where it starts: the first point's in-control is taken
    // against the last curve's own end.
    const VectorLayerShape& open = v2->shapes[1];
    EXPECT_EQ(open.fill, Fill::color({0, 0, 1, 0.5f}));
    ASSERT_EQ(open.path.subpaths.size(), 1u);
    ASSERT_EQ(open.path.subpaths[0].controlPoints.size(), 2u);
    // Controls are offsets from a point, so a handle lying on the point it is measured against
    // comes out as {0, 0}.
    expectControlPoint(open.path.subpaths[0].controlPoints[0], {0, 0}, {0, 0}, {0, 0});
    expectControlPoint(open.path.subpaths[0].controlPoints[1], {10, 0}, {0, 0}, {0, 0});

    const auto v1 = read<VectorLayer>("vector-v1");
    ASSERT_TRUE(v1);
    // The shape is kept even when empty, so shapes and strokes still correspond one to one.
    ASSERT_EQ(v1->shapes.size(), 1u) << "a stroke of outlines without curves still adds its shape";
    EXPECT_TRUE(v1->shapes[0].path.subpaths.empty());
    EXPECT_EQ(v1->shapes[0].fill, Fill::color({0, 1, 0, 1}));
}

TEST_F(LegacyLayerFiles, GroupLayerTakesTheDefaultsTheOlderFormatLacked) {
    const auto group = read<GroupLayer>("group-v1");
    ASSERT_TRUE(group);
    EXPECT_FLOAT_EQ(group->opacity, 0.4f);
    // A single keyframe carries no motion, so its value, 0.4, moves into the plain field and no
    // channel is made.
    EXPECT_EQ(channelNames(*group), std::vector<std::string>{}) << "one keyframe writes no channel";
    EXPECT_EQ(group->blendMode, BlendMode::screen);
    EXPECT_EQ(group->children, (std::vector<GUID>{g("A"), g("B")}));
    // The current keys the record also holds are not read.
    expectPoint(group->transform.position, {0, 0}, "position");
    // The pivot is compared as an optional: it has to be set to the origin, and an unset pivot
    // would fail here.
    EXPECT_EQ(group->transform.pivot, std::optional<Float2>(Float2{0, 0}));
    EXPECT_TRUE(group->transform.autoUpdatePivot);
    EXPECT_FALSE(group->loopMode);
    EXPECT_FALSE(group->startFrame);
    EXPECT_FALSE(group->endFrame);
    EXPECT_FALSE(group->collapsed);
}

TEST_F(LegacyLayerFiles, CameraAndTransformLayers) {
    const auto camera = read<CameraLayer>("camera-v1");
    ASSERT_TRUE(camera);
    // The position is put together from two separately keyed axes: x starts at 0 and y at 1, the
    // first of the values 1, 2, 3 checked below.
    expectPoint(camera->transform.position, {0, 1}, "the axes' first values");
    EXPECT_EQ(channelNames(*camera), (std::vector<std::string>{"rot", "x", "y"}))
        << "axes keyed apart; the base record's rotation channel stays";
    EXPECT_EQ(framesOf(*camera, KC::channel("x")), (std::vector<int64_t>{0, 5, 10}));
    EXPECT_EQ(valuesOf<float>(*camera, KC::channel("y")), (std::vector<float>{1, 2, 3}));
    // This channel comes from the base record, so adding the x and y channels must extend the
    // channels already there and not replace the set.
    EXPECT_EQ(valuesOf<float>(*camera, KC::channel("rot")), (std::vector<float>{0, 1}));
    EXPECT_EQ(camera->resolution, (Resolution{1920, 1080}));
    EXPECT_EQ(camera->outsideDarkening, 0.5f);
    EXPECT_FALSE(camera->alwaysDarkenOutside);
    expectPoint(camera->baseParallaxOffset, {0, 0}, "parallax offset");

    const auto transform = read<TransformLayer>("transform-v1");
    ASSERT_TRUE(transform);
    expectPoint(transform->transform.position, {7, 8}, "position");
    // With nothing keyed there is no keyframe container at all, which differs from a container
    // without channels.
    EXPECT_FALSE(transform->keyframes) << "no property with two keyframes";
    EXPECT_EQ(transform->contentBounds, (Rect{-10, -20, 30, 40}));
}

TEST_F(LegacyLayerFiles, SymbolLayerKeepsASingleHeldTimeKeyframe) {
    const auto symbol = read<SymbolLayer>("symbol-v1");
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->clip.id, g("INNER"));
    EXPECT_FLOAT_EQ(symbol->opacity, 0.5f);
    EXPECT_EQ(symbol->blendMode, BlendMode::overlay);
    expectPoint(symbol->transform.position, {7, 8}, "position");
    EXPECT_EQ(symbol->time, 5);
    // Time is the exception to the rule that one keyframe makes no channel: a single held keyframe
    // stays as a channel of one entry. The plain time field is still set from it, here to 5.
    EXPECT_EQ(channelNames(*symbol), std::vector<std::string>{"ti"});
    EXPECT_EQ(valuesOf<int64_t>(*symbol, KC::channel("ti")), std::vector<int64_t>{5});
    EXPECT_EQ(easingsOf(*symbol, KC::channel("ti")), std::vector<EK>{EK::hold});
    EXPECT_FALSE(symbol->useOwnFrameRate);
    EXPECT_TRUE(symbol->muted);
    EXPECT_EQ(symbol->loop, (Loop{2, 8, true, LoopMode::boomerang}));
}

TEST_F(LegacyLayerFiles, PixelLayersReadTheKeysOfTheirVersion) {
    const auto v1 = read<PixelLayer>("pixel-v1");
    ASSERT_TRUE(v1);
    EXPECT_FLOAT_EQ(v1->opacity, 0.9f);
    EXPECT_EQ(v1->blendMode, BlendMode::multiply);
    // The transform is read from version 2 and the alpha lock from version 3. A version 1 layer
    // therefore has the default position and a pivot at the origin.
    expectPoint(v1->transform.position, {0, 0}, "version 1 keeps the default transform");
    EXPECT_EQ(v1->transform.pivot, std::optional<Float2>(Float2{0, 0}));
    EXPECT_FALSE(v1->alphaLock);
    EXPECT_FALSE(v1->keyframes);
    EXPECT_EQ(v1->lastContentModifiedDate, *Date::fromISO8601("2020-05-06T07:08:09Z"));

    const auto v2 = read<PixelLayer>("pixel-v2");
    ASSERT_TRUE(v2);
    expectMovingTransform(*v2, v2->transform);
    EXPECT_FALSE(v2->alphaLock) << "\"aL\" is read from version 3";

    const auto v3 = read<PixelLayer>("pixel-v3");
    ASSERT_TRUE(v3);
    expectPoint(v3->transform.position, {7, 8}, "position");
    EXPECT_TRUE(v3->alphaLock);
    EXPECT_FLOAT_EQ(v3->opacity, 0.2f);
    // The base record brings an "op" channel of its own here. The layer's keyframed opacity has to
    // win over it, and the plain opacity has to agree with the winning channel's first value, 0.2.
    EXPECT_EQ(valuesOf<float>(*v3, KC::channel("op")), (std::vector<float>{0.2f, 0.8f}))
        << "the keyframed opacity replaces the base record's channel";
    EXPECT_EQ(v3->lastContentModifiedDate, *Date::fromISO8601("2021-01-01T00:00:00Z"));
}

TEST_F(LegacyLayerFiles, BackgroundLayerColourChannel) {
    const auto background = read<BackgroundLayer>("background-v1");
    ASSERT_TRUE(background);
    // The plain colour is the channel's first keyframe, red; the green and blue keyframes at
    // frames 10 and 20 exist in the channel alone.
    EXPECT_EQ(background->color, (RGBColor{1, 0, 0}));
    EXPECT_EQ(valuesOf<RGBColor>(*background, KC::channel("co")),
              (std::vector<RGBColor>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(framesOf(*background, KC::channel("co")), (std::vector<int64_t>{0, 10, 20}));
    EXPECT_TRUE(background->infinite);
    EXPECT_TRUE(background->includeInSymbols);
}

TEST_F(LegacyLayerFiles, DecodedLayersRoundTripInTheCurrentFormat) {
    const std::pair<const char*, LayerType> files[] = {
        {"vector-v1", LayerType::vector},   {"vector-v2", LayerType::vector}, {"group-v1", LayerType::group},
        {"camera-v1", LayerType::camera},   {"transform-v1", LayerType::transform},
        {"symbol-v1", LayerType::symbol},   {"pixel-v1", LayerType::pixel},   {"pixel-v2", LayerType::pixel},
        {"pixel-v3", LayerType::pixel},     {"background-v1", LayerType::background},
        {"text-v1", LayerType::text},       {"text-v2", LayerType::text},     {"text-v3", LayerType::text},
        {"text-v4", LayerType::text},       {"path-v1", LayerType::path},     {"path-v1-topology", LayerType::path},
        {"audio-clip-v1", LayerType::audioClip},
    };
    // The type is passed beside the file name, so a new row must pair the file with the kind it
    // was written for.
    for (const auto& [name, type] : files) {
        SCOPED_TRACE(name);
        auto layer = decodeRecord(type, file(name));
        ASSERT_TRUE(layer) << layer.error().message;
        // The first dump is already in the current format, so the second decode takes the current
        // path and not the older one. Comparing the two texts covers whatever toJson writes; a
        // field that toJson leaves out would go unnoticed here and needs a check in the tests
        // above.
        const std::string text = (*layer)->toJson().dump();
        auto again = decodeRecord(type, test::parsed(text));
        ASSERT_TRUE(again) << again.error().message << "\n" << text;
        EXPECT_EQ((*again)->toJson().dump(), text);
    }
}

// --- Edge cases -------------------------------------------------------------------------------

struct OpacityKind {
    LayerType type;
    // The version written into the record. For vector, pixel and text it is the last one before
    // the current version: 2 before 3, 3 before 4 and 4 before 5.
    int64_t version;
    // Decoding yields a BaseLayer, so each row brings its own way to reach the opacity of its
    // concrete type.
    float (*opacity)(const BaseLayer&);
};

// The cast is unchecked, so L must be the class that decoding builds for the type in the same row;
// a mismatched row would be undefined behaviour and not a failed test.
template <class L>
float opacityOf(const BaseLayer& layer) {
    return static_cast<const L&>(layer).opacity;
}

TEST(LegacyLayerDecoding, OpacityKeyframesBecomeAChannelFromTwoOn) {
    const OpacityKind kinds[] = {
        {LayerType::vector, 2, opacityOf<VectorLayer>},
        {LayerType::group, 1, opacityOf<GroupLayer>},
        {LayerType::symbol, 1, opacityOf<SymbolLayer>},
        {LayerType::pixel, 3, opacityOf<PixelLayer>},
        {LayerType::text, 4, opacityOf<TextLayer>},
    };
    struct Case {
        const char* label;
        std::vector<Keyframe<float>> keyframes;
        float opacity;
        size_t channelEntries;  // 0: no channel
    };
    const EasingCurve linear = EasingCurve::linear();
    // The rule by number of keyframes: none leaves the default of 1, one gives the plain value,
    // and two or more also give a channel. With 0.3 at frame 0 and 0.9 at frame 10, the opacity is
    // 0.3 and the channel has 2 entries. A held single keyframe gets no channel here, unlike a
    // symbol's time.
    const Case cases[] = {
        {"one keyframe", {{0, linear, 0.4f}}, 0.4f, 0},
        {"two keyframes", {{0, linear, 0.3f}, {10, linear, 0.9f}}, 0.3f, 2},
        {"one held keyframe", {{4, EasingCurve::hold(), 0.6f}}, 0.6f, 0},
        {"no keyframes: the default stays", {}, 1.0f, 0},
    };
    for (const OpacityKind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind.type)) + ": " + c.label);
            auto layer = decodeRecord(kind.type,
                                      legacyRecord(with(minimalKeys(kind.type, kind.version),
                                                        {{"op", keyframes(c.keyframes)}})));
            ASSERT_TRUE(layer) << layer.error().message;
            EXPECT_FLOAT_EQ(kind.opacity(**layer), c.opacity);
            const KeyframeChannelData* channel = channelOf(**layer, KC::channel("op"));
            // A missing channel counts as 0. A channel that exists but has no entries would give 0
            // too, so this line does not tell those two apart.
            EXPECT_EQ(channel ? size_t(channel->count()) : 0, c.channelEntries);
        }
    }
}

TEST(LegacyLayerDecoding, SymbolTimeKeepsOnlyASingleHeldKeyframe) {
    struct Case {
        const char* label;
        std::vector<Keyframe<int64_t>> keyframes;
        int64_t time;
        size_t channelEntries;
    };
    // Easing matters just for a lone keyframe: held at frame 3 with value 7 it stays as one entry,
    // while linear or cubic it leaves only the plain time. With two keyframes both stay, and time
    // is the first value, 4, not 9.
    const Case cases[] = {
        {"single hold", {{3, EasingCurve::hold(), 7}}, 7, 1},
        {"single linear", {{3, EasingCurve::linear(), 7}}, 7, 0},
        {"single cubic", {{0, EasingCurve::withMode(EasingCurve::Kind::cubic, EasingMode::easeIn), 2}}, 2, 0},
        {"two, the first held", {{0, EasingCurve::hold(), 4}, {6, EasingCurve::linear(), 9}}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The older key for time is "t", while the channel it ends up in is called "ti".
        auto symbol = decodeAs<SymbolLayer>(
            LayerType::symbol, legacyRecord(with(minimalKeys(LayerType::symbol), {{"t", keyframes(c.keyframes)}})));
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->time, c.time);
        const KeyframeChannelData* channel = channelOf(*symbol, KC::channel("ti"));
        EXPECT_EQ(channel ? size_t(channel->count()) : 0, c.channelEntries);
    }
}

TEST(LegacyLayerDecoding, OptionalKeysKeepTheirDefaults) {
    const auto camera = decodeAs<CameraLayer>(
        LayerType::camera, legacyRecord(with(minimalKeys(LayerType::camera),
                                             {{"oD", json::Value(0.8f)}, {"aD", json::Value(true)}})));
    ASSERT_TRUE(camera);
    EXPECT_FLOAT_EQ(camera->outsideDarkening, 0.8f);
    EXPECT_TRUE(camera->alwaysDarkenOutside);
    // An explicit null is treated like an absent key: darkening falls back to 0.5 and the flag to
    // false. A value of the wrong type is an error instead, as the table of damaged records shows.
    const auto nulls = decodeAs<CameraLayer>(
        LayerType::camera, legacyRecord(with(minimalKeys(LayerType::camera), {{"oD", json::Value()}, {"aD", json::Value()}})));
    ASSERT_TRUE(nulls);
    EXPECT_FLOAT_EQ(nulls->outsideDarkening, 0.5f);
    EXPECT_FALSE(nulls->alwaysDarkenOutside);

    // Text of version 4 without a font name, and a text property given as null.
    const auto text = decodeAs<TextLayer>(
        LayerType::text, legacyRecord(with(minimalKeys(LayerType::text, 4), {{"op", json::Value()}, {"lBW", json::Value()}})));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->fontName, "Helvetica");
    EXPECT_FLOAT_EQ(text->opacity, 1);
    EXPECT_FLOAT_EQ(text->lineBreakWidth, 0);
    EXPECT_FALSE(text->keyframes);
}

TEST(LegacyLayerDecoding, VersionsRouteToTheirDecoder) {
    struct Case {
        const char* label;
        LayerType type;
        std::string keys;  // after the base keys
        // Empty when the record must decode; otherwise the code it must fail with.
        std::optional<ErrorCode> error;
    };
    // The outcome shows which decoder ran. Current-format keys decode under a current version, but
    // labelled as an older one they lack keys or have the wrong shape: text then misses its font
    // keys, and pixel has a plain number where opacity keyframes are expected. Group version 0
    // counts as current although version 1 is older, so a plain "less than" test on the version
    // would send it the wrong way.
    const Case cases[] = {
        {"group of version 0 is current", LayerType::group, R"("v":0,"tf":{"p":[1,2]},"ch":[])", std::nullopt},
        {"pixel of version 4 is current", LayerType::pixel, R"("v":4,"tf":{"p":[0,0]},"lMD":"2024-01-01T00:00:00Z")",
         std::nullopt},
        {"vector of version 3 is current", LayerType::vector, R"("v":3,"tf":{"p":[0,0]})", std::nullopt},
        {"text of version 5 is current", LayerType::text, R"("v":5,"tf":{"p":[0,0]},"t":"a","fS":9)", std::nullopt},
        {"text of version 0 is older", LayerType::text, R"("v":0,"tf":{"p":[0,0]},"t":"a","fS":9)",
         ErrorCode::notFound},
        {"pixel of version 0 is older", LayerType::pixel, R"("v":0,"op":1,"lMD":"2024-01-01T00:00:00Z")",
         ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixed part ends in a comma, so a row's keys must not be empty or the text is no
        // longer valid JSON.
        auto layer = decodeRecord(c.type, test::parsed(R"({"V":3,"Id":"L","Na":"","LD":"2026-01-02T03:04:05Z",)" +
                                                       c.keys + "}"));
        EXPECT_EQ(layer.ok(), !c.error);
        // The error may be read only when decoding failed, so a mismatch already reported by the
        // line above does not go on to access it.
        if (!layer && c.error) {
            EXPECT_EQ(layer.error().code, *c.error) << layer.error().message;
        }
    }
    // A newer version is refused before any older key is read.
    const std::pair<LayerType, int64_t> newer[] = {
        {LayerType::vector, 4}, {LayerType::group, 3},  {LayerType::camera, 3},     {LayerType::transform, 3},
        {LayerType::symbol, 3}, {LayerType::pixel, 5}, {LayerType::background, 3}, {LayerType::text, 6},
    };
    for (const auto& [type, version] : newer) {
        SCOPED_TRACE(static_cast<int>(type));
        Keys keys = minimalKeys(type, 1);
        // Overwrites the version in place, which relies on minimalKeys listing it first. The other
        // keys stay those of version 1, so the expected code also shows that the version is judged
        // before the keys.
        keys.front().second = json::Value(version);
        auto layer = decodeRecord(type, legacyRecord(keys));
        ASSERT_FALSE(layer);
        EXPECT_EQ(layer.error().code, ErrorCode::unsupportedVersion);
    }
}

// Damaged and hostile records fail with an error naming what is wrong; none of them ends the
// program or reads past its arrays.
TEST(LegacyLayerDecoding, DamagedRecordsFailWithTheirErrors) {
    struct Case {
        const char* label;
        LayerType type;
        int64_t version;
        // Takes the minimal keys of the kind and version and returns them with one thing wrong, so
        // the error can be traced to that one change.
        std::function<Keys(Keys)> damage;
        // The codes follow one pattern: notFound for a missing key, invalid for a value of the
        // wrong type or out of range, and unsupportedVersion for a version too new.
        ErrorCode code;
    };
    // The returned function keeps the pointer and not a copy of the text, so the key has to be a
    // string literal or otherwise outlive the table.
    auto drop = [](const char* key) { return [key](Keys k) { return without(std::move(k), key); }; };
    auto set = [](const char* key, json::Value v) {
        return [key, v](Keys k) { return with(std::move(k), {{key, v}}); };
    };
    auto text = [](const char* t) { return test::parsed(t); };
    // Frame 1.5 is the fault here: frames are whole numbers, and rounding it would silently move
    // the keyframe.
    const json::Value badKeyframe = text(R"({"v":1,"k":[{"v":1,"f":1.5,"e":{"tp":0},"vl":1}]})");
    // Some values are picked to expose a careless conversion. 65936 is 65536 + 400, so cut to 16
    // bits it would pass as the weight 400. 1e300 fits neither a 64-bit frame nor a Float and must
    // be refused before it is converted. The line-break width changes shape between versions:
    // version 2 wants keyframes and refuses a number, version 3 the reverse.
    const Case cases[] = {
        {"vector without strokes", LayerType::vector, 2, drop("st"), ErrorCode::notFound},
        {"vector strokes not a list", LayerType::vector, 2, set("st", text("{}")), ErrorCode::invalid},
        {"vector stroke without a colour", LayerType::vector, 2, set("st", text(R"([{"v":1,"sp":[]}])")),
         ErrorCode::notFound},
        {"vector opacity null", LayerType::vector, 2, set("op", json::Value()), ErrorCode::invalid},
        {"vector opacity a plain number", LayerType::vector, 1, set("op", json::Value(0.5f)), ErrorCode::invalid},
        {"vector without a transform", LayerType::vector, 2, drop("tf"), ErrorCode::notFound},
        {"group without children", LayerType::group, 1, drop("ch"), ErrorCode::notFound},
        {"group blend mode naming no mode", LayerType::group, 1, set("bM", json::Value(99)), ErrorCode::invalid},
        {"group without a blend mode", LayerType::group, 1, drop("bM"), ErrorCode::notFound},
        {"camera without a resolution", LayerType::camera, 1, drop("re"), ErrorCode::notFound},
        {"camera of a negative size", LayerType::camera, 1, set("re", text(R"({"w":-4,"h":3})")), ErrorCode::invalid},
        {"camera darkening of the wrong type", LayerType::camera, 1, set("oD", json::Value("dark")), ErrorCode::invalid},
        {"transform without bounds", LayerType::transform, 1, drop("bo"), ErrorCode::notFound},
        {"symbol without a loop", LayerType::symbol, 1, drop("lo"), ErrorCode::notFound},
        {"symbol without its frame-rate flag", LayerType::symbol, 1, drop("oFR"), ErrorCode::notFound},
        {"symbol time keyed at a fractional frame", LayerType::symbol, 1, set("t", badKeyframe), ErrorCode::invalid},
        {"symbol without a clip", LayerType::symbol, 1, drop("cl"), ErrorCode::notFound},
        {"pixel of version 2 without a transform", LayerType::pixel, 2, drop("tf"), ErrorCode::notFound},
        {"pixel of version 3 without alpha lock", LayerType::pixel, 3, drop("aL"), ErrorCode::notFound},
        {"pixel without a date", LayerType::pixel, 1, drop("lMD"), ErrorCode::notFound},
        {"pixel date that is no date", LayerType::pixel, 1, set("lMD", json::Value("soon")), ErrorCode::invalid},
        {"background without infinite", LayerType::background, 1, drop("if"), ErrorCode::notFound},
        {"background colour of the wrong type", LayerType::background, 1,
         set("co", text(R"({"v":1,"k":[{"v":1,"f":0,"e":{"tp":0},"vl":[1,0,0]}]})")), ErrorCode::invalid},
        {"text below version 4 without a family", LayerType::text, 3, drop("ty"), ErrorCode::notFound},
        {"text below version 4 without a weight", LayerType::text, 2, drop("wg"), ErrorCode::notFound},
        {"text below version 4 without a style", LayerType::text, 1, drop("st"), ErrorCode::notFound},
        {"text weight between cases", LayerType::text, 3, set("wg", json::Value(450)), ErrorCode::invalid},
        {"text weight beyond 16 bits", LayerType::text, 3, set("wg", json::Value(65936)), ErrorCode::invalid},
        {"text style outside its cases", LayerType::text, 3, set("st", json::Value(2)), ErrorCode::invalid},
        {"text alignment outside its cases", LayerType::text, 4, set("al", json::Value(3)), ErrorCode::invalid},
        {"text version 2 line-break width as a number", LayerType::text, 2, set("lBW", json::Value(5.0f)),
         ErrorCode::invalid},
        {"text version 2 without a line-break width", LayerType::text, 2, drop("lBW"), ErrorCode::notFound},
        {"text version 3 line-break width as keyframes", LayerType::text, 3, set("lBW", single(5.0f)),
         ErrorCode::invalid},
        {"text without a font size", LayerType::text, 4, drop("fS"), ErrorCode::notFound},
        {"text without its text", LayerType::text, 4, drop("t"), ErrorCode::notFound},
        {"text without a transform", LayerType::text, 4, drop("tf"), ErrorCode::notFound},
        {"keyframe frame beyond 64 bits", LayerType::group, 1,
         set("op", text(R"({"v":1,"k":[{"v":1,"f":1e300,"e":{"tp":0},"vl":1}]})")), ErrorCode::invalid},
        {"keyframe without an easing", LayerType::group, 1, set("op", text(R"({"v":1,"k":[{"v":1,"f":0,"vl":1}]})")),
         ErrorCode::notFound},
        {"property of a newer version", LayerType::group, 1, set("op", text(R"({"v":2,"k":[]})")),
         ErrorCode::unsupportedVersion},
        {"property keyframes not a list", LayerType::group, 1, set("op", text(R"({"v":1,"k":7})")), ErrorCode::invalid},
        {"opacity beyond a Float", LayerType::group, 1,
         set("op", text(R"({"v":1,"k":[{"v":1,"f":0,"e":{"tp":0},"vl":1e300}]})")), ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The damage is applied before legacyRecord wraps the keys, so it reaches the keys of the
        // kind and not those the wrapper adds.
        auto layer = decodeRecord(c.type, legacyRecord(c.damage(minimalKeys(c.type, c.version))));
        // A record that decodes has no error to read, so the test stops here; the trace label
        // names the row.
        ASSERT_FALSE(layer);
        EXPECT_EQ(layer.error().code, c.code) << layer.error().message;
    }
}

}  // namespace
}  // namespace pemlark::legacy_layer_decoding_test
