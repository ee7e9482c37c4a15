#pragma once
// What the history tests share: toy records that set elements of an array, a delegate that keeps
// an edit state and logs what the history asks of it, and a world that registers the toy
// callbacks.
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {

// Type numbers of toy records: an array element set, and a tool-internal marker that changes
// nothing of the array (what rewritings remove).
inline constexpr int64_t TOY_SET = 100;
inline constexpr int64_t TOY_MARKER = 101;

// Sets array[index] from oldValue to newValue. With a merge key, merging takes the later
// record's new value (when accepting).
class ToyRecord final : public AnyLayerEditAction {
public:
    ToyRecord(int64_t type, int64_t index, int64_t oldValue, int64_t newValue)
        : recordType(type), index(index), oldValue(oldValue), newValue(newValue) {}

    [[nodiscard]] int64_t type() const override { return recordType; }
    [[nodiscard]] MergeId mergeId() const override { return key; }
    [[nodiscard]] std::string localizationKey() const override { return name; }
    [[nodiscard]] const GUID& layerId() const override { return layer; }
    void undo(BaseLayer&) override {}
    void redo(BaseLayer&) override {}
    bool merge(UndoableAction& next) override {
        if (!acceptsMerges) return false;
        auto& later = dynamic_cast<ToyRecord&>(next);
        newValue = later.newValue;
        later.absorbed = true;
        ++mergedCount;
        return true;
    }
    void dispose(const UndoDisposeContext& context) override {
        (void)context;
        ++disposeCount;
    }

    int64_t recordType;
    int64_t index;
    int64_t oldValue;
    int64_t newValue;
    MergeId key;
    bool acceptsMerges = true;
    std::string name;
    GUID layer{"toy"};
    int disposeCount = 0;
    int mergedCount = 0;
    bool absorbed = false;  // merged into an earlier record
};

class ToyDelegate final : public HistoryManagerDelegate {
public:
    UndoDisposeContext createDisposeContext() override {
        ++disposeContexts;
        return {resources, resourceManager, nullptr, GUID("project")};
    }
    ProjectEditState getCurrentEditState() override { return state; }
    std::shared_ptr<Canvas> getCurrentCanvas() override { return canvas; }
    void switchToClipBeforeUndoRedo(const GUID& clipId) override {
        calls.push_back("switch " + clipId.text());
        state.selectedClip = clipId;
    }
    void setEditStateAfterUndoRedo(const ProjectEditState& s) override {
        calls.push_back("state " + std::to_string(s.currentFrame));
        state = s;
    }
    void didAddUndoableAction() override { ++addedSteps; }
    void didAddToolInternalAction() override { ++toolInternalActions; }
    void didUndoCurrentEdits() override { ++undidCurrentEdits; }
    void didEndContinuousEdits() override { ++endedContinuousEdits; }

    ProjectEditState state;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<ProjectResources> resources = std::make_shared<ProjectResources>();
    std::shared_ptr<ResourceManager> resourceManager;
    std::vector<std::string> calls;
    int disposeContexts = 0;
    int addedSteps = 0;
    int toolInternalActions = 0;
    int undidCurrentEdits = 0;
    int endedContinuousEdits = 0;
};

// An array the toy records edit, a delegate and a history whose callbacks undo and redo them.
// The managers of history textures are given only where a test uses them.
struct ToyWorld {
    explicit ToyWorld(size_t size = 8, std::shared_ptr<ResourceManager> resourceManager = nullptr,
                      std::shared_ptr<ProjectManager> projectManager = nullptr)
        : array(size, 0),
          delegate(std::make_shared<ToyDelegate>()),
          history(std::make_shared<HistoryManager>(resourceManager, std::move(projectManager), delegate)) {
        delegate->resourceManager = std::move(resourceManager);
        registerToyCallbacks();
    }

    // Toy records of any of the types undo and redo through the array.
    void registerToyCallbacks(std::initializer_list<int64_t> types = {TOY_SET, TOY_MARKER}) {
        for (int64_t type : types) {
            history->register_(type, HistoryManager::wrapU<ToyRecord>([this](const std::shared_ptr<ToyRecord>& r) {
                                   undone.push_back(r.get());
                                   if (r->recordType == TOY_SET) array[size_t(r->index)] = r->oldValue;
                                   return r;
                               }));
            history->register_(type, HistoryManager::wrapR<ToyRecord>([this](const std::shared_ptr<ToyRecord>& r) {
                                   redone.push_back(r.get());
                                   if (r->recordType == TOY_SET) array[size_t(r->index)] = r->newValue;
                                   return r;
                               }));
        }
    }

    // Sets the element and makes its record (not handed to the history).
    std::shared_ptr<ToyRecord> set(int64_t index, int64_t value, MergeId key = MergeId::none()) {
        auto r = std::make_shared<ToyRecord>(TOY_SET, index, array[size_t(index)], value);
        r->key = key;
        array[size_t(index)] = value;
        made.push_back(r);
        return r;
    }
    std::shared_ptr<ToyRecord> marker() {
        auto r = std::make_shared<ToyRecord>(TOY_MARKER, 0, 0, 0);
        made.push_back(r);
        return r;
    }
    // Sets the element and appends its record to the open group.
    std::shared_ptr<ToyRecord> append(int64_t index, int64_t value) {
        auto r = set(index, value);
        history->appendAction(r);
        return r;
    }

    // Steps of one record each, setting elements 0 ... count - 1 to value.
    void pushSteps(int64_t count, int64_t value) {
        for (int64_t i = 0; i < count; ++i) {
            history->beginEdits();
            append(i, value);
            history->endEdits();
        }
    }

    std::vector<int64_t> array;
    std::shared_ptr<ToyDelegate> delegate;
    std::shared_ptr<HistoryManager> history;
    std::vector<std::shared_ptr<ToyRecord>> made;
    std::vector<const ToyRecord*> undone;
    std::vector<const ToyRecord*> redone;
};

// A resource manager that makes textures, and a project manager whose history folder is a
// temporary folder of the test, registered as the manager's path resolver.
struct HistoryTextureFixture {
    testing::TempDirectory dir;
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<ProjectManager> projects = std::make_shared<ProjectManager>(dir.path() / "HistoryData");
    std::shared_ptr<PixelLayer> layer = std::make_shared<PixelLayer>(GUID("pixel layer"));

    HistoryTextureFixture() {
        manager->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
        manager->addResolver(projects->sharedLibrary());
    }
    ~HistoryTextureFixture() { manager->waitForAllResourceSaveTasks(); }

    // A new 4 × 4 texture, captured once.
    TextureHandle texture() {
        return getAndCaptureTexture(*manager, TextureDescriptor::create({4, 4}, TexturePixelFormat::bgra8))->handle();
    }
    // A pixel edit whose old content is a new texture the record owns.
    std::shared_ptr<PixelLayerTextureEditAction> pixelEdit() {
        return std::make_shared<PixelLayerTextureEditAction>("", *layer, IntRect{0, 0, 4, 4}, IntRect{0, 0, 4, 4},
                                                             IntRect{0, 0, 4, 4}, texture(), IntRect{0, 0, 4, 4});
    }
    // Cached textures leave memory; history textures are written to their files.
    void evictCachedTextures() {
        manager->clearCache(ResourceType::texture);
        manager->waitForAllResourceSaveTasks();
    }
    [[nodiscard]] bool hasFile(const TextureHandle& texture) const {
        return std::filesystem::exists(dir.path() / "HistoryData" / texture.id().text());
    }
    // The files of the history folder, by name.
    [[nodiscard]] std::unordered_set<GUID> files() const {
        std::unordered_set<GUID> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.path() / "HistoryData", ec))
            out.insert(GUID(e.path().filename().string()));
        return out;
    }
};

// The records of a step, as toy records.
template <class Group>
std::vector<ToyRecord*> toyRecordsOf(const Group& group) {
    std::vector<ToyRecord*> out;
    for (const auto& action : group.actions) out.push_back(dynamic_cast<ToyRecord*>(action.get()));
    return out;
}

}  // namespace pemlark::test
