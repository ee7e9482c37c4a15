// HistoryManager: the edit groups as the canvas's EditHistory.
#include "engine/canvas/EditHistory.hpp"
#include "engine/editor/history/HistoryManager.hpp"

namespace pemlark {
namespace {

// Passes the canvas's edit-group calls on to the history manager through a weak reference. Once
// the manager is gone, the calls do nothing and the query answers false.
class HistoryEditGroups final : public EditHistory {
public:
    explicit HistoryEditGroups(std::weak_ptr<HistoryManager> history) : mHistory(std::move(history)) {}
    void beginEdits() override {
        if (const auto h = mHistory.lock()) (void)h->beginEdits();
    }
    void endEdits() override {
        if (const auto h = mHistory.lock()) h->endEdits();
    }
    [[nodiscard]] bool hasCurrentEditContext() const override {
        const auto h = mHistory.lock();
        return h && h->currentEditContext().has_value();
    }
    void rollbackCurrentEdits(int64_t keepingFirst, bool all) override {
        if (const auto h = mHistory.lock()) (void)h->rollbackCurrentEdits(keepingFirst, all);
    }

private:
    std::weak_ptr<HistoryManager> mHistory;
};

}  // namespace

std::shared_ptr<EditHistory> HistoryManager::editHistory() {
    // Made on first use and then shared by later callers. The manager owns the adapter, so a
    // strong reference back would keep both alive for good.
    if (!mEditHistory) mEditHistory = std::make_shared<HistoryEditGroups>(weak_from_this());
    return mEditHistory;
}

}  // namespace pemlark
