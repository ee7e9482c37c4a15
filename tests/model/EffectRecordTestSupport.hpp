#pragma once
// Reading the stored records of effect layers in tests: the members a layer writes after the base
// record, a layer decoded from a base record and its own members, and typed edits of a layer.
#include "engine/model/layers/LayerKinds.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace pemlark::test {

// The keys of the base record every layer writes.
inline const std::set<std::string> BASE_RECORD_KEYS = {"V", "Id", "DI", "PI", "LI", "Na", "Vi",
                                                       "Lo", "Fr", "MD", "LD", "Ef", "K"};

// The members a layer writes besides the base keys, as one object.
inline std::string ownKeys(const BaseLayer& layer, const std::set<std::string>& baseKeys = BASE_RECORD_KEYS) {
    const json::Value record = layer.toJson();
    json::Value own = json::Value::object();
    for (const auto& [key, value] : record.members())
        if (!baseKeys.contains(key)) own.set(key, value);
    return own.dump();
}

// The members of a base record of layer "E" named "e".
inline std::string baseRecord() { return R"("V":3,"Id":"E","Na":"e","LD":"2026-01-02T03:04:05Z")"; }

// A layer of the kind decoded from the base record with the own members after it.
inline Result<std::shared_ptr<BaseLayer>> decoded(LayerType type, const std::string& own) {
    auto parsed = json::parse("{" + baseRecord() + (own.empty() ? "" : "," + own) + "}");
    if (!parsed) return parsed.error();
    return getLayerClass(type).decode(*parsed);
}

// A fresh layer "E" of the kind after the edit, and the layer its record reads back as (null,
// with a failure, when the record does not read).
struct EditedLayer {
    std::shared_ptr<BaseLayer> layer, back;
};
inline EditedLayer editedAndReadBack(LayerType type, const std::function<void(BaseLayer&)>& edit) {
    EditedLayer e{getLayerClass(type).create(GUID("E")), nullptr};
    edit(*e.layer);
    auto back = getLayerClass(type).decode(e.layer->toJson());
    EXPECT_TRUE(back) << back.error().message;
    if (back) e.back = *back;
    return e;
}

// An edit of a layer known to be of kind E.
template <class E>
std::function<void(BaseLayer&)> change(std::function<void(E&)> f) {
    return [f](BaseLayer& l) { f(static_cast<E&>(l)); };
}

}  // namespace pemlark::test
