#pragma once
// The undo record of one value of a layer property, and the Editor's edits that make it: through
// a LayerProperty (merged per layer and path) or through a get and set pair named by a property
// id. Each edit opens a level of the history's group, writes the value through its record,
// reports the change and hands the record to the history. The record types used across the
// editor are instantiated once in EditorLayerEdits.cpp; EditAction+Kinds.hpp declares those of the
// layer kinds' values. Main thread.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/LayerProperty.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

// Names a property edited through a get and set pair: a four-character code ("trfm") or a
// channel's text.
struct PropertyId {
    std::string text;

    PropertyId(std::string_view t) : text(t) {}  // NOLINT: ids are written as text
    PropertyId(const char* t) : text(t) {}        // NOLINT
    // The four bytes of the code, the highest first.
    static PropertyId fourCC(uint32_t code);
    bool operator==(const PropertyId&) const = default;
};

// FNV-1a, 64 bits, fed piece by piece: the merge keys of layer edits.
struct LayerEditHasher {
    uint64_t state = 0xcbf29ce484222325ULL;

    LayerEditHasher& add(std::string_view bytes) {
        for (const char c : bytes) {
            state ^= static_cast<uint8_t>(c);
            state *= 0x100000001b3ULL;
        }
        return *this;
    }
    // A separator byte first, so that ("ab", "c") and ("a", "bc") differ.
    LayerEditHasher& field(std::string_view bytes) {
        state ^= 0xff;
        state *= 0x100000001b3ULL;
        return add(bytes);
    }
    LayerEditHasher& field(int64_t value);
    [[nodiscard]] MergeId mergeId() const { return MergeId::custom(static_cast<int64_t>(state)); }
};

// The merge key of an edit of one property (a path's text or a property id) of one layer.
[[nodiscard]] inline MergeId layerEditMergeId(const GUID& layerId, std::string_view property) {
    return LayerEditHasher{}.field(layerId.text()).field(property).mergeId();
}

// The layer was changed now.
void touchLayer(BaseLayer& layer);
// The layer's id, for code that sees BaseLayer declared only.
[[nodiscard]] const GUID& editedLayerId(const BaseLayer& layer);
[[noreturn]] void layerEditMergeOfWrongClass(std::string_view record);

// The recipe every undoable layer edit follows (EditorLayerEdits.cpp). Each edit is one nested
// level of the history's group, named by the first name set; without a history the change is
// still written and reported, and nothing is recorded. The opening: the history, when there is
// one, with the level open and named; the closing: the record handed over and the level closed.
std::shared_ptr<HistoryManager> beginLayerEdit(Editor& editor, std::string_view name);
void endLayerEdit(Editor& editor, const std::shared_ptr<HistoryManager>& history,
                  const std::shared_ptr<AnyLayerEditAction>& edit);
// Redoes the record on the resolved layer and reports the change; the record, as undo record.
std::shared_ptr<UndoableAction> applyLayerEdit(Editor& editor, const std::shared_ptr<AnyLayerEditAction>& edit,
                                               BaseLayer& layer);
// The refresh reason, a whole-canvas render and the layer marked changed in the current clip.
void layerDidChange(Editor& editor, const GUID& layerId);
void layerDidChange(Editor& editor, const BaseLayer& layer);

template <class V>
class EditAction final : public AnyLayerEditAction {
public:
    using Setter = std::function<void(BaseLayer&, const V&)>;

    EditAction(std::string localizationKey, GUID layerId, V oldValue, V newValue, Setter set, MergeId mergeId)
        : mLocalizationKey(std::move(localizationKey)), mLayerId(std::move(layerId)), mOldValue(std::move(oldValue)),
          mNewValue(std::move(newValue)), mSet(std::move(set)), mMergeId(mergeId) {}

    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::editLayerProperty); }
    [[nodiscard]] MergeId mergeId() const override { return mMergeId; }
    [[nodiscard]] std::string localizationKey() const override { return mLocalizationKey; }
    [[nodiscard]] const GUID& layerId() const override { return mLayerId; }
    [[nodiscard]] const V& oldValue() const { return mOldValue; }
    [[nodiscard]] const V& newValue() const { return mNewValue; }

    void undo(BaseLayer& layer) override {
        mSet(layer, mOldValue);
        touchLayer(layer);
    }
    void redo(BaseLayer& layer) override {
        mSet(layer, mNewValue);
        touchLayer(layer);
    }
    // A later edit of the same key: its new value becomes this record's, the old value stays.
    bool merge(UndoableAction& next) override {
        auto* later = dynamic_cast<EditAction*>(&next);
        if (!later) layerEditMergeOfWrongClass("EditAction");
        if (later->mLayerId != mLayerId) return false;
        mNewValue = later->mNewValue;
        return true;
    }

private:
    std::string mLocalizationKey;
    GUID mLayerId;
    V mOldValue;
    V mNewValue;
    Setter mSet;
    MergeId mMergeId;
};

// Writes newValue into the layer's property and records it; the layer must be of the property's
// root kind. Edits of one path of one layer in one open group merge.
template <class L, class V>
std::shared_ptr<EditAction<V>> edit(Editor& editor, std::string_view name, BaseLayer& layer,
                                    const LayerProperty<L, V>& property, std::type_identity_t<V> newValue,
                                    std::optional<std::type_identity_t<V>> oldValue = std::nullopt) {
    L& typed = LayerProperty<L, V>::cast(layer, property.path());
    const std::shared_ptr<HistoryManager> history = pemlark::beginLayerEdit(editor, name);
    V old = oldValue ? std::move(*oldValue) : property.get(typed);
    auto action = std::make_shared<EditAction<V>>(
        std::string(name), editedLayerId(layer), std::move(old), std::move(newValue),
        [property](BaseLayer& l, const V& v) { property.set(LayerProperty<L, V>::cast(l, property.path()), v); },
        layerEditMergeId(editedLayerId(layer), property.path().text()));
    pemlark::applyLayerEdit(editor, action, layer);
    pemlark::endLayerEdit(editor, history, action);
    return action;
}

// The same through a get and set pair; edits with equal property ids of one layer merge.
template <class V>
std::shared_ptr<EditAction<V>> edit(Editor& editor, std::string_view name, BaseLayer& layer,
                                    const std::function<std::type_identity_t<V>(const BaseLayer&)>& get,
                                    std::function<void(BaseLayer&, const std::type_identity_t<V>&)> set,
                                    const PropertyId& propertyId, V newValue, std::optional<V> oldValue = std::nullopt) {
    const std::shared_ptr<HistoryManager> history = pemlark::beginLayerEdit(editor, name);
    V old = oldValue ? std::move(*oldValue) : get(layer);
    set(layer, newValue);
    touchLayer(layer);
    const GUID& id = editedLayerId(layer);
    auto action = std::make_shared<EditAction<V>>(std::string(name), id, std::move(old), std::move(newValue),
                                                  std::move(set), layerEditMergeId(id, propertyId.text));
    pemlark::layerDidChange(editor, id);
    pemlark::endLayerEdit(editor, history, action);
    return action;
}

extern template class EditAction<bool>;
extern template class EditAction<int64_t>;
extern template class EditAction<std::optional<int64_t>>;
extern template class EditAction<uint64_t>;
extern template class EditAction<float>;
extern template class EditAction<std::vector<float>>;
extern template class EditAction<std::vector<bool>>;
extern template class EditAction<std::vector<uint16_t>>;
extern template class EditAction<std::string>;
extern template class EditAction<Float2>;
extern template class EditAction<std::optional<Float2>>;
extern template class EditAction<std::vector<Float2>>;
extern template class EditAction<GUID>;
extern template class EditAction<std::optional<GUID>>;
extern template class EditAction<std::vector<GUID>>;
extern template class EditAction<std::optional<std::vector<GUID>>>;

}  // namespace pemlark
