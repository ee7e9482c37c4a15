// The project's edit state: its queries, the legacy collapsed groups, the typed stored form and
// files of every older version (written by a python script), and the saved "eS" row as sqlite3
// and python's json read it.
#include "engine/core/EditorState.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "platform/json/Json.hpp"

#include "tests/model/FixtureScriptTest.hpp"
#include "tests/testkit/ModelTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pemlark {
namespace {

using test::g;

// An edit state with every stored field away from its default.
ProjectEditState fullEditState() {
    // Stored fields left at their default can drop out of the JSON, so a field added to the state
    // needs a value here too, or the round trip and the key count below would pass without
    // covering it.
    ProjectEditState s;
    s.currentFrame = 42;
    s.selectedClip = g("C1");
    s.selectedAnimationLayer = g("L1");
    s.selectedDrawingLayer = g("D1");
    s.selectedDrawing = g("AD1");
    s.selectedEffect = g("E1");
    s.secondarySelectedAnimationLayers = {g("L2"), g("L3")};
    s.secondarySelectedDrawingLayers = {g("D2")};
    s.secondarySelectedAnimationDrawings = {g("AD2")};
    s.secondarySelectedEffects = {g("E2")};
    // A track is a layer together with a channel. One plain and one indexed channel are used, so
    // both forms pass through sets, map keys and map values.
    const KeyframeTrack position{g("L1"), KeyframeChannel::channel("pos")};
    const KeyframeTrack bone{g("L1"), KeyframeChannel::indexChannel("brot", 2)};
    s.selectedChannelsOrGroups = {position, bone};
    s.selectedKeyframeIndices = {{position, {0, 3, 7}}, {bone, {1}}};
    s._legacyCollapsedAnimationLayerGroups = {g("G1")};
    s._legacyCollapsedContentLayerGroups = {g("G2")};
    s.hiddenChannelsOrGroupsPerAnimationLayer = {{g("L1"), {bone}}};
    s.expandedChannelGroupsPerAnimationLayer = {{g("L2"), {position, bone}}};
    s.selectedPathControlPoints = {{0, 1}, {2, 5}};
    s.onionSkin.loop = true;
    s.onionSkin.mode = OnionSkin::Mode::frames;
    s.onionSkin.order = OnionSkin::Order::front;
    s.onionSkin.tintMode = OnionSkin::TintMode::originalColor;
    // The offset is signed: negative frames lie before the current one and positive frames after
    // it, so both transform lists get an entry.
    s.onionSkin.setOutOfPegTransform(-1, AffineTransform{1, 0, 0, 1, 4, 4});
    s.onionSkin.setOutOfPegTransform(2, AffineTransform{1, 0, 0, 1, -4, 0});
    s.effectsEnabled = false;
    // False has to reach the file as a real value, and the saved row test below reads it back
    // through sqlite3 as 0.
    s.magneticTimeline = false;
    s.exportSettings = PerProjectExportSettings{Resolution{640, 360}, g("C1"), true, false, ExportVideoCodec::h265};
    s.perClipState[g("C1")] = perClipEditState(SmartSetupWorkflow::keyframing, 24);
    // The index operator creates the entry for C2 with defaults and changes one field. With C1
    // that makes two clips, which the saved row test counts as four array elements.
    s.perClipState[g("C2")].customTimelineHeight = 90;
    return s;
}

TEST(ProjectEditState, TypedFieldsRoundTripAndDefaultsAreLeftOut) {
    const ProjectEditState full = fullEditState();
    const json::Value doc = full.toJson();
    // The 22 stored fields set above plus the version "v" give 23 keys. A new stored field changes
    // this number, and so does one that stops being written.
    EXPECT_EQ(test::keysOf(doc).size(), 23u);
    // The action is set on a copy, so that the equality check on the state read back still
    // compares against a state without one.
    ProjectEditState withAction = full;
    withAction.selectedAction = SmartActionHandle{g("B1"), 2};
    EXPECT_EQ(withAction.toJson(), doc) << "the selected action is never stored";
    // Going through dump and parse tests the text as a file would hold it, not just the tree that
    // toJson built in memory.
    const auto back = ProjectEditState::fromJson(test::parsed(doc.dump()));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, full);
    EXPECT_FALSE(back->selectedAction);

    // These eight keys are written even for an untouched state. The reader depends on some of
    // them: the fixture tests below show version 3 refused without "exS" and versions 5 and 6
    // refused without "pCS".
    EXPECT_EQ(test::keysOf(ProjectEditState{}.toJson()),
              (std::set<std::string>{"v", "cF", "sC", "sAL", "sCL", "oS", "pCS", "exS"}));
    EXPECT_EQ(ProjectEditState{}.toJson().find("pCS")->dump(), "[]");
    EXPECT_EQ(ProjectEditState{}.toJson().find("exS")->dump(), "null");
}

TEST(ProjectEditState, BrokenCollectionsCannotBeRead) {
    struct Case {
        const char* key;
        const char* value;
    };
    // Maps are stored as one flat array that alternates key and value, so an array of one element
    // is a key without its value. The same rule breaks the "hC" case, which names a layer but no
    // tracks.
    const Case cases[] = {
        {"sKI", R"([{"l":"L1","c":"pos"}])"},        // a map of odd length
        {"hC", R"(["L1"])"},
        {"sKI", R"([{"l":"L1","c":"pos"},["x"]])"},  // indices that are not integers
        {"sCG", R"([{"l":"L1"}])"},                  // a track without its channel
        {"sPC", R"([{"s":1}])"},
        {"ssAL", R"("L1")"},                         // a set that is no array
        {"exS", R"({"v":1,"re":null,"cI":null})"},   // a damaged export record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // Each case starts from a fresh default document and changes one key, so no damage carries
        // over from the case before.
        json::Value doc = ProjectEditState{}.toJson();
        doc.set(c.key, test::parsed(c.value));
        // One bad element makes the whole state unreadable. The reader reports an error and does
        // not skip the element and return the rest.
        EXPECT_FALSE(ProjectEditState::fromJson(doc));
    }
}

// A damaged file's current frame, drawing length and timeline loop are read from frame 1, as the
// editor sets them, to the edge of the stored frames, so that the steps to the next frame, a new
// drawing's end and the loop's band stay in the Int range.
TEST(ProjectEditState, StoredFramesAreReadFromFrameOneWithinTheStoredFrames) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max(), MIN = std::numeric_limits<int64_t>::min();
    constexpr int64_t EDGE = MAX_STORED_FRAME;
    struct Case {
        int64_t stored, read;
    };
    // Values outside the range move to the nearest edge: 0 and -5 become 1, and EDGE + 1 becomes
    // EDGE. The sum EDGE + 1 needs MAX_STORED_FRAME to be below the int64 limit.
    const Case cases[] = {{MAX, EDGE}, {MIN, 1}, {EDGE + 1, EDGE}, {EDGE, EDGE}, {0, 1}, {-5, 1}, {9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ProjectEditState state;
        // The loop has an explicit start and end, so the "lo" object edited below has both numbers
        // to replace.
        state.perClipState[g("C1")].loop = Loop{2, 9, true, LoopMode::normal};
        json::Value doc = state.toJson();
        doc.set("cF", json::Value(c.stored));
        json::Value clipState = state.perClipState[g("C1")].toJson();
        clipState.set("dDD", json::Value(c.stored));
        // The loop is taken out as a value of its own, changed, and set back under "lo" so that
        // the clip state carries the damaged numbers.
        json::Value loop = *clipState.find("lo");
        loop.set("s", json::Value(c.stored));
        loop.set("e", json::Value(c.stored));
        clipState.set("lo", loop);
        // The list is built by hand in the stored order of a map, first the clip's id and then its
        // state. The other order would not read as an entry for C1.
        json::Value list = json::Value::array();
        list.push(g("C1").toJson());
        list.push(clipState);
        doc.set("pCS", list);

        const auto read = ProjectEditState::fromJson(test::parsed(doc.dump()));
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->currentFrame, c.read);
        const PerClipEditState& clip = read->perClipState.at(g("C1"));
        EXPECT_EQ(clip.defaultDrawingDuration, c.read);
        // Both ends get the same damaged number, so they meet on one frame: a stored -5 gives a
        // loop from 1 to 1, which is accepted as it is.
        EXPECT_EQ(clip.loop.start, c.read);
        EXPECT_EQ(clip.loop.end, c.read);
    }
}

TEST(ProjectEditState, SelectionQueriesAndExportSettings) {
    ProjectEditState s;
    s.secondarySelectedAnimationLayers = {g("L1"), g("L2")};
    // Without a primary layer the query returns the secondary ones alone.
    EXPECT_EQ(s.getSelectedAnimationLayers(), s.secondarySelectedAnimationLayers);
    // L1 is now both primary and secondary. The result is a set, so it still has two ids and not
    // three.
    s.selectedAnimationLayer = g("L1");
    EXPECT_EQ(s.getSelectedAnimationLayers(), (std::unordered_set<GUID>{g("L1"), g("L2")}));
    EXPECT_TRUE(s.isAnimationLayerSelected(g("L2")));
    // L2 is selected as an animation layer, and the query for drawing layers does not look in that
    // selection.
    EXPECT_FALSE(s.isDrawingLayerSelected(g("L2")));

    EXPECT_FALSE(s.selectedEffectOrDrawingLayerId());
    s.selectedDrawingLayer = g("D1");
    EXPECT_EQ(s.selectedEffectOrDrawingLayerId(), g("D1"));
    // The drawing layer D1 stays selected here, so the next check shows that the effect takes
    // precedence when both are set.
    s.selectedEffect = g("E1");
    EXPECT_EQ(s.selectedEffectOrDrawingLayerId(), g("E1"));

    s.createPerProjectExportSettingsIfNecessary();
    ASSERT_TRUE(s.exportSettings);
    EXPECT_EQ(*s.exportSettings, PerProjectExportSettings{});
    s.exportSettings->includeAudio = false;
    // The second call finds settings in place and must not put defaults over the value changed
    // just above.
    s.createPerProjectExportSettingsIfNecessary();
    EXPECT_EQ(s.exportSettings->includeAudio, false) << "existing settings stay";
}

TEST(ProjectEditState, LegacyCollapsedGroupsMoveIntoTheClipsGroupLayers) {
    AnimationClip clip(g("clip"));
    auto both = test::addLayer<GroupLayer>(clip, "G1");
    auto content = test::addLayer<GroupLayer>(clip, "G2");
    auto open = test::addLayer<GroupLayer>(clip, "G3");
    test::addLayer<PixelLayer>(clip, "P1");
    // Taken before the move, to compare with the date of the group layer once it has been
    // collapsed.
    const Date before = both->lastModifiedDate;

    ProjectEditState s;
    // G1 is listed in both legacy sets, G2 in one and G3 in neither. The two sets end in the
    // single collapsed flag of a group layer, so either one is enough to collapse it.
    s._legacyCollapsedAnimationLayerGroups = {g("G1"), g("elsewhere")};
    s._legacyCollapsedContentLayerGroups = {g("G1"), g("G2"), g("P1")};
    s.updateGroupLayerCollapsedStatesFromLegacyCollapsedStates(clip);
    EXPECT_TRUE(both->collapsed);
    EXPECT_TRUE(content->collapsed);
    EXPECT_FALSE(open->collapsed);
    // Not earlier is all that can be asked, as two readings of the clock may give the same time.
    EXPECT_GE(both->lastModifiedDate.timeIntervalSince1970, before.timeIntervalSince1970);
    // An id is removed once its group layer has taken over the state. The ones left over are still
    // there for a later call with the clip that owns them.
    EXPECT_EQ(s._legacyCollapsedAnimationLayerGroups, std::unordered_set<GUID>{g("elsewhere")})
        << "ids of another clip stay";
    // P1 is in this clip, but a pixel layer has no collapsed state to take over, so its id is kept
    // like an unknown one.
    EXPECT_EQ(s._legacyCollapsedContentLayerGroups, std::unordered_set<GUID>{g("P1")}) << "not a group layer";
}

// Files of every older version, as an outside script writes them (once for the suite).
class StoredEditFixtures : public test::FixtureScriptTest<StoredEditFixtures> {
public:
    // The last test in this file runs the same script with "check", so a rename has to be made
    // there as well.
    static constexpr const char* SCRIPT = "edit_state_fixtures.py";

protected:
    // Reads a fixture as T. A failure is recorded with EXPECT, since ASSERT cannot be used in a
    // function that returns a value, and a default T is returned so that the calling test can go
    // on.
    template <class T>
    static T read(const std::string& name) {
        auto value = T::fromJson(file(name));
        EXPECT_TRUE(value) << name << ": " << (value ? "" : value.error().message);
        return value ? std::move(*value) : T{};
    }
};

TEST_F(StoredEditFixtures, EditStatesOfEveryVersion) {
    // The loop has a start but no end, and the missing end must survive reading as an empty
    // optional.
    const Loop legacyLoop{2, std::nullopt, true, LoopMode::boomerang};
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        const auto s = read<ProjectEditState>("edit-state-v" + std::to_string(version) + ".json");
        // These versions hold one set of clip values for the whole project. The reader files them
        // under the selected clip, which gives exactly one entry, for C1.
        ASSERT_EQ(s.perClipState.size(), 1u);
        const PerClipEditState& clip = s.perClipState.at(g("C1"));
        EXPECT_EQ(clip.defaultWorkflow, SmartSetupWorkflow::traditional);
        EXPECT_EQ(clip.defaultDrawingDuration, 1);
        EXPECT_EQ(clip.newDrawingStartLocation, NewDrawingStartLocation::currentFrame);
        EXPECT_TRUE(clip.onionSkinEnabled);
        EXPECT_EQ(clip.loop, legacyLoop);
        EXPECT_EQ(clip.timelineMode, TimelineMode::keyframes);
        EXPECT_EQ(clip.singleFrameWidth, 50.0);
        // Of the three files just version 2 yields a height, so the other two must give an empty
        // optional and not zero.
        EXPECT_EQ(clip.customTimelineHeight, version == 2 ? std::optional<double>(120) : std::nullopt);
        EXPECT_EQ(s.exportSettings.has_value(), version == 3) << "below version 3 \"exS\" is ignored";
        EXPECT_FALSE(s.selectedDrawing);
    }
    EXPECT_EQ(read<ProjectEditState>("edit-state-v3.json").exportSettings->resolution, (Resolution{640, 360}));

    const auto four = read<ProjectEditState>("edit-state-v4.json");
    EXPECT_TRUE(four.perClipState.empty()) << "no selected clip to keep the values under";
    EXPECT_EQ(four.onionSkin.before, 2);
    EXPECT_NEAR(four.onionSkin.getOpacity(1), 0.833f, 1e-3);

    const auto five = read<ProjectEditState>("edit-state-v5.json");
    ASSERT_EQ(five.perClipState.size(), 1u);
    const PerClipEditState& keyframing = five.perClipState.at(g("C2"));
    // The keyframing workflow gives firstFrame, while the traditional clips of versions 1 to 3
    // above give currentFrame.
    EXPECT_EQ(keyframing.newDrawingStartLocation, NewDrawingStartLocation::firstFrame) << "derived from the workflow";
    EXPECT_FALSE(keyframing.onionSkinEnabled) << "the top-level flag of version 5 is ignored";
    const KeyframeTrack position{g("L1"), KeyframeChannel::channel("pos")};
    EXPECT_EQ(five.selectedKeyframeIndices.at(position), (std::unordered_set<int64_t>{0, 2}));
    EXPECT_EQ(five.hiddenChannelsOrGroupsPerAnimationLayer.at(g("L1")),
              (ProjectEditState::TrackSet{KeyframeTrack{g("L1"), KeyframeChannel::indexChannel("brot", 2)}}));

    const auto six = read<ProjectEditState>("edit-state-v6.json");
    EXPECT_EQ(six.selectedEffect, g("E1"));
    EXPECT_EQ(six.secondarySelectedAnimationLayers, (std::unordered_set<GUID>{g("L2"), g("L3")}));
    EXPECT_EQ(six._legacyCollapsedContentLayerGroups.size(), 2u);
    EXPECT_EQ(six.selectedPathControlPoints, (std::unordered_set<Path::ControlPointIndex>{{1, 4}}));
    EXPECT_FALSE(six.effectsEnabled);
    EXPECT_FALSE(six.magneticTimeline);
    EXPECT_EQ(six.exportSettings->videoCodec, ExportVideoCodec::h265);
    EXPECT_EQ(six.perClipState.size(), 2u);
    EXPECT_EQ(six.perClipState.at(g("C2")).customTimelineHeight, 150.5);

    // The complete files were read without error above, so dropping one key and copying all others
    // shows that this key alone causes the refusal.
    for (int version : {5, 6}) {
        const json::Value stored = file("edit-state-v" + std::to_string(version) + ".json");
        json::Value withoutStates = json::Value::object();
        for (const auto& [key, value] : stored.members())
            if (key != "pCS") withoutStates.set(key, value);
        EXPECT_FALSE(ProjectEditState::fromJson(withoutStates)) << version << " requires \"pCS\"";
    }
    // Version 3 is where "exS" begins to count: it is ignored in versions 1 and 2 and must be
    // present here.
    const json::Value three = file("edit-state-v3.json");
    json::Value threeWithoutExport = json::Value::object();
    for (const auto& [key, value] : three.members())
        if (key != "exS") threeWithoutExport.set(key, value);
    EXPECT_FALSE(ProjectEditState::fromJson(threeWithoutExport)) << "version 3 requires \"exS\"";
}

TEST_F(StoredEditFixtures, PerClipStatesOnionSkinsAndEditorStates) {
    const auto one = read<PerClipEditState>("per-clip-v1.json");
    EXPECT_EQ(one.defaultWorkflow, SmartSetupWorkflow::keyframing);
    EXPECT_EQ(one.newDrawingStartLocation, NewDrawingStartLocation::firstFrame);
    EXPECT_EQ(one.defaultDrawingDuration, 12);
    const auto two = read<PerClipEditState>("per-clip-v2.json");
    EXPECT_EQ(two.newDrawingStartLocation, NewDrawingStartLocation::firstFrame) << "stored, not derived";
    EXPECT_EQ(two.customTimelineHeight, 150.5);

    // Both older forms must lead to the same opacity, frame counts and peg setting, so one set of
    // checks serves for the two files.
    for (const char* name : {"onion-skin-v1.json", "onion-skin-v2.json"}) {
        SCOPED_TRACE(name);
        const auto s = read<OnionSkin>(name);
        EXPECT_NEAR(s.getOpacity(1), 0.833f, 1e-3);
        EXPECT_EQ(s.before, 2);
        EXPECT_EQ(s.after, 3);
        EXPECT_FALSE(s.outOfPegsEnabled);
    }
    EXPECT_EQ(read<OnionSkin>("onion-skin-v2.json").mode, OnionSkin::Mode::frames);
    const auto three = read<OnionSkin>("onion-skin-v3.json");
    // Counts are limited to the range from 0 to OnionSkin::max on reading. The lists follow other
    // rules: opacities keep the length they were stored with, and transforms are filled up to
    // five.
    EXPECT_EQ(three.before, OnionSkin::max) << "9 is clamped";
    EXPECT_EQ(three.after, 0) << "-4 is clamped";
    EXPECT_EQ(three.beforeOpacities.size(), 2u) << "opacity lists keep their length";
    EXPECT_EQ(three.afterOpacities.size(), 7u);
    EXPECT_EQ(three.beforeOutOfPegTransforms.size(), 5u) << "padded";
    EXPECT_EQ(three.getOutOfPegTransform(-2), (AffineTransform{1, 0, 0, 1, 5, -3}));
    EXPECT_TRUE(three.loop);

    const auto e1 = read<EditorState>("editor-state-v1.json");
    EXPECT_EQ(e1.selectedTool, ToolType::transform);
    EXPECT_TRUE(e1.snappingEnabled);
    // A state that the first version does not supply comes out equal to a default constructed one.
    EXPECT_EQ(e1.pathToolState, PathToolState{});
    EXPECT_EQ(e1.boneToolState, BoneToolState{});
    const auto e2 = read<EditorState>("editor-state-v2.json");
    EXPECT_TRUE(e2.snappingEnabled);
    EXPECT_EQ(e2.pathToolState.mode, PathToolState::DrawMode::rect);
    EXPECT_TRUE(e2.pathToolState.defaultPathStyle.filled);
    const auto e3 = read<EditorState>("editor-state-v3.json");
    // No selected tool is a valid stored state and must stay empty, without falling back to some
    // default tool.
    EXPECT_FALSE(e3.selectedTool);
    EXPECT_FALSE(e3.snappingEnabled);
    EXPECT_EQ(e3.boneToolState.editMode, BoneToolState::EditMode::transform);
    EXPECT_EQ(e3.meshToolState.editMode, MeshToolState::EditMode::transform);
}

// The saved "eS" row, read by the sqlite3 shell and checked key by key by python.
TEST(StoredEditState, SavedRowHoldsExactlyTheStoredKeys) {
    // Declared first and so destroyed last, which keeps the directory in place for as long as the
    // project that saves into it exists.
    testing::TempDirectory dir;
    AnimationClipManager clips;
    auto project = std::make_shared<Project>(g("P1"), "Keys", 24, Resolution{64, 64}, TexturePixelFormat::bgra8,
                                             ProjectResources::registryFactory().makeEmpty());
    project->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, clips);
    // Set after the scene is added, so that the saved row holds exactly this state.
    project->setEditState(fullEditState());
    const std::filesystem::path data = dir.path() / "P1" / "data";
    ASSERT_TRUE(project->save(data).ok());

    std::string output;
    // The cast lets the json functions work on the value as text even if the column holds it as a
    // blob. The shell's own output is attached to a failure, as it carries the error message of
    // sqlite3.
    ASSERT_EQ(test::runShell("sqlite3 " + test::shellQuoted(data.string()) + " " +
                                 test::shellQuoted("SELECT json_extract(CAST(value AS TEXT), '$.cF'), "
                                                   "json_extract(CAST(value AS TEXT), '$.mT'), "
                                                   "json_array_length(CAST(value AS TEXT), '$.pCS') "
                                                   "FROM meta_d WHERE key = 'eS';"),
                             &output),
              0)
        << output;
    // The shell separates columns with a bar. The frame is 42, the JSON false of "mT" comes out as
    // 0, and two clips with an id and a state each make four elements.
    EXPECT_EQ(output, "42|0|4\n");

    const std::filesystem::path preferences = dir.path() / "preferences.json";
    // The check mode of the script takes a preferences file as its second path, so one with
    // default values is written first.
    ASSERT_TRUE(Preferences::save(Preferences(), preferences).ok());
    const std::string script = std::string(PEMLARK_MODEL_TEST_DIR) + "/edit_state_fixtures.py";
    ASSERT_EQ(test::runShell("python3 " + test::shellQuoted(script) + " check " + test::shellQuoted(data.string()) + " " +
                                 test::shellQuoted(preferences.string()),
                             &output),
              0)
        << output;
    // The output must be this text alone, so runShell has to replace what the sqlite3 call left in
    // the string and not append to it.
    EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace pemlark
