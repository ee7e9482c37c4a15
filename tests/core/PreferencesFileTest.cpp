/*
 * Checks how preferences turn into JSON and back, how documents of versions 1 to 11 are read, and
 * how the file on disk is protected. Document tests mostly start from the smallest text a version
 * accepts, change a key and compare what is read. File tests go through load() and save(): load()
 * hands over an object through its callback when it could read one, and otherwise does not call
 * back. A damaged or too new file is moved aside first, while one that merely could not be read
 * stays put and blocks saving until a load succeeds.
 */
#include "engine/core/Preferences.hpp"

#include "tests/testkit/BlobResource.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/json/Json.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <set>

namespace pemlark::test {
namespace {

using P = Preferences;
using Action = KeyboardShortcutEditorAction;


// Reports a failed read as a test failure and returns null, so callers assert on the pointer
// before using it. Documents that are meant to fail go to P::fromJson() directly.
std::unique_ptr<P> read(const json::Value& doc) {
    auto p = P::fromJson(doc);
    EXPECT_TRUE(p) << p.error().message;
    return p ? std::move(*p) : nullptr;
}

std::filesystem::path fixture(std::string_view name) {
    // The environment variable wins. Without it the folder is found from the path this source was
    // compiled under, so tests/core leads up to tests and from there to tests/fixtures.
    if (const char* env = std::getenv("PEMLARK_FIXTURES")) return std::filesystem::path(env) / name;
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / name;
}

// The keys every version requires, plus those its own version requires, and nothing else.
json::Value minimalDocument(int64_t version) {
    json::Value d = json::Value::object();
    d.set("v", json::Value(version));
    d.set("rPC", json::Value::array());
    if (version >= 2) d.set("exS", PersistentExportSettings{}.toJson());
    // Up to version 3 both keys are required and hold Booleans; from version 4 they are optional
    // raw numbers, so they are left out here for later versions.
    if (version <= 3) {
        d.set("qDAL", json::Value(false));
        d.set("oSKSL", json::Value(true));
    }
    if (version >= 8) d.set("ap", parsed(R"({"v":2,"th":0,"bG":false})"));
    d.set("ge", parsed(R"({"v":3,"2FTU":true,"3FTR":true,"lPTPE":true,"lPPPE":false,"pFE":true,
                           "pFO":{"v":1,"fR":10,"sS":0.5,"iv":false,"rI":true},"mTxL":0,"fDE":true})"));
    d.set("eS", EditorState{}.toJson());
    // Required for versions 5 to 10 alone. True gives no shown quick guides, so tests that need
    // another state overwrite it.
    if (version >= 5 && version <= 10) d.set("sO", json::Value(true));
    // The key has to be there from version 9 on, but null is accepted and means no onion skin.
    if (version >= 9) d.set("oS", json::Value());
    return d;
}

// Rebuilds the object in its old order minus one key. A key that isn't there gives an equal copy,
// which the version test relies on when it removes keys a version doesn't have.
json::Value without(json::Value d, std::string_view key) {
    json::Value out = json::Value::object();
    for (const auto& [k, v] : d.members())
        if (k != key) out.set(k, v);
    return out;
}

// Takes the document by value, so a shared base can be varied row by row without one change
// leaking into the next.
json::Value with(json::Value d, std::string_view key, json::Value v) {
    d.set(key, std::move(v));
    return d;
}

TEST(PreferencesFile, FreshPreferencesWriteOnlyTheAlwaysWrittenKeys) {
    const json::Value doc = P().toJson();
    // Whole key sets are compared, so a newly added key that is written at its default fails here
    // until it is listed.
    EXPECT_EQ(keysOf(doc), (std::set<std::string>{"v", "rPC", "exS", "ap", "ge", "eS", "oS"}));
    EXPECT_EQ(doc.find("v")->dump(), "11");
    EXPECT_EQ(doc.find("rPC")->dump(), "[]");
    EXPECT_TRUE(doc.find("oS")->isNull());
    EXPECT_EQ(keysOf(*doc.find("ap")), (std::set<std::string>{"v", "th", "bG"}));
    EXPECT_EQ(keysOf(*doc.find("ge")),
              (std::set<std::string>{"v", "2FTU", "3FTR", "lPTPE", "lPPPE", "pFE", "pFO", "mTxL", "fDE"}));
    // The version comes first.
    EXPECT_EQ(doc.members().front().first, "v");
}

TEST(PreferencesFile, FreshPreferencesRoundTrip) {
    const json::Value doc = P().toJson();
    auto back = read(doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), doc);
    EXPECT_EQ(back->editorState(), EditorState::defaultState());
    EXPECT_EQ(back->appearance(), P::Appearance::defaultValue);
    EXPECT_EQ(back->gestures(), P::Gestures::defaultValue);
}

// Each change away from a default adds exactly its own key, and reads back.
TEST(PreferencesFile, OnlyValuesAwayFromTheirDefaultsAreWritten) {
    // The change moves one setting off its default; a row whose value equals the default would add
    // no key and fail.
    struct Case {
        const char* key;
        std::function<void(P&)> change;
    };
    const Case cases[] = {
        {"cPT", [](P& p) { p.setColorPickerTab(P::ColorPickerTab::palettes); }},
        {"lT", [](P& p) { p.setLibraryTab(P::LibraryTab::grainTextures); }},
        {"lSO", [](P& p) { p.setLibrarySortOption(P::LibrarySortOption::nameAscending); }},
        {"sT", [](P& p) { p.setSettingsTab(P::SettingsTab::backup); }},
        {"bET", [](P& p) { p.setBrushEditorTab(P::BrushEditorTab::wetMix); }},
        {"pAS", [](P& p) { p.setPlayAudioWhileScrubbing(false); }},
        {"qDAL", [](P& p) { p.setQuickDeleteBehaviour(P::QuickDeleteBehaviour::animationLayer); }},
        {"sDWA", [](P& p) { p.setSplitDrawingsWhenAddingNewDrawings(false); }},
        {"oSKSL", [](P& p) { p.setTimelineKeyframeVisibility(P::TimelineKeyframeVisibility::allLayers); }},
        {"oSCSE", [](P& p) { p.setOnlyShowChannelsOfSelectedEffect(true); }},
        {"aAKF", [](P& p) { p.setAutoAddKeyframes(false); }},
        {"aKFF", [](P& p) { p.setAddKeyframeOnFirstFrame(false); }},
        {"dEC", [](P& p) { p.setDefaultEasingCurve(EasingCurve::hold()); }},
        {"cEAO", [](P& p) { p.setCustomEasingAllowsOvershoot(true); }},
        {"aLMB", [](P& p) { p.setAnimationLayerMergeBehaviour(P::AnimationLayerMergeBehaviour::alwaysRasterize); }},
        {"pEE", [](P& p) { p.setPivotEditingEnabled(true); }},
        {"sTP", [](P& p) { p.setShowTemporaryPivotsInTransformTool(true); }},
        {"aMLAP", [](P& p) { p.setAutoMergeLayerAfterPaste(true); }},
        {"eRQ", [](P& p) { p.setEffectRenderQuality(EffectRenderQuality::low); }},
        {"mVBS", [](P& p) { p.setMergeVectorBrushStrokes(false); }},
        {"vWP", [](P& p) { p.setVectorWorkflowPreference(P::VectorWorkflowPreference::vectorGroup); }},
        {"sBHP", [](P& p) { p.setShowBrushHoverPreview(true); }},
        {"cBPC", [](P& p) { p.setCustomBrushPressureCurve(CubicSplineControlCurve{}); }},
        {"mBS", [](P& p) { p.setMinimumBrushSmoothing(0.3f); }},
        {"bSO", [](P& p) { p.setBrushSmoothingOverrides(BrushSmoothingSettings{}); }},
        {"imp", [](P& p) { p.setImportSettings({true, true}); }},
        {"psd", [](P& p) { p.setPsdImportSettings({PSDImportOptions::ContentImportMode::image}); }},
        {"cS", [](P& p) { p.setCustomShortcuts({{Action::back, {KeyboardModifierKey{}, "q"}}}); }},
        {"qG", [](P& p) { p.setAlreadyShownQuickGuides(P::QuickGuideOptions::effects); }},
        {"fC", [](P& p) { p.setFollowCameraDuringPlayback(false); }},
        {"rFP", [](P& p) { p.setResetFrameOnPause(true); }},
        {"fBB", [](P& p) { p.setForwardsBackwardsButtonBehaviour(P::ForwardsBackwardsButtonBehaviour::drawing); }},
        {"bU", [](P& p) { p.setBackup({true, 20, 1440, 3}); }},
    };
    // Keys present without any change; a row may add its own key to this set and nothing else.
    std::set<std::string> base = keysOf(P().toJson());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Fresh for every row, so changes don't pile up and hide an extra key.
        P p;
        c.change(p);
        const json::Value doc = p.toJson();
        std::set<std::string> expected = base;
        expected.insert(c.key);
        EXPECT_EQ(keysOf(doc), expected);
        auto back = read(doc);
        ASSERT_TRUE(back);
        // Comparing the documents catches a key that is written but not read: the default would
        // come back and the key would vanish on the second write.
        EXPECT_EQ(back->toJson(), doc);
    }
}

TEST(PreferencesFile, NeverStoredFields) {
    P p;
    p.setFlipCanvasX(true);
    p.setFlipCanvasY(true);
    p.setEditorState(EditorState{});
    // The curve itself is stored, but the evaluation data requested in the next statement is
    // derived from it and has to be absent after reading.
    p.setCustomBrushPressureCurve(CubicSplineControlCurve{});
    (void)p.customBrushPressureCurveEvaluationData();
    auto back = read(p.toJson());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->flipCanvasX());
    EXPECT_FALSE(back->flipCanvasY());
    // Reading a file must not count as a change of the editor state.
    EXPECT_FALSE(back->didUpdateEditorState());
    EXPECT_FALSE(back->cachedCustomBrushPressureCurveEvaluationData());
}

TEST(PreferencesFile, SettingsTabStoresItsFixedNumber) {
    P p;
    p.setSettingsTab(P::SettingsTab::tools);
    const json::Value doc = p.toJson();
    // The tab's number is fixed by files already written, so renumbering the enum would open a
    // different tab. The 8 below names no tab and fails the read.
    EXPECT_EQ(doc.find("sT")->dump(), "6");
    EXPECT_EQ(read(doc)->settingsTab(), P::SettingsTab::tools);
    EXPECT_FALSE(P::fromJson(with(doc, "sT", json::Value(8))));
}

TEST(PreferencesFile, EveryVersionReadsItsRequiredKeysOnly) {
    // Keys that a version requires, and keys that it ignores whatever they hold.
    struct VersionRule {
        const char* key;
        // Tells whether a document of the given version is refused when the key is missing.
        std::function<bool(int64_t)> required;
    };
    const VersionRule rules[] = {
        {"v", [](int64_t) { return true; }},
        {"rPC", [](int64_t) { return true; }},
        {"ge", [](int64_t) { return true; }},
        {"eS", [](int64_t) { return true; }},
        {"exS", [](int64_t v) { return v >= 2; }},
        {"qDAL", [](int64_t v) { return v <= 3; }},
        {"oSKSL", [](int64_t v) { return v <= 3; }},
        {"ap", [](int64_t v) { return v >= 8; }},
        {"sO", [](int64_t v) { return v >= 5 && v <= 10; }},
        {"oS", [](int64_t v) { return v >= 9; }},
    };
    // Versions below 1 are read by the rules of version 1, hence the max() when asking a rule.
    for (int64_t version : {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const json::Value doc = minimalDocument(version);
        ASSERT_TRUE(read(doc));
        for (const auto& rule : rules) {
            SCOPED_TRACE(rule.key);
            const bool required = rule.required(std::max<int64_t>(version, 1));
            // Removing a key has to fail just where the version requires it. For version 7 that
            // means "sO" fails while "oS", which starts at 9, changes nothing.
            EXPECT_EQ(P::fromJson(without(doc, rule.key)).ok(), !required);
            // These two stay readable as raw numbers from version 4 on, so a string in them is an
            // error. The other keys aren't looked at where they aren't required, and a value of
            // the wrong type proves it.
            if (!required && std::string_view(rule.key) != "qDAL" && std::string_view(rule.key) != "oSKSL") {
                EXPECT_TRUE(P::fromJson(with(doc, rule.key, json::Value("not read"))));
            }
        }
    }
}

TEST(PreferencesFile, OldBooleanForms) {
    struct Case {
        const char* label;
        int64_t version;
        json::Value qDAL, oSKSL;
        bool readable;
        P::QuickDeleteBehaviour quickDelete;
        P::TimelineKeyframeVisibility visibility;
    };
    using Q = P::QuickDeleteBehaviour;
    using T = P::TimelineKeyframeVisibility;
    // The two Booleans map in opposite directions: "qDAL" true corresponds to raw 1, but for
    // "oSKSL" it is false that corresponds to raw 1. So true and false in version 3 mean the same
    // as 1 and 1 in version 4. The type is tied to the version: neither accepts the other's form.
    const Case cases[] = {
        {"v3 Booleans", 3, json::Value(true), json::Value(false), true, Q::animationLayer, T::allLayers},
        {"v1 Booleans", 1, json::Value(false), json::Value(true), true, Q::drawingLayer, T::onlySelectedLayer},
        {"v4 raw numbers", 4, json::Value(1), json::Value(1), true, Q::animationLayer, T::allLayers},
        {"v3 refuses numbers", 3, json::Value(1), json::Value(1), false, {}, {}},
        {"v4 refuses Booleans", 4, json::Value(true), json::Value(false), false, {}, {}},
        {"v4 refuses unknown case", 4, json::Value(2), json::Value(0), false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json::Value doc = with(with(minimalDocument(c.version), "qDAL", c.qDAL), "oSKSL", c.oSKSL);
        auto p = P::fromJson(doc);
        // Refused rows end after this check; their empty expected values are not compared.
        ASSERT_EQ(p.ok(), c.readable);
        if (!p) continue;
        EXPECT_EQ((*p)->quickDeleteBehaviour(), c.quickDelete);
        EXPECT_EQ((*p)->timelineKeyframeVisibility(), c.visibility);
    }
}

TEST(PreferencesFile, QuickGuidesByVersion) {
    struct Case {
        int64_t version;
        std::optional<bool> showOnboarding;
        std::optional<int64_t> quickGuides;
        int64_t expected;
    };
    // Before version 5 nothing is read and the set is empty. Versions 5 to 10 derive it from "sO",
    // where false becomes bit 1, and ignore "qG". Version 11 takes "qG" as it stands, so 6 stays 6
    // although "sO" is false.
    const Case cases[] = {
        {4, std::nullopt, 5, 0},  // neither key read
        {5, false, 5, 1},         // "sO" false: the editor guide was shown; "qG" not read
        {7, true, std::nullopt, 0},
        {10, false, std::nullopt, 1},
        {11, false, 6, 6},  // "sO" not read any more
        {11, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        json::Value doc = minimalDocument(c.version);
        if (c.showOnboarding) doc.set("sO", json::Value(*c.showOnboarding));
        if (c.quickGuides) doc.set("qG", json::Value(*c.quickGuides));
        auto p = read(doc);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->alreadyShownQuickGuides().rawValue, c.expected);
    }
}

TEST(PreferencesFile, AppearanceIsIgnoredBeforeVersion8) {
    json::Value doc = minimalDocument(7);
    doc.set("sO", json::Value(false));
    doc.set("ap", parsed(R"({"v":2,"th":1,"bG":true,"lH":true})"));
    auto p = read(doc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->appearance(), P::Appearance::defaultValue);
    EXPECT_TRUE(p->alreadyShownQuickGuides().contains(P::QuickGuideOptions::editorInterface));
    // Only the version changes; the same "ap" object that was ignored a moment ago now decides the
    // appearance.
    doc.set("v", json::Value(8));
    p = read(doc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->appearance().theme, Theme::light);
    EXPECT_TRUE(p->appearance().leftHandMode);
}

TEST(PreferencesFile, NewerVersionsAreNotRead) {
    struct Case {
        const char* label;
        json::Value doc;
        std::string message;
    };
    // The nested objects carry versions of their own, and one that is too new fails the whole
    // document. The gestures and editor state rows hold nothing but the version, so it has to be
    // checked before missing keys are reported.
    const Case cases[] = {
        {"top level", with(minimalDocument(11), "v", json::Value(12)), "Unsupported version: 12 > 11"},
        {"appearance", with(minimalDocument(11), "ap", parsed(R"({"v":3,"th":0,"bG":false})")),
         "Unsupported version: 3 > 2"},
        {"gestures", with(minimalDocument(11), "ge", parsed(R"({"v":4})")), "Unsupported version: 4 > 3"},
        {"editor state", with(minimalDocument(11), "eS", parsed(R"({"v":4})")), "Unsupported version: 4 > 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = P::fromJson(c.doc);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().code, ErrorCode::unsupportedVersion);
        // rfind() from position 0 tests for a prefix, so the message may go on with further
        // detail.
        EXPECT_EQ(p.error().message.rfind(c.message, 0), 0u) << p.error().message;
    }
}

TEST(PreferencesFile, WrongValuesFailTheWholeRead) {
    const json::Value base = minimalDocument(11);
    struct Case {
        const char* key;
        const char* value;
    };
    // One wrong value is enough to refuse the document; these keys don't fall back to a default.
    // Shortcuts are a flat list of action and shortcut pairs, so "[1]" lacks its second half, 58
    // is past the last action, and "{}" is not a list.
    const Case cases[] = {
        {"cPT", "4"},       {"lT", "\"1\""},   {"pAS", "0"},       {"eRQ", "4"},      {"dEC", "{\"tp\":14}"},
        {"rPC", "{}"},      {"rPC", "[{\"v\":2,\"na\":\"x\",\"re\":{\"w\":1,\"h\":1},\"fr\":24}]"},  // no "wf"
        {"cS", "[58,{}]"},  {"cS", "[1]"},     {"cS", "[1,{\"c\":3}]"}, {"cS", "{}"}, {"qG", "1.5"},
        {"mBS", "\"x\""},   {"imp", "[]"},     {"psd", "{\"cI\":2}"}, {"cBPC", "{\"p\":[[0]]}"},
        {"fBB", "true"},    {"v", "\"11\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        EXPECT_FALSE(P::fromJson(with(base, c.key, parsed(c.value))));
    }
    EXPECT_FALSE(P::fromJson(parsed("[]")));
    EXPECT_FALSE(P::fromJson(parsed("\"preferences\"")));
}

TEST(PreferencesFile, UnknownKeysAreIgnored) {
    auto p = read(with(minimalDocument(11), "somethingNew", parsed(R"({"deep":[1,2,3]})")));
    ASSERT_TRUE(p);
}

TEST(PreferencesFile, BackupSettingsNeverFailTheRead) {
    struct Case {
        const char* label;
        const char* value;
        P::BackupSettings expected;
    };
    const P::BackupSettings d = P::BackupSettings::defaultValue;
    // Backup settings are the exception to that strictness. With a missing or newer version the
    // whole object falls back to the defaults. With version 1 the fields fall back one by one:
    // "sI" as text gives 20 while "nK" keeps its 5, and 2.5 is refused where a whole number is
    // expected.
    const Case cases[] = {
        {"newer version", R"({"v":2,"sI":5})", d},
        {"not an object", R"("x")", d},
        {"null", "null", d},
        {"no version", R"({"sI":5})", d},
        {"each field alone", R"({"v":1,"sI":"x","nK":5})", {true, 20, 1440, 5}},
        {"all fields", R"({"v":1,"e":false,"sI":1,"lI":2,"nK":3})", {false, 1, 2, 3}},
        {"fractional number", R"({"v":1,"lI":2.5,"e":null})", d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::internal::CaptureStdout();
        // "fC" is set away from its default as a marker: finding false afterwards shows that the
        // rest of the document was read and not replaced by defaults.
        auto p = read(with(with(minimalDocument(11), "bU", parsed(c.value)), "fC", json::Value(false)));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->backup(), c.expected);
        EXPECT_FALSE(p->followCameraDuringPlayback());  // the rest of the file is read
    }
}

TEST(PreferencesFile, OptionalObjectsAbsentOrNull) {
    const json::Value base = minimalDocument(11);
    // A missing key and an explicit null both mean that nothing is set.
    for (const json::Value& doc : {base, with(base, "cBPC", json::Value()), with(base, "bSO", json::Value())}) {
        auto p = read(doc);
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->customBrushPressureCurve());
        EXPECT_FALSE(p->brushSmoothingOverrides());
    }
    auto p = read(with(base, "cBPC", parsed(R"({"p":[[0,0],[0.5,0.8],[1,1]]})")));
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->customBrushPressureCurve());
    EXPECT_EQ(p->customBrushPressureCurve()->controlPoints.size(), 3u);
    // A curve object without points is the identity.
    p = read(with(base, "cBPC", parsed("{}")));
    ASSERT_TRUE(p);
    // An empty object differs from null here: it yields a curve that is present and equal to a
    // default-constructed one.
    EXPECT_EQ(p->customBrushPressureCurve(), CubicSplineControlCurve{});
}

TEST(PreferencesFile, RebindingsReleaseTheDefaultsTheyTake) {
    // export takes undo's default (⌘Z): undo is left without a key.
    P p;
    p.setCustomShortcuts({{Action::export_, {KeyboardModifierKey::command, "z"}}});
    auto back = read(p.toJson());
    ASSERT_TRUE(back);
    // One binding went in and two come out. The extra one is an empty shortcut for undo, without
    // which undo and export would both answer ⌘Z after merging with the defaults.
    const KeyboardShortcutMap released = back->customShortcuts();
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released.at(Action::undo), KeyboardShortcut{});
    EXPECT_EQ(released.at(Action::export_), (KeyboardShortcut{KeyboardModifierKey::command, "z"}));

    // undo rebound itself: nothing to release.
    const KeyboardShortcutMap both = {{Action::undo, {KeyboardModifierKey::command, "u"}},
                                      {Action::export_, {KeyboardModifierKey::command, "z"}}};
    // Undo has an entry of its own here, so its default is no longer in force and the map comes
    // back as it was.
    p.setCustomShortcuts(both);
    back = read(p.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->customShortcuts(), both);

    // Released entries are written as empty shortcuts and read back unchanged.
    P again;
    // Applying the release to its own result must change nothing, or the map could shift further
    // with repeated saves and loads.
    again.setCustomShortcuts(released);
    auto third = read(again.toJson());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->customShortcuts(), released);
}

TEST(PreferencesFile, ShortcutsAreAFlatArray) {
    P p;
    p.setCustomShortcuts({{Action::playPause, {}}, {Action::export_, {KeyboardModifierKey::command, "k"}}});
    // The action's raw number comes first, then its shortcut: 12 is playPause and 38 is export. An
    // empty shortcut is written as {} so that the removed binding survives.
    EXPECT_EQ(p.toJson().find("cS")->dump(), R"([12,{},38,{"m":1,"c":"k"}])");
}

TEST(PreferencesFile, GesturesVersion1) {
    json::Value doc = minimalDocument(11);
    doc.set("ge", parsed(R"({"v":1,"2FTU":true,"3FTR":true,"lPTPE":true,"lPPPE":false,"pFE":true,
                             "pFO":{"v":1,"fR":10,"sS":0.5,"iv":false,"rI":true},"mTxL":false,"fDE":false})"));
    auto p = read(doc);
    ASSERT_TRUE(p);
    // Version 1 stores "mTxL" as a Boolean, with false turned into createSelection. Version 2
    // wants a raw number, so the same false makes the second document fail.
    EXPECT_EQ(p->gestures().textLayerDragBehaviour, P::Gestures::TextLayerDragBehaviour::createSelection);
    EXPECT_TRUE(p->gestures().fingerDrawingEnabled);  // "fDE" is read from version 3 only
    doc.set("ge", parsed(R"({"v":2,"2FTU":true,"3FTR":true,"lPTPE":true,"lPPPE":false,"pFE":true,
                             "pFO":{"v":1,"fR":10,"sS":0.5,"iv":false,"rI":true},"mTxL":false})"));
    EXPECT_FALSE(P::fromJson(doc));  // version 2 stores a raw number
}

TEST(PreferencesFile, BoneColoursCompareByTheirBytes) {
    P p;
    auto a = p.appearance();
    a.boneColor = RGBColor(0.891f, 0.73f, 0.16f);
    p.setAppearance(a);
    const json::Value doc = p.toJson();
    // The colour is compared after rounding to bytes, so tiny float differences from the default
    // don't write "bC". For example 0.73 × 255 is 186.15 and becomes 186; a neighbouring float
    // that also gives 186 counts as the same colour.
    EXPECT_FALSE(doc.find("ap")->contains("bC"));
    EXPECT_EQ(read(doc)->appearance().boneColor.rgb, P::Appearance::defaultValue.boneColor.rgb);

    a.boneColor = RGBColor(0.5f, 0.73f, 0.16f);
    p.setAppearance(a);
    EXPECT_TRUE(p.toJson().find("ap")->contains("bC"));
    // 0.5 × 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(read(p.toJson())->appearance().boneColor.rI(), 128);
}

TEST(PreferencesFile, NothingIsClampedWhenRead) {
    json::Value doc = minimalDocument(11);
    json::Value configs = json::Value::array();
    for (int i = 0; i < 6; ++i) {
        ProjectConfig c;
        c.name = std::to_string(i);
        c.resolution = {100 + i, 100};
        c.fps = 24;
        configs.push(c.toJson());
    }
    doc.set("rPC", configs);
    doc.set("mBS", json::Value(-1.5));
    // Works on a copy, which then replaces the whole nested object in the document.
    json::Value ge = *doc.find("ge");
    ge.set("tS", json::Value(5));
    doc.set("ge", ge);
    auto p = read(doc);
    ASSERT_TRUE(p);
    // Out-of-range values and long lists pass through as stored, so code that uses them can't
    // count on reading to enforce limits.
    EXPECT_EQ(p->recentProjectConfigs().size(), 6u);
    EXPECT_EQ(p->minimumBrushSmoothing(), -1.5f);
    EXPECT_EQ(p->gestures().touchSensitivity, 5.0f);
}

// One real file per version.
TEST(PreferencesFile, FixtureFilesOfEveryVersion) {
    using Q = P::QuickDeleteBehaviour;
    using T = P::TimelineKeyframeVisibility;
    using Drag = P::Gestures::TextLayerDragBehaviour;
    struct Case {
        int version;
        // Receives the object load() handed over; an ASSERT inside ends the check alone, not the
        // loop over the files.
        std::function<void(const P&)> check;
    };
    const Case cases[] = {
        {1,
         [](const P& p) {
             EXPECT_EQ(p.quickDeleteBehaviour(), Q::animationLayer);
             EXPECT_EQ(p.timelineKeyframeVisibility(), T::allLayers);
             // Export settings are not required before version 2 and are ignored there, so the
             // defaults stand.
             EXPECT_EQ(p.exportSettings(), PersistentExportSettings{});
             EXPECT_EQ(p.gestures().textLayerDragBehaviour, Drag::createSelection);
             EXPECT_TRUE(p.gestures().fingerDrawingEnabled);
             ASSERT_EQ(p.recentProjectConfigs().size(), 1u);
             EXPECT_EQ(p.recentProjectConfigs()[0].workflow, SmartSetupWorkflow::traditional);
             EXPECT_TRUE(p.editorState().snappingEnabled);
             EXPECT_EQ(p.editorState().pathToolState, PathToolState{});
             EXPECT_EQ(p.editorState().selectedTool, ToolType::brush);
             EXPECT_EQ(p.editorState().brushToolState.brushInfo.at(GUID("B1")).size, 12);
         }},
        {2,
         [](const P& p) {
             EXPECT_EQ(p.libraryTab(), P::LibraryTab::audioClips);
             EXPECT_EQ(p.exportSettings().exportTab, ExportTab::image);
             EXPECT_EQ(p.exportSettings().imageFileType, ExportImageFileType::bmp);
             EXPECT_EQ(p.exportSettings().psdExportOptions.mode, PSDExportMode::psdSequence);
             EXPECT_EQ(p.quickDeleteBehaviour(), Q::drawingLayer);
             EXPECT_EQ(p.timelineKeyframeVisibility(), T::onlySelectedLayer);
             EXPECT_EQ(p.editorState().pathToolState.mode, PathToolState::DrawMode::rect);
             EXPECT_TRUE(p.editorState().snappingEnabled);
         }},
        {3,
         [](const P& p) {
             EXPECT_EQ(p.quickDeleteBehaviour(), Q::animationLayer);
             EXPECT_EQ(p.timelineKeyframeVisibility(), T::allLayers);
             EXPECT_TRUE(p.alreadyShownQuickGuides().isEmpty());
             EXPECT_EQ(p.gestures().textLayerDragBehaviour, Drag::createSelection);
         }},
        {4,
         [](const P& p) {
             EXPECT_EQ(p.quickDeleteBehaviour(), Q::animationLayer);
             EXPECT_EQ(p.timelineKeyframeVisibility(), T::allLayers);
             EXPECT_TRUE(p.alreadyShownQuickGuides().isEmpty());
             EXPECT_FALSE(p.editorState().snappingEnabled);
             EXPECT_EQ(p.editorState().boneToolState.editMode, BoneToolState::EditMode::transform);
         }},
        {5, [](const P& p) { EXPECT_EQ(p.alreadyShownQuickGuides().rawValue, 1); }},
        {6, [](const P& p) { EXPECT_TRUE(p.alreadyShownQuickGuides().isEmpty()); }},
        {7,
         [](const P& p) {
             EXPECT_EQ(p.appearance(), P::Appearance::defaultValue);
             // Bit 1 comes from "sO" being false, as "qG" isn't read yet.
             EXPECT_EQ(p.alreadyShownQuickGuides().rawValue, 1);
         }},
        {8,
         [](const P& p) {
             EXPECT_EQ(p.appearance().theme, Theme::light);
             EXPECT_TRUE(p.appearance().backgroundGrid);
             EXPECT_EQ(p.appearance().boneColor.gI(), 128);
             // The onion skin isn't read before version 9.
             EXPECT_FALSE(p.onionSkin());
         }},
        {9,
         [](const P& p) {
             EXPECT_FALSE(p.onionSkin());
             EXPECT_TRUE(p.alreadyShownQuickGuides().isEmpty());
         }},
        {10,
         [](const P& p) {
             ASSERT_TRUE(p.onionSkin());
             EXPECT_EQ(p.onionSkin()->before, 3);
             EXPECT_EQ(p.onionSkin()->mode, OnionSkin::Mode::frames);
             EXPECT_EQ(p.onionSkin()->afterOpacities.size(), 2u);
             EXPECT_EQ(p.recentProjectConfigs()[0].workflow, SmartSetupWorkflow::keyframing);
             // Version 10 is the last to take this from "sO"; the 5 expected for version 11 is
             // read straight from "qG" and is 1 + 4.
             EXPECT_EQ(p.alreadyShownQuickGuides().rawValue, 1);
         }},
        {11,
         [](const P& p) {
             EXPECT_EQ(p.colorPickerTab(), P::ColorPickerTab::values);
             EXPECT_EQ(p.librarySortOption(), P::LibrarySortOption::kind);
             EXPECT_EQ(p.settingsTab(), P::SettingsTab::tools);
             EXPECT_EQ(p.brushEditorTab(), P::BrushEditorTab::colorDynamics);
             EXPECT_FALSE(p.playAudioWhileScrubbing());
             EXPECT_EQ(p.defaultEasingCurve(), EasingCurve::withIntensity(EasingCurve::Kind::quadratic,
                                                                          EasingMode::easeOut, 0.5f));
             EXPECT_EQ(p.effectRenderQuality(), EffectRenderQuality::ultra);
             EXPECT_EQ(p.vectorWorkflowPreference(), P::VectorWorkflowPreference::vectorGroup);
             EXPECT_EQ(p.customBrushPressureCurve()->controlPoints.size(), 3u);
             EXPECT_EQ(p.minimumBrushSmoothing(), 0.25f);
             EXPECT_TRUE(p.brushSmoothingOverrides()->showGap);
             EXPECT_FALSE(p.importSettings().importImageAsSymbol);
             EXPECT_TRUE(p.psdImportSettings().importTextAsPixelLayer);
             EXPECT_EQ(p.customShortcuts().at(Action::export_), (KeyboardShortcut{KeyboardModifierKey{1}, "k"}));
             // An empty entry survives reading as a value: the action has no key, which differs
             // from having no entry and thus the default.
             EXPECT_EQ(p.customShortcuts().at(Action::playPause), KeyboardShortcut{});
             EXPECT_EQ(p.alreadyShownQuickGuides().rawValue, 5);
             EXPECT_FALSE(p.followCameraDuringPlayback());
             EXPECT_TRUE(p.resetFrameOnPause());
             EXPECT_EQ(p.forwardsBackwardsButtonBehaviour(), P::ForwardsBackwardsButtonBehaviour::drawing);
             EXPECT_TRUE(p.onionSkin()->loop);
             EXPECT_EQ(p.backup(), (P::BackupSettings{false, 45, 1440, 2}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("preferences-v" + std::to_string(c.version));
        // Counted because a callback that isn't called would skip the checks inside it and let the
        // test pass. Reading the count right after load() also requires the callback to have run
        // before it returns.
        int calls = 0;
        P::load(fixture("preferences-v" + std::to_string(c.version) + ".json"), [&](std::unique_ptr<P> p) {
            ++calls;
            ASSERT_TRUE(p);
            c.check(*p);
            // What was read is written back as version 11 and reads the same.
            auto again = read(p->toJson());
            ASSERT_TRUE(again);
            EXPECT_EQ(again->toJson(), p->toJson());
        });
        EXPECT_EQ(calls, 1);
    }
}

TEST(PreferencesFile, SaveThenLoad) {
    TempDir dir;
    // None of these folders exists yet; save() has to create the whole chain.
    const auto url = dir / "Application Support" / "app" / "preferences";
    P p;
    p.setSettingsTab(P::SettingsTab::keyboard);
    p.remember(ProjectConfig{"Walk", {1920, 1080}, 24, SmartSetupWorkflow::keyframing, TexturePixelFormat::rgba16});
    ASSERT_TRUE(P::save(p, url));
    int calls = 0;
    P::load(url, [&](std::unique_ptr<P> loaded) {
        ++calls;
        EXPECT_EQ(loaded->settingsTab(), P::SettingsTab::keyboard);
        ASSERT_EQ(loaded->recentProjectConfigs().size(), 1u);
        EXPECT_EQ(loaded->recentProjectConfigs()[0].pixelFormat, TexturePixelFormat::bgra8);  // not stored
        // Equal although the pixel format changed from rgba16 to bgra8: the format is not part of
        // the document, so it can't make the two differ.
        EXPECT_EQ(loaded->toJson(), p.toJson());
    });
    EXPECT_EQ(calls, 1);
}

TEST(PreferencesFile, NothingToLoad) {
    TempDir dir;
    int calls = 0;
    // Should stay at zero: without preferences to hand over, load() doesn't call back.
    const auto count = [&](std::unique_ptr<P>) { ++calls; };
    P::load(dir / "missing", count);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A JSON null, even with blanks around it, counts as nothing stored, not as damage, so the
    // file stays where it is with its text unchanged.
    writeText(dir / "null", " null ");
    P::load(dir / "null", count);
    EXPECT_EQ(fileText(dir / "null"), " null ");
    // A folder at the path is neither read nor moved aside.
    std::filesystem::create_directory(dir / "folder");
    P::load(dir / "folder", count);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(calls, 0);
}

TEST(PreferencesFile, SaveFailureKeepsTheOldFile) {
    TempDir dir;
    writeText(dir / "blocker", "a file, not a folder");
    testing::internal::CaptureStdout();
    // The parent of the target is a plain file, so the folder can't be made and the save has to
    // report the failure.
    Status status = P::save(P(), dir / "blocker" / "preferences");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(status);
    EXPECT_EQ(fileText(dir / "blocker"), "a file, not a folder");
}

TEST(PreferencesFile, EncodingFailureLeavesTheOldFile) {
    TempDir dir;
    const auto url = dir / "preferences";
    // Writes a good file first; the failing save must then leave its bytes as they are, so a value
    // that can't be encoded has to be noticed before the file is replaced.
    ASSERT_TRUE(P::save(P(), url));
    const std::string before = fileText(url);
    P broken;
    auto g = broken.gestures();
    g.touchSensitivity = std::numeric_limits<float>::quiet_NaN();  // JSON has no text for it
    broken.setGestures(g);
    Status status = P::save(broken, url);
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("Preferences were not saved to " + url.string()), std::string::npos)
        << status.error().message;
    EXPECT_EQ(fileText(url), before);
}

// An unreadable file is kept under another name before the defaults are used, so the next save
// cannot destroy the user's preferences.
TEST(PreferencesFile, UnreadableFilesAreMovedAsideIntact) {
    std::string newer = fileText(fixture("preferences-v12.json"));
    // A missing fixture would otherwise go unnoticed: its marker text is no JSON and would be
    // moved aside like any damaged file.
    ASSERT_NE(newer, "<missing>");
    std::string wrongType = minimalDocument(11).dump();
    // Swaps the eight characters "rPC":[] for a number. This relies on dump() writing no blanks;
    // if the text weren't found, replace() would throw on npos.
    wrongType.replace(wrongType.find("\"rPC\":[]"), 8, "\"rPC\":7");
    struct Case {
        const char* label;
        std::string contents;
    };
    // The binary row gives its length of 10, since a plain C string would end at the first of its
    // two zero bytes and lose them.
    const Case cases[] = {
        {"not JSON", "{\"v\": 11, \"rPC\": ["},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"wrong type", wrongType},
        {"newer version", newer},
        {"not an object", "[1, 2, 3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each row keeps the name "preferences.unreadable" free; a taken name
        // would make load() pick a numbered one.
        TempDir dir;
        const auto url = dir / "preferences";
        writeText(url, c.contents);
        std::vector<std::string> errors;
        // Collects the error lines of preferences alone, since the log may carry others.
        LogObservation observation = observeLog([&](const LogEntry& e) {
            if (e.message.find("ERROR: Preferences") != std::string::npos) errors.push_back(e.message);
        });
        int calls = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        P::load(url, [&](std::unique_ptr<P>) { ++calls; });
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // Ends the observation before the checks, so the later save and load add nothing to the
        // list.
        observation.cancel();
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(std::filesystem::exists(url));
        EXPECT_EQ(fileText(dir / "preferences.unreadable"), c.contents);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("preferences.unreadable"), std::string::npos);

        // The next save writes fresh preferences and leaves the kept copy alone.
        ASSERT_TRUE(P::save(P(), url));
        EXPECT_EQ(fileText(dir / "preferences.unreadable"), c.contents);
        P::load(url, [&](std::unique_ptr<P>) { ++calls; });
        EXPECT_EQ(calls, 1);
    }
}

// A read that fails once (here: no free descriptor) is logged, changes nothing and is retried;
// the preferences are never saved over a file that could not be read.
TEST(PreferencesFile, AFailedReadNeverCostsTheFile) {
    if (!CAN_EXHAUST_DESCRIPTORS) GTEST_SKIP() << "no descriptor can be taken away under the sanitizers";
    TempDir dir;
    const auto url = dir / "preferences";
    P stored;
    stored.setSettingsTab(P::SettingsTab::keyboard);
    ASSERT_TRUE(P::save(stored, url));
    const std::string before = fileText(url);
    std::vector<std::string> errors;
    LogObservation observation = observeLog([&](const LogEntry& e) {
        if (e.message.find("ERROR: Preferences") != std::string::npos) errors.push_back(e.message);
    });
    int calls = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
        // Descriptors run out inside these braces alone. The save after them can open files again,
        // so its refusal comes from the load that failed before, not from the shortage.
        NoFreeDescriptors exhausted;
        P::load(url, [&](std::unique_ptr<P>) { ++calls; });
    }
    const Status overwrite = P::save(P(), url);  // the defaults the failed load left
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    observation.cancel();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(overwrite);
    EXPECT_EQ(fileText(url), before);
    // A failed read says nothing about the contents, so the file isn't treated as damaged and
    // keeps its name.
    EXPECT_FALSE(std::filesystem::exists(dir / "preferences.unreadable"));
    // The load logs its failure; the save returns its own to the caller, which logs it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("could not be read"), std::string::npos);
    EXPECT_NE(overwrite.error().message.find("not saved"), std::string::npos);

    // The next load reads the file; from then on saves write it.
    P::load(url, [&](std::unique_ptr<P> loaded) {
        ++calls;
        EXPECT_EQ(loaded->settingsTab(), P::SettingsTab::keyboard);
    });
    // The successful load also lifts the block on saving, as the next line shows.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(P::save(stored, url));
}

// A Float beyond the float range would load as infinity and make every later save fail.
TEST(PreferencesFile, FloatsBeyondTheirRangeMakeTheFileUnreadable) {
    struct Case {
        const char* label;
        json::Value document;
    };
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so the number is valid JSON
    // and fails as a float. The nested row shows that the check reaches into "ge" and fails the
    // whole file there too.
    const Case cases[] = {
        {"a top-level Float", with(minimalDocument(11), "mBS", json::Value(1e39))},
        {"a nested Float", with(minimalDocument(11), "ge", with(*minimalDocument(11).find("ge"), "tS", json::Value(1e39)))},
        {"the double range", with(minimalDocument(11), "mBS", json::Value(1e308))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto url = dir / "preferences";
        const std::string text = c.document.dump();
        writeText(url, text);
        int calls = 0;
        testing::internal::CaptureStderr();
        P::load(url, [&](std::unique_ptr<P>) { ++calls; });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(fileText(dir / "preferences.unreadable"), text);
        // The moved file no longer stands in the way, so defaults can be saved and loaded.
        ASSERT_TRUE(P::save(P(), url));
        P::load(url, [&](std::unique_ptr<P>) { ++calls; });
        EXPECT_EQ(calls, 1);
    }
}

TEST(PreferencesFile, EarlierKeptCopiesAreNeverReplaced) {
    TempDir dir;
    const auto url = dir / "preferences";
    for (std::string text : {"first damage", "second damage", "third damage"}) {
        writeText(url, text);
        testing::internal::CaptureStderr();
        P::load(url, [](std::unique_ptr<P>) { FAIL(); });
        testing::internal::GetCapturedStderr();
    }
    // The first copy keeps the plain name and later ones count up from .1, so here a higher number
    // means a later copy.
    EXPECT_EQ(fileText(dir / "preferences.unreadable"), "first damage");
    EXPECT_EQ(fileText(dir / "preferences.unreadable.1"), "second damage");
    EXPECT_EQ(fileText(dir / "preferences.unreadable.2"), "third damage");
}

}  // namespace
}  // namespace pemlark::test
