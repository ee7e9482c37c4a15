#pragma once
// The layers of a clip by id, with a count per layer kind so that asking for a kind, or for any
// effect, scans no layers. A value: a copy is independent, the layers themselves are shared.
// Iteration order is the map's and means nothing.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/values/LayerType.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pemlark {

class LayerStorage : public LayerResolver {
public:
    using Map = std::unordered_map<GUID, std::shared_ptr<BaseLayer>>;

    // The layer with that id, or null.
    [[nodiscard]] std::shared_ptr<BaseLayer> operator[](const GUID& id) const;
    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override { return (*this)[id]; }

    [[nodiscard]] int64_t count() const { return static_cast<int64_t>(mStorage.size()); }
    [[nodiscard]] bool empty() const { return mStorage.empty(); }
    [[nodiscard]] std::vector<std::shared_ptr<BaseLayer>> values() const;
    [[nodiscard]] std::shared_ptr<BaseLayer> first() const;
    [[nodiscard]] Map::const_iterator begin() const { return mStorage.begin(); }
    [[nodiscard]] Map::const_iterator end() const { return mStorage.end(); }

    [[nodiscard]] bool contains(const GUID& id) const { return mStorage.contains(id); }
    [[nodiscard]] bool contains(const BaseLayer& layer) const;
    [[nodiscard]] bool containsLayerOfType(LayerType type) const;
    [[nodiscard]] bool containsAnyEffectLayer() const;
    // Entry t is the number of stored layers whose kind has raw value t.
    [[nodiscard]] const std::array<int64_t, 129>& typeCounts() const { return mTypeCounts; }

    // Stores the layer under its id, replacing (and uncounting) any layer stored there.
    void addOrReplace(std::shared_ptr<BaseLayer> layer);
    void add(std::shared_ptr<BaseLayer> layer) { addOrReplace(std::move(layer)); }
    void add(const LayerStorage& other);
    // The removed layer, or null when none has that id.
    std::shared_ptr<BaseLayer> remove(const GUID& id);
    std::shared_ptr<BaseLayer> remove(const BaseLayer& layer);
    void removeAll(bool keepingCapacity);

private:
    void put(const GUID& id, std::shared_ptr<BaseLayer> layer);

    Map mStorage;
    std::array<int64_t, 129> mTypeCounts{};
};

}  // namespace pemlark
