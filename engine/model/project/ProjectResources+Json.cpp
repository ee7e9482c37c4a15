// ProjectResources as one JSON document (the registry inside a single-file project document), and
// the factory through which projects make their registries.
#include "engine/model/project/ProjectResources.hpp"

#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/project/ProjectResources+Private.hpp"

namespace pemlark {

namespace {

// Written under "v" by toJson and compared in fromJson. The list "dRI" is read only from version 2
// on, so a version 1 document loads with an empty set of deleted resource ids instead of failing
// on the absent key.
constexpr int64_t REGISTRY_DOCUMENT_VERSION = 2;

// A flat array of key, value, key, value, ...
Result<const json::Array*> registryPairsField(const json::Value& object, std::string_view key) {
    auto value = object.require(key);
    if (!value)
        return value.error();
    // An odd count has to fail here: the loops in fromJson step by two and read element i + 1
    // unchecked, so with five elements the last round would read index 5, past the end. An empty
    // array passes and gives no pairs.
    if (!(*value)->isArray() || (*value)->size() % 2 != 0)
        return Error::invalid("ProjectResources: expected an array of key and value pairs (key \"" + std::string(key) +
                              "\")");
    // Points into the caller's document, not at a copy, so the result is usable only while that
    // document is alive and unchanged.
    return &(*value)->elements();
}

// Owner, texture and list decoders are handed a bare element and can't tell which list it came
// from. The error code is kept, so callers that branch on it see no difference.
Error registryFieldError(const Error& error, std::string_view key) {
    return Error(error.code, error.message + " (key \"" + std::string(key) + "\")");
}

}  // namespace

// The ids come in the iteration order of an unordered set, so callers can't rely on their order.
std::vector<GUID> ProjectResources::animationClipIds() const {
    std::vector<GUID> ids;
    for (const AnimationClipHandle& clip : animations.value())
        ids.push_back(clip.id);
    return ids;
}

// The lists follow the iteration order of unordered containers, so equal registries may give
// differently ordered documents. The pending deletions are saved along with the live handles; the
// change flags are not, as they only describe what the database tables still lack.
json::Value ProjectResources::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", REGISTRY_DOCUMENT_VERSION);
    o.set("tx", project_resources::listJson(textures.value()));
    o.set("an", project_resources::listJson(animations.value()));
    o.set("vi", project_resources::listJson(videos.value()));
    o.set("au", project_resources::listJson(audioClips.value()));
    // An owner is a structured value and can't be a JSON object key, hence the flat form: two
    // owners give four elements, owner, texture, owner, texture.
    json::Value shared = json::Value::array();
    for (const auto& [owner, texture] : sharedTextures.value()) {
        shared.push(owner.toJson());
        shared.push(texture.toJson());
    }
    o.set("sT", std::move(shared));
    json::Value owners = json::Value::array();
    // Within each list the order of the owners is kept, since an owner's place is what its
    // database row stores as "index".
    for (const auto& [texture, list] : sharedTextureOwners) {
        owners.push(texture.toJson());
        owners.push(json::encode(list));
    }
    o.set("tO", std::move(owners));
    o.set("dRI", project_resources::listJson(deletedResourceIds.value()));
    o.set("txD", project_resources::listJson(texturesToDelete));
    o.set("anD", project_resources::listJson(animationsToDelete));
    o.set("viD", project_resources::listJson(videosToDelete));
    o.set("auD", project_resources::listJson(audioClipsToDelete));
    return o;
}

// Builds a new registry or returns the first error. A failure part way drops the half-filled
// object, which nobody else has seen yet. The members are set directly rather than through add or
// addSharedOwner, so loading records no change flags.
Result<std::shared_ptr<ProjectResources>> ProjectResources::fromJson(const json::Value& value) {
    if (!value.isObject())
        return Error::invalid("ProjectResources: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version)
        return version.error();
    // Checked before any list is read, so that a document with an unsupported version is reported
    // as that and not as a list that could not be decoded.
    PEMLARK_TRY(Serialization::checkVersion(*version, REGISTRY_DOCUMENT_VERSION));
    auto resources = std::make_shared<ProjectResources>();

    auto textures = project_resources::setField<TextureHandle>(value, "tx");
    if (!textures)
        return textures.error();
    auto clips = project_resources::setField<AnimationClipHandle>(value, "an");
    if (!clips)
        return clips.error();
    auto videos = project_resources::setField<VideoClipHandle>(value, "vi");
    if (!videos)
        return videos.error();
    auto audio = project_resources::setField<AudioClipHandle>(value, "au");
    if (!audio)
        return audio.error();

    auto sharedPairs = registryPairsField(value, "sT");
    if (!sharedPairs)
        return sharedPairs.error();
    std::unordered_map<Owner, SharedTexture> shared;
    for (size_t i = 0; i < (*sharedPairs)->size(); i += 2) {
        auto owner = Owner::fromJson((**sharedPairs)[i]);
        if (!owner)
            return registryFieldError(owner.error(), "sT");
        auto texture = SharedTexture::fromJson((**sharedPairs)[i + 1]);
        if (!texture)
            return registryFieldError(texture.error(), "sT");
        // If an owner appears in two pairs, the later pair wins.
        shared.insert_or_assign(std::move(*owner), std::move(*texture));
    }
    auto ownerPairs = registryPairsField(value, "tO");
    if (!ownerPairs)
        return ownerPairs.error();
    for (size_t i = 0; i < (*ownerPairs)->size(); i += 2) {
        auto texture = GUID::fromJson((**ownerPairs)[i]);
        if (!texture)
            return registryFieldError(texture.error(), "tO");
        auto list = json::decode<std::vector<Owner>>((**ownerPairs)[i + 1]);
        if (!list)
            return registryFieldError(list.error(), "tO");
        // Taken over as stored, not derived from the pairs in "sT". isUniquelyOwned goes by the
        // mere presence of an entry here, so this map decides whether a texture counts as shared.
        resources->sharedTextureOwners.insert_or_assign(std::move(*texture), std::move(*list));
    }

    if (*version >= 2) {
        auto ids = project_resources::setField<GUID>(value, "dRI");
        if (!ids)
            return ids.error();
        resources->deletedResourceIds.set(std::move(*ids));
    }
    auto pending = project_resources::setField<TextureHandle>(value, "txD");
    if (!pending)
        return pending.error();
    auto clipsToDelete = project_resources::setField<AnimationClipHandle>(value, "anD");
    if (!clipsToDelete)
        return clipsToDelete.error();
    auto videosToDelete = project_resources::setField<VideoClipHandle>(value, "viD");
    if (!videosToDelete)
        return videosToDelete.error();
    auto audioToDelete = project_resources::setField<AudioClipHandle>(value, "auD");
    if (!audioToDelete)
        return audioToDelete.error();

    // From here on nothing can return an error; the parsed locals are moved from and must not be
    // read again.
    resources->textures.set(std::move(*textures));
    resources->animations.set(std::move(*clips));
    resources->videos.set(std::move(*videos));
    resources->audioClips.set(std::move(*audio));
    resources->sharedTextures.set(std::move(shared));
    resources->texturesToDelete = std::move(*pending);
    resources->animationsToDelete = std::move(*clipsToDelete);
    resources->videosToDelete = std::move(*videosToDelete);
    resources->audioClipsToDelete = std::move(*audioToDelete);
    return resources;
}

// Wraps the static functions of this class so that callers handle a registry only through its base
// type. Inside the lambdas, fetch and fromJson name the members of ProjectResources, not the
// factory's fields of the same names.
ProjectRegistryFactory ProjectResources::registryFactory() {
    ProjectRegistryFactory factory;
    factory.makeEmpty = [] { return std::shared_ptr<ProjectRegistry>(std::make_shared<ProjectResources>()); };
    factory.fetch = [](db::Database& database, TexturePixelFormat format) -> Result<std::shared_ptr<ProjectRegistry>> {
        auto resources = fetch(database, format);
        if (!resources)
            return resources.error();
        // A Result of the derived pointer is unpacked and wrapped again as one of the base
        // pointer; the move hands over ownership without touching the reference count.
        return std::shared_ptr<ProjectRegistry>(std::move(*resources));
    };
    factory.fromJson = [](const json::Value& value) -> Result<std::shared_ptr<ProjectRegistry>> {
        auto resources = fromJson(value);
        if (!resources)
            return resources.error();
        return std::shared_ptr<ProjectRegistry>(std::move(*resources));
    };
    return factory;
}

}  // namespace pemlark
