/*
 * Turns a requested change of one list element into a record that can replay it both ways.
 * editArray has record() check the request against the current list and keep the element that
 * would be lost, then applies it through redo() and hands the record to the history. undo() and
 * redo() pass the setter a function that changes the list in place by index, so each expects the
 * list as the opposite step left it.
 */
#pragma once
// The undo record of one element of a list-valued layer property (replace, insert, remove or
// append), and the Editor's editArray that makes it: only the element concerned is kept. Main
// thread.
#include "engine/editor/toolhost/EditAction.hpp"

namespace pemlark {

// What the caller asks for.
template <class E>
struct EditArrayOperation {
    enum class Kind : uint8_t { edit = 0, insert = 1, remove = 2, append = 3 };
    Kind kind = Kind::edit;
    int64_t index = 0;          // not for append
    std::optional<E> value;     // not for remove

    static EditArrayOperation edit(int64_t index, E value) { return {Kind::edit, index, std::move(value)}; }
    static EditArrayOperation insert(int64_t index, E value) { return {Kind::insert, index, std::move(value)}; }
    static EditArrayOperation remove(int64_t index) { return {Kind::remove, index, std::nullopt}; }
    // The 0 is a placeholder; record() takes the position from the length of the list.
    static EditArrayOperation append(E value) { return {Kind::append, 0, std::move(value)}; }
};

template <class E>
class EditArrayAction final : public AnyLayerEditAction {
public:
    using Modifier = std::function<void(std::vector<E>&)>;
    using Setter = std::function<void(BaseLayer&, const Modifier&)>;

    // What the record keeps.
    struct OperationData {
        // Append has no kind of its own: it is kept as an insert at a fixed index, so that undo()
        // knows which element to take out.
        enum class Kind : uint8_t { edit = 0, insert = 1, remove = 2 };
        Kind kind = Kind::edit;
        int64_t index = 0;
        std::optional<E> value;     // edit and insert
        std::optional<E> oldValue;  // edit and remove
    };

    EditArrayAction(std::string localizationKey, GUID layerId, Setter set, MergeId mergeId, OperationData operation)
        : mLocalizationKey(std::move(localizationKey)), mLayerId(std::move(layerId)), mSet(std::move(set)),
          mMergeId(mergeId), mOperation(std::move(operation)) {}

    // The recorded form of an operation on the list as it is now; an index outside it ends the
    // program.
    static OperationData record(const EditArrayOperation<E>& op, const std::vector<E>& list) {
        using K = typename EditArrayOperation<E>::Kind;
        const auto n = int64_t(list.size());
        switch (op.kind) {
            case K::edit:
                precondition(op.index >= 0 && op.index < n, "EditArrayAction: edit outside the list");
                return {OperationData::Kind::edit, op.index, op.value, list[size_t(op.index)]};
            case K::insert:
                precondition(op.index >= 0 && op.index <= n, "EditArrayAction: insert beyond the end of the list");
                return {OperationData::Kind::insert, op.index, op.value, std::nullopt};
            case K::remove:
                precondition(op.index >= 0 && op.index < n, "EditArrayAction: remove outside the list");
                // For the list A, B, C, removing index 1 keeps B; redo() then leaves A, C and
                // undo() puts B back at 1.
                return {OperationData::Kind::remove, op.index, std::nullopt, list[size_t(op.index)]};
            // With three elements this becomes an insert at 3, just past the last one.
            case K::append: return {OperationData::Kind::insert, n, op.value, std::nullopt};
        }
        // Reached only when kind holds a number outside the enumerators, as every case above
        // returns.
        fatalError("EditArrayAction: an operation of no kind");
    }

    [[nodiscard]] int64_t type() const override {
        return static_cast<int64_t>(EditorActionType::editArrayLayerProperty);
    }
    [[nodiscard]] MergeId mergeId() const override { return mMergeId; }
    [[nodiscard]] std::string localizationKey() const override { return mLocalizationKey; }
    [[nodiscard]] const GUID& layerId() const override { return mLayerId; }
    [[nodiscard]] const OperationData& operation() const { return mOperation; }

    void redo(BaseLayer& layer) override {
        mSet(layer, [this](std::vector<E>& list) {
            switch (mOperation.kind) {
                case OperationData::Kind::edit: at(list, mOperation.index) = *mOperation.value; break;
                case OperationData::Kind::insert: insertAt(list, mOperation.index, *mOperation.value); break;
                case OperationData::Kind::remove: removeAt(list, mOperation.index); break;
            }
        });
        touchLayer(layer);
    }
    // An insert is undone by index alone, so later inserts and removals in the same list must have
    // been undone first, or another element goes.
    void undo(BaseLayer& layer) override {
        mSet(layer, [this](std::vector<E>& list) {
            switch (mOperation.kind) {
                case OperationData::Kind::edit: at(list, mOperation.index) = *mOperation.oldValue; break;
                case OperationData::Kind::insert: removeAt(list, mOperation.index); break;
                case OperationData::Kind::remove: insertAt(list, mOperation.index, *mOperation.oldValue); break;
            }
        });
        touchLayer(layer);
    }
    // Only edits of one index of one layer merge, also into the insert that made the element:
    // the later value, this record's old value (none for the insert).
    bool merge(UndoableAction& next) override {
        auto* later = dynamic_cast<EditArrayAction*>(&next);
        if (!later) layerEditMergeOfWrongClass("EditArrayAction");
        const OperationData& other = later->mOperation;
        // The merge key covers the layer and the property but not the index, so the index is
        // compared here. A remove never absorbs an edit: its element is gone, and an edit at the
        // same index means the element that moved up.
        const bool absorbs = mOperation.kind == OperationData::Kind::edit || mOperation.kind == OperationData::Kind::insert;
        if (!absorbs || other.kind != OperationData::Kind::edit || later->mLayerId != mLayerId ||
            other.index != mOperation.index)
            return false;
        // Setting an element from A to B and then to C leaves one edit from A to C; inserting B
        // and then editing it to C leaves an insert of C, which undo() still removes.
        mOperation.value = other.value;
        return true;
    }

private:
    // Bounds are checked again on each undo and redo, because the list may differ from the one
    // record() saw.
    static E& at(std::vector<E>& list, int64_t index) {
        precondition(index >= 0 && index < int64_t(list.size()), "EditArrayAction: index outside the list");
        return list[size_t(index)];
    }
    static void insertAt(std::vector<E>& list, int64_t index, const E& value) {
        // Undoing the removal of the last element lands exactly at the length: once C is removed
        // from A, B, C, its index 2 equals the size 2.
        precondition(index >= 0 && index <= int64_t(list.size()), "EditArrayAction: insert beyond the end");
        list.insert(list.begin() + index, value);
    }
    static void removeAt(std::vector<E>& list, int64_t index) {
        precondition(index >= 0 && index < int64_t(list.size()), "EditArrayAction: index outside the list");
        list.erase(list.begin() + index);
    }

    std::string mLocalizationKey;
    GUID mLayerId;
    Setter mSet;
    MergeId mMergeId;
    OperationData mOperation;
};

// Changes one element of a list property, recording only that element.
template <class L, class E>
std::shared_ptr<EditArrayAction<E>> editArray(Editor& editor, std::string_view name, BaseLayer& layer,
                                              const LayerProperty<L, std::vector<E>>& property,
                                              const EditArrayOperation<E>& operation) {
    using Property = LayerProperty<L, std::vector<E>>;
    L& typed = Property::cast(layer, property.path());
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, name);
    // The setter holds its own copy of the property and casts the layer it is given each time,
    // since the record outlives this call.
    auto action = std::make_shared<EditArrayAction<E>>(
        std::string(name), editedLayerId(layer),
        [property](BaseLayer& l, const typename EditArrayAction<E>::Modifier& body) {
            property.modify(Property::cast(l, property.path()), body);
        },
        layerEditMergeId(editedLayerId(layer), property.path().text()),
        EditArrayAction<E>::record(operation, property.get(typed)));
    // Must follow record(), which reads the old element and the length from the unchanged list.
    action->redo(layer);
    layerDidChange(editor, editedLayerId(layer));
    endLayerEdit(editor, history, action);
    return action;
}

extern template class EditArrayAction<GUID>;

}  // namespace pemlark
