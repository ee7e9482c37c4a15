// Random edits of the brush library, saved and read back by a new Engine, give the library that
// was in memory.
#include "tests/brush/BrushLibraryTestSupport.hpp"

#include "engine/brush/DeleteConfirmationPresenter.hpp"

#include <algorithm>
#include <map>
#include <random>

namespace pemlark::brushlibrarytest {
namespace {

// Confirms inside the call itself, so a delete made by randomEdit has its answer before the step
// returns and nothing is left waiting for a screen.
struct ConfirmingPresenter final : DeleteConfirmationPresenter {
    void presentDeleteWarning(std::string, std::string, std::function<void()> onConfirm) override { onConfirm(); }
};

// What the user sees: the library's order, each collection's name and brushes, each brush's
// settings.
struct LibraryState {
    // Holds the order of the collections, which the two maps below lose because they sort by id.
    BrushLibrary library;
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> collections;
    std::map<std::string, BrushSettings> brushes;
    bool operator==(const LibraryState&) const = default;
};

// Draws each choice from one generator, so the edits of a run follow from its seed and the step
// numbers.
struct BrushLibraryRandomEdits : BrushLibraryFixture {
    std::mt19937 rng;

    // Gives a number from 0 to n - 1. For n of 0 or less it gives 0 without drawing. Callers shift
    // the range to get odd positions: below(6) - 2 runs from -2 to 3.
    int64_t below(int64_t n) { return n <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, n - 1)(rng); }
    template <class T>
    const T& pick(const std::vector<T>& list) {
        // The list must hold something: below(0) is 0, and index 0 of an empty vector is out of
        // range. The result refers into the list, so the list has to outlive it.
        return list[static_cast<size_t>(below(static_cast<int64_t>(list.size())))];
    }

    // Reads through the running Engine, not from the files, so the same function describes the
    // library before the save and after the reload.
    LibraryState state() {
        LibraryState s;
        s.library = brushes().brushLibrary();
        for (const BrushCollectionHandle& handle : s.library.collections) {
            const auto c = collection(handle.id().text());
            // A collection that cannot be had is left out of the map, but its handle stays in
            // library.
            if (!c) continue;
            s.collections[handle.id().text()] = {c->name().value(), brushIds(*c)};
            // Brushes are keyed by id, so one listed in two collections is recorded once.
            for (const std::string& id : brushIds(*c))
                if (const auto b = brush(id)) s.brushes.emplace(id, b->settingsValue());
        }
        return s;
    }

    std::vector<BrushSettingsHandle> brushesOf(const BrushCollectionHandle& handle) {
        const auto c = collection(handle.id().text());
        return c ? c->brushes().value() : std::vector<BrushSettingsHandle>{};
    }

    void randomEdit(int step) {
        // A copy, because target refers into it and has to stay valid while the edit changes the
        // library's own list.
        const std::vector<BrushCollectionHandle> collections = brushes().brushLibrary().collections;
        const BrushCollectionHandle& target = pick(collections);
        const std::vector<BrushSettingsHandle> inTarget = brushesOf(target);
        ConfirmingPresenter presenter;
        // Ten equally likely draws. Cases 2 and 3 share a body, so moving a brush comes up twice
        // as often as any other edit.
        switch (below(10)) {
        case 0: {
            BrushSettings settings{GUID(std::string(BrushManager::fallbackShapeTexture)),
                                   GUID(std::string(BrushManager::fallbackGrainTexture))};
            settings.name = "Brush " + std::to_string(step);
            // Spacing runs from 0.01 to 1.00. The position passed to addBrush runs from -2 to 3,
            // so it can be negative or beyond the end of a short collection.
            settings.spacing = 0.01f * float(below(100) + 1);
            (void)brushes().addBrush(resources(), target, settings, std::nullopt, below(6) - 2, below(2) == 0);
            break;
        }
        case 1:
            if (!inTarget.empty())
                (void)brushes().duplicateBrush(pick(inTarget).id(), pick(collections), below(8) - 2, resources());
            break;
        case 2:
        case 3: {
            // The source may be the target itself, which makes this a move within one collection.
            const std::vector<BrushSettingsHandle> from = brushesOf(pick(collections));
            if (from.empty()) break;
            std::optional<GUID> anchor;
            // Two times in three a target with brushes supplies an anchor. When source and target
            // are the same collection, the anchor can be the very brush being moved.
            if (!inTarget.empty() && below(3) > 0) anchor = pick(inTarget).id();
            (void)brushes().moveBrush(pick(from), target, anchor, below(5) - 2, resources());
            break;
        }
        case 4:
            if (!inTarget.empty()) (void)brushes().renameBrush(pick(inTarget).id(), "Renamed " + std::to_string(step), resources());
            break;
        case 5:
            (void)brushes().renameCollection(target.id(), "Collection " + std::to_string(step), resources());
            break;
        case 6:
            if (below(2) == 0) {
                (void)brushes().addBrushCollection(GUID(), "New " + std::to_string(step), resources());
            } else {
                (void)brushes().duplicateBrushCollection(target.id(), resources());
            }
            break;
        case 7: {
            std::optional<GUID> anchor;
            // The anchor is drawn separately from the collection to move, so both can be the same
            // one.
            if (below(2) == 0) anchor = pick(collections).id();
            (void)brushes().moveCollection(pick(collections), anchor, below(5) - 2);
            break;
        }
        case 8:
            // As the screens offer it: built-in brushes cannot be deleted (the next launch
            // installs them again).
            if (!inTarget.empty()) {
                const GUID id = pick(inTarget).id();
                if (BrushManager::canDeleteBrush(id))
                    brushes().deleteBrush(id, target, presenter, engine->resourceManager(), nullptr);
            }
            break;
        case 9:
            // A collection holding a built-in brush is left: the brush would come back at launch.
            if (BrushManager::canDeleteCollection(target.id()) &&
                std::all_of(inTarget.begin(), inTarget.end(),
                            [](const BrushSettingsHandle& b) { return BrushManager::canDeleteBrush(b.id()); }))
                brushes().deleteBrushCollection(target.id(), presenter, engine->resourceManager(), nullptr);
            break;
        }
    }
};

TEST_F(BrushLibraryRandomEdits, SavedAndReloadedTheLibraryIsTheOneInMemory) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Both folders are emptied so that each seed starts from a first launch and not from the
        // library the seed before it left.
        std::filesystem::remove_all(FileIO::documentsDir());
        std::filesystem::remove_all(FileIO::appSupportDir());
        engine = Engine::make();
        launch();
        rng.seed(seed);
        for (int step = 0; step < 80; ++step) randomEdit(step);
        // Taken before saving, so the expected values come from memory and owe nothing to the
        // files.
        const LibraryState edited = state();
        // Two saves are needed: this one writes the changed brushes and collections and waits for
        // them, the next writes the library's own list.
        saveResources();
        ASSERT_TRUE(brushes().save());

        // The old Engine goes first. Assignment alone would build the new one while the old one
        // still existed, and only the files may carry the edits across.
        engine.reset();
        engine = Engine::make();
        launch();
        const LibraryState reloaded = state();
        EXPECT_EQ(reloaded.library, edited.library);
        EXPECT_EQ(reloaded.collections, edited.collections);
        // A difference in size is reported with both numbers, while the full comparison below says
        // only that the maps differ.
        EXPECT_EQ(reloaded.brushes.size(), edited.brushes.size());
        EXPECT_TRUE(reloaded.brushes == edited.brushes);
        // Every brush file on disk belongs to a collection, or is a built-in one moved out of all.
        for (const std::string& name : fileNames(BrushManager::brushesDir()))
            EXPECT_TRUE(edited.brushes.contains(name) || !BrushManager::canDeleteBrush(GUID(name))) << name;
    }
}

}  // namespace
}  // namespace pemlark::brushlibrarytest
