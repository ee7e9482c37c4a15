/*
 * Builds older layer records as JSON, decodes them and reads the resulting layers back in a form
 * that tests can compare. A test composes a key list with minimalKeys, with and without,
 * legacyRecord turns it into a record, and decodeRecord or decodeAs runs it through the class of
 * the layer type; the fixture's read does the same for a record taken from a file. The channel
 * readers then look into the layer's optional keyframe data. valuesOf and decodeAs report a
 * problem as a non-fatal failure and return an empty or null result, so a caller has to check
 * before it indexes or dereferences.
 */
#pragma once
// What the tests of older layer records share: readers of a decoded layer's channels, records
// built in code, and the fixture of the files legacy_layer_fixtures.py writes.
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

using KC = KeyframeChannel;
using test::g;

// Null stands for two cases alike: a layer with no keyframe data at all, and keyframe data without
// this channel.
inline const KeyframeChannelData* channelOf(const BaseLayer& layer, const KC& channel) {
    return layer.keyframes ? layer.keyframes->get(channel) : nullptr;
}

// The names of the layer's channels, in stored-form order.
inline std::vector<std::string> channelNames(const BaseLayer& layer) {
    std::vector<std::string> names;
    if (layer.keyframes)
        for (const auto& [channel, data] : layer.keyframes->data) names.push_back(channel.storedForm());
    // Sorted as text, so the result doesn't depend on the order of the channel container. Expected
    // lists must use the same order, where "cp,0,10" would come before "cp,0,2".
    std::sort(names.begin(), names.end());
    return names;
}

template <class T>
std::vector<T> valuesOf(const BaseLayer& layer, const KC& channel) {
    const KeyframeChannelData* data = channelOf(layer, channel);
    EXPECT_TRUE(data) << channel.storedForm();
    const std::vector<T>* values = data ? data->values.as<T>() : nullptr;
    // Passes when the channel itself is missing, since the check above has already reported that.
    EXPECT_TRUE(values || !data) << channel.storedForm() << " holds another value type";
    return values ? *values : std::vector<T>{};
}

// A missing channel gives an empty list and no failure of its own; the comparison with a non-empty
// list is what catches it.
inline std::vector<int64_t> framesOf(const BaseLayer& layer, const KC& channel) {
    const KeyframeChannelData* data = channelOf(layer, channel);
    return data ? data->localFrames : std::vector<int64_t>{};
}

inline std::vector<EasingCurve::Kind> easingsOf(const BaseLayer& layer, const KC& channel) {
    std::vector<EasingCurve::Kind> kinds;
    if (const KeyframeChannelData* data = channelOf(layer, channel))
        for (const EasingCurve& e : data->easingCurves) kinds.push_back(e.kind);
    return kinds;
}

using EK = EasingCurve::Kind;

// The tolerance is needed because handles scaled by two thirds, such as 16/3, have no exact float.
inline void expectPoint(Float2 actual, Float2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

// Handles are offsets from the position, not absolute points: position (6, 0) with in control (-2,
// 0) puts the handle at (4, 0).
inline void expectControlPoint(const PathControlPoint& p, Float2 position, Float2 in, Float2 out) {
    expectPoint(p.position, position, "position");
    expectPoint(p.inControl, in, "in control");
    expectPoint(p.outControl, out, "out control");
}

// --- Records built here -----------------------------------------------------------------------

template <class V>
json::Value keyframes(std::vector<Keyframe<V>> list) {
    // Goes through the property's own toJson, so the record has the stored form its fromJson
    // reads. An empty list gives a property without keyframes.
    TweenableProperty<V> p;
    p.keyframes = std::move(list);
    return p.toJson();
}

// One keyframe at frame 0 is the form of a property that isn't animated: apply sets the plain
// value from it and adds no channel unless told to.
template <class V>
json::Value single(V value, EasingCurve easing = EasingCurve::linear()) {
    return keyframes<V>({{0, easing, std::move(value)}});
}

// Each axis has one keyframe, so this decodes to a plain position of (3, 4) without transform
// channels. Pivot and automatic pivot stay at their defaults.
inline json::Value restingTransform() {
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
inline json::Value legacyRecord(const Keys& keys) {
    json::Value o = test::parsed(R"({"V":3,"Id":"L","Na":"","LD":"2026-01-02T03:04:05Z"})");
    for (const auto& [k, v] : keys) o.set(k, v);
    return o;
}

// Appends without looking for duplicates; the later value wins once legacyRecord sets the keys in
// order. That is how a test replaces a null "aC" by an object.
inline Keys with(Keys keys, const Keys& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// A removed key differs from a null one: the audio clip reader takes a null "aC" but fails with
// notFound when the key is gone.
inline Keys without(Keys keys, std::string_view key) {
    std::erase_if(keys, [&](const auto& kv) { return kv.first == key; });
    return keys;
}

inline const json::Value DATE("2024-02-03T04:05:06Z");

// The smallest record of each kind's older version, every required key present.
inline Keys minimalKeys(LayerType type, int64_t version = 1) {
    const json::Value opacity = single(1.0f);
    // The version argument matters for vector, pixel and text; the other kinds are written as
    // version 1 whatever is passed.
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
            // Pixel records gain keys: version 1 has neither of these two, version 2 has the
            // transform, version 3 and later also "aL".
            if (version >= 2) keys.push_back({"tf", restingTransform()});
            if (version >= 3) keys.push_back({"aL", json::Value(false)});
            keys.push_back({"lMD", DATE});
            return keys;
        }
        case LayerType::background:
            return {{"v", json::Value(1)}, {"co", single(RGBColor::white)}, {"if", json::Value(false)},
                    {"iS", json::Value(false)}};
        case LayerType::text: {
            // Text records lose keys instead: "ty", "wg" and "st" are present below version 4 and
            // "lBW" below version 3, so version 3 has the first three without the width.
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

inline Result<std::shared_ptr<BaseLayer>> decodeRecord(LayerType type, const json::Value& record) {
    return getLayerClass(type).decode(record);
}

// The cast is unchecked, so L must be the class that the type decodes to. A failed decode is
// reported here and gives null, so the caller still has to assert the pointer.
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
    // Taking the type from L::TYPE_VALUE keeps it in step with the unchecked cast in decodeAs.
    template <class L>
    static std::shared_ptr<L> read(const std::string& name) {
        SCOPED_TRACE(name);
        return decodeAs<L>(L::TYPE_VALUE, file(name));
    }
};

// The moving transform of the files: (10, 20) keyed to (30, 40) at frame 12 on one "pos" channel,
// rotation 0.5 and scales 2 and 3 without channels, pivot (5, 6), automatic pivot off.
inline void expectMovingTransform(const BaseLayer& layer, const Transform& t) {
    expectPoint(t.position, {10, 20}, "position");
    EXPECT_FLOAT_EQ(t.rotation, 0.5f);
    expectPoint(t.scale, {2, 3}, "scale");
    // A fatal assertion ends this helper but not the calling test; it keeps the next line from
    // dereferencing an empty pivot.
    ASSERT_TRUE(t.pivot);
    expectPoint(*t.pivot, {5, 6}, "pivot");
    EXPECT_FALSE(t.autoUpdatePivot);
    // One channel of control points replaces the two axes, which is what the legacy transform's
    // apply gives when both axes are keyed at the same frames.
    EXPECT_EQ(framesOf(layer, KC::channel("pos")), (std::vector<int64_t>{0, 12}));
    const auto pos = valuesOf<PathControlPoint>(layer, KC::channel("pos"));
    ASSERT_EQ(pos.size(), 2u);
    expectControlPoint(pos[0], {10, 20}, {-1, 0}, {1, 0});
    expectControlPoint(pos[1], {30, 40}, {0, -2}, {0, 2});
    for (const char* name : {"x", "y", "rot", "sX", "sY"}) EXPECT_FALSE(channelOf(layer, KC::channel(name))) << name;
}

}  // namespace pemlark::legacy_layer_decoding_test
