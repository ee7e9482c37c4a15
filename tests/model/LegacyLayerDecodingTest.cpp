// Layer records of the older per-layer format, read by the current decoders of their kinds: the
// files of every older version written by legacy_layer_fixtures.py, then tables of the edge cases
// and of damaged records.
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"
#include "engine/model/legacy/LegacyLayerDecoding+Audio.hpp"
#include "engine/model/legacy/LegacyLayerDecoding+Path.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "platform/json/Json.hpp"
#include "tests/model/FixtureScriptTest.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace pemlark::legacy_layer_decoding_test {
namespace {

using KC = KeyframeChannel;
using test::g;

const KeyframeChannelData* channelOf(const BaseLayer& layer, const KC& channel) {
    return layer.keyframes ? layer.keyframes->get(channel) : nullptr;
}

// The names of the layer's channels, in stored-form order.
std::vector<std::string> channelNames(const BaseLayer& layer) {
    std::vector<std::string> names;
    if (layer.keyframes)
        for (const auto& [channel, data] : layer.keyframes->data) names.push_back(channel.storedForm());
    std::sort(names.begin(), names.end());
    return names;
}

template <class T>
std::vector<T> valuesOf(const BaseLayer& layer, const KC& channel) {
    const KeyframeChannelData* data = channelOf(layer, channel);
    EXPECT_TRUE(data) << channel.storedForm();
    const std::vector<T>* values = data ? data->values.as<T>() : nullptr;
    EXPECT_TRUE(values || !data) << channel.storedForm() << " holds another value type";
    return values ? *values : std::vector<T>{};
}

std::vector<int64_t> framesOf(const BaseLayer& layer, const KC& channel) {
    const KeyframeChannelData* data = channelOf(layer, channel);
    return data ? data->localFrames : std::vector<int64_t>{};
}

std::vector<EasingCurve::Kind> easingsOf(const BaseLayer& layer, const KC& channel) {
    std::vector<EasingCurve::Kind> kinds;
    if (const KeyframeChannelData* data = channelOf(layer, channel))
        for (const EasingCurve& e : data->easingCurves) kinds.push_back(e.kind);
    return kinds;
}

using EK = EasingCurve::Kind;

void expectPoint(Float2 actual, Float2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

void expectControlPoint(const PathControlPoint& p, Float2 position, Float2 in, Float2 out) {
    expectPoint(p.position, position, "position");
    expectPoint(p.inControl, in, "in control");
    expectPoint(p.outControl, out, "out control");
}

// --- Records built here -----------------------------------------------------------------------

template <class V>
json::Value keyframes(std::vector<Keyframe<V>> list) {
    TweenableProperty<V> p;
    p.keyframes = std::move(list);
    return p.toJson();
}

template <class V>
json::Value single(V value, EasingCurve easing = EasingCurve::linear()) {
    return keyframes<V>({{0, easing, std::move(value)}});
}

json::Value restingTransform() {
    LegacyTransformProperty t;
    t.positionX = TweenableProperty<LegacyPositionValue>(LegacyPositionValue{3, 0, 0});
    t.positionY = TweenableProperty<LegacyPositionValue>(LegacyPositionValue{4, 0, 0});
    t.rotation = TweenableProperty<float>(0.0f);
    t.scaleX = TweenableProperty<float>(1.0f);
    t.scaleY = TweenableProperty<float>(1.0f);
    return t.toJson();
}

using Keys = std::vector<std::pair<std::string, json::Value>>;

// A layer record: the base keys, then keys in order; a key given twice takes the later value.
json::Value legacyRecord(const Keys& keys) {
    json::Value o = test::parsed(R"({"V":3,"Id":"L","Na":"","LD":"2026-01-02T03:04:05Z"})");
    for (const auto& [k, v] : keys) o.set(k, v);
    return o;
}

Keys with(Keys keys, const Keys& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

Keys without(Keys keys, std::string_view key) {
    std::erase_if(keys, [&](const auto& kv) { return kv.first == key; });
    return keys;
}

const json::Value DATE("2024-02-03T04:05:06Z");

// The smallest record of each kind's older version, every required key present.
Keys minimalKeys(LayerType type, int64_t version = 1) {
    const json::Value opacity = single(1.0f);
    switch (type) {
        case LayerType::vector:
            return {{"v", json::Value(version)}, {"op", opacity}, {"bM", json::Value(0)}, {"tf", restingTransform()},
                    {"st", json::Value::array()}};
        case LayerType::group:
            return {{"v", json::Value(1)}, {"op", opacity}, {"bM", json::Value(0)}, {"ch", json::Value::array()}};
        case LayerType::camera:
            return {{"v", json::Value(1)}, {"tf", restingTransform()}, {"re", test::parsed(R"({"w":4,"h":3})")}};
        case LayerType::transform:
            return {{"v", json::Value(1)}, {"tf", restingTransform()},
                    {"bo", test::parsed(R"({"o":[0,0],"s":[1,1]})")}};
        case LayerType::symbol:
            return {{"v", json::Value(1)}, {"cl", test::parsed(R"({"v":1,"id":"INNER"})")}, {"op", opacity},
                    {"bM", json::Value(0)}, {"tf", restingTransform()}, {"t", single<int64_t>(1)},
                    {"oFR", json::Value(true)}, {"mu", json::Value(false)},
                    {"lo", test::parsed(R"({"v":1,"s":null,"e":null,"en":false,"md":0})")}};
        case LayerType::pixel: {
            Keys keys{{"v", json::Value(version)}, {"op", opacity}, {"bM", json::Value(0)}};
            if (version >= 2) keys.push_back({"tf", restingTransform()});
            if (version >= 3) keys.push_back({"aL", json::Value(false)});
            keys.push_back({"lMD", DATE});
            return keys;
        }
        case LayerType::background:
            return {{"v", json::Value(1)}, {"co", single(RGBColor::white)}, {"if", json::Value(false)},
                    {"iS", json::Value(false)}};
        case LayerType::text: {
            Keys keys{{"v", json::Value(version)}, {"tf", restingTransform()}, {"t", json::Value("a")}};
            if (version < 4)
                keys.insert(keys.end(), {{"ty", json::Value("System Font")}, {"wg", json::Value(400)},
                                         {"st", json::Value(0)}});
            keys.push_back({"fS", single(12.0f)});
            if (version < 3) keys.push_back({"lBW", single(0.0f)});
            return keys;
        }
        default: return {};
    }
}

Result<std::shared_ptr<BaseLayer>> decodeRecord(LayerType type, const json::Value& record) {
    return getLayerClass(type).decode(record);
}

template <class L>
std::shared_ptr<L> decodeAs(LayerType type, const json::Value& record) {
    auto layer = decodeRecord(type, record);
    EXPECT_TRUE(layer) << (layer ? "" : layer.error().message);
    return layer ? std::static_pointer_cast<L>(*layer) : nullptr;
}

// --- The fixture files ------------------------------------------------------------------------

class LegacyLayerFiles : public test::FixtureScriptTest<LegacyLayerFiles> {
public:
    static constexpr const char* SCRIPT = "legacy_layer_fixtures.py";

protected:
    // The record <name>.json.
    static json::Value file(const std::string& name) { return FixtureScriptTest::file(name + ".json"); }
    template <class L>
    static std::shared_ptr<L> read(const std::string& name) {
        SCOPED_TRACE(name);
        return decodeAs<L>(L::TYPE_VALUE, file(name));
    }
};

// The moving transform of the files: (10, 20) keyed to (30, 40) at frame 12 on one "pos" channel,
// rotation 0.5 and scales 2 and 3 without channels, pivot (5, 6), automatic pivot off.
void expectMovingTransform(const BaseLayer& layer, const Transform& t) {
    expectPoint(t.position, {10, 20}, "position");
    EXPECT_FLOAT_EQ(t.rotation, 0.5f);
    expectPoint(t.scale, {2, 3}, "scale");
    ASSERT_TRUE(t.pivot);
    expectPoint(*t.pivot, {5, 6}, "pivot");
    EXPECT_FALSE(t.autoUpdatePivot);
    EXPECT_EQ(framesOf(layer, KC::channel("pos")), (std::vector<int64_t>{0, 12}));
    const auto pos = valuesOf<PathControlPoint>(layer, KC::channel("pos"));
    ASSERT_EQ(pos.size(), 2u);
    expectControlPoint(pos[0], {10, 20}, {-1, 0}, {1, 0});
    expectControlPoint(pos[1], {30, 40}, {0, -2}, {0, 2});
    for (const char* name : {"x", "y", "rot", "sX", "sY"}) EXPECT_FALSE(channelOf(layer, KC::channel(name))) << name;
}

TEST_F(LegacyLayerFiles, VectorLayersOfBothVersions) {
    const auto v2 = read<VectorLayer>("vector-v2");
    ASSERT_TRUE(v2);
    EXPECT_FLOAT_EQ(v2->opacity, 0.25f);
    EXPECT_EQ(valuesOf<float>(*v2, KC::channel("op")), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(easingsOf(*v2, KC::channel("op")), (std::vector<EK>{EK::linear, EK::cubic}));
    EXPECT_EQ(v2->blendMode, BlendMode::multiply);
    expectMovingTransform(*v2, v2->transform);
    ASSERT_EQ(v2->shapes.size(), 2u) << "one shape per stroke";
    for (const VectorLayerShape& shape : v2->shapes) {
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
    expectControlPoint(open.path.subpaths[0].controlPoints[0], {0, 0}, {0, 0}, {0, 0});
    expectControlPoint(open.path.subpaths[0].controlPoints[1], {10, 0}, {0, 0}, {0, 0});

    const auto v1 = read<VectorLayer>("vector-v1");
    ASSERT_TRUE(v1);
    ASSERT_EQ(v1->shapes.size(), 1u) << "a stroke of outlines without curves still adds its shape";
    EXPECT_TRUE(v1->shapes[0].path.subpaths.empty());
    EXPECT_EQ(v1->shapes[0].fill, Fill::color({0, 1, 0, 1}));
}

TEST_F(LegacyLayerFiles, GroupLayerTakesTheDefaultsTheOlderFormatLacked) {
    const auto group = read<GroupLayer>("group-v1");
    ASSERT_TRUE(group);
    EXPECT_FLOAT_EQ(group->opacity, 0.4f);
    EXPECT_EQ(channelNames(*group), std::vector<std::string>{}) << "one keyframe writes no channel";
    EXPECT_EQ(group->blendMode, BlendMode::screen);
    EXPECT_EQ(group->children, (std::vector<GUID>{g("A"), g("B")}));
    // The current keys the record also holds are not read.
    expectPoint(group->transform.position, {0, 0}, "position");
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
    expectPoint(camera->transform.position, {0, 1}, "the axes' first values");
    EXPECT_EQ(channelNames(*camera), (std::vector<std::string>{"rot", "x", "y"}))
        << "axes keyed apart; the base record's rotation channel stays";
    EXPECT_EQ(framesOf(*camera, KC::channel("x")), (std::vector<int64_t>{0, 5, 10}));
    EXPECT_EQ(valuesOf<float>(*camera, KC::channel("y")), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(valuesOf<float>(*camera, KC::channel("rot")), (std::vector<float>{0, 1}));
    EXPECT_EQ(camera->resolution, (Resolution{1920, 1080}));
    EXPECT_EQ(camera->outsideDarkening, 0.5f);
    EXPECT_FALSE(camera->alwaysDarkenOutside);
    expectPoint(camera->baseParallaxOffset, {0, 0}, "parallax offset");

    const auto transform = read<TransformLayer>("transform-v1");
    ASSERT_TRUE(transform);
    expectPoint(transform->transform.position, {7, 8}, "position");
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
    EXPECT_EQ(valuesOf<float>(*v3, KC::channel("op")), (std::vector<float>{0.2f, 0.8f}))
        << "the keyframed opacity replaces the base record's channel";
    EXPECT_EQ(v3->lastContentModifiedDate, *Date::fromISO8601("2021-01-01T00:00:00Z"));
}

TEST_F(LegacyLayerFiles, BackgroundLayerColourChannel) {
    const auto background = read<BackgroundLayer>("background-v1");
    ASSERT_TRUE(background);
    EXPECT_EQ(background->color, (RGBColor{1, 0, 0}));
    EXPECT_EQ(valuesOf<RGBColor>(*background, KC::channel("co")),
              (std::vector<RGBColor>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(framesOf(*background, KC::channel("co")), (std::vector<int64_t>{0, 10, 20}));
    EXPECT_TRUE(background->infinite);
    EXPECT_TRUE(background->includeInSymbols);
}

TEST_F(LegacyLayerFiles, TextLayersOfEveryVersion) {
    const auto v1 = read<TextLayer>("text-v1");
    ASSERT_TRUE(v1);
    EXPECT_FLOAT_EQ(v1->opacity, 0.5f);
    EXPECT_EQ(v1->blendMode, BlendMode::multiply);
    expectMovingTransform(*v1, v1->transform);
    EXPECT_EQ(v1->text, "Hello");
    EXPECT_EQ(v1->color, (RGBAColor{1, 0, 0, 1}));
    EXPECT_EQ(valuesOf<RGBAColor>(*v1, KC::channel("co")), (std::vector<RGBAColor>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
    EXPECT_EQ(v1->strokeColor, (RGBAColor{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(v1->strokeWidth, 0.1f);
    EXPECT_EQ(v1->alignment, TextAlignment::center);
    EXPECT_EQ(v1->fontName, "System Font Bold Italic") << "the system font by its label, no font lookup";
    EXPECT_FLOAT_EQ(v1->fontSize, 40);
    EXPECT_FLOAT_EQ(v1->lineSpacing, 1.5f);
    EXPECT_FLOAT_EQ(v1->letterSpacing, 0);
    EXPECT_FLOAT_EQ(v1->endTrim, 0.5f);
    EXPECT_EQ(v1->lineBreakMode, TextLayer::LineBreakMode::autoBreak);
    EXPECT_FLOAT_EQ(v1->lineBreakWidth, 300) << "the first keyframe's width, whatever follows";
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
        EXPECT_FALSE(t->keyframes);
    }
}

// Path and audio clip layers: their current decoders hand an older record to the legacy readers.
TEST_F(LegacyLayerFiles, PathLayerOfOneTopologyGetsChannelsPerPoint) {
    const json::Value record = file("path-v1");
    PathLayer layer(g(""));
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
    expectControlPoint(path.controlPoints[0], {0, 0}, {0, 0}, {4, 0});
    expectControlPoint(path.controlPoints[1], {9, 0}, {-2, 0}, {0, 16.0f / 3});
    expectControlPoint(path.controlPoints[2], {9, 9}, {0, -2.0f / 3}, {0, 2.0f / 3});
    expectControlPoint(path.controlPoints[3], {0, 9}, {6, 2.0f / 3}, {0, 0});
    EXPECT_TRUE(layer.path.cornerRadius.empty());

    const std::vector<std::string> expected{"cp,0,0", "cp,0,1", "cp,0,2", "cp,0,3", "cr,0,0", "cr,0,1", "cr,0,2", "cr,0,3", "et", "fc", "sw"};
    EXPECT_EQ(channelNames(layer), expected) << "stroke colour, opacity and start trim have one keyframe";
    for (int64_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(framesOf(layer, KC::indexChannel2("cp", 0, j)), (std::vector<int64_t>{0, 5, 10}));
        EXPECT_EQ(easingsOf(layer, KC::indexChannel2("cr", 0, j)), (std::vector<EK>{EK::linear, EK::linear, EK::hold}));
    }
    EXPECT_EQ(valuesOf<float>(layer, KC::indexChannel2("cr", 0, 1)), (std::vector<float>{0, 2, 0}))
        << "radii of 0 are kept too";
    // The second keyframe's rounded point has no handles, and its neighbours keep theirs.
    const auto second = valuesOf<PathControlPoint>(layer, KC::indexChannel2("cp", 0, 1));
    ASSERT_EQ(second.size(), 3u);
    expectControlPoint(second[1], {10, 0}, {0, 0}, {0, 0});
    const auto first = valuesOf<PathControlPoint>(layer, KC::indexChannel2("cp", 0, 0));
    ASSERT_EQ(first.size(), 3u);
    expectControlPoint(first[1], {1, 0}, {0, 0}, {6, 0});

    EXPECT_EQ(layer.strokeColor, Fill::color({0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(layer.strokeWidth, 2);
    EXPECT_EQ(valuesOf<Fill>(layer, KC::channel("fc")),
              (std::vector<Fill>{Fill::color({1, 0, 0, 1}), Fill::color({0, 1, 0, 1})}));
    EXPECT_EQ(layer.fill, Fill::color({1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(layer.startTrim, 0.1f);
    EXPECT_FLOAT_EQ(layer.endTrim, 0.5f);
}

TEST_F(LegacyLayerFiles, PathLayerOfChangingTopologyGetsWholePaths) {
    const json::Value record = file("path-v1-topology");
    PathLayer layer(g(""));
    ASSERT_TRUE(layer.decode(record));
    const auto paths = valuesOf<Path>(layer, KC::channel("lcp"));
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1].subpaths.at(0).controlPoints.size(), 5u);
    EXPECT_EQ(paths[0], layer.path) << "the first keyframe's path, also normalised";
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
    EXPECT_EQ(valuesOf<float>(layer, KC::channel("v")), (std::vector<float>{1, 0}));
    EXPECT_EQ(framesOf(layer, KC::channel("v")), (std::vector<int64_t>{0, 24}));
}

// What the older records decode to is an ordinary layer: written in the current format, it reads
// back to the same record.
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
    for (const auto& [name, type] : files) {
        SCOPED_TRACE(name);
        auto layer = decodeRecord(type, file(name));
        ASSERT_TRUE(layer) << layer.error().message;
        const std::string text = (*layer)->toJson().dump();
        auto again = decodeRecord(type, test::parsed(text));
        ASSERT_TRUE(again) << again.error().message << "\n" << text;
        EXPECT_EQ((*again)->toJson().dump(), text);
    }
}

// --- Edge cases -------------------------------------------------------------------------------

struct OpacityKind {
    LayerType type;
    int64_t version;
    float (*opacity)(const BaseLayer&);
};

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
    const Case cases[] = {
        {"single hold", {{3, EasingCurve::hold(), 7}}, 7, 1},
        {"single linear", {{3, EasingCurve::linear(), 7}}, 7, 0},
        {"single cubic", {{0, EasingCurve::withMode(EasingCurve::Kind::cubic, EasingMode::easeIn), 2}}, 2, 0},
        {"two, the first held", {{0, EasingCurve::hold(), 4}, {6, EasingCurve::linear(), 9}}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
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
        std::optional<ErrorCode> error;
    };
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
        auto layer = decodeRecord(c.type, test::parsed(R"({"V":3,"Id":"L","Na":"","LD":"2026-01-02T03:04:05Z",)" +
                                                       c.keys + "}"));
        EXPECT_EQ(layer.ok(), !c.error);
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
        std::function<Keys(Keys)> damage;
        ErrorCode code;
    };
    auto drop = [](const char* key) { return [key](Keys k) { return without(std::move(k), key); }; };
    auto set = [](const char* key, json::Value v) {
        return [key, v](Keys k) { return with(std::move(k), {{key, v}}); };
    };
    auto text = [](const char* t) { return test::parsed(t); };
    const json::Value badKeyframe = text(R"({"v":1,"k":[{"v":1,"f":1.5,"e":{"tp":0},"vl":1}]})");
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
        auto layer = decodeRecord(c.type, legacyRecord(c.damage(minimalKeys(c.type, c.version))));
        ASSERT_FALSE(layer);
        EXPECT_EQ(layer.error().code, c.code) << layer.error().message;
    }
}

TEST(LegacyLayerDecoding, PathLayerEdgeCases) {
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
    closed.closed = true;
    const EasingCurve linear = EasingCurve::linear();

    PathLayer one(g(""));
    ASSERT_TRUE(decodeLegacyPathLayer(one, pathRecord({{0, linear, bent}})));
    EXPECT_FALSE(one.keyframes) << "one keyframe: no path channel";
    ASSERT_EQ(one.path.subpaths.size(), 1u);
    ASSERT_EQ(one.path.subpaths[0].controlPoints.size(), 3u);
    expectControlPoint(one.path.subpaths[0].controlPoints[0], {0, 0}, {0, 0}, {2, 0});
    expectControlPoint(one.path.subpaths[0].controlPoints[1], {6, 0}, {-2, 0}, {0, 0});
    expectControlPoint(one.path.subpaths[0].controlPoints[2], {6, 6}, {0, 0}, {0, 0});
    ASSERT_EQ(one.path.cornerRadius.size(), 1u);
    EXPECT_EQ(one.path.cornerRadius.at({0, 2}), 4.0f);

    PathLayer flags(g(""));
    ASSERT_TRUE(decodeLegacyPathLayer(flags, pathRecord({{0, linear, bent}, {5, linear, closed}, {9, linear, bent}})));
    EXPECT_EQ(channelNames(flags), std::vector<std::string>{"lcp"}) << "open against closed";
    const auto whole = valuesOf<Path>(flags, KC::channel("lcp"));
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_TRUE(whole[1].subpaths.at(0).closed);

    PathLayer empty(g(""));
    ASSERT_TRUE(decodeLegacyPathLayer(empty, pathRecord({})));
    EXPECT_TRUE(empty.path.subpaths.empty()) << "no keyframes leave the path as it was";

    struct Case {
        const char* label;
        std::string key;
        json::Value value;  // null drops the key
        ErrorCode code;
    };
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
    auto fields = decodeLegacyAudioClipLayer(layer, legacyRecord(keys));
    ASSERT_TRUE(fields) << fields.error().message;
    EXPECT_EQ(fields->videoClip, std::optional<VideoClipHandle>(VideoClipHandle(g("VIDEO"))));
    EXPECT_FALSE(fields->audioClip);
    EXPECT_EQ(fields->startOffset, -3);
    EXPECT_FLOAT_EQ(layer.volume, 0);
    EXPECT_FALSE(layer.keyframes);

    struct Case {
        const char* label;
        Keys keys;
        ErrorCode code;
    };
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
        AudioClipLayer damaged(g(""));
        auto r = decodeLegacyAudioClipLayer(damaged, legacyRecord(c.keys));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

}  // namespace
}  // namespace pemlark::legacy_layer_decoding_test
