/*
 * Keeps the map from id to layer and the counters per kind in step. Insertions go through put,
 * while removal goes through remove by id or through removeAll, and each adjusts the counters
 * along with the map. Kind queries read the counters alone, so they hold only while a stored
 * layer's type() stays the same.
 */
#include "engine/model/layers/LayerStorage.hpp"

#include "engine/model/layers/BaseLayer.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

size_t slot(LayerType type) { return static_cast<size_t>(type); }

}  // namespace

std::shared_ptr<BaseLayer> LayerStorage::operator[](const GUID& id) const {
    auto it = mStorage.find(id);
    return it == mStorage.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<BaseLayer>> LayerStorage::values() const {
    std::vector<std::shared_ptr<BaseLayer>> out;
    out.reserve(mStorage.size());
    for (const auto& [_, layer] : mStorage) out.push_back(layer);
    return out;
}

std::shared_ptr<BaseLayer> LayerStorage::first() const {
    return mStorage.empty() ? nullptr : mStorage.begin()->second;
}

bool LayerStorage::contains(const BaseLayer& layer) const { return contains(layer.id()); }

bool LayerStorage::containsLayerOfType(LayerType type) const { return mTypeCounts[slot(type)] > 0; }

bool LayerStorage::containsAnyEffectLayer() const {
    for (LayerType t : effectTypes())
        if (mTypeCounts[slot(t)] > 0) return true;
    return false;
}

void LayerStorage::put(const GUID& id, std::shared_ptr<BaseLayer> layer) {
    precondition(layer != nullptr, "LayerStorage: stores layers, never null");
    const LayerType type = layer->type();
    auto [it, inserted] = mStorage.try_emplace(id, layer);
    if (!inserted) {
        // The replaced layer is uncounted by its own kind, which may differ from the new layer's.
        --mTypeCounts[slot(it->second->type())];
        it->second = std::move(layer);
    }
    ++mTypeCounts[slot(type)];
}

void LayerStorage::addOrReplace(std::shared_ptr<BaseLayer> layer) {
    // A null layer gets a stand-by id so that put's precondition reports it instead of a null
    // dereference here.
    const GUID id = layer ? layer->id() : GUID(std::string());
    put(id, std::move(layer));
}

void LayerStorage::add(const LayerStorage& other) {
    if (&other == this) return;
    for (const auto& [id, layer] : other.mStorage) put(id, layer);
}

std::shared_ptr<BaseLayer> LayerStorage::remove(const GUID& id) {
    auto it = mStorage.find(id);
    if (it == mStorage.end()) return nullptr;
    // Taken out before the erase, so that the layer outlives its entry and its kind can still be
    // read.
    std::shared_ptr<BaseLayer> removed = std::move(it->second);
    mStorage.erase(it);
    --mTypeCounts[slot(removed->type())];
    return removed;
}

std::shared_ptr<BaseLayer> LayerStorage::remove(const BaseLayer& layer) { return remove(layer.id()); }

void LayerStorage::removeAll(bool keepingCapacity) {
    // clear() leaves the bucket array allocated; swapping with a temporary map frees it too.
    if (keepingCapacity) mStorage.clear();
    else Map().swap(mStorage);
    mTypeCounts.fill(0);
}

}  // namespace pemlark
