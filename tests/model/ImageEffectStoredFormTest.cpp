// The stored forms of the eight image effects: only values that differ from their defaults are
// written, one key each, missing keys read as defaults, wrong types fail the layer, and records
// written with the earlier version key still read.
#include "engine/model/layers/LayerKinds.hpp"
#include "tests/model/EffectRecordTestSupport.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace pemlark {
namespace {

// The first and last tests walk this list, so a type missing from it is skipped without any
// failure; the other tests name their types row by row.
constexpr LayerType IMAGE_EFFECTS[] = {
    LayerType::gaussianBlurEffect, LayerType::dropShadowEffect, LayerType::pixelateEffect,
    LayerType::chromaKeyEffect,    LayerType::adjustmentsEffect, LayerType::sharpnessEffect,
    LayerType::halftoneEffect,     LayerType::strokeEffect,
};

using test::baseRecord;
using test::change;
using test::decoded;
using test::ownKeys;

// Guards the rule that a writer compares each value with the same default the type is created
// with. If the two drifted apart, a fresh layer would store a key here.
TEST(ImageEffectStoredForm, ANewEffectStoresNoOwnKeyAndReadsBackAsDefaults) {
    for (LayerType type : IMAGE_EFFECTS) {
        SCOPED_TRACE(int(type));
        const auto fresh = getLayerClass(type).create(GUID("E"));
        EXPECT_EQ(ownKeys(*fresh), "{}");
        auto back = getLayerClass(type).decode(fresh->toJson());
        // The message is only built when the assertion fails, so error() is not asked of a result
        // that holds a layer. It has to be an ASSERT because the next line dereferences back.
        ASSERT_TRUE(back) << back.error().message;
        // Compares the whole record, base keys included, so the GUID has to survive the trip as
        // well.
        EXPECT_EQ((*back)->toJson(), fresh->toJson());
    }
}

TEST(ImageEffectStoredForm, EachChangedValueIsWrittenAloneUnderItsKeyAndReadsBack) {
    struct Case {
        // The own text is compared character by character, which makes number formatting part of
        // the stored form: the pixelate cell size 7 is written as 7, while the halftone cell size
        // 12 is written as 12.0.
        const char* name;
        LayerType type;
        // Takes the base type so that one table can hold edits of all effects. The type named in
        // change must be the class of the row's LayerType.
        std::function<void(BaseLayer&)> edit;
        const char* own;
    };
    using B = GaussianBlurEffect;
    using D = DropShadowEffect;
    using P = PixelateEffect;
    using C = ChromaKeyEffect;
    using A = AdjustmentsEffect;
    using S = SharpnessEffect;
    using H = HalftoneEffect;
    using K = StrokeEffect;
    // Colours are compared with their default in 8-bit steps, plain floats exactly. Red 0.001 is
    // about 0.26 of a step out of 255, so it counts as black and no key is written; 0.01 is about
    // 2.55 steps and is written, unrounded, as 0.01. A rotation of 0.0001 is stored because floats
    // get no such tolerance, while a hue of -0.0 compares equal to 0 and is left out.
    const Case cases[] = {
        {"blur radius", LayerType::gaussianBlurEffect, change<B>([](B& e) { e.radius = 12.5f; }), R"({"r":12.5})"},
        {"blur clip", LayerType::gaussianBlurEffect, change<B>([](B& e) { e.clipToBounds = true; }), R"({"cB":true})"},
        {"shadow radius", LayerType::dropShadowEffect, change<D>([](D& e) { e.radius = 5; }), R"({"r":5.0})"},
        {"shadow colour", LayerType::dropShadowEffect, change<D>([](D& e) { e.color = RGBColor(0.5f, 0, 0); }),
         R"({"c":{"r":0.5,"g":0.0,"b":0.0}})"},
        {"shadow colour within a step of black", LayerType::dropShadowEffect,
         change<D>([](D& e) { e.color = RGBColor(0.001f, 0, 0); }), "{}"},
        {"shadow opacity", LayerType::dropShadowEffect, change<D>([](D& e) { e.opacity = 0.25f; }), R"({"op":0.25})"},
        {"shadow offset", LayerType::dropShadowEffect, change<D>([](D& e) { e.offset = {20, -3}; }), R"({"os":[20.0,-3.0]})"},
        {"shadow layer space", LayerType::dropShadowEffect, change<D>([](D& e) { e.inGlobalSpace = false; }),
         R"({"gs":false})"},
        {"cell size", LayerType::pixelateEffect, change<P>([](P& e) { e.cellSize = 7; }), R"({"cs":7})"},
        {"pivot", LayerType::pixelateEffect, change<P>([](P& e) { e.pivot = {0.5f, 0.25f}; }), R"({"pv":[0.5,0.25]})"},
        {"key colour", LayerType::chromaKeyEffect, change<C>([](C& e) { e.keyColor = RGBColor(0, 0.75f, 0.251f); }),
         R"({"co":{"r":0.0,"g":0.75,"b":0.251}})"},
        {"key colour in the default's 8-bit steps", LayerType::chromaKeyEffect,
         change<C>([](C& e) { e.keyColor = RGBColor(0, 0.6941f, 0.251f); }), "{}"},
        {"threshold", LayerType::chromaKeyEffect, change<C>([](C& e) { e.threshold = 0.5f; }), R"({"t":0.5})"},
        {"feathering", LayerType::chromaKeyEffect, change<C>([](C& e) { e.feathering = 0.75f; }), R"({"f":0.75})"},
        {"contrast", LayerType::adjustmentsEffect, change<A>([](A& e) { e.contrast = 0.25f; }), R"({"c":0.25})"},
        {"saturation under s", LayerType::adjustmentsEffect, change<A>([](A& e) { e.saturation = -0.5f; }),
         R"({"s":-0.5})"},
        {"hue", LayerType::adjustmentsEffect, change<A>([](A& e) { e.hue = 0.5f; }), R"({"h":0.5})"},
        {"brightness", LayerType::adjustmentsEffect, change<A>([](A& e) { e.brightness = 1; }), R"({"b":1.0})"},
        {"negative zero", LayerType::adjustmentsEffect, change<A>([](A& e) { e.hue = -0.0f; }), "{}"},
        {"sharpness", LayerType::sharpnessEffect, change<S>([](S& e) { e.sharpness = 0.25f; }), R"({"sh":0.25})"},
        {"halftone cells", LayerType::halftoneEffect, change<H>([](H& e) { e.cellSize = 12; }), R"({"cs":12.0})"},
        {"tiny rotation", LayerType::halftoneEffect, change<H>([](H& e) { e.rotation = 0.0001f; }),
         R"({"ro":1e-04})"},
        {"bleed", LayerType::halftoneEffect, change<H>([](H& e) { e.bleed = 1.5f; }), R"({"bl":1.5})"},
        {"stroke width", LayerType::strokeEffect, change<K>([](K& e) { e.width = 44; }), R"({"w":44.0})"},
        {"alignment", LayerType::strokeEffect, change<K>([](K& e) { e.alignment = StrokeAlignment::center; }),
         R"({"a":1})"},
        {"stroke colour", LayerType::strokeEffect, change<K>([](K& e) { e.color = RGBAColor(0.01f, 0, 0, 1); }),
         R"({"c":{"r":0.01,"g":0.0,"b":0.0,"a":1.0}})"},
        {"stroke colour within a step of black", LayerType::strokeEffect,
         change<K>([](K& e) { e.color = RGBAColor(0.001f, 0, 0, 1); }), "{}"},
        {"antialias off", LayerType::strokeEffect, change<K>([](K& e) { e.antialias = false; }), R"({"aA":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [layer, back] = test::editedAndReadBack(c.type, c.edit);
        // Checks the writer alone, before reading comes into it.
        EXPECT_EQ(ownKeys(*layer), c.own);
        ASSERT_TRUE(back);
        // The reread layer is compared by its stored text, not by its fields: a red of 0.001 was
        // never written, so the layer read back holds plain black and differs from the edited one.
        EXPECT_EQ(ownKeys(*back), c.own);
    }
}

// Reading into a layer that already has values must assign each field, whether or not its key is
// present. A reader that only touched the keys it found would pass the tests on fresh layers and
// leave stale values here.
TEST(ImageEffectStoredForm, MissingKeysRestoreTheDefaultsOverAnEditedLayer) {
    // Every value away from its default, then a record with only the base keys read into it.
    const std::pair<LayerType, const char*> cases[] = {
        {LayerType::gaussianBlurEffect, R"("r":1.0,"cB":true)"},
        {LayerType::dropShadowEffect, R"("r":1.0,"c":{"r":1.0,"g":1.0,"b":1.0},"op":0.1,"os":[1.0,2.0],"gs":false)"},
        {LayerType::pixelateEffect, R"("cs":3,"pv":[0.0,0.0])"},
        {LayerType::chromaKeyEffect, R"("co":{"r":1.0,"g":0.0,"b":0.0},"t":0.9,"f":0.9)"},
        {LayerType::adjustmentsEffect, R"("h":0.1,"s":0.1,"b":0.1,"c":0.1)"},
        {LayerType::sharpnessEffect, R"("sh":0.9)"},
        {LayerType::halftoneEffect, R"("cs":3.0,"ro":1.0,"bl":0.1)"},
        {LayerType::strokeEffect, R"("w":1.0,"a":0,"c":{"r":1.0,"g":1.0,"b":1.0,"a":1.0},"aA":false)"},
    };
    // One base record serves all eight types, so it must hold nothing that belongs to a single
    // effect.
    auto base = json::parse("{" + baseRecord() + "}");
    ASSERT_TRUE(base);
    for (const auto& [type, own] : cases) {
        SCOPED_TRACE(own);
        auto full = decoded(type, own);
        ASSERT_TRUE(full) << full.error().message;
        // Proves that the row does its job: a value that happened to equal its default would be
        // dropped on writing and the texts would differ. The rows must therefore keep the writer's
        // key order and decimals, such as 1.0 rather than 1.
        EXPECT_EQ(ownKeys(**full), std::string("{") + own + "}");
        // The member decode fills the existing object, unlike the decode of the layer class, which
        // yields a new layer.
        ASSERT_TRUE((*full)->decode(*base));
        EXPECT_EQ(ownKeys(**full), "{}");
    }
}

TEST(ImageEffectStoredForm, AKeyOfTheWrongTypeOrAnUnknownAlignmentFailsTheLayer) {
    // Each row has one bad value, and nothing is converted to make it fit: a bool is not a number,
    // 0 and 1 are not bools, 1.5 is not a whole cell size, an offset needs two numbers and a
    // stroke colour needs its alpha. Alignments 3, 7 and -1 have the right type but name no
    // alignment.
    const std::pair<LayerType, const char*> cases[] = {
        {LayerType::gaussianBlurEffect, R"("r":"20")"},
        {LayerType::gaussianBlurEffect, R"("cB":1)"},
        {LayerType::dropShadowEffect, R"("c":5)"},
        {LayerType::dropShadowEffect, R"("op":true)"},
        {LayerType::dropShadowEffect, R"("os":[1])"},
        {LayerType::dropShadowEffect, R"("gs":"no")"},
        {LayerType::pixelateEffect, R"("cs":1.5)"},
        {LayerType::pixelateEffect, R"("pv":3)"},
        {LayerType::chromaKeyEffect, R"("co":"green")"},
        {LayerType::chromaKeyEffect, R"("t":[])"},
        {LayerType::chromaKeyEffect, R"("f":{})"},
        {LayerType::adjustmentsEffect, R"("s":false)"},
        {LayerType::sharpnessEffect, R"("sh":"a")"},
        {LayerType::halftoneEffect, R"("ro":true)"},
        {LayerType::strokeEffect, R"("w":"5")"},
        {LayerType::strokeEffect, R"("a":3)"},
        {LayerType::strokeEffect, R"("a":7)"},
        {LayerType::strokeEffect, R"("a":-1)"},
        {LayerType::strokeEffect, R"("a":"1")"},
        {LayerType::strokeEffect, R"("c":{"r":0,"g":0,"b":0})"},
        {LayerType::strokeEffect, R"("aA":0)"},
    };
    for (const auto& [type, own] : cases) {
        SCOPED_TRACE(own);
        // The whole layer is refused. Falling back to the default is kept for keys that are
        // absent, so a damaged value cannot pass for one that was never set.
        EXPECT_FALSE(decoded(type, own));
    }
    // The same keys with values of their types read.
    auto center = decoded(LayerType::strokeEffect, R"("a":1)");
    ASSERT_TRUE(center);
    // Shows that the refusals above come from the values and not from the key. The cast relies on
    // decoded having built the class of the type it was given.
    EXPECT_EQ(static_cast<const StrokeEffect&>(**center).alignment, StrokeAlignment::center);
}

TEST(ImageEffectStoredForm, ARecordWithTheEarlierVersionKeyReadsAndIsWrittenWithoutIt) {
    for (LayerType type : IMAGE_EFFECTS) {
        SCOPED_TRACE(int(type));
        // The text value shows that the old key is ignored outright, not even checked for its
        // type, in contrast to the keys an effect owns.
        for (const char* version : {R"("v":1)", R"("v":"later")"}) {
            auto layer = decoded(type, version);
            ASSERT_TRUE(layer) << layer.error().message;
            // Neither version value leaves a trace: the key is not carried along and written out
            // again.
            EXPECT_EQ(ownKeys(**layer), "{}");
        }
    }
    // The stored values past it are kept.
    auto blur = decoded(LayerType::gaussianBlurEffect, R"("v":1,"r":3)");
    ASSERT_TRUE(blur);
    EXPECT_EQ(static_cast<const GaussianBlurEffect&>(**blur).radius, 3);
}

}  // namespace
}  // namespace pemlark
