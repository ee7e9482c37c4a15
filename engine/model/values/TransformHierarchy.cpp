/*
 * Prunes, stores, reads and prints hierarchies of layer ids. Reading checks only the stored shape,
 * not whether the layers exist or the items form a forest; sanitize is the separate step that
 * compares the ids with a LayerStorage. The order of roots and of children is data and is kept
 * throughout, while the order of the parents in the map is not.
 */
#include "engine/model/values/TransformHierarchy.hpp"

#include "engine/foundation/Serialization.hpp"
#include "engine/model/layers/LayerStorage.hpp"
#include "platform/json/Codec.hpp"


namespace pemlark {

void sanitize(TransformHierarchy& h, const LayerStorage& layers) {
    std::erase_if(h.roots, [&](const GUID& id) { return !layers.contains(id); });
    for (auto it = h.children.begin(); it != h.children.end();) {
        // The children listed under a missing parent are not moved elsewhere: one that exists is
        // afterwards in no list, unless another list or the roots name it.
        if (!layers.contains(it->first)) {
            // erase returns the next entry, hence the continue past the increment below.
            it = h.children.erase(it);
            continue;
        }
        std::erase_if(it->second, [&](const GUID& id) { return !layers.contains(id); });
        ++it;
    }
}

json::Value transformHierarchyToJson(const TransformHierarchy& h) {
    json::Value o = json::Value::object();
    o.set("v", json::Value(int64_t{1}));
    o.set("r", json::encode(h.roots));
    // Parents in id order, so that equal hierarchies give equal text.
    std::vector<const GUID*> parents;
    for (const auto& [parent, _] : h.children) parents.push_back(&parent);
    // Compares the ids pointed to; comparing the pointers would order by address and differ
    // between runs. The pointers stay valid because the map is not changed here.
    std::sort(parents.begin(), parents.end(), [](const GUID* a, const GUID* b) { return *a < *b; });
    json::Array c;
    for (const GUID* parent : parents) {
        c.push_back(parent->toJson());
        c.push_back(json::encode(h.children.at(*parent)));
    }
    o.set("c", json::Value(std::move(c)));
    return o;
}

Result<TransformHierarchy> transformHierarchyFromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("TransformHierarchy: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, 1));
    auto roots = json::field<std::vector<GUID>>(value, "r");
    if (!roots) return roots.error();
    auto c = value.require("c");
    if (!c) return c.error();
    // The even size is what lets the loop below read e[i + 1]. An empty array passes and gives no
    // children.
    if (!(*c)->isArray() || (*c)->size() % 2 != 0)
        return Error::invalid("TransformHierarchy: \"c\" must alternate parents and child lists");
    TransformHierarchy h;
    h.roots = std::move(*roots);
    const json::Array& e = (*c)->elements();
    for (size_t i = 0; i < e.size(); i += 2) {
        auto parent = GUID::fromJson(e[i]);
        if (!parent) return parent.error();
        auto list = json::decode<std::vector<GUID>>(e[i + 1]);
        if (!list) return list.error();
        // A parent stored twice keeps its last list.
        h.children.insert_or_assign(std::move(*parent), std::move(*list));
    }
    return h;
}

std::string debugDescription(const TransformHierarchy& h) {
    std::string out;
    std::unordered_set<GUID> visited;
    // Depth first with an explicit stack, so that a deep chain in stored data cannot exhaust the
    // call stack; items already listed are skipped.
    std::vector<std::pair<const GUID*, size_t>> stack;
    // Pushed in reverse so that the first root is popped first. With roots A, B and children C, D
    // of A, the stack goes B, A, then B, D, C, and the text lists A, C, D, B.
    for (auto r = h.roots.rbegin(); r != h.roots.rend(); ++r) stack.emplace_back(&*r, 0);
    while (!stack.empty()) {
        // A copy, not a reference, since pop_back destroys the element.
        const auto [id, depth] = stack.back();
        stack.pop_back();
        if (!visited.insert(*id).second) continue;
        out += '\n';
        out.append(depth * 2, ' ');
        out += id->text();
        if (auto it = h.children.find(*id); it != h.children.end())
            for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) stack.emplace_back(&*c, depth + 1);
    }
    return out;
}

}  // namespace pemlark
