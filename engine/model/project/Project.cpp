/*
 * Holds the project's own state and its stored JSON forms: the metadata record of the database and
 * the whole-project document of older packages. The database code builds a Project from a decoded
 * Metadata, the scene list and a registry, while fromJson fills one field by field and then adapts
 * the editor state of old versions. The registry and the resources taken from it have to change
 * together. Values read as required fail the read, while the minutes and the pixel format fall
 * back to defaults.
 */
#include "engine/model/project/Project.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"
#include "platform/json/Date+Json.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Two independent counts: the first belongs to the metadata object in the "me" row, the second to
// the single-document form. Neither is the version of the database itself.
constexpr int64_t METADATA_VERSION = 1;
constexpr int64_t PROJECT_DOCUMENT_VERSION = 3;

// "mO" never fails a read: missing or not an integer gives 0.
int64_t projectMinutesOpen(const json::Value& object) {
    const json::Value* v = object.find("mO");
    if (!v) return 0;
    return v->toInt().valueOr(0);
}

// "pF": absent is bgra8; of the stored values only bgra8 and rgba16 are taken.
TexturePixelFormat projectPixelFormat(const json::Value& object) {
    const json::Value* v = object.find("pF");
    if (!v) return TexturePixelFormat::bgra8;
    auto raw = v->toInt();
    if (raw) {
        auto format = texturePixelFormatFromRaw(*raw);
        // An unknown raw value gives an empty optional, which equals neither format, so it falls
        // through to the warning just as a known but unsupported format or a non-integer does.
        if (format == TexturePixelFormat::bgra8 || format == TexturePixelFormat::rgba16) return *format;
    }
    Logger::shared().warning("Project metadata: unsupported pixel format " + v->dump() + ", read as bgra8");
    return TexturePixelFormat::bgra8;
}

}  // namespace

// Metadata

Project::Metadata::Metadata(const Project& project)
    : id(project.mId),
      name(project.mName),
      resolution(project.mResolution),
      fps(project.mFps),
      createdDate(project.mCreatedDate),
      lastOpenedDate(project.mLastOpenedDate),
      minutesOpenSinceLastBackupNotification(project.mMinutesOpen),
      pixelFormat(project.mPixelFormat) {
    if (project.mThumbClip) thumbnailId = project.mThumbClip->id;
}

json::Value Project::Metadata::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(METADATA_VERSION));
    o.set("id", id.toJson());
    o.set("na", json::Value(name));
    o.set("re", resolution.toJson());
    o.set("fr", json::Value(fps));
    o.set("cD", json::encode(createdDate));
    o.set("oD", json::encode(lastOpenedDate));
    // Written even when no thumbnail is chosen, because fromJson reads "tC" as a required key.
    o.set("tC", json::encode(thumbnailId));
    o.set("mO", json::Value(minutesOpenSinceLastBackupNotification));
    o.set("pF", stored::raw(pixelFormat));
    return o;
}

// Checks the shape, then the version, then the fields, so a later version is reported as such and
// not as a bad field. The first failure ends the read.
Result<Project::Metadata> Project::Metadata::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "Project.Metadata"));
    PEMLARK_TRY(stored::readVersion(value, METADATA_VERSION));
    Metadata m;
    PEMLARK_TRY(stored::readRequired(value, "id", m.id));
    PEMLARK_TRY(stored::readRequired(value, "na", m.name));
    PEMLARK_TRY(stored::readRequired(value, "re", m.resolution));
    PEMLARK_TRY(stored::readRequired(value, "fr", m.fps));
    PEMLARK_TRY(stored::readRequired(value, "cD", m.createdDate));
    PEMLARK_TRY(stored::readRequired(value, "oD", m.lastOpenedDate));
    PEMLARK_TRY(stored::readRequired(value, "tC", m.thumbnailId));
    m.minutesOpenSinceLastBackupNotification = projectMinutesOpen(value);
    m.pixelFormat = projectPixelFormat(value);
    return m;
}

// Scene rows

db::Row Project::SceneRecord::row() const {
    return db::Row(std::string(TABLE)).set("id", id.text()).set("index", index);
}

// The inverse of row(): the id travels as text and is made a GUID again here. The index is taken
// as stored; the database reader sorts by it.
Result<Project::SceneRecord> Project::SceneRecord::fromRow(const db::Row& row) {
    auto id = row.text("id");
    if (!id) return id.error();
    auto index = row.integer("index");
    if (!index) return index.error();
    return SceneRecord{GUID(std::move(*id)), *index};
}

// Creation

Project::Project(GUID id, std::string name, float fps, Resolution resolution, TexturePixelFormat pixelFormat,
                 std::shared_ptr<ProjectRegistry> resources)
    : mId(std::move(id)),
      mName(std::move(name)),
      mCreatedDate(Date::now()),
      mLastOpenedDate(mCreatedDate),
      mResolution(resolution),
      mFps(fps),
      mPixelFormat(pixelFormat),
      mRegistry(std::move(resources)),
      mResources(mRegistry ? mRegistry->projectResources() : nullptr) {}

// Restores a stored project, so the dates and minutes come from the metadata instead of the clock.
// mResources is taken from mRegistry, since the parameter has been moved from by then; this relies
// on mRegistry being declared before mResources.
Project::Project(const Metadata& metadata, std::vector<AnimationClipHandle> scenes,
                 std::shared_ptr<ProjectRegistry> resources, ProjectEditState editState,
                 std::optional<GuidesAndRulerState> drawingGuidesState)
    : mId(metadata.id),
      mName(metadata.name),
      mCreatedDate(metadata.createdDate),
      mLastOpenedDate(metadata.lastOpenedDate),
      mMinutesOpen(metadata.minutesOpenSinceLastBackupNotification),
      mResolution(metadata.resolution),
      mFps(metadata.fps),
      mPixelFormat(metadata.pixelFormat),
      mScenes(std::move(scenes)),
      mRegistry(std::move(resources)),
      mResources(mRegistry ? mRegistry->projectResources() : nullptr),
      mEditState(std::move(editState)),
      mDrawingGuidesState(std::move(drawingGuidesState)) {
    if (metadata.thumbnailId) mThumbClip = AnimationClipHandle{*metadata.thumbnailId};
}

// The way to change the registry after construction: assigning mRegistry alone would leave
// mResources pointing at the old registry's resources.
void Project::setRegistry(std::shared_ptr<ProjectRegistry> registry) {
    mRegistry = std::move(registry);
    mResources = mRegistry ? mRegistry->projectResources() : nullptr;
}

std::shared_ptr<AnimationClip> Project::addScene(std::optional<std::string> name, SmartSetupWorkflow workflow,
                                                 bool addEmptyAnimationLayer, AnimationClipManager& clips) {
    // The number is the scene count plus one, so a project with two scenes names the next one with
    // a 3. An empty name that was passed in is kept, since just a missing one gets the default.
    const std::string sceneName =
        name ? *name : localized("scene") + " " + std::to_string(mScenes.size() + 1);
    std::shared_ptr<AnimationClip> clip =
        clips.createAnimationClip(GUID(), sceneName, mFps, mResolution, false, addEmptyAnimationLayer);
    // A new scene has to be entered in three places: the scene list, the registry if there is one,
    // and the editor state. The clip takes the project's frame rate and resolution.
    mScenes.push_back(clip->getHandle());
    if (mRegistry) mRegistry->addAnimationClip(clip->id());
    mEditState.perClipState.insert_or_assign(clip->id(), perClipEditState(workflow, mFps));
    return clip;
}

std::optional<AnimationClipHandle> Project::getThumbClip() const {
    // A chosen clip that is no longer among the scenes is passed over, not cleared: with scenes A
    // and B and a choice of C, the result is A. A project without scenes has no thumbnail clip.
    if (mThumbClip && std::find(mScenes.begin(), mScenes.end(), *mThumbClip) != mScenes.end()) return mThumbClip;
    if (!mScenes.empty()) return mScenes.front();
    return std::nullopt;
}

// The project document of older packages

json::Value Project::toJson() const {
    // This form has no entry for the pixel format, which is why fromJson sets bgra8. The drawing
    // guides and the save commit are not part of it either.
    json::Value o = json::Value::object();
    o.set("v", json::Value(PROJECT_DOCUMENT_VERSION));
    o.set("id", mId.toJson());
    o.set("na", json::Value(mName));
    o.set("cD", json::encode(mCreatedDate));
    o.set("oD", json::encode(mLastOpenedDate));
    o.set("mO", json::Value(mMinutesOpen));
    o.set("re", mResolution.toJson());
    o.set("fr", json::Value(mFps));
    o.set("sc", json::encode(mScenes));
    o.set("rs", mRegistry ? mRegistry->toJson() : json::Value());
    o.set("eS", mEditState.toJson());
    o.set("tC", json::encode(mThumbClip));
    return o;
}

Result<std::shared_ptr<Project>> Project::fromJson(const json::Value& value, const ProjectRegistryFactory& registries) {
    PEMLARK_TRY(stored::requireObject(value, "Project"));
    // The version is kept, because two steps below depend on it.
    auto version = stored::readVersion(value, PROJECT_DOCUMENT_VERSION);
    if (!version) return version.error();
    std::shared_ptr<Project> p(new Project());
    PEMLARK_TRY(stored::readRequired(value, "id", p->mId));
    PEMLARK_TRY(stored::readRequired(value, "na", p->mName));
    PEMLARK_TRY(stored::readRequired(value, "cD", p->mCreatedDate));
    PEMLARK_TRY(stored::readRequired(value, "oD", p->mLastOpenedDate));
    p->mMinutesOpen = projectMinutesOpen(value);
    PEMLARK_TRY(stored::readRequired(value, "re", p->mResolution));
    PEMLARK_TRY(stored::readRequired(value, "fr", p->mFps));
    p->mPixelFormat = TexturePixelFormat::bgra8;
    PEMLARK_TRY(stored::readRequired(value, "sc", p->mScenes));
    auto registry = value.require("rs");
    if (!registry) return registry.error();
    if (!registries.fromJson) return Error::unsupported("Project: no registry reader");
    auto resources = registries.fromJson(**registry);
    if (!resources) return resources.error();
    // Goes through setRegistry so that mResources is set along with it.
    p->setRegistry(std::move(*resources));
    PEMLARK_TRY(stored::readRequired(value, "eS", p->mEditState));
    // A version 1 document may lack "tC"; from version 2 on the key has to be present, and its
    // absence is reported by name.
    if (*version >= 2) {
        if (!value.contains("tC")) return Error::notFound("Project: missing key \"tC\"");
        PEMLARK_TRY(stored::readRequired(value, "tC", p->mThumbClip));
    }
    // Up to version 2, a lone per-clip state in a project with several clips is taken as shared by
    // all of them. With one state and three clips, each clip gets its own entry with the same
    // content; with one clip, or with two or more states, nothing changes.
    if (*version <= 2 && p->mEditState.perClipState.size() == 1 && p->mRegistry) {
        const std::vector<GUID> clips = p->mRegistry->animationClipIds();
        if (clips.size() >= 2) {
            // A copy, not a reference, because the loop writes to the same map and may assign to
            // the very entry it came from.
            const PerClipEditState shared = p->mEditState.perClipState.begin()->second;
            for (const GUID& clip : clips) p->mEditState.perClipState.insert_or_assign(clip, shared);
        }
    }
    return p;
}

}  // namespace pemlark
