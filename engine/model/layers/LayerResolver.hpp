#pragma once
// How layers are found by id: a clip answers from its layer storage, editors from theirs.
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <memory>

namespace pemlark {

class LayerResolver {
public:
    virtual ~LayerResolver() = default;
    // The very layer object with that id, or null when the resolver serves none. Never fails.
    [[nodiscard]] virtual std::shared_ptr<BaseLayer> getLayer(const GUID& id) const = 0;
};

}  // namespace pemlark
