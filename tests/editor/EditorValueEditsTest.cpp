// The Editor's value and list edits: what they write and record, when consecutive edits merge,
// and how undo and redo bring the values back.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/editor/history/UndoableAction.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/clip/AnimationClip.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::EditorEditsFixture;

// Adds nothing to the fixture, which supplies the editor, its history and the sample layers.
// GoogleTest builds a new fixture object for each test, so a test can change the layers freely and
// count its steps from zero.
class EditorValueEditsTest : public EditorEditsFixture {};

TEST_F(EditorValueEditsTest, AnEditWritesReportsAndRecordsTheValueEvenWhenUnchanged) {
    const auto& p = pathLayerProperties();
    // The returned action keeps the value that the layer held before the write, here 0, and that
    // is what undo will put back.
    const auto action = pemlark::edit(ed(), "action.width", *path, p.strokeWidth, 4.0f);
    EXPECT_EQ(path->strokeWidth, 4);
    EXPECT_EQ(action->oldValue(), 0);
    EXPECT_EQ(action->localizationKey(), "action.width");
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyLayerProperty));
    EXPECT_TRUE(markedForSaving(path->id()));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.width");

    // The same value again is still a step of its own.
    pemlark::edit(ed(), "action.width", *path, p.strokeWidth, 4.0f);
    EXPECT_EQ(steps(), 2u);
    // The second edit recorded 4 as its old value, so the first undo goes from 4 to 4. It takes
    // the second undo to reach the 0 recorded by the first edit.
    undo();
    EXPECT_EQ(path->strokeWidth, 4);
    undo();
    EXPECT_EQ(path->strokeWidth, 0);
    redo();
    EXPECT_EQ(path->strokeWidth, 4);
}

TEST_F(EditorValueEditsTest, AnExplicitOldValueIsWhatUndoRestores) {
    path->opacity = 0.5f;
    // The last argument replaces the value read from the layer as the old value. The layer holds
    // 0.5 before the edit, the edit writes 0.25, and undo gives 0.75, a value the layer did not
    // have in this test. This suits callers that have already changed the layer before they record
    // the edit.
    pemlark::edit(ed(), "", *path, pathLayerProperties().opacity, 0.25f, 0.75f);
    undo();
    EXPECT_EQ(path->opacity, 0.75f);
}

TEST_F(EditorValueEditsTest, EditsMergeOnlyForOneLayerAndPathInOneGroup) {
    const auto& p = pathLayerProperties();
    const auto& t = textLayerProperties();
    struct Case {
        const char* name;
        // Takes the fixture as an argument because the table is built once, while the edits run
        // later in the loop against freshly reset layers.
        std::function<void(EditorValueEditsTest&)> edits;
        size_t steps;
        size_t records;  // of the last step
    };
    // Each case must leave the path's strokeWidth at 3 and may touch only the three fields that
    // the loop resets, since the checks after undo and redo are shared by all cases.
    const Case cases[] = {
        {"one path of one layer in one group",
         [&](EditorValueEditsTest& f) {
             f.begin();
             // Three writes become one record that has to keep the first old value and the last
             // new one: 0 to 3. If it kept the old value of the last write, undo would stop at 2.
             for (float w : {1.0f, 2.0f, 3.0f}) pemlark::edit(f.ed(), "", *f.path, p.strokeWidth, w);
             f.end();
         },
         1, 1},
        {"two paths of one layer",
         [&](EditorValueEditsTest& f) {
             f.begin();
             pemlark::edit(f.ed(), "", *f.path, p.strokeWidth, 3.0f);
             pemlark::edit(f.ed(), "", *f.path, p.opacity, 0.5f);
             // The opacity edit lies between the two strokeWidth edits, yet two records are
             // expected. The merge must therefore find the earlier strokeWidth record and not
             // compare with the latest record alone, which would give three.
             pemlark::edit(f.ed(), "", *f.path, p.strokeWidth, 3.0f);
             f.end();
         },
         1, 2},
        {"one name on two kinds",
         [&](EditorValueEditsTest& f) {
             f.begin();
             pemlark::edit(f.ed(), "", *f.path, p.strokeWidth, 3.0f);
             // Both properties are called strokeWidth, but they belong to different layers and
             // have different root kinds in their paths, so the bare name must not be enough to
             // merge them.
             pemlark::edit(f.ed(), "", *f.text, t.strokeWidth, 0.5f);
             f.end();
         },
         1, 2},
        {"two groups",
         [&](EditorValueEditsTest& f) {
             // With no begin and end around them, the edits are steps of their own although layer
             // and path are equal. Undo passes from 3 through 2 to 0.
             pemlark::edit(f.ed(), "", *f.path, p.strokeWidth, 2.0f);
             pemlark::edit(f.ed(), "", *f.path, p.strokeWidth, 3.0f);
         },
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended with everything redone, so its steps are still on the undo stack
        // and its values still in the layers. Both are cleared here, the values by direct writes
        // that record nothing.
        history().reset();
        path->strokeWidth = 0;
        path->opacity = 1;
        text->strokeWidth = 0;
        c.edits(*this);
        ASSERT_EQ(steps(), c.steps);
        EXPECT_EQ(lastStepRecords(), c.records);
        while (history().canUndo()) undo();
        EXPECT_EQ(path->strokeWidth, 0);
        EXPECT_EQ(path->opacity, 1);
        EXPECT_EQ(text->strokeWidth, 0);
        while (history().canRedo()) redo();
        EXPECT_EQ(path->strokeWidth, 3);
    }
}

// This form has no property path to build a merge key from, so the id string passed by the caller
// decides whether two edits belong together.
TEST_F(EditorValueEditsTest, TheGetSetFormMergesByPropertyId) {
    const std::function<Float2(const BaseLayer&)> get = [](const BaseLayer& l) {
        // The cast is unchecked, so this getter and the setter below may be used only with a
        // PathLayer.
        return static_cast<const PathLayer&>(l).transform.position;
    };
    const auto set = [](BaseLayer& l, const Float2& v) { static_cast<PathLayer&>(l).transform.position = v; };
    struct Case {
        const char* name;
        const char* second;
        size_t records;
    };
    // With equal ids one record spans (0, 0) to (3, 4). With different ids there are two, (0, 0)
    // to (1, 2) and (1, 2) to (3, 4), and undo has to revert the later one first: the other order
    // would end at (1, 2).
    for (const Case& c : {Case{"equal ids", "crop.origin", 1}, Case{"different ids", "crop.size", 2}}) {
        SCOPED_TRACE(c.name);
        history().reset();
        path->transform.position = {0, 0};
        begin();
        pemlark::edit<Float2>(ed(), "", *path, get, set, "crop.origin", Float2{1, 2});
        pemlark::edit<Float2>(ed(), "", *path, get, set, c.second, Float2{3, 4});
        end();
        EXPECT_EQ(path->transform.position, (Float2{3, 4}));
        EXPECT_EQ(lastStepRecords(), c.records);
        undo();
        EXPECT_EQ(path->transform.position, (Float2{0, 0}));
    }
}

TEST_F(EditorValueEditsTest, WithoutAHistoryTheValueIsWrittenAndNothingRecorded) {
    Editor::Options options;
    options.pixelLayerSize = {64, 64};
    const auto bare = Editor::make(engine, canvas, clip().getLayerResolver(), nullptr, options, EditorState{});
    EXPECT_FALSE(isHistoryEnabled(*bare));
    pemlark::edit(*bare, "", *path, pathLayerProperties().strokeWidth, 7.0f);
    EXPECT_EQ(path->strokeWidth, 7);
    // The count comes from the fixture's history, which shows that an edit through the bare editor
    // does not end up in the history of another editor on the same clip.
    EXPECT_EQ(steps(), 0u);
}

TEST_F(EditorValueEditsTest, MergeKeysSeparateLayersAndPaths) {
    const GUID a("a"), b("b");
    // The second key is made from a separate GUID object with the same text, so keys must compare
    // by content and not by object identity.
    EXPECT_EQ(layerEditMergeId(a, "PathLayer.strokeWidth"), layerEditMergeId(GUID("a"), "PathLayer.strokeWidth"));
    EXPECT_NE(layerEditMergeId(a, "PathLayer.strokeWidth"), layerEditMergeId(b, "PathLayer.strokeWidth"));
    EXPECT_NE(layerEditMergeId(a, "PathLayer.opacity"), layerEditMergeId(a, "PathLayer.strokeWidth"));
    // The pieces are kept apart: ("ab", "c") is not ("a", "bc").
    EXPECT_NE(layerEditMergeId(GUID("ab"), "c"), layerEditMergeId(GUID("a"), "bc"));
    // The text is read from the highest byte down: 0x74 is 't', 0x72 'r', 0x66 'f' and 0x6d 'm'.
    EXPECT_EQ(PropertyId::fourCC(0x7472666d).text, "trfm");
}

TEST_F(EditorValueEditsTest, PathsNameTheirStepsAndMapEntriesReadAsOptional) {
    const auto& b = boneEffectProperties();
    // The list index and the map key both become part of the path, so entries of one map have
    // distinct paths, while building the same path twice gives equal ones.
    const auto entry = b.actionKeyframes(0, GUID("target"));
    EXPECT_EQ(entry.path().text(), "BoneEffect.actions[0].keyframes[target]");
    EXPECT_EQ(entry.path(), b.actionKeyframes(0, GUID("target")).path());
    EXPECT_EQ(pathLayerProperties().strokeWidth.path().text(), "PathLayer.strokeWidth");
    EXPECT_FALSE(entry.get(*bones).has_value());
    // The entry is absent, so the old value recorded here is an empty optional. The new value is a
    // default KeyframeData, which still counts as an entry: presence is what matters, not content.
    pemlark::edit(ed(), "", *bones, entry, std::optional<KeyframeData>(KeyframeData{}));
    EXPECT_TRUE(bones->actions[0].keyframes.contains(GUID("target")));
    undo();
    // Writing none erased the entry.
    EXPECT_FALSE(bones->actions[0].keyframes.contains(GUID("target")));
}

TEST_F(EditorValueEditsTest, ArrayEditsRecordOneElementAndMergeOnlyValueEditsOfOneIndex) {
    const auto& v = vectorLayerProperties();
    const auto vector = addLayer<VectorLayer>("vector");
    // The stroke width serves as a label for the shape, so that widths() can show the order of the
    // list after each operation.
    const auto shape = [](float width) {
        VectorLayerShape s;
        s.strokeWidth = width;
        return s;
    };
    const auto widths = [&] {
        std::vector<float> out;
        for (const auto& s : vector->shapes) out.push_back(s.strokeWidth);
        return out;
    };
    using Op = EditArrayOperation<VectorLayerShape>;
    // append on an empty list records an insert at 0
    const auto appended = editArray(ed(), "", *vector, v.shapes, Op::append(shape(1)));
    EXPECT_EQ(appended->operation().kind, EditArrayAction<VectorLayerShape>::OperationData::Kind::insert);
    EXPECT_EQ(appended->operation().index, 0);
    editArray(ed(), "", *vector, v.shapes, Op::append(shape(2)));
    // Inserting at 1 puts the shape before the element now at that index: {1, 2} becomes {1, 3,
    // 2}.
    editArray(ed(), "", *vector, v.shapes, Op::insert(1, shape(3)));
    EXPECT_EQ(widths(), (std::vector<float>{1, 3, 2}));

    // In this group index 0 goes from 1 to 10 to 11 and index 2 from 2 to 12. The merged record
    // for index 0 must hold 1 as its old value, because undoing the group is later expected to
    // give {1, 3, 2}.
    begin();
    editArray(ed(), "", *vector, v.shapes, Op::edit(0, shape(10)));
    editArray(ed(), "", *vector, v.shapes, Op::edit(0, shape(11)));
    editArray(ed(), "", *vector, v.shapes, Op::edit(2, shape(12)));
    end();
    EXPECT_EQ(lastStepRecords(), 2u);  // index 0 merged, index 2 its own
    EXPECT_EQ(widths(), (std::vector<float>{11, 3, 12}));

    editArray(ed(), "", *vector, v.shapes, Op::remove(1));
    EXPECT_EQ(widths(), (std::vector<float>{11, 12}));
    undo();  // the removed element goes back to its index
    EXPECT_EQ(widths(), (std::vector<float>{11, 3, 12}));
    undo();
    EXPECT_EQ(widths(), (std::vector<float>{1, 3, 2}));
    // Three steps remain, the two appends and the insert. Each undo removes one element, so the
    // list ends empty.
    undo();
    undo();
    undo();
    EXPECT_TRUE(vector->shapes.empty());
    // Five steps in all: three that add a shape, the group of value edits, and the removal.
    for (int i = 0; i < 5; ++i) redo();
    EXPECT_EQ(widths(), (std::vector<float>{11, 12}));
}

// A tool that writes down when it starts and ends.
class ActiveStateLogTool final : public Tool {
public:
    // The type is passed in so that the log tool can stand in for whichever tool the editor has
    // selected.
    explicit ActiveStateLogTool(ToolType t) : mType(t) {}
    [[nodiscard]] ToolType type() const override { return mType; }
    void startEditing(Canvas&) override { log.push_back("start"); }
    void endEditing(Canvas&) override { log.push_back("end"); }
    std::vector<std::string> log;

private:
    ToolType mType;
};

TEST_F(EditorValueEditsTest, ActiveStateSwitchesUndoOnlyFromTheStateTheyMade) {
    // Both are needed before going on: the optional tool type is dereferenced below, and the
    // expected log assumes an active editor at the start.
    ASSERT_TRUE(ed().active());
    ASSERT_TRUE(ed().selectedTool());
    // Fetched before setTool puts the log tool in its place, so that the last line of the test can
    // hand it back.
    const auto original = ed().getTool(*ed().selectedTool());
    const auto tool = std::make_shared<ActiveStateLogTool>(*ed().selectedTool());
    ed().setTool(tool);
    // A crop group: inactive at its start, active at its end.
    begin();
    // Switching the state and recording the switch are separate calls, so the test makes both, in
    // the order in which they happen.
    ed().setActive(false);
    history().appendAction(std::make_shared<ChangeEditorActiveStateAction>(false));
    ed().setActive(true);
    history().appendAction(std::make_shared<ChangeEditorActiveStateAction>(true));
    end();
    // The switches above may have written to the log too. Clearing it leaves just the calls made
    // by undo.
    tool->log.clear();
    undo();  // the final activation is reverted first, the first deactivation last
    EXPECT_EQ(tool->log, (std::vector<std::string>{"end", "start"}));
    EXPECT_TRUE(ed().active());
    tool->log.clear();
    redo();
    // The log is the same as for undo, but for the opposite reason: redo replays the deactivation
    // first, which ends the tool, and then the activation, which starts it.
    EXPECT_EQ(tool->log, (std::vector<std::string>{"end", "start"}));

    // A record of the state the editor is in does nothing on redo; its undo nothing elsewhere.
    history().reset();
    begin();
    // The record says inactive while the editor stays active, so record and editor disagree on
    // purpose.
    history().appendAction(std::make_shared<ChangeEditorActiveStateAction>(false));
    end();
    tool->log.clear();
    undo();  // the editor is not inactive
    EXPECT_TRUE(ed().active());
    ed().setActive(false);
    // The setActive call before this is a real switch, so its entry is dropped to let the empty
    // log below speak for redo alone.
    tool->log.clear();
    redo();  // already inactive
    EXPECT_FALSE(ed().active());
    EXPECT_TRUE(tool->log.empty());
    ed().setActive(true);
    ed().setTool(original);  // the editor's own tool of the kind, when it has one
}

// A suite of its own, because GoogleTest runs suites whose names end in DeathTest ahead of the
// others, before other tests can start threads.
class EditorValueEditsDeathTest : public EditorEditsFixture {};

TEST_F(EditorValueEditsDeathTest, AWrongLayerKindEndsTheProgram) {
    // In this style the child process runs the test again from the start instead of continuing
    // from a plain fork, which is slower but copes better with threads in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text layer does not match the PathLayer root of the property. The pattern is matched
    // against what the dying process prints to stderr, so rewording that message or renaming the
    // path breaks this test.
    EXPECT_DEATH(pemlark::edit(ed(), "", *text, pathLayerProperties().strokeWidth, 1.0f),
                 "not of the root kind of PathLayer.strokeWidth");
}

}  // namespace
}  // namespace pemlark
