// Seeded random programs over the history: groups that nest, are named, flushed and rolled back,
// plain, mergeable and tool-internal records editing an array, pixel edits holding history
// textures, undo, redo, trimming, reset and rewritings. After every step: undo gave back the
// array from before its step and redo the one after; no record was disposed twice or while
// reachable; the history textures are exactly the given-up contents of the live pixel edits, and
// only they have files.
#include "engine/storage/ProjectLibrary.hpp"
#include "tests/editor/EditorTestSupport.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <random>

namespace pemlark {
namespace {

using test::HistoryTextureFixture;
using test::ToyRecord;

constexpr size_t PROPERTY_ARRAY_SIZE = 6;
// Plain records edit the first half of the array, mergeable ones the second: a merge folds the
// later change into the earlier record, which only undoes right when nothing else of the group
// wrote the element in between.
constexpr int64_t PROPERTY_PLAIN_ELEMENTS = 3;

// The edit state names a snapshot of the array: the history hands back the state from before a
// step after undoing it and the one from before the undo after redoing it.
class PropertyDelegate final : public HistoryManagerDelegate {
public:
    PropertyDelegate(std::vector<int64_t>& array, std::shared_ptr<ResourceManager> manager)
        : array(array), manager(std::move(manager)) {}

    UndoDisposeContext createDisposeContext() override { return {resources, manager, nullptr, GUID("project")}; }
    ProjectEditState getCurrentEditState() override {
        ProjectEditState state;
        state.currentFrame = static_cast<int64_t>(snapshots.size());
        snapshots.push_back(array);
        return state;
    }
    std::shared_ptr<Canvas> getCurrentCanvas() override { return nullptr; }
    void switchToClipBeforeUndoRedo(const GUID&) override { ADD_FAILURE() << "no step names a clip"; }
    void setEditStateAfterUndoRedo(const ProjectEditState& state) override {
        ASSERT_LT(size_t(state.currentFrame), snapshots.size());
        if (checksStates) {
            EXPECT_EQ(array, snapshots[size_t(state.currentFrame)]) << "the array does not match the step's state";
        }
        ++restoredStates;
    }
    void didAddUndoableAction() override {}
    void didUndoCurrentEdits() override {}

    std::vector<int64_t>& array;
    std::shared_ptr<ResourceManager> manager;
    std::shared_ptr<ProjectResources> resources = std::make_shared<ProjectResources>();
    std::vector<std::vector<int64_t>> snapshots;
    int restoredStates = 0;
    bool checksStates = true;
};

class PropertyProgram {
public:
    // The fixture is shared by the programs: each leaves it without textures or files.
    PropertyProgram(HistoryTextureFixture& fixture, uint32_t seed)
        : f(fixture),
          random(seed),
          array(PROPERTY_ARRAY_SIZE, 0),
          delegate(std::make_shared<PropertyDelegate>(array, f.manager)),
          history(std::make_shared<HistoryManager>(f.manager, f.projects, delegate)) {
        for (int64_t type : {test::TOY_SET, test::TOY_MARKER}) {
            history->register_(type, HistoryManager::wrapU<ToyRecord>([this](const std::shared_ptr<ToyRecord>& r) {
                                   EXPECT_EQ(r->disposeCount, 0) << "a disposed record was undone";
                                   if (r->recordType == test::TOY_SET) array[size_t(r->index)] = r->oldValue;
                                   return r;
                               }));
            history->register_(type, HistoryManager::wrapR<ToyRecord>([this](const std::shared_ptr<ToyRecord>& r) {
                                   EXPECT_EQ(r->disposeCount, 0) << "a disposed record was redone";
                                   if (r->recordType == test::TOY_SET) array[size_t(r->index)] = r->newValue;
                                   return r;
                               }));
        }
        const auto pixel = int64_t(EditorActionType::pixelLayerTextureEdit);
        // The first undo saves the pixels being replaced, handed straight to the history.
        history->register_(pixel, HistoryManager::wrapU<PixelLayerTextureEditAction>(
                                      [this](const std::shared_ptr<PixelLayerTextureEditAction>& e) {
                                          EXPECT_FALSE(e->isDisposed) << "a disposed pixel edit was undone";
                                          if (!e->newContent) {
                                              e->newContent = f.texture();
                                              history->registerHistoryTexture(*e->newContent);
                                              e->newContentIsOwnedByAction = false;
                                          }
                                          return e;
                                      }));
        history->register_(pixel, HistoryManager::wrapR<PixelLayerTextureEditAction>(
                                      [](const std::shared_ptr<PixelLayerTextureEditAction>& e) {
                                          EXPECT_FALSE(e->isDisposed) << "a disposed pixel edit was redone";
                                          return e;
                                      }));
    }

    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
            const int op = pick(0, 19);
            SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
            perform(op);
            checkInvariants();
            if (::testing::Test::HasFatalFailure()) return;
        }
        finish();
    }

private:
    // A nesting level of the open group: what beginEdits returned and the array then.
    struct Level {
        int64_t keepingFirst;
        std::vector<int64_t> array;
        // Merges into the records kept by a rollback at this level so far.
        int keptMerges;
    };

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    void perform(int op) {
        const bool open = history->currentEditContext().has_value();
        switch (op) {
            case 0:
            case 1:
                if (levels.size() < 3) {
                    begin();
                } else {
                    end();
                }
                break;
            case 2:
            case 3:
            case 4: end(); break;
            case 5: history->setEditName("name " + std::to_string(pick(0, 3))); break;
            // Changes are only recorded inside a group: with none open, one opens.
            case 6:
            case 7:
                if (!open) {
                    begin();
                } else {
                    record(std::make_shared<ToyRecord>(test::TOY_SET, pick(0, PROPERTY_PLAIN_ELEMENTS - 1), 0, 0), false);
                }
                break;
            case 8:
                if (!open) {
                    begin();
                } else {
                    record(std::make_shared<ToyRecord>(test::TOY_SET, pick(PROPERTY_PLAIN_ELEMENTS, int(PROPERTY_ARRAY_SIZE) - 1), 0, 0), true);
                }
                break;
            case 9: toolAction(); break;
            case 10:
                if (open && pick(0, 1) == 0) pixelEdit();
                break;
            case 11: flush(); break;
            case 12: rollback(); break;
            case 13:
            case 14:
            case 15: undo(); break;
            case 16:
            case 17: redo(); break;
            case 18: rewriteOrTrim(); break;
            case 19: {
                const int what = pick(0, 9);
                if (what == 0) {
                    history->reset();
                } else if (what <= 3) {
                    f.evictCachedTextures();
                    checkFiles();
                }
                break;
            }
            default: break;
        }
    }

    void begin() {
        if (levels.empty()) flushedArray.reset();
        const std::vector<int64_t> before = array;
        const int64_t keepingFirst = history->beginEdits();
        levels.push_back({keepingFirst, before, mergesIntoOpenRecords(keepingFirst)});
    }

    void end() {
        if (levels.empty()) return;
        history->endEdits();
        levels.pop_back();
        EXPECT_EQ(history->currentEditContext().has_value(), !levels.empty());
    }

    // Sets an element to a new value through a plain or a mergeable record.
    void record(const std::shared_ptr<ToyRecord>& r, bool mergeable) {
        r->oldValue = array[size_t(r->index)];
        r->newValue = ++lastValue;
        array[size_t(r->index)] = r->newValue;
        records.push_back(r);
        if (!mergeable) {
            history->appendAction(r);
            return;
        }
        r->key = MergeId::custom(r->index);
        if (pick(0, 1) == 0)
            history->addMergeableAction(r);
        else
            history->addLayerEdit(r);
        EXPECT_EQ(r->absorbed, !isInOpenGroup(r.get()));
    }

    // A marker of a tool step; it changes nothing of the array.
    void toolAction() {
        if (levels.empty()) return;
        auto r = std::make_shared<ToyRecord>(test::TOY_MARKER, 0, 0, 0);
        records.push_back(r);
        history->addAction(r);
    }

    void pixelEdit() {
        auto e = f.pixelEdit();
        pixelEdits.push_back(e);
        history->appendAction(e);
    }

    // Also after a flush, rolling back everything gives back the array from the flush on.
    void flush() {
        if (levels.empty()) return;
        history->flushCurrentEdits();
        flushedArray = array;
        for (Level& level : levels) level.keepingFirst = -1;
    }

    void rollback() {
        if (levels.empty()) return;
        const Level& level = levels.back();
        const bool all = level.keepingFirst < 0 || pick(0, 3) == 0;
        const std::vector<int64_t> expected = all ? (flushedArray ? *flushedArray : levels.front().array) : level.array;
        const bool checkable = all || mergesIntoOpenRecords(level.keepingFirst) == level.keptMerges;
        const auto before = history->currentEditContext()->edits.size();
        // A partial rollback returns to the group's state too, though the array is not there.
        delegate->checksStates = all;
        const bool rolledBack = history->rollbackCurrentEdits(all ? 0 : level.keepingFirst, all);
        EXPECT_EQ(rolledBack, all ? before > 0 : int64_t(before) > level.keepingFirst);
        delegate->checksStates = true;
        if (checkable) { EXPECT_EQ(array, expected) << "a rollback left changes of the group"; }
        for (Level& l : levels)
            if (l.keepingFirst > int64_t(history->currentEditContext()->edits.size())) l.keepingFirst = -1;
    }

    void undo() {
        const bool possible = !history->currentEditContext() && !history->undoStack().empty();
        const std::vector<int64_t> before = array;
        const int restored = delegate->restoredStates;
        EXPECT_EQ(history->undo().has_value(), possible);
        if (!possible) { EXPECT_EQ(array, before) << "nothing undoes while a group is open"; }
        EXPECT_EQ(delegate->restoredStates, restored + (possible ? 1 : 0));
    }

    void redo() {
        const bool possible = !history->currentEditContext() && !history->redoStack().empty();
        const size_t redoSteps = history->redoStack().size();
        EXPECT_EQ(history->redo().has_value(), possible);
        if (possible) { EXPECT_EQ(history->redoStack().size(), redoSteps - 1); }
    }

    void rewriteOrTrim() {
        const int kind = pick(0, 2);
        if (kind == 0) {
            history->trimHistory(pick(0, 8));
            return;
        }
        // The merged step carries the state of the first step it takes in.
        UndoActionGroup merged;
        const bool mergeAll = kind == 2;
        if (mergeAll) {
            for (const auto& group : history->undoStack())
                if (group.tag == HistoryActionTag::toolInternal) {
                    merged.editState = group.editState;
                    break;
                }
        }
        std::unordered_set<int64_t> types;
        if (pick(0, 1) == 0) types.insert(test::TOY_MARKER);
        history->replaceToolInternalEdits(types, mergeAll, merged);
    }

    // The merges absorbed so far by the open group's first records.
    [[nodiscard]] int mergesIntoOpenRecords(int64_t first) const {
        if (!history->currentEditContext() || first < 0) return 0;
        const auto& edits = history->currentEditContext()->edits;
        int merges = 0;
        for (int64_t i = 0; i < first && i < int64_t(edits.size()); ++i)
            if (const auto* r = dynamic_cast<const ToyRecord*>(edits[size_t(i)].get())) merges += r->mergedCount;
        return merges;
    }

    [[nodiscard]] bool isInOpenGroup(const void* record) const {
        if (!history->currentEditContext()) return false;
        for (const auto& e : history->currentEditContext()->edits)
            if (dynamic_cast<const void*>(e.get()) == record) return true;
        return false;
    }

    // Everything the history can still undo, redo or roll back, by address.
    [[nodiscard]] std::unordered_set<const void*> reachable() const {
        std::unordered_set<const void*> out;
        for (const auto& group : history->undoStack())
            for (const auto& a : group.actions) out.insert(dynamic_cast<const void*>(a.get()));
        for (const auto& group : history->redoStack())
            for (const auto& a : group.actions) out.insert(dynamic_cast<const void*>(a.get()));
        if (history->currentEditContext())
            for (const auto& a : history->currentEditContext()->edits) out.insert(dynamic_cast<const void*>(a.get()));
        return out;
    }

    void checkInvariants() {
        const auto live = reachable();
        for (const auto& r : records) {
            const bool isLive = live.contains(r.get());
            ASSERT_LE(r->disposeCount, 1) << "a record was disposed twice";
            if (isLive) { ASSERT_EQ(r->disposeCount, 0) << "a reachable record was disposed"; }
            if (r->absorbed) {
                ASSERT_FALSE(isLive);
                ASSERT_EQ(r->disposeCount, 0) << "a merged record is dropped undisposed";
            }
        }
        std::unordered_set<GUID> expected;
        for (const auto& e : pixelEdits) {
            const bool isLive = live.contains(e.get());
            if (isLive) { ASSERT_FALSE(e->isDisposed) << "a reachable pixel edit was disposed"; }
            if (!isLive) continue;
            if (e->oldContent && !e->oldContentIsOwnedByAction) expected.insert(e->oldContent->id());
            if (e->newContent && !e->newContentIsOwnedByAction) expected.insert(e->newContent->id());
        }
        ASSERT_EQ(f.projects->library().historyTextures.value(), expected) << "history textures differ from the live records'";
        ASSERT_EQ(history->canUndo(), !history->undoStack().empty());
    }

    void checkFiles() {
        const auto textures = f.projects->library().historyTextures.value();
        for (const GUID& file : f.files()) EXPECT_TRUE(textures.contains(file)) << "an orphan history file";
    }

    void finish() {
        while (!levels.empty()) end();
        history->reset();
        f.manager->waitForAllResourceSaveTasks();
        for (const auto& r : records) EXPECT_EQ(r->disposeCount, r->absorbed ? 0 : 1);
        for (const auto& e : pixelEdits) {
            EXPECT_TRUE(e->isDisposed);
            for (const auto& content : {e->oldContent, e->newContent}) {
                if (!content) continue;
                EXPECT_FALSE(f.manager->isResourceLoaded(*content)) << "a dropped texture stayed in memory";
                EXPECT_EQ(f.manager->captureCount(content->id()).value_or(0), 0u);
            }
        }
        EXPECT_TRUE(f.projects->library().historyTextures.value().empty());
        EXPECT_TRUE(f.files().empty()) << "history files outlived their records";
    }

    HistoryTextureFixture& f;
    std::mt19937 random;
    std::vector<int64_t> array;
    std::shared_ptr<PropertyDelegate> delegate;
    std::shared_ptr<HistoryManager> history;
    std::vector<Level> levels;
    std::optional<std::vector<int64_t>> flushedArray;
    std::vector<std::shared_ptr<ToyRecord>> records;
    std::vector<std::shared_ptr<PixelLayerTextureEditAction>> pixelEdits;
    int64_t lastValue = 0;
};

TEST(HistoryProperty, RandomProgramsKeepUndoRedoDisposalAndTexturesConsistent) {
    HistoryTextureFixture fixture;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        PropertyProgram program(fixture, seed);
        program.run(300);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace pemlark
