/*
 * Holds the process-wide tables behind layer properties: the interned path texts and the list of
 * registered properties. A longer path is made by joining the text and interning it again, so two
 * routes to the same text end at one address. Both tables share one mutex, which interning and
 * registration take for the length of one insertion.
 */
#include "engine/model/layers/LayerProperty.hpp"

#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/background/BackgroundLayer+Properties.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/text/TextLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"

#include <mutex>
#include <unordered_set>

namespace pemlark {
namespace {

struct PropertyRegistry {
    std::mutex mutex;
    std::unordered_set<std::string> texts;  // nodes keep their addresses
    std::vector<std::unique_ptr<AnyLayerProperty>> owned;
    std::vector<const AnyLayerProperty*> properties;
};

PropertyRegistry& propertyRegistry() {
    // Built at the first call, which the language makes thread-safe, so a table that registers
    // during static initialization already finds it ready.
    static PropertyRegistry registry;
    return registry;
}

}  // namespace

PropertyPath PropertyPath::intern(std::string_view text) {
    PropertyRegistry& registry = propertyRegistry();
    const std::lock_guard lock(registry.mutex);
    // emplace gives back the existing node when the text is already present, so a repeated text
    // yields the earlier address.
    return PropertyPath(&*registry.texts.emplace(text).first);
}

namespace {

PropertyPath propertyPathJoined(const std::string& base, std::string_view a, std::string_view b = {},
                                std::string_view c = {}) {
    std::string text;
    text.reserve(base.size() + a.size() + b.size() + c.size());
    text.append(base).append(a).append(b).append(c);
    return PropertyPath::intern(text);
}

}  // namespace

PropertyPath PropertyPath::member(std::string_view name) const { return propertyPathJoined(*mText, ".", name); }
PropertyPath PropertyPath::element(int64_t index) const {
    // element(2) on "BoneEffect.actions" gives "BoneEffect.actions[2]".
    return propertyPathJoined(*mText, "[", std::to_string(index), "]");
}
PropertyPath PropertyPath::entry(std::string_view key) const { return propertyPathJoined(*mText, "[", key, "]"); }
PropertyPath PropertyPath::unwrapped() const { return propertyPathJoined(*mText, "?"); }

std::string propertyKeyText(const GUID& key) { return key.text(); }
std::string propertyKeyText(const KeyframeChannel& key) { return key.stringValue(); }
std::string propertyKeyText(int64_t key) { return std::to_string(key); }

void layerPropertyOfWrongKind(const PropertyPath& path) {
    fatalError("LayerProperty: the layer is not of the root kind of " + path.text());
}

void registerLayerProperty(std::unique_ptr<AnyLayerProperty> property) {
    PropertyRegistry& registry = propertyRegistry();
    const std::lock_guard lock(registry.mutex);
    // The raw pointer must be taken first: after the move below, property is null.
    registry.properties.push_back(property.get());
    registry.owned.push_back(std::move(property));
}

const std::vector<const AnyLayerProperty*>& registeredLayerProperties() {
    // Each table registers itself on first use; touching them all fills the list.
    (void)baseLayerProperties();
    (void)backgroundLayerProperties();
    (void)pathLayerProperties();
    (void)textLayerProperties();
    (void)vectorLayerProperties();
    (void)transformLayerProperties();
    (void)boneEffectProperties();
    // The mutex is not held while the tables above are touched, because registering takes it and
    // it is not recursive.
    return propertyRegistry().properties;
}

}  // namespace pemlark
