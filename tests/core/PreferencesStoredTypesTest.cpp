// The stored forms of the values the preferences keep: easing curve, editor state, onion skin,
// project configuration, export choices, layered-document options, page flip, brush options.
#include "engine/core/BrushSmoothingSettings.hpp"
#include "engine/core/EasingCurve.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/core/OnionSkin.hpp"
#include "engine/core/PSDOptions.hpp"
#include "engine/core/PageFlipOptions.hpp"
#include "engine/core/PersistentExportSettings.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "platform/json/Codec.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <set>

namespace pemlark::test {
namespace {


// Decodes text that is expected to be valid. A failure is recorded with the input and the
// decoder's message, but the test keeps running because EXPECT doesn't return; the caller then
// gets a default-constructed T, so T must have a default constructor.
template <class T>
T decoded(std::string_view text) {
    auto v = T::fromJson(parsed(text));
    EXPECT_TRUE(v) << text << ": " << (v ? "" : v.error().message);
    return v ? *v : T{};
}

// Checks value, JSON, value and compares both ends. The second comparison covers what equality may
// leave out: an easing curve, for instance, ignores payload fields that its kind doesn't use. The
// ASSERT leaves only this helper when decoding fails, so the calling test goes on with its next
// line.
template <class T>
void expectRoundTrip(const T& value) {
    auto back = T::fromJson(value.toJson());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, value);
    EXPECT_EQ(back->toJson(), value.toJson());
}

using Kind = EasingCurve::Kind;

TEST(EasingCurveStoredForm, Encoding) {
    struct Case {
        const char* label;
        EasingCurve curve;
        std::string_view json;
    };
    // Mode, intensity and loop count are left out at their defaults: cubic with easeInOut and 1
    // shrinks to its "tp", and a loop of one drops "pF". The bounce parameters are written even at
    // 0.7 and 0.2, the values the decoder would fill in by itself. The texts also pin number
    // formatting, since 0.7f has to appear as 0.7 and not as its longer double expansion.
    const Case cases[] = {
        {"linear", EasingCurve::linear(), R"({"tp":0})"},
        {"hold", EasingCurve::hold(), R"({"tp":11})"},
        {"cubic default", EasingCurve::withIntensity(Kind::cubic, EasingMode::easeInOut, 1), R"({"tp":2})"},
        {"quadratic", EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeOut, 0.5f),
         R"({"tp":1,"md":1,"it":0.5})"},
        {"bounce", EasingCurve::bounce(EasingMode::easeIn, 0.7f, 0.2f), R"({"tp":5,"md":0,"bnc":0.7,"fBR":0.2})"},
        {"sine", EasingCurve::withMode(Kind::sine, EasingMode::easeInOut), R"({"tp":8})"},
        {"loop", EasingCurve::loop(3), R"({"tp":12,"pF":3})"},
        {"loop of one", EasingCurve::loop(1), R"({"tp":12})"},
        {"custom", EasingCurve::custom({0.25f, 0.1f}, {0.75f, 1.5f}), R"({"tp":13,"oC":[0.25,0.1],"iC":[0.75,1.5]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.curve.toJson().dump(), c.json);
        expectRoundTrip(c.curve);
    }
}

// Only "tp" can make decoding fail. Any other key that is missing, of the wrong type or out of
// range falls back on its own, leaving the rest of the curve intact: "md":7 becomes easeInOut,
// "it":"y" becomes 1, and a loop count of 0 is raised to 1.
TEST(EasingCurveStoredForm, DecodingFallsBackPerKey) {
    struct Case {
        const char* json;
        EasingCurve expected;
    };
    const Case cases[] = {
        {R"({"tp":5})", EasingCurve::bounce(EasingMode::easeInOut, 0.7f, 0.2f)},
        {R"({"tp":12})", EasingCurve::loop(1)},
        {R"({"tp":12,"pF":0})", EasingCurve::loop(1)},
        {R"({"tp":13})", EasingCurve::custom({0, 0}, {0, 0})},
        {R"({"tp":2,"md":"x"})", EasingCurve::withIntensity(Kind::cubic, EasingMode::easeInOut, 1)},
        {R"({"tp":2,"md":7,"it":"y"})", EasingCurve::withIntensity(Kind::cubic, EasingMode::easeInOut, 1)},
        {R"({"tp":0,"md":1,"it":3})", EasingCurve::linear()},  // keys of other kinds are ignored
        {R"({"tp":7,"md":2,"bnc":5})", EasingCurve::withMode(Kind::exponential, EasingMode::easeInOut)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decoded<EasingCurve>(c.json), c.expected);
    }
    // In order: a type just past the last known one (13, custom), a missing type, a number given
    // as a string, a negative type, and an array in place of an object.
    for (std::string_view bad : {R"({"tp":14})", R"({})", R"({"tp":"2"})", R"({"tp":-1})", R"([0])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(EasingCurve::fromJson(parsed(bad)));
    }
}

TEST(EasingCurveStoredForm, EqualityByKindAndPayload) {
    EXPECT_NE(EasingCurve::linear(), EasingCurve::hold());
    EXPECT_NE(EasingCurve::withIntensity(Kind::cubic, EasingMode::easeIn, 1),
              EasingCurve::withIntensity(Kind::quartic, EasingMode::easeIn, 1));
    EXPECT_NE(EasingCurve::loop(1), EasingCurve::loop(2));
    EasingCurve sine = EasingCurve::withMode(Kind::sine, EasingMode::easeOut);
    EasingCurve other = sine;
    // The field can be set on a curve of any kind, so equality has to look at the kind first and
    // compare only the payload belonging to it.
    other.intensity = 4;  // not part of a sine curve
    EXPECT_EQ(sine, other);
    EXPECT_EQ(sine.easingMode(), EasingMode::easeOut);
    // A loop has no easing mode, so the optional comes back empty rather than holding some default
    // mode.
    EXPECT_FALSE(EasingCurve::loop(2).easingMode());
    EXPECT_EQ(EasingCurve::hold().rawType(), EasingCurveRawType::hold);
}

// Which keys survive at default values differs by tool: the transform tool still writes "rF", the
// fill tool "th" and "sE", while the bone tool writes nothing, not even a version, and so must
// also decode from an empty object.
TEST(EditorStateStoredForm, DefaultsAreMostlyLeftOut) {
    EXPECT_EQ(TransformToolState{}.toJson().dump(), R"({"v":2,"rF":1})");
    EXPECT_EQ(decoded<TransformToolState>(R"({"v":2,"rF":1})"), TransformToolState{});
    TransformToolState t;
    t.showMotionPath = false;
    EXPECT_EQ(t.toJson().dump(), R"({"v":2,"rF":1,"sMP":false})");
    EXPECT_EQ(keysOf(PathToolState{}.toJson()), (std::set<std::string>{"v", "md"}));
    EXPECT_EQ(BoneToolState{}.toJson().dump(), "{}");
    EXPECT_EQ(decoded<BoneToolState>("{}"), BoneToolState{});
    EXPECT_EQ(keysOf(FillToolState{}.toJson()), (std::set<std::string>{"v", "th", "sE"}));

    // These identifiers are part of the expected defaults, so renaming a bundled brush or
    // collection has to be matched here. The type is checked apart from the id because brushes and
    // collections are both held as typed resource references.
    const EditorState& d = EditorState::defaultState();
    EXPECT_EQ(d.selectedTool, ToolType::brush);
    EXPECT_EQ(d.brushToolState.selectedBrush.id().text(), "pemlark.brush.dynamic_size_round");
    EXPECT_EQ(d.eraserToolState.selectedBrush.id().text(), "pemlark.brush.basic_round");
    EXPECT_EQ(d.smudgeToolState.selectedBrushCollection.id().text(), "pemlark.brushes.airbrush");
    EXPECT_EQ(d.smudgeToolState.selectedBrushCollection.type(), ResourceType::brushCollection);
    EXPECT_EQ(d.smudgeToolState.selectedBrush.type(), ResourceType::brush);
    expectRoundTrip(d);
}

// Moves fields in many of the nested tool states off their defaults. A key that is lost on writing
// or reading would come back as the default and break the comparison, which a round trip of the
// default state can't reveal.
TEST(EditorStateStoredForm, ChangedStateRoundTrips) {
    EditorState s;
    s.selectedTool = std::nullopt;
    s.primaryColor = RGBColor(1, 0.5f, 0);
    s.snappingEnabled = false;
    s.selectionToolState.selectionMode = SelectionToolState::SelectionMode::ellipse;
    s.brushToolState.brushInfo[GUID("A")] = {12, 0.25f};
    s.brushToolState.brushInfo[GUID("B")] = {400, 1};
    s.eraserToolState.eraseOnlySelectedPathLayers = true;
    s.fillToolState.threshold = 255;
    s.fillToolState.vectorFillMode = VectorFillMode::addFillShapes;
    s.pathToolState.defaultPathStyle.joinStyle = LineJoinStyle::bevel;
    s.meshToolState.editMode = MeshToolState::EditMode::cut;
    expectRoundTrip(s);
    // Having no selected tool is stored as an explicit null, not by omitting the key; a version 3
    // document without "sT" is refused.
    EXPECT_TRUE(s.toJson().find("sT")->isNull());
}

// The map is stored as one array that alternates id and info, so two brushes take four elements.
// Decoding therefore refuses an id with no info after it, an id that isn't a string, and a
// document without "bI".
TEST(EditorStateStoredForm, BrushInfoIsAFlatArray) {
    BrushToolState s;
    s.brushInfo[GUID("id-1")] = {12, 0.5f};
    EXPECT_EQ(s.toJson().find("bI")->dump(), R"(["id-1",{"v":1,"sz":12,"st":0.5}])");
    EXPECT_FALSE(BrushToolState::fromJson(parsed(R"({"v":1,"sC":"c","sB":"b","bI":["id-1"]})")));
    EXPECT_FALSE(BrushToolState::fromJson(parsed(R"({"v":1,"sC":"c","sB":"b","bI":[1,{"v":1,"sz":1,"st":1}]})")));
    EXPECT_FALSE(BrushToolState::fromJson(parsed(R"({"v":1,"sC":"c","sB":"b"})")));
}

TEST(EditorStateStoredForm, OlderVersionsAndFailures) {
    // Each of these three fields differs from its default, so a default found after decoding shows
    // that the stored value was not used.
    EditorState changed;
    changed.pathToolState.mode = PathToolState::DrawMode::roundedRect;
    changed.snappingEnabled = false;
    changed.toolboxToolState.optionsExpanded = false;
    const json::Value v3 = changed.toJson();
    // v3 with another "v" and without the dropped keys.
    auto withVersion = [&](int64_t v, std::initializer_list<const char*> drop) {
        json::Value out = json::Value::object();
        for (const auto& [k, value] : v3.members()) {
            bool dropped = false;
            for (const char* d : drop) dropped |= k == d;
            if (!dropped) out.set(k, value);
        }
        out.set("v", json::Value(v));
        return out;
    };

    auto v1 = EditorState::fromJson(withVersion(1, {"paS", "snE"}));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->pathToolState, PathToolState{});
    EXPECT_TRUE(v1->snappingEnabled);
    // Version 1 ignores "paS" and "snE" even when present.
    auto v1Full = EditorState::fromJson(withVersion(1, {}));
    ASSERT_TRUE(v1Full);
    // The document does carry "paS" with roundedRect here, so getting the default state back shows
    // the key is skipped for version 1, not merely tolerated when absent.
    EXPECT_EQ(v1Full->pathToolState, PathToolState{});
    // Version 2 sits between the two: "paS" is read, while a missing "snE" is filled in as true.
    auto v2 = EditorState::fromJson(withVersion(2, {"snE"}));
    ASSERT_TRUE(v2);
    EXPECT_TRUE(v2->snappingEnabled);
    EXPECT_EQ(v2->pathToolState.mode, PathToolState::DrawMode::roundedRect);

    // The bone and mesh states may be absent even at the current version, in which case they take
    // their defaults.
    auto read = EditorState::fromJson(withVersion(3, {"boS", "meS"}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->boneToolState, BoneToolState{});
    EXPECT_EQ(read->meshToolState.editMode, MeshToolState::EditMode::add);
    EXPECT_TRUE(read->toolboxToolState.optionsExpanded);  // never stored

    // Drops one key at a time, so that each is shown to be required by itself and the trace names
    // the one that was wrongly accepted.
    for (const char* required : {"sT", "pC", "sC", "snE", "trS", "slS", "brS", "erS", "smS", "flS", "paS"}) {
        SCOPED_TRACE(required);
        EXPECT_FALSE(EditorState::fromJson(withVersion(3, {required})));
    }
    // A version above the supported one is refused outright even though every key is present. The
    // message gives the version found, then the highest one supported.
    const auto newerState = EditorState::fromJson(withVersion(4, {}));
    ASSERT_FALSE(newerState);
    EXPECT_EQ(newerState.error().message, "Unsupported version: 4 > 3");

    // In order: no threshold, no "sE", a threshold one above the 255 that the round-trip test
    // accepts, and an unknown vector fill mode. Only "vFM" may be left out, as the decode after
    // the loop shows.
    for (std::string_view bad : {R"({"v":1,"sE":true})", R"({"v":1,"th":90})", R"({"v":1,"th":256,"sE":true})",
                                 R"({"v":1,"th":90,"sE":true,"vFM":3})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FillToolState::fromJson(parsed(bad)));
    }
    EXPECT_EQ(decoded<FillToolState>(R"({"v":1,"th":90,"sE":true})"), FillToolState{});
    // An unknown tool number fails the whole state; it isn't treated like null, which means that
    // no tool is selected.
    json::Value unknownTool = withVersion(3, {});
    unknownTool.set("sT", json::Value(14));
    EXPECT_FALSE(EditorState::fromJson(unknownTool));
}

TEST(OnionSkinStoredForm, DefaultsAndOlderVersions) {
    const OnionSkin d;
    EXPECT_EQ(keysOf(d.toJson()), (std::set<std::string>{"v", "b", "a", "bC", "aC", "m", "o", "t", "bO", "aO"}));
    // The expected opacities are rounded to four places, hence the tolerance.
    EXPECT_NEAR(d.beforeOpacities[0], 0.5833f, 1e-4);
    EXPECT_NEAR(d.afterOpacities[4], 0.1167f, 1e-4);
    expectRoundTrip(d);

    // Version 1 lacks "m", and both texts lack the order and opacity keys. The decoder has to
    // supply these, along with five transform slots.
    for (const char* text : {R"({"v":1,"b":2,"a":1,"bC":{"r":1,"g":0,"b":0},"aC":{"r":0,"g":1,"b":0}})",
                             R"({"v":2,"b":2,"a":1,"bC":{"r":1,"g":0,"b":0},"aC":{"r":0,"g":1,"b":0},"m":1})"}) {
        SCOPED_TRACE(text);
        const OnionSkin s = decoded<OnionSkin>(text);
        EXPECT_NEAR(s.afterOpacities[0], 0.8333f, 1e-4);
        EXPECT_EQ(s.beforeOutOfPegTransforms.size(), 5u);
        EXPECT_EQ(s.order, OnionSkin::Order::behind);
    }
    // Anything printed while the unsupported version is refused is captured and discarded, keeping
    // it out of the test log. Each capture must be closed by its matching Get call before another
    // can start.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OnionSkin::fromJson(parsed(R"({"v":4})")));
    testing::internal::GetCapturedStdout();
    // Version 3 requires its newer keys.
    EXPECT_FALSE(OnionSkin::fromJson(
        parsed(R"({"v":3,"b":2,"a":1,"bC":{"r":1,"g":0,"b":0},"aC":{"r":0,"g":1,"b":0},"m":1})")));
}

TEST(OnionSkinStoredForm, OutOfPegTransforms) {
    OnionSkin s;
    s.outOfPegsEnabled = true;
    // Only slot 1 is set, so the stored list keeps its position by writing null for the empty
    // slots. The after list has no transform at all and its key is left out.
    s.beforeOutOfPegTransforms[1] = AffineTransform{1, 0, 0, 1, 5, -3};
    const json::Value doc = s.toJson();
    EXPECT_EQ(doc.find("pE")->dump(), "true");
    EXPECT_EQ(doc.find("bP")->dump(), "[null,[1.0,0.0,0.0,1.0,5.0,-3.0],null,null,null]");
    EXPECT_FALSE(doc.contains("aP"));
    expectRoundTrip(s);

    // A list of three is padded with empty slots to five, with its transform staying at index 2,
    // whereas a list of seven keeps its length and isn't cut down to five.
    json::Value shortList = doc;
    shortList.set("bP", parsed("[null,null,[1,0,0,1,2,2]]"));
    shortList.set("aP", parsed("[null,null,null,null,null,null,null]"));
    const OnionSkin padded = *OnionSkin::fromJson(shortList);
    EXPECT_EQ(padded.beforeOutOfPegTransforms.size(), 5u);
    EXPECT_TRUE(padded.beforeOutOfPegTransforms[2]);
    EXPECT_FALSE(padded.beforeOutOfPegTransforms[4]);
    EXPECT_EQ(padded.afterOutOfPegTransforms.size(), 7u);
}

TEST(ProjectConfigStoredForm, VersionsAndPixelFormat) {
    ProjectConfig c{"Walk", {1920, 1080}, 24, SmartSetupWorkflow::keyframing, TexturePixelFormat::rgba16};
    EXPECT_EQ(c.toJson().dump(), R"({"v":2,"na":"Walk","re":{"w":1920,"h":1080},"fr":24.0,"wf":1})");
    auto back = ProjectConfig::fromJson(c.toJson());
    ASSERT_TRUE(back);
    // The pixel format isn't part of the stored form: rgba16 goes in and bgra8 comes back. The
    // field is copied over by hand before the comparison so that equality can still check
    // everything else.
    EXPECT_EQ(back->pixelFormat, TexturePixelFormat::bgra8);
    back->pixelFormat = c.pixelFormat;
    EXPECT_EQ(*back, c);

    // Version 1 has no workflow key and reads as traditional. An empty name is accepted here,
    // while a missing one fails below.
    EXPECT_EQ(decoded<ProjectConfig>(R"({"v":1,"na":"","re":{"w":2,"h":3},"fr":12})").workflow,
              SmartSetupWorkflow::traditional);
    const auto newerConfig = ProjectConfig::fromJson(parsed(R"({"v":3,"na":"","re":{"w":2,"h":3},"fr":12,"wf":0})"));
    ASSERT_FALSE(newerConfig);
    EXPECT_EQ(newerConfig.error().message, "Unsupported version: 3 > 2");
    EXPECT_FALSE(ProjectConfig::fromJson(parsed(R"({"v":2,"na":"","re":{"w":2,"h":3},"fr":12,"wf":2})")));
    EXPECT_FALSE(ProjectConfig::fromJson(parsed(R"({"v":2,"re":{"w":2,"h":3},"fr":12,"wf":0})")));
}

TEST(ProjectConfigStoredForm, PresetsFitTheLimitsAndSurviveTheirStoredForm) {
    struct Row {
        Resolution resolution;
        float fps;
        SmartSetupWorkflow workflow;
    };
    const Row expected[] = {
        {{1920, 1080}, 24, SmartSetupWorkflow::traditional},
        {{3840, 2160}, 24, SmartSetupWorkflow::traditional},
        {{1280, 720}, 60, SmartSetupWorkflow::keyframing},
        {{2048, 2048}, 24, SmartSetupWorkflow::traditional},
    };
    const std::vector<ProjectConfig>& presets = ProjectConfig::presets();
    // Has to be an ASSERT: the loop indexes the expected rows by preset position, and a longer
    // preset list would run past their end. The order of the presets is thereby fixed too.
    ASSERT_EQ(presets.size(), std::size(expected));
    for (size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(i);
        const ProjectConfig& preset = presets[i];
        EXPECT_EQ(preset.resolution, expected[i].resolution);
        EXPECT_EQ(preset.fps, expected[i].fps);
        EXPECT_EQ(preset.workflow, expected[i].workflow);
        EXPECT_EQ(preset.pixelFormat, TexturePixelFormat::bgra8);
        EXPECT_LE(preset.resolution.width, ProjectConfig::maxResolution.width);
        EXPECT_LE(preset.resolution.height, ProjectConfig::maxResolution.height);
        EXPECT_GE(preset.fps, ProjectConfig::minFps);
        EXPECT_LE(preset.fps, ProjectConfig::maxFps);
        // Whole-config equality works only because each preset uses bgra8, the format that
        // decoding yields. If decoding fails, a default config is compared instead of reading an
        // absent value.
        EXPECT_EQ(ProjectConfig::fromJson(preset.toJson()).valueOr(ProjectConfig{}), preset);
    }
}

TEST(PersistentExportSettingsStoredForm, KeysAndFailures) {
    const PersistentExportSettings d;
    EXPECT_EQ(keysOf(d.toJson()), (std::set<std::string>{"v", "eT", "vFT", "iFT", "jQ", "gBD", "dE", "psd"}));
    expectRoundTrip(d);

    json::Value doc = d.toJson();
    // Neither key is written for default settings, so they are added by hand to show that they are
    // read when present.
    doc.set("aT", json::Value(0.25));
    doc.set("rB", json::Value(1));
    auto read = PersistentExportSettings::fromJson(doc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->gifAlphaThreshold, 0.25f);
    EXPECT_EQ(read->renderBehaviour, ExportResamplingBehaviour::nearest);
    // The raw values have a gap: 4 is bmp, but 3 belongs to no file type and fails the whole
    // document instead of falling back to a default.
    doc.set("iFT", json::Value(4));
    EXPECT_EQ(PersistentExportSettings::fromJson(doc)->imageFileType, ExportImageFileType::bmp);
    doc.set("iFT", json::Value(3));
    EXPECT_FALSE(PersistentExportSettings::fromJson(doc));
    EXPECT_FALSE(exportImageFileTypeFromRaw(3));
    EXPECT_FALSE(exportImageFileTypeFromRaw(6));

    json::Value newer = d.toJson();
    newer.set("v", json::Value(2));
    const auto newerSettings = PersistentExportSettings::fromJson(newer);
    ASSERT_FALSE(newerSettings);
    EXPECT_EQ(newerSettings.error().message, "Unsupported version: 2 > 1");

    PersistentExportSettings all;
    all.exportTab = ExportTab::project;
    all.videoFileType = ExportVideoFileType::mov;
    all.imageFileType = ExportImageFileType::tga;
    all.aaQuality = ExportAntialiasingQuality::none;
    all.exportDrawingSequences = true;
    all.psdExportOptions.alwaysExportAnimationLayersAsGroups = true;
    expectRoundTrip(all);
}

// These options carry no version key, so defaults become an empty object. Unlike the optional keys
// of an easing curve, a key that is present with an unusable value is an error, as "m":7 and
// "iL":1 show.
TEST(PSDOptionsStoredForm, OnlyChangedFields) {
    EXPECT_EQ(PSDImportOptions{}.toJson().dump(), "{}");
    EXPECT_EQ(decoded<PSDImportOptions>("{}"), PSDImportOptions{});
    PSDImportOptions text;
    text.importTextAsPixelLayer = true;
    EXPECT_EQ(text.toJson().dump(), R"({"iTaP":true})");
    // "iSaP" is accepted on reading but isn't written back while the content mode is image, so
    // this text doesn't reproduce itself.
    const PSDImportOptions image = decoded<PSDImportOptions>(R"({"cI":1,"iSaP":true})");
    EXPECT_EQ(image.contentImportMode, PSDImportOptions::ContentImportMode::image);
    EXPECT_EQ(image.toJson().dump(), R"({"cI":1})");

    PSDExportOptions e;
    e.mode = PSDExportMode::psdSequence;
    e.effectsBehaviour = PSDExportEffectsBehaviour::ignore;
    EXPECT_EQ(e.toJson().dump(), R"({"m":3,"eB":1})");
    expectRoundTrip(e);
    EXPECT_FALSE(PSDExportOptions::fromJson(parsed(R"({"m":7})")));
    EXPECT_FALSE(PSDImportOptions::fromJson(parsed(R"({"iL":1})")));
}

// All of the default values are written out here, and a document lacking "rI" is refused rather
// than completed.
TEST(PageFlipOptionsStoredForm, RequiredKeysAndVersion) {
    const PageFlipOptions d;
    EXPECT_EQ(d.toJson().dump(), R"({"v":1,"fR":10,"sS":0.5,"iv":false,"rI":true})");
    expectRoundTrip(d);
    PageFlipOptions flip;
    flip.flipDrawings = true;
    flip.frameRange = -4;  // kept as read
    expectRoundTrip(flip);
    EXPECT_FALSE(PageFlipOptions::fromJson(parsed(R"({"v":1,"fR":10,"sS":0.5,"iv":false})")));
    const auto newerFlip = PageFlipOptions::fromJson(parsed(R"({"v":2,"fR":10,"sS":0.5,"iv":false,"rI":true})"));
    ASSERT_FALSE(newerFlip);
    EXPECT_EQ(newerFlip.error().message, "Unsupported version: 2 > 1");
}

TEST(BrushSmoothingSettingsStoredForm, OnlyChangedFlags) {
    EXPECT_EQ(BrushSmoothingSettings{}.toJson().dump(), "{}");
    // The defaults are false, true, true, so this value differs in all three flags and each one is
    // written. Decoding only "c":false changes the middle flag and gives false, false, true.
    BrushSmoothingSettings s{true, false, false};
    EXPECT_EQ(s.toJson().dump(), R"({"g":true,"c":false,"s":false})");
    expectRoundTrip(s);
    EXPECT_EQ(decoded<BrushSmoothingSettings>(R"({"c":false})"), (BrushSmoothingSettings{false, false, true}));
    EXPECT_FALSE(BrushSmoothingSettings::fromJson(parsed(R"({"g":"yes"})")));
}

}  // namespace
}  // namespace pemlark::test
