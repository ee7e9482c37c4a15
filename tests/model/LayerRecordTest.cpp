/*
 * Checks the stored JSON form of layers and effects, and the queries that draw on their keyframes
 * and dates. Records are literals or come from toJson; they are decoded either by the class
 * getLayerClass returns for a kind, or through AnyLayer, whose record keeps the kind next to the
 * layer. Exact dumps pin key order and left-out defaults, so a change to the stored form shows up
 * here. Helpers parse text, build keyframe channels and look up layers by id, while each test
 * builds its own layers.
 */
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "tests/testkit/ModelTestSupport.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace pemlark::layer_record_test {
namespace {

TEST(LayerType, RawValuesKindsAndKeys) {
    // 107 and 119 lie between the effect values 100 and 128 checked below, so the raw values have
    // gaps and a plain range check would accept too much.
    for (int64_t raw : {13, 99, 107, 119, 129, -1}) EXPECT_EQ(layerTypeFromRaw(raw), std::nullopt) << raw;
    EXPECT_EQ(layerTypeFromRaw(100), LayerType::gaussianBlurEffect);
    EXPECT_EQ(layerTypeFromRaw(128), LayerType::strokeEffect);
    EXPECT_FALSE(isEffect(LayerType::video));
    EXPECT_TRUE(isEffect(LayerType::gaussianBlurEffect));
    ASSERT_EQ(allLayerTypes().size(), 29u);
    // Asserted rather than expected, because front() and back() below need a list that is not
    // empty.
    ASSERT_EQ(effectTypes().size(), 16u);
    EXPECT_EQ(effectTypes().front(), LayerType::gaussianBlurEffect);
    EXPECT_EQ(effectTypes().back(), LayerType::strokeEffect);
    for (LayerType t : effectTypes()) EXPECT_TRUE(isEffect(t));
    EXPECT_EQ(localizationKey(LayerType::placeholder), "layer");
    EXPECT_EQ(localizationKey(LayerType::standard), "layer.animation");
    EXPECT_EQ(localizationKey(LayerType::audioClip), "layer.audio");
    EXPECT_EQ(localizationKey(LayerType::boneEffect), "layer.bones");
    EXPECT_EQ(localizationKey(LayerType::propertyNoiseEffect), "layer.noise");
    // Every kind is a class that answers its own type, created by kind (symbols and videos only
    // with their clip).
    for (LayerType t : allLayerTypes()) {
        SCOPED_TRACE(static_cast<int64_t>(t));
        if (t == LayerType::symbol || t == LayerType::video) continue;
        EXPECT_EQ(layerTypeFromRaw(static_cast<int64_t>(t)), t);
        const auto layer = getLayerClass(t).create(GUID("L"));
        EXPECT_EQ(layer->type(), t);
        EXPECT_EQ(layer->id(), GUID("L"));
    }
    // The base class can be built directly and then answers as a placeholder.
    EXPECT_EQ(BaseLayer(GUID("b")).type(), LayerType::placeholder);
}

// A parse error and a decoding error come back through the same Result, so a test that cares which
// one occurred has to look at the code.
Result<LayerMaskingData> parseMasking(const char* text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return LayerMaskingData::fromJson(*v);
}

TEST(LayerMaskingData, StoredForm) {
    // All three flags are written even when false, unlike the layer's own flags, which are left
    // out at their defaults.
    EXPECT_EQ(LayerMaskingData::defaultValue.toJson().dump(), R"({"v":1,"cl":false,"hM":false,"iv":false})");
    const LayerMaskingData m{true, false, true};
    EXPECT_EQ(*parseMasking(m.toJson().dump().c_str()), m);
    // The record is complete apart from its version, so the number alone causes the refusal.
    auto newer = parseMasking(R"({"v":2,"cl":true,"hM":false,"iv":false})");
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().code, ErrorCode::unsupportedVersion);
    // Nothing is filled in: a missing flag, a number in place of a boolean and a missing version
    // each fail the whole record.
    EXPECT_FALSE(parseMasking(R"({"v":1,"cl":true})"));
    EXPECT_FALSE(parseMasking(R"({"v":1,"cl":1,"hM":false,"iv":false})"));
    EXPECT_FALSE(parseMasking(R"({"cl":true,"hM":false,"iv":false})"));
}

// Uses EXPECT because ASSERT returns without a value and only compiles in void functions. After a
// failed parse the caller gets a default value and carries on.
json::Value parsed(const std::string& text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

TEST(BaseLayer, RecordOfANewLayer) {
    PathLayer layer(GUID("A"));
    // The date is part of the dump, so it has to be fixed before the text can be compared.
    layer.lastModifiedDate = *Date::fromISO8601("2026-01-02T03:04:05Z");
    // The path's own keys follow the base keys, lower-case "v" being separate from the base
    // record's "V".
    const std::string kindKeys = R"("v":2,"tf":{"p":[0.0,0.0],"pv":[0.0,0.0]},"p":{"s":[]})";
    EXPECT_EQ(layer.toJson().dump(), R"({"V":3,"Id":"A","Na":"","LD":"2026-01-02T03:04:05Z",)" + kindKeys + "}");
    layer.visible = false;
    layer.locked = true;
    layer.fillReference = true;
    // An empty list writes no "Ef" key, so it reads back as nullopt: empty and unset are the same
    // once stored.
    layer.effects = std::vector<GUID>{};
    EXPECT_EQ(layer.toJson().dump(),
              R"({"V":3,"Id":"A","Na":"","Vi":false,"Lo":true,"Fr":true,"LD":"2026-01-02T03:04:05Z",)" + kindKeys + "}");
    auto back = getLayerClass(LayerType::path).decode(layer.toJson());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ((*back)->effects, std::nullopt);
    EXPECT_FALSE((*back)->visible);
    EXPECT_TRUE((*back)->fillReference);
    writeRecordForCheck("layer", layer.toJson());
}

TEST(BaseLayer, KeysReadByLayerOrEffect) {
    // One record with the keys of both sides, decoded twice: an effect takes only its target from
    // "LI", while a layer takes "DI", "PI", "Ef" and "MD" and leaves "LI" alone.
    const std::string record =
        R"({"V":3,"Id":"X","DI":"D","PI":"P","LI":"T","Na":"n","Fr":true,)"
        R"("MD":{"v":1,"cl":true,"hM":false,"iv":false},"LD":"2026-01-02T03:04:05Z","Ef":["E"],"v":3,"tf":{"p":[0,0]}})";
    auto effect = getLayerClass(LayerType::spinEffect).decode(parsed(record));
    ASSERT_TRUE(effect) << effect.error().message;
    EXPECT_EQ((*effect)->drawingId, std::nullopt);
    EXPECT_EQ((*effect)->parentGroupId, std::nullopt);
    EXPECT_EQ((*effect)->effects, std::nullopt);
    EXPECT_FALSE((*effect)->fillReference);
    EXPECT_FALSE((*effect)->maskingData.clipping);
    EXPECT_EQ((*effect)->effectTargetId, GUID("T"));
    auto layer = getLayerClass(LayerType::vector).decode(parsed(record));
    ASSERT_TRUE(layer);
    EXPECT_EQ((*layer)->effectTargetId, std::nullopt);
    EXPECT_EQ((*layer)->drawingId, GUID("D"));
    EXPECT_EQ((*layer)->parentGroupId, GUID("P"));
    EXPECT_EQ((*layer)->effects, (std::vector<GUID>{GUID("E")}));
    EXPECT_TRUE((*layer)->maskingData.clipping);
    // A key that the kind ignores is not read, whatever it holds.
    auto ignored = getLayerClass(LayerType::spinEffect)
                       .decode(parsed(R"({"V":3,"Id":"X","Na":"n","LD":"2026-01-02T03:04:05Z","DI":5,"MD":[]})"));
    EXPECT_TRUE(ignored);
}

TEST(BaseLayer, VersionsAndFailures) {
    const Date before = Date::now();
    // The date text is unreadable on purpose: decoding can succeed only if version 1 does not
    // depend on it.
    auto v1 = getLayerClass(LayerType::group).decode(parsed(R"({"V":1,"Id":"X","Na":"n","LD":"garbage","v":2,"tf":{"p":[0,0]},"ch":[]})"));
    ASSERT_TRUE(v1) << v1.error().message;
    // Version 1 takes the decoding time (the record's seconds are rounded down, the clock not).
    EXPECT_GE((*v1)->lastModifiedDate.timeIntervalSince1970, before.timeIntervalSince1970);
    EXPECT_LE((*v1)->lastModifiedDate.timeIntervalSince1970, Date::now().timeIntervalSince1970);
    struct Case {
        const char* name;
        const char* text;
        ErrorCode code;
    };
    // Missing keys give notFound, wrong types or a non-object give invalid, and a version that is
    // too new gives unsupportedVersion. The objects carry the group's own "v" so that decoding
    // gets as far as the base keys. Version 2 already requires "LD", which version 1 does not.
    const Case cases[] = {
        {"version 4", R"({"v":2,"V":4,"Id":"X","Na":"n","LD":"2026-01-02T03:04:05Z"})", ErrorCode::unsupportedVersion},
        {"no V", R"({"v":2,"Id":"X","Na":"n","LD":"2026-01-02T03:04:05Z"})", ErrorCode::notFound},
        {"no Id", R"({"v":2,"V":3,"Na":"n","LD":"2026-01-02T03:04:05Z"})", ErrorCode::notFound},
        {"no Na", R"({"v":2,"V":3,"Id":"X","LD":"2026-01-02T03:04:05Z"})", ErrorCode::notFound},
        {"no LD in version 2", R"({"v":2,"V":2,"Id":"X","Na":"n"})", ErrorCode::notFound},
        {"Na wrong type", R"({"v":2,"V":3,"Id":"X","Na":3,"LD":"2026-01-02T03:04:05Z"})", ErrorCode::invalid},
        {"Vi wrong type", R"({"v":2,"V":3,"Id":"X","Na":"n","Vi":"no","LD":"2026-01-02T03:04:05Z"})", ErrorCode::invalid},
        {"K wrong type", R"({"v":2,"V":3,"Id":"X","Na":"n","LD":"2026-01-02T03:04:05Z","K":{}})", ErrorCode::invalid},
        {"not an object", R"([1])", ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = getLayerClass(LayerType::group).decode(parsed(c.text));  // base keys after the group's "v"
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

// Adds one linear keyframe per listed frame, all with the value 0, so only the frame numbers
// matter to the tests. The last argument is the index in the list: {3, 10} passes 0 for frame 3
// and 1 for frame 10.
KeyframeChannelData framesAt(std::vector<int64_t> frames) {
    KeyframeChannelData d;
    for (size_t i = 0; i < frames.size(); ++i)
        d.insertKeyframe(frames[i], EasingCurve::linear(), {0.0f}, static_cast<int64_t>(i));
    return d;
}

TEST(BaseLayer, LastKeyframeFrames) {
    BaseLayer layer(GUID("L"));
    EXPECT_EQ(layer.getLocalFrameOfLastNonPositionKeyframe(), std::nullopt);
    EXPECT_EQ(layer.getLocalFrameOfLastKeyframe(), std::nullopt);
    EXPECT_FALSE(layer.hasAnyPropertyWithMultipleKeyframes());
    // From here on the layer has keyframe data, which changes the answer for "nothing found" from
    // nullopt to 0.
    layer.keyframes = KeyframeData{};
    layer.keyframes->set(KeyframeChannel::channel("pos"), framesAt({3, 10}));
    layer.keyframes->set(KeyframeChannel::channel("x"), framesAt({20}));
    // Both channels count as position, so no other keyframe exists and the result is 0.
    EXPECT_EQ(layer.getLocalFrameOfLastNonPositionKeyframe(), 0);
    // "pos" wins over the separate axes: the result is 10 although "x" has a keyframe at 20.
    EXPECT_EQ(layer.getLocalFrameOfLastPositionKeyframe(), 10);
    EXPECT_EQ(layer.getLocalFrameOfLastKeyframe(), 10);
    EXPECT_TRUE(layer.hasAnyPropertyWithMultipleKeyframes());
    // With "pos" gone the axes count, and the later of 20 and 25 is taken.
    layer.keyframes->set(KeyframeChannel::channel("pos"), std::nullopt);
    layer.keyframes->set(KeyframeChannel::channel("y"), framesAt({25}));
    EXPECT_EQ(layer.getLocalFrameOfLastPositionKeyframe(), 25);
    // An index channel of "pos" is not a position channel here: its 40 beats the 30 of "op" among
    // the non-position keyframes, and then the 25 of "y" overall.
    layer.keyframes->set(KeyframeChannel::indexChannel("pos", 0), framesAt({40}));
    layer.keyframes->set(KeyframeChannel::channel("op"), framesAt({30}));
    EXPECT_EQ(layer.getLocalFrameOfLastNonPositionKeyframe(), 40);
    EXPECT_EQ(layer.getLocalFrameOfLastKeyframe(), 40);
    // Four channels hold keyframes at different frames, but the question is asked per channel and
    // each has just one.
    EXPECT_FALSE(layer.hasAnyPropertyWithMultipleKeyframes());
}

// Looks layers up in a plain map and answers null for an unknown id, which lets the tests attach
// an effect that does not exist.
class MapResolver : public LayerResolver {
public:
    std::unordered_map<GUID, std::shared_ptr<BaseLayer>> layers;
    std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override {
        auto it = layers.find(id);
        return it == layers.end() ? nullptr : it->second;
    }
};

TEST(BaseLayer, DatesAndKeyframesOfAttachedEffects) {
    MapResolver resolver;
    auto layer = std::make_shared<PixelLayer>(GUID("L"));
    auto effect = std::make_shared<SpinEffect>(GUID("E"));
    layer->lastModifiedDate = Date{100};
    effect->lastModifiedDate = Date{200};
    resolver.layers = {{layer->id(), layer}, {effect->id(), effect}};
    // The effect is known to the resolver but not attached yet, so its later date does not count.
    EXPECT_EQ(layer->getLastModifiedDateForThumbnailWithEffects(resolver), Date{100});
    // The unknown id comes first, so the lookup must skip it and still reach the real effect with
    // date 200.
    layer->effects = std::vector<GUID>{GUID("missing"), GUID("E")};
    EXPECT_EQ(layer->getLastModifiedDateForThumbnailWithEffects(resolver), Date{200});
    // An effect older than its layer must not pull the date back: the later of 100 and 50 stays
    // 100.
    effect->lastModifiedDate = Date{50};
    EXPECT_EQ(layer->getLastModifiedDateForThumbnailWithEffects(resolver), Date{100});
    EXPECT_FALSE(layer->layerOrAnyEffectHasAnyPropertyWithMultipleKeyframes(resolver));
    effect->keyframes = KeyframeData{};
    // The layer itself has no keyframes, so the two on the effect alone turn the answer to true.
    effect->keyframes->set(KeyframeChannel::channel("sp"), framesAt({0, 5}));
    EXPECT_TRUE(layer->layerOrAnyEffectHasAnyPropertyWithMultipleKeyframes(resolver));
}

TEST(AnyLayer, RecordsOfEveryKind) {
    for (LayerType t : allLayerTypes()) {
        SCOPED_TRACE(static_cast<int64_t>(t));
        // Unlike the creation test above, this loop leaves out no kind, symbols and videos
        // included.
        auto layer = test::makeLayerOfKind(t, GUID("ID-1"));
        layer->name = "named";
        const AnyLayer any(layer);
        EXPECT_EQ(any.id(), GUID("ID-1"));
        const std::string text = any.toJson().dump();
        writeRecordForCheck("any-layer", any.toJson());
        auto back = AnyLayer::fromJson(parsed(text));
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->layer()->type(), t);
        EXPECT_EQ(back->id(), layer->id());
        EXPECT_EQ(back->layer()->name, "named");
        // Comparing the whole text also covers the kind's own keys, which the field checks above
        // do not look at.
        EXPECT_EQ(back->toJson().dump(), text);
    }
    // The wrapper holds the layer itself.
    auto layer = getLayerClass(LayerType::text).create(GUID("T"));
    const AnyLayer any(layer);
    layer->name = "changed";
    EXPECT_NE(any.toJson().dump().find("changed"), std::string::npos);
    const std::string placeholder = R"({"v":1,"t":7,"l":{"V":3,"Id":"P","Na":"p","LD":"2026-01-02T03:04:05Z","v":1}})";
    auto p = AnyLayer::fromJson(parsed(placeholder));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->layer()->type(), LayerType::placeholder);
    EXPECT_FALSE(AnyLayer::fromJson(parsed(R"({"v":1,"t":42,"l":{"V":3,"Id":"P","Na":"p","LD":"2026-01-02T03:04:05Z"}})")));
    EXPECT_FALSE(AnyLayer::fromJson(parsed(R"({"v":2,"t":7,"l":{"V":3,"Id":"P","Na":"p","LD":"2026-01-02T03:04:05Z"}})")));
    EXPECT_FALSE(AnyLayer::fromJson(parsed(R"({"v":1,"t":7})")));
    EXPECT_FALSE(AnyLayer::fromJson(parsed(R"({"v":1,"t":7,"l":{"V":3,"Id":"P","LD":"2026-01-02T03:04:05Z"}})")));
}

// Random layers read back to an equal record; damaged records fail cleanly.
TEST(AnyLayer, RandomRecordsRoundTripAndDamageFailsCleanly) {
    // The fixed seed gives the same layers and the same damage on each run, so a failure can be
    // repeated.
    std::mt19937 rng(515);
    std::vector<std::string> texts;
    for (int round = 0; round < 100; ++round) {
        // 29 is the number of kinds asserted in the LayerType test. Change both together: a larger
        // number would index past the list, a smaller one would never draw the last kinds.
        const LayerType t = allLayerTypes()[rng() % 29];
        auto layer = test::makeLayerOfKind(t, GUID("G" + std::to_string(rng())));
        layer->name = std::string(rng() % 4, 'n');
        layer->visible = rng() % 2;
        layer->locked = rng() % 2;
        // Whole seconds only, because the record drops fractions and the date is compared for
        // equality below.
        layer->lastModifiedDate = Date{static_cast<double>(rng() % 2000000000)};
        // Each side sets only the fields its records keep. A drawing id on an effect, for example,
        // would read back as nullopt and fail the comparison.
        if (!isEffect(t)) {
            if (rng() % 2) layer->drawingId = GUID("D");
            if (rng() % 2) layer->parentGroupId = GUID("P");
            if (rng() % 2) layer->effects = std::vector<GUID>{GUID("E1"), GUID("E2")};
            layer->fillReference = rng() % 2;
            layer->maskingData = {rng() % 2 == 0, rng() % 2 == 0, rng() % 2 == 0};
        } else if (rng() % 2) {
            layer->effectTargetId = GUID("T");
        }
        if (rng() % 2) {
            layer->keyframes = KeyframeData{};
            // The second frame runs from 1 to 9, so it never falls on the keyframe at 0.
            layer->keyframes->set(KeyframeChannel::channel("op"), framesAt({0, static_cast<int64_t>(1 + rng() % 9)}));
        }
        const std::string text = AnyLayer(layer).toJson().dump();
        auto back = AnyLayer::fromJson(parsed(text));
        ASSERT_TRUE(back) << text;
        const BaseLayer& b = *back->layer();
        EXPECT_EQ(b.drawingId, layer->drawingId);
        EXPECT_EQ(b.parentGroupId, layer->parentGroupId);
        EXPECT_EQ(b.effectTargetId, layer->effectTargetId);
        EXPECT_EQ(b.effects, layer->effects);
        EXPECT_EQ(b.maskingData, layer->maskingData);
        EXPECT_EQ(b.keyframes, layer->keyframes);
        EXPECT_EQ(b.lastModifiedDate, layer->lastModifiedDate);
        EXPECT_EQ(back->toJson().dump(), text);
        texts.push_back(text);
    }
    // JSON punctuation, digits and letters found in record keys, so that a changed character can
    // still leave text that parses and reaches the decoder.
    const char alphabet[] = "0123456789-:,[]{}\"VvtlIdNaLDK ";
    for (const std::string& text : texts) {
        // Starts with the empty text and then keeps 5, 10, 15 and so on characters; each piece
        // lacks at least the closing brace.
        for (size_t cut = 0; cut < text.size(); cut += 5) {
            auto v = json::parse(text.substr(0, cut));
            if (v) (void)AnyLayer::fromJson(*v);
        }
        for (int k = 0; k < 30; ++k) {
            // A fresh copy each time, so damage does not add up: at most one character differs
            // from the good record.
            std::string m = text;
            // The subtraction keeps the array's terminating zero out of the choice.
            m[rng() % m.size()] = alphabet[rng() % (sizeof(alphabet) - 1)];
            auto v = json::parse(m);
            // The result is dropped because either outcome is allowed: a changed digit may still
            // be a valid record. What counts is that decoding returns at all instead of crashing.
            if (v) (void)AnyLayer::fromJson(*v);
        }
    }
}

}  // namespace
}  // namespace pemlark::layer_record_test
