/*
 * Gives the layer an empty render entry on update, and stores the base record plus a version;
 * decoding checks the record's shape and version first and stops there on failure, before any base
 * property is read.
 */
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

namespace pemlark {

void PlaceholderLayer::update(LayerUpdateContext& context) {
    context.renderData.withRenderData<RenderData>(id(), [](RenderData&) {});
}

void PlaceholderLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
}

Status PlaceholderLayer::decode(const json::Value& o) {
    PEMLARK_TRY(stored::requireObject(o, "PlaceholderLayer"));
    auto version = stored::readVersion(o, CURRENT_VERSION);
    if (!version) return version.error();
    return BaseLayer::decode(o);
}

}  // namespace pemlark
