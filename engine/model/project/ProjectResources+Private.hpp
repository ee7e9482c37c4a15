/*
 * Turns a set into a JSON array of encoded elements, and reads such an array back from a key of an
 * object.
 */
#pragma once
// JSON lists of handles, shared by the registry's two stored documents.
#include "platform/json/Codec.hpp"

#include <iterator>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark::project_resources {

template <class Set>
json::Value listJson(const Set& set) {
    json::Value list = json::Value::array();
    for (const auto& element : set)
        list.push(json::encode(element));
    return list;
}

// Reverses listJson for an array stored under a key; elements that occur twice collapse into one.
template <class T>
Result<std::unordered_set<T>> setField(const json::Value& object, std::string_view key) {
    auto list = json::field<std::vector<T>>(object, key);
    if (!list)
        return list.error();
    return std::unordered_set<T>(std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
}

}  // namespace pemlark::project_resources
