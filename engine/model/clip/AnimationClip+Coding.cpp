/*
 * Turns clips, their settings and their handles into JSON objects and back. The readers stop at
 * the first key that fails and return its error, so a caller gets a complete object or none. The
 * clip and the settings share the hierarchy and camera helpers and the bounding of the thumb
 * frame, but differ in which keys may be absent. A clip that carried its layers in the same
 * document goes through the repair last, once its data, drawings and layers are all in place.
 */
#include "engine/model/clip/AnimationClip+Coding.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "platform/json/Date+Json.hpp"

namespace pemlark {
namespace {

// The flag follows the two writers: encode sets "cL" even without a camera, so decode demands the
// key, while encodeData leaves it out, so decodeData takes its absence as no camera. A value that
// is present but malformed is an error in both cases.
Result<std::optional<GUID>> clipCodingCamera(const json::Value& object, bool required) {
    const json::Value* v = object.find("cL");
    if (!v) {
        if (required) return Error::notFound("AnimationClip: missing key \"cL\"");
        return std::optional<GUID>();
    }
    auto camera = json::decode<std::optional<GUID>>(*v);
    if (!camera) return stored::withKey(camera.error(), "cL");
    return camera;
}

Result<TransformHierarchy> clipCodingHierarchy(const json::Value& object) {
    auto v = object.require("tH");
    if (!v) return v.error();
    auto hierarchy = transformHierarchyFromJson(**v);
    if (!hierarchy) return stored::withKey(hierarchy.error(), "tH");
    return hierarchy;
}

// From frame 1, as the command that sets it takes a frame.
void boundThumbFrame(AnimationClip::Data& data) { data.thumbFrame = boundedStoredFrame(data.thumbFrame, 1); }

}  // namespace

// The clip is built step by step, and an error on the way drops it with its last shared pointer.
// Header values that have setters wait in locals until the data is in.
Result<std::shared_ptr<AnimationClip>> AnimationClipCoding::decode(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "AnimationClip"));
    auto clip = std::make_shared<AnimationClip>(GUID(std::string()));
    auto version = stored::readVersion(value, CURRENT_VERSION);
    if (!version) return version.error();
    // Kept because the repair has a step for version 1 only, which moves a camera out of a group.
    clip->loadedFromSerializationVersion = *version;

    Date modified;
    PEMLARK_TRY(stored::readRequired(value, "lMD", modified));
    GUID id;
    PEMLARK_TRY(stored::readRequired(value, "id", id));
    clip->setId(std::move(id));
    std::string name;
    PEMLARK_TRY(stored::readRequired(value, "na", name));
    Date created;
    PEMLARK_TRY(stored::readRequired(value, "cD", created));
    PEMLARK_TRY(stored::readRequired(value, "re", clip->resolution));

    AnimationClip::Data data;
    PEMLARK_TRY(stored::readRequired(value, "fr", data.fps));
    auto hierarchy = clipCodingHierarchy(value);
    if (!hierarchy) return hierarchy.error();
    data.transformHierarchy = std::move(*hierarchy);
    auto camera = clipCodingCamera(value, true);
    if (!camera) return camera.error();
    data.cameraLayer = std::move(*camera);
    PEMLARK_TRY(stored::readRequired(value, "lO", data.animationLayerOrder));
    // Keys are demanded from the version that brought them. A version 4 document must have "tF"
    // and is not asked for "ma"; a version 2 document is asked for neither and keeps the defaults
    // of Data.
    if (*version >= 3) PEMLARK_TRY(stored::readRequired(value, "tF", data.thumbFrame));
    if (*version >= 5) PEMLARK_TRY(stored::readRequired(value, "ma", data.markers));
    // Runs for older versions too, so a default thumb frame is bounded like a stored one.
    boundThumbFrame(data);
    clip->data = std::move(data);

    // The name setter would move the modification date; the stored one stands.
    clip->setName(std::move(name));
    // Has to stay after setName, which would otherwise replace the stored date.
    clip->setLastModifiedDate(modified);
    clip->setCreatedDate(created);

    // Noted while the drawings are read, which spares the repair a scan of its own. Without "dr"
    // it stays false, as there is no drawing that could lack an id.
    bool drawingsLackLayerIds = false;
    // Null counts as absent, any other value that is not an array is an error, and one unreadable
    // drawing fails the whole clip.
    if (const json::Value* drawings = value.find("dr"); drawings && !drawings->isNull()) {
        if (!drawings->isArray()) return Error::invalid("AnimationClip: \"dr\" is not an array");
        for (const json::Value& element : drawings->elements()) {
            auto drawing = AnimationDrawing::fromJson(element);
            if (!drawing) return stored::withKey(drawing.error(), "dr");
            if (!(*drawing)->layerId) drawingsLackLayerIds = true;
            clip->drawings.addOrReplace(std::move(*drawing));
        }
    }
    if (const json::Value* layers = value.find("ly"); layers && !layers->isNull()) {
        if (!layers->isArray()) return Error::invalid("AnimationClip: \"ly\" is not an array");
        for (const json::Value& element : layers->elements()) {
            auto layer = AnyLayer::fromJson(element);
            if (!layer) return stored::withKey(layer.error(), "ly");
            clip->layers.addOrReplace(layer->layer());
        }
        // Runs only when the document had a layer array, even an empty one. For a document without
        // "ly" the clip holds no layers at this point, so the repair would find none of the listed
        // ids and empty the layer order: an order of A and B would come back with no entries.
        repairMissingChildren(*clip, drawingsLackLayerIds);
    }
    return clip;
}

// Writes the current version whatever version the clip was loaded from, and so must set the keys
// that decode demands at that version, "tF" and "ma" included. A new required key needs a higher
// version and a matching condition in decode.
json::Value AnimationClipCoding::encode(const AnimationClip& clip) {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("lMD", json::encode(clip.lastModifiedDate()));
    o.set("id", clip.id().toJson());
    o.set("na", json::Value(clip.name()));
    o.set("cD", json::encode(clip.createdDate()));
    o.set("re", clip.resolution.toJson());
    o.set("fr", json::Value(clip.data.fps));
    o.set("tH", transformHierarchyToJson(clip.data.transformHierarchy));
    o.set("cL", json::encode(clip.data.cameraLayer));
    o.set("lO", json::encode(clip.data.animationLayerOrder));
    o.set("tF", json::Value(clip.data.thumbFrame));
    o.set("ma", json::encode(clip.data.markers));
    return o;
}

// This form carries no version, so there is nothing to excuse a missing "tF" or "ma": both are
// required here, unlike in decode.
Result<AnimationClip::Data> AnimationClipCoding::decodeData(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "AnimationClip.Data"));
    AnimationClip::Data data;
    PEMLARK_TRY(stored::readRequired(value, "fr", data.fps));
    auto hierarchy = clipCodingHierarchy(value);
    if (!hierarchy) return hierarchy.error();
    data.transformHierarchy = std::move(*hierarchy);
    auto camera = clipCodingCamera(value, false);
    if (!camera) return camera.error();
    data.cameraLayer = std::move(*camera);
    PEMLARK_TRY(stored::readRequired(value, "lO", data.animationLayerOrder));
    PEMLARK_TRY(stored::readRequired(value, "tF", data.thumbFrame));
    PEMLARK_TRY(stored::readRequired(value, "ma", data.markers));
    boundThumbFrame(data);
    return data;
}

json::Value AnimationClipCoding::encodeData(const AnimationClip::Data& data) {
    json::Value o = json::Value::object();
    o.set("fr", json::Value(data.fps));
    o.set("tH", transformHierarchyToJson(data.transformHierarchy));
    // Left out when there is no camera, which decodeData reads back as none.
    json::encodeIfPresent(o, "cL", data.cameraLayer);
    o.set("lO", json::encode(data.animationLayerOrder));
    o.set("tF", json::Value(data.thumbFrame));
    o.set("ma", json::encode(data.markers));
    return o;
}

Result<AnimationClipHandle> AnimationClipCoding::decodeHandle(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "AnimationClipHandle"));
    // Only the check matters here; the version read is not kept in the handle.
    PEMLARK_TRY(stored::readVersion(value, HANDLE_VERSION));
    AnimationClipHandle handle;
    PEMLARK_TRY(stored::readRequired(value, "id", handle.id));
    return handle;
}

json::Value AnimationClipCoding::encodeHandle(const AnimationClipHandle& handle) {
    json::Value o = json::Value::object();
    o.set("v", json::Value(HANDLE_VERSION));
    o.set("id", handle.id.toJson());
    return o;
}

}  // namespace pemlark
