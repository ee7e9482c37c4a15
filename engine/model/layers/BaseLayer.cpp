/*
 * Gives every layer kind its neutral default behaviour, its keyframe and thumbnail-date queries,
 * and the shared half of its JSON record. AnyLayer::fromJson reads the type from an outer record,
 * picks the matching LayerClass, and that class creates an object whose virtual decode fills it
 * in. Writing runs the other way, from AnyLayer::toJson through the layer's toJson to its virtual
 * encode. Errors travel back as values through each of these steps.
 */
#include "engine/model/layers/BaseLayer.hpp"

#include "engine/foundation/Serialization.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/layers/DrawingSplitEditor.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Date+Json.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The kind is compared as well as the name, so a channel of another kind that happens to be called
// "pos" is not taken for the position channel.
bool isPlainChannel(const KeyframeChannel& c, std::string_view name) {
    return c.kind == KeyframeChannel::Kind::channel && c.name == name;
}

// Takes the last entry as the latest frame, which relies on localFrames being in ascending order.
// A missing channel and one without frames both give none.
std::optional<int64_t> lastFrameOf(const KeyframeData& data, std::string_view plainName) {
    const KeyframeChannelData* d = data.get(KeyframeChannel::channel(std::string(plainName)));
    if (!d || d->localFrames.empty()) return std::nullopt;
    return d->localFrames.back();
}

// Reads an optional key into target: absent or null gives none.
template <class T>
Status readOptional(const json::Value& object, std::string_view key, std::optional<T>& target) {
    auto v = json::optionalField<T>(object, key);
    if (!v) return v.error();
    target = std::move(*v);
    return {};
}

// Absent or null leaves target untouched, so a freshly created layer keeps its member default.
// This is what lets encode leave out values such as visible when it is true.
template <class T>
Status readIfPresent(const json::Value& object, std::string_view key, T& target) {
    auto v = json::optionalField<T>(object, key);
    if (!v) return v.error();
    if (*v) target = std::move(**v);
    return {};
}

}  // namespace

BaseLayer::BaseLayer(GUID id) : lastModifiedDate(Date::now()), mId(std::move(id)) {}

std::optional<AffineTransform> BaseLayer::getParentToWorld(RenderDataSet& renderData) const {
    return renderData.withRenderTransforms(mId, [](RenderTransforms& t) { return t.parentToWorld; });
}

AffineTransform BaseLayer::getLocalToWorld(RenderDataSet& renderData) const {
    return getParentToWorld(renderData) * getLocalToParent(renderData);
}

void BaseLayer::update(LayerUpdateContext&) {}

void BaseLayer::render(const LayerRenderContext&, const LayerRenderOverrideContext*, RenderQueue&) const {}

Rect BaseLayer::effectOutputBounds(const Rect& b, const EffectOutputBoundsQueryContext&) const { return b; }
std::optional<Float2> BaseLayer::effectInputPoint(Float2 p, const Rect&, const EffectOutputBoundsQueryContext&) const {
    return p;
}

void BaseLayer::applyModifications(const PropertyModifier&, LayerUpdateContext&) const {}

AffineTransform BaseLayer::getLocalToParent(RenderDataSet&) const { return AffineTransform::identity; }

void BaseLayer::addVisibleLayers(RenderDataSet& renderData, const AnimationClip&) const {
    if (visible) renderData.visibleContentLayers.layers.push_back(mId);
}

void BaseLayer::updateLayerAfterDrawingSplit(int64_t offset, const BaseLayer&, DrawingSplitEditor& editor) {
    editor.splitKeyframes(*this, offset, std::nullopt);
}

Rect BaseLayer::calculateBounds(BoundsQueryContext&) const { return Rect{}; }

std::optional<Rect> BaseLayer::calculateBoundsInWorldSpace(BoundsQueryContext&, const std::optional<AffineTransform>&) const {
    return std::nullopt;
}

bool BaseLayer::isPointInside(Float2, BoundsQueryContext&) const { return false; }

// The body still runs exactly once, with a modifier that drops what it is given, so callers need
// no special case for layers without modifiable properties.
void BaseLayer::withPropertyModificationContext(LayerUpdateContext&,
                                                const std::function<void(const PropertyModifier&)>& body) const {
    body([](const KeyframeChannel&, const KeyframeSingleValue&, PropertyModificationOperation) {});
}

std::shared_ptr<const KeyframePropertyRef> BaseLayer::getKeyframePropertyRef(const KeyframeChannel&) const {
    return nullptr;
}

Date BaseLayer::getLastModifiedDateForThumbnail(const LayerResolver&) const { return lastModifiedDate; }

// Effect ids that no longer resolve are skipped. Each effect is asked for its own thumbnail date
// only, so effects attached to an effect are not followed here.
Date BaseLayer::getLastModifiedDateForThumbnailWithEffects(const LayerResolver& resolver) const {
    Date latest = getLastModifiedDateForThumbnail(resolver);
    if (!effects) return latest;
    for (const GUID& id : *effects) {
        const std::shared_ptr<BaseLayer> effect = resolver.getLayer(id);
        if (!effect) continue;
        latest = std::max(latest, effect->getLastModifiedDateForThumbnail(resolver));
    }
    return latest;
}

// Starts from 0, so a layer whose keyframe data holds only position channels, or nothing, answers
// 0 rather than none. With "pos" ending at 50 and "rot" at 20 the answer is 20.
std::optional<int64_t> BaseLayer::getLocalFrameOfLastNonPositionKeyframe() const {
    if (!keyframes) return std::nullopt;
    int64_t last = 0;
    for (const auto& [channel, d] : keyframes->data) {
        if (isPlainChannel(channel, "pos") || isPlainChannel(channel, "x") || isPlainChannel(channel, "y")) continue;
        if (!d.localFrames.empty()) last = std::max(last, d.localFrames.back());
    }
    return last;
}

std::optional<int64_t> BaseLayer::getLocalFrameOfLastPositionKeyframe() const {
    if (!keyframes) return std::nullopt;
    // A "pos" with frames settles the answer even when the others run longer: "pos" ending at 10
    // and "x" at 40 gives 10. An empty "pos" falls through to "x" and "y".
    if (auto pos = lastFrameOf(*keyframes, "pos")) return pos;
    const std::optional<int64_t> x = lastFrameOf(*keyframes, "x");
    const std::optional<int64_t> y = lastFrameOf(*keyframes, "y");
    if (x && y) return std::max(*x, *y);
    // At most one of the two has frames here, so this gives that one, or none when both are empty.
    return x ? x : y;
}

// Once keyframe data exists the non-position half is at least 0, so the result is none only
// without keyframe data. "rot" ending at 20 and "pos" at 35 gives 35.
std::optional<int64_t> BaseLayer::getLocalFrameOfLastKeyframe() const {
    const std::optional<int64_t> a = getLocalFrameOfLastNonPositionKeyframe();
    const std::optional<int64_t> b = getLocalFrameOfLastPositionKeyframe();
    if (a && b) return std::max(*a, *b);
    return a ? a : b;
}

bool BaseLayer::hasAnyPropertyWithMultipleKeyframes() const {
    if (!keyframes) return false;
    return std::any_of(keyframes->data.begin(), keyframes->data.end(),
                       [](const auto& e) { return e.second.count() >= 2; });
}

bool BaseLayer::layerOrAnyEffectHasAnyPropertyWithMultipleKeyframes(const LayerResolver& clipLayers) const {
    if (hasAnyPropertyWithMultipleKeyframes()) return true;
    if (!effects) return false;
    for (const GUID& id : *effects) {
        const std::shared_ptr<BaseLayer> effect = clipLayers.getLayer(id);
        if (effect && effect->hasAnyPropertyWithMultipleKeyframes()) return true;
    }
    return false;
}

json::Value BaseLayer::toJson() const {
    json::Value o = json::Value::object();
    encode(o);
    return o;
}

// Values equal to their defaults are left out to match what decode assumes for absent keys. A
// member given a new default changes the meaning of records already written without its key.
void BaseLayer::encode(json::Value& o) const {
    o.set("V", json::Value(BASE_VERSION));
    o.set("Id", mId.toJson());
    json::encodeIfPresent(o, "DI", drawingId);
    json::encodeIfPresent(o, "PI", parentGroupId);
    json::encodeIfPresent(o, "LI", effectTargetId);
    o.set("Na", json::Value(name));
    if (!visible) o.set("Vi", json::Value(false));
    if (locked) o.set("Lo", json::Value(true));
    if (fillReference) o.set("Fr", json::Value(true));
    if (maskingData != LayerMaskingData::defaultValue) o.set("MD", maskingData.toJson());
    o.set("LD", json::encode(lastModifiedDate));
    // An empty list is written like no list at all; decode likewise turns an empty array into
    // none, so both forms read back the same.
    if (effects && !effects->empty()) o.set("Ef", json::encode(*effects));
    if (keyframes) o.set("K", keyframes->toJson());
}

// The version is checked before any other key is read, so a rejected record leaves the layer
// unchanged. Later failures return at once with the earlier members already overwritten.
Status BaseLayer::decode(const json::Value& o) {
    if (!o.isObject()) return Error::invalid("layer record: expected an object");
    auto version = json::field<int64_t>(o, "V");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, BASE_VERSION));
    auto id = json::field<GUID>(o, "Id");
    if (!id) return id.error();
    mId = std::move(*id);
    // Asks the object, not the record, for its kind, so the layer must already have been created
    // as the right class. It decides which of the keys below are read or ignored.
    const bool effect = isEffect(type());
    if (!effect) {
        PEMLARK_TRY(readOptional(o, "DI", drawingId));
        PEMLARK_TRY(readOptional(o, "PI", parentGroupId));
    } else {
        PEMLARK_TRY(readOptional(o, "LI", effectTargetId));
    }
    auto layerName = json::field<std::string>(o, "Na");
    if (!layerName) return layerName.error();
    name = std::move(*layerName);
    PEMLARK_TRY(readIfPresent(o, "Vi", visible));
    PEMLARK_TRY(readIfPresent(o, "Lo", locked));
    if (!effect) {
        PEMLARK_TRY(readIfPresent(o, "Fr", fillReference));
        PEMLARK_TRY(readIfPresent(o, "MD", maskingData));
    }
    // From version 2 on "LD" is required and its absence is an error; a version 1 record is
    // stamped with the time of reading instead.
    if (*version >= 2) {
        auto date = json::field<Date>(o, "LD");
        if (!date) return date.error();
        lastModifiedDate = *date;
    } else {
        lastModifiedDate = Date::now();
    }
    if (!effect) {
        PEMLARK_TRY(readOptional(o, "Ef", effects));
        if (effects && effects->empty()) effects.reset();
    }
    PEMLARK_TRY(readOptional(o, "K", keyframes));
    return {};
}

Result<std::shared_ptr<BaseLayer>> LayerClass::decode(const json::Value& record) const {
    // The id passed to create lasts only until decode replaces it with the record's "Id".
    std::shared_ptr<BaseLayer> layer = makeForDecoding ? makeForDecoding() : create(GUID(std::string()));
    PEMLARK_TRY(layer->decode(record));
    return layer;
}

// The other members dereference mLayer without a check and rely on this precondition.
AnyLayer::AnyLayer(std::shared_ptr<BaseLayer> layer) : mLayer(std::move(layer)) {
    precondition(mLayer != nullptr, "AnyLayer: wraps a layer, never null");
}

json::Value AnyLayer::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("t", json::Value(static_cast<int64_t>(mLayer->type())));
    o.set("l", mLayer->toJson());
    return o;
}

// Two versions are checked independently: "v" of this outer record against CURRENT_VERSION, and
// "V" of the inner record against BASE_VERSION in BaseLayer::decode.
Result<AnyLayer> AnyLayer::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("AnyLayer: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto raw = json::field<int64_t>(value, "t");
    if (!raw) return raw.error();
    // The raw number is validated before getLayerClass sees it, so an unknown kind ends in an
    // error naming the number.
    const std::optional<LayerType> type = layerTypeFromRaw(*raw);
    if (!type) return Error::invalid("AnyLayer: no layer kind has the raw value " + std::to_string(*raw));
    auto record = value.require("l");
    if (!record) return record.error();
    auto layer = getLayerClass(*type).decode(**record);
    if (!layer) return layer.error();
    return AnyLayer(std::move(*layer));
}

}  // namespace pemlark
