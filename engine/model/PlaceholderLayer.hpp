#pragma once
// A layer standing in for one that could not be read.
#include "engine/model/KindLayer.hpp"

namespace pemlark {

class PlaceholderLayer final : public KindLayer<LayerType::placeholder> {
public:
    explicit PlaceholderLayer(GUID id) : KindLayer(std::move(id)) {}
};

}  // namespace pemlark
