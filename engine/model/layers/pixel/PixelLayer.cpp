// The pixel layer's values, channels, alpha lock and stored form.
#include "engine/model/layers/pixel/PixelLayer.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Date+Json.hpp"

#include <atomic>
#include <typeinfo>

namespace pemlark {
namespace {

// The clip's layer under id when it is a StandardAnimationLayer itself, not a layer of another
// class that may share its kind.
const StandardAnimationLayer* exactlyStandardAnimationLayer(const AnimationClip& clip, const GUID& id) {
    const std::shared_ptr<BaseLayer> layer = clip.layers[id];
    // typeid compares the exact dynamic class, where a dynamic_cast would also accept derived
    // ones. The null test must come first, since typeid on a dereferenced null pointer throws.
    if (!layer || typeid(*layer) != typeid(StandardAnimationLayer)) return nullptr;
    // The local shared pointer ends with this return, so the result is valid only while the clip
    // keeps the layer.
    return static_cast<const StandardAnimationLayer*>(layer.get());
}

}  // namespace

PixelLayer::PixelLayer(GUID id) : KindLayer(std::move(id)), lastContentModifiedDate(Date::now()) {}

// Alpha lock.

bool PixelLayer::isAlphaLocked(const AnimationClip* clip) const {
    if (clip) {
        if (const std::optional<GUID> owner = clip->findAnimationLayerOfDrawingLayer(*this)) {
            const StandardAnimationLayer* animation = exactlyStandardAnimationLayer(*clip, *owner);
            // The animation layer's lock can only add to the layer's own: when it is off, the
            // result still depends on the member below.
            if (animation && animation->alphaLock) return true;
        }
    }
    return alphaLock;
}

bool PixelLayer::isAlphaLocked(const PixelLayer* pixelLayer, const std::optional<GUID>& animationLayerId,
                               const AnimationClip* clip) {
    // Takes the animation layer's id as given, without searching the clip for it. Its lock is
    // tested before the pixel layer, so it counts even when pixelLayer is null.
    if (clip && animationLayerId) {
        const StandardAnimationLayer* animation = exactlyStandardAnimationLayer(*clip, *animationLayerId);
        if (animation && animation->alphaLock) return true;
    }
    return pixelLayer ? pixelLayer->alphaLock : false;
}

void PixelLayer::didModifySurface(Date date, AnimationClip* clip, std::optional<uint64_t> mark) {
    lastContentModifiedDate = date;
    lastModifiedDate = date;
    // A mark passed in is taken as it is and does not advance the sequence, so two holders of the
    // same pixels can carry equal marks.
    mContentMark = mark ? *mark : nextContentMark();
    if (clip) clip->markLayerAsUpdated(id());
}

uint64_t PixelLayer::nextContentMark() {
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the value before the addition, so the first mark is 1. Relaxed order
    // suffices because the atomic step alone keeps marks distinct across threads, and no other
    // data is published through it.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Channels and modification.

std::vector<KeyframeChannel> PixelLayer::getChannelsForTimeline() const {
    return {KeyframeChannel::channel("pos"), KeyframeChannel::channel("rot"), KeyframeChannel::channel("s"),
            KeyframeChannel::channel("op")};
}

KeyframePropertyRefPtr PixelLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    if (channel.kind == KeyframeChannel::Kind::channel && channel.name == "op") {
        // One reference serves all pixel layers: the accessors capture nothing and receive the
        // layer or its render data as an argument. That is why it can be static.
        static const KeyframePropertyRefPtr opacityRef = KeyframePropertyFloatRef<PixelLayer>::make(
            KeyframeChannel::channel("op"), [](PixelLayer& l) -> float& { return l.opacity; },
            [](RenderData& d) -> float& { return d.opacity; }, 0.0f, 1.0f);
        return opacityRef;
    }
    return transformPropertyRef<PixelLayer>(channel);
}

std::optional<std::string> PixelLayer::getChannelName(const KeyframeChannel& channel) const {
    if (channel.kind == KeyframeChannel::Kind::channel && channel.name == "op") return localized("channel.opacity");
    return std::nullopt;
}

void PixelLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                 const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

void PixelLayer::applyPropertyModificationToRenderData(const KeyframeChannel& channel, const KeyframeSingleValue& value,
                                                       PropertyModificationOperation op, const PixelLayer& layer,
                                                       RenderData& renderData) {
    applyPropertyModification(channel, value, op, layer, renderData);
}

float PixelLayer::getCurrentOpacity(RenderDataSet& renderData) const {
    // Gives the opacity in the render data, which may be tweened and so differ from the opacity
    // member.
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.opacity; });
}

Transform PixelLayer::getCurrentTransform(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform; });
}

std::string PixelLayer::description() const { return "PixelLayer " + name + " - " + id().text(); }

// Stored form.

void PixelLayer::encode(json::Value& object) const {
    BaseLayer::encode(object);
    object.set("v", json::Value(CURRENT_VERSION));
    // Defaults are left out to keep records short, and decode must assume the same ones: 0.5 is
    // written, while 1 is omitted and read back as 1. The temporary texture and the content mark
    // are not written at all.
    if (opacity != 1) object.set("op", json::Value(opacity));
    if (blendMode != BlendMode::normal) object.set("bM", blendModeToJson(blendMode));
    object.set("tf", transform.toJson());
    if (alphaLock) object.set("aL", json::Value(true));
    object.set("lMD", json::encode(lastContentModifiedDate));
}

Status PixelLayer::decode(const json::Value& object) {
    // Everything is reset before reading, so a layer decoded a second time keeps nothing of its
    // former state. A failure further down leaves the fields read so far: a bad "tf" returns with
    // opacity and blend mode already replaced.
    temporaryTexture.reset();
    lastContentModifiedDate = Date::now();
    mContentMark = nextContentMark();
    opacity = 1;
    blendMode = BlendMode::normal;
    transform = Transform::newLayer;
    alphaLock = false;
    PEMLARK_TRY(BaseLayer::decode(object));
    auto version = json::field<int64_t>(object, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    // The legacy decoder starts with the base keys read and the defaults above in place. A record
    // of version 3 goes there, one of version 4 continues below.
    if (*version < CURRENT_VERSION) return decodeLegacy(object, *version);
    auto storedOpacity = json::fieldOr<float>(object, "op", 1.0f);
    if (!storedOpacity) return storedOpacity.error();
    opacity = *storedOpacity;
    // A missing key keeps the normal mode set above, but a present key that cannot be read is an
    // error, not a fallback. The key is added to the message to show where it failed.
    if (const json::Value* mode = object.find("bM")) {
        auto decoded = blendModeFromJson(*mode);
        if (!decoded) return Error::invalid(decoded.error().message + " (key \"bM\")");
        blendMode = *decoded;
    }
    // Required, like "lMD" below, because encode writes both unconditionally. "op" and "aL" may be
    // missing and then take their defaults.
    auto storedTransform = json::field<Transform>(object, "tf");
    if (!storedTransform) return storedTransform.error();
    transform = *storedTransform;
    auto lock = json::fieldOr<bool>(object, "aL", false);
    if (!lock) return lock.error();
    alphaLock = *lock;
    auto date = json::field<Date>(object, "lMD");
    if (!date) return date.error();
    lastContentModifiedDate = *date;
    return {};
}

}  // namespace pemlark
