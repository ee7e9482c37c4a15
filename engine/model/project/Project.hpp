#pragma once
// A project: its identity and summary (name, dates, canvas, frame rate, pixel format), its scenes
// in the user's order, its resource registry, its edit state and its drawing-guide state. The
// project holds handles of its clips, never the clips; it is stored in the package's database
// "data" (load, save and vacuum below). One instance per listed or open project, shared by the
// library, the editor and the save path; its own fields carry no lock.
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/model/project/MetaTables.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectRegistry.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "platform/foundation/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class Project {
public:
    using MetaIRecord = pemlark::MetaIRecord;
    using MetaDRecord = pemlark::MetaDRecord;

    // The summary stored in the "me" row (version 1). "pF" keeps the pixel format: absent reads
    // as bgra8, and only bgra8 and rgba16 are taken; any other value reads as bgra8 (logged).
    struct Metadata {
        GUID id;
        std::string name;
        Resolution resolution;
        float fps = 24;
        Date createdDate;
        Date lastOpenedDate;
        std::optional<GUID> thumbnailId;
        int64_t minutesOpenSinceLastBackupNotification = 0;
        TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;

        explicit Metadata(const Project& project);
        [[nodiscard]] json::Value toJson() const;
        static Result<Metadata> fromJson(const json::Value& value);

    private:
        Metadata() = default;
    };

    // A project addressed as a resource; no operation here makes one.
    struct Handle {
        static constexpr int64_t RESOURCE_TYPE = 100;
        int64_t type = RESOURCE_TYPE;
        GUID id;
        bool operator==(const Handle&) const = default;
    };

    // A row of "scenes": a scene clip's id and its place in the scene list, from 0.
    struct SceneRecord {
        static constexpr std::string_view TABLE = "scenes";
        GUID id;
        int64_t index = 0;
        [[nodiscard]] db::Row row() const;
        static Result<SceneRecord> fromRow(const db::Row& row);
    };

    // The save that wrote the database, the row "sC" of "meta_d": its generation (0 before the
    // first save) and, as paths relative to the package, the files whose versions it wrote beside
    // the package's ("Textures/<id>", "Animations/<id>.fmanim") and the files it removes. The
    // database is the save's commit point: a package file it names is complete once the row is
    // written; what it does not name is not part of the project.
    struct SaveCommit {
        int64_t generation = 0;
        std::vector<std::string> moved;
        std::vector<std::string> removed;
        bool operator==(const SaveCommit&) const = default;
        [[nodiscard]] json::Value toJson() const;
        static Result<SaveCommit> fromJson(const json::Value& value);
    };

    // A new project with no scene, a new empty registry and the default edit state.
    Project(GUID id, std::string name, float fps, Resolution resolution, TexturePixelFormat pixelFormat,
            std::shared_ptr<ProjectRegistry> resources);
    // A project from its stored summary, scenes, registry and states.
    Project(const Metadata& metadata, std::vector<AnimationClipHandle> scenes, std::shared_ptr<ProjectRegistry> resources,
            ProjectEditState editState, std::optional<GuidesAndRulerState> drawingGuidesState);
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // The older single-document form (version 3): its registry under "rs". The project has bgra8
    // and no drawing-guide state.
    static Result<std::shared_ptr<Project>> fromJson(const json::Value& value, const ProjectRegistryFactory& registries);
    [[nodiscard]] json::Value toJson() const;

    // Creates a scene clip named name (else the localised "scene" and the scene number), with a
    // background layer and, when asked, an empty animation layer; enters it into the clip cache,
    // the scene list, the registry and the per-clip edit states, and gives it. Writes nothing.
    std::shared_ptr<AnimationClip> addScene(std::optional<std::string> name, SmartSetupWorkflow workflow,
                                            bool addEmptyAnimationLayer, AnimationClipManager& clips);
    // thumbClip while it is still a scene, else the first scene, else none.
    [[nodiscard]] std::optional<AnimationClipHandle> getThumbClip() const;

    // What a project database of a later version tells without the project being read: the
    // version its "v" row says, the latest this program reads, and the project's name where its
    // metadata still keeps one under the key this version uses ("na").
    struct LaterVersion {
        int64_t version = 0;
        int64_t readsUpTo = 0;
        std::optional<std::string> name;
        bool operator==(const LaterVersion&) const = default;
    };
    // Why load gave no project, in a sentence, and whether the file says it is of a later version;
    // laterVersion for a database of a later version (none where only a part of it is).
    struct NotLoaded {
        std::string why;
        bool ofALaterVersion = false;
        std::optional<LaterVersion> laterVersion;
    };
    // The project in the database at location (a package's "data" file), or none, why in
    // notLoaded: no file, or a file that cannot be read as a project (kept aside for recovery, the
    // file left in place; one of a later version is left alone, with no copy). An older package
    // holding the project document is converted into a database in place.
    static std::shared_ptr<Project> load(const std::filesystem::path& location, Progress* progress,
                                         const ProjectRegistryFactory& registries, NotLoaded* notLoaded = nullptr);
    // The project in a database handed in from outside (a package's "data" being imported): opened
    // read only under the untrusted guards (only the project's own tables, a step budget, a quick
    // check), never recovered or converted; the older single-document form is read as it is. A
    // file that fails any of these gives the error that refused it (its code kept), naming the file;
    // a database of a later version also fills later, when given.
    static Result<std::shared_ptr<Project>> loadFromOutside(const std::filesystem::path& location,
                                                            const ProjectRegistryFactory& registries,
                                                            std::optional<LaterVersion>* later = nullptr);
    // Writes the project in one transaction: all or nothing. A failure (a refused file access, a
    // database or encoding error) is returned and leaves the previous database as it was.
    Status save(const std::filesystem::path& location) const;
    // The same with the save's commit (the "sC" row) written last, as commit gives it once every
    // other row is written, on the calling thread inside the transaction; its error rolls the
    // transaction back and is returned.
    using CommitRow = std::function<Result<SaveCommit>()>;
    Status save(const std::filesystem::path& location, const CommitRow& commit) const;
    // Vacuums the "data" file of a project folder; errors are printed.
    static void cleanupDatabase(const std::filesystem::path& projectFolder);

    [[nodiscard]] const GUID& id() const { return mId; }
    void setId(GUID id) { mId = std::move(id); }
    [[nodiscard]] const std::string& name() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }
    [[nodiscard]] Date createdDate() const { return mCreatedDate; }
    [[nodiscard]] Date lastOpenedDate() const { return mLastOpenedDate; }
    void setLastOpenedDate(Date date) { mLastOpenedDate = date; }
    [[nodiscard]] int64_t minutesOpenSinceLastBackupNotification() const { return mMinutesOpen; }
    void setMinutesOpenSinceLastBackupNotification(int64_t minutes) { mMinutesOpen = minutes; }
    [[nodiscard]] const Resolution& resolution() const { return mResolution; }
    void setResolution(Resolution resolution) { mResolution = resolution; }
    [[nodiscard]] float fps() const { return mFps; }
    void setFps(float fps) { mFps = fps; }
    [[nodiscard]] TexturePixelFormat pixelFormat() const { return mPixelFormat; }
    void setPixelFormat(TexturePixelFormat format) { mPixelFormat = format; }
    [[nodiscard]] const std::optional<AnimationClipHandle>& thumbClip() const { return mThumbClip; }
    void setThumbClip(std::optional<AnimationClipHandle> clip) { mThumbClip = std::move(clip); }
    [[nodiscard]] const std::vector<AnimationClipHandle>& scenes() const { return mScenes; }
    void setScenes(std::vector<AnimationClipHandle> scenes) { mScenes = std::move(scenes); }
    // The project's resources; none for a registry that is not a ProjectResources (a test's
    // stand-in around the database calls).
    [[nodiscard]] const std::shared_ptr<ProjectResources>& resources() const { return mResources; }
    // What the project and its database ask of the registry.
    [[nodiscard]] const std::shared_ptr<ProjectRegistry>& registry() const { return mRegistry; }
    [[nodiscard]] const ProjectEditState& editState() const { return mEditState; }
    // The state for writing: only the editor's commands and the project's own readers write it.
    [[nodiscard]] ProjectEditState& mutableEditState() { return mEditState; }
    void setEditState(ProjectEditState state) { mEditState = std::move(state); }
    [[nodiscard]] const std::optional<GuidesAndRulerState>& drawingGuidesState() const { return mDrawingGuidesState; }
    void setDrawingGuidesState(std::optional<GuidesAndRulerState> state) { mDrawingGuidesState = std::move(state); }
    [[nodiscard]] const SaveCommit& saveCommit() const { return mSaveCommit; }
    void setSaveCommit(SaveCommit commit) { mSaveCommit = std::move(commit); }
    // What was found damaged when the project was read (a database recovered into a fresh file,
    // records that did not decode), one sentence each; empty for a project read whole. While it
    // is not empty nothing of the package is taken for garbage.
    [[nodiscard]] const std::vector<std::string>& damageFoundOnLoad() const { return mDamageFoundOnLoad; }
    void noteDamageFoundOnLoad(std::string what) { mDamageFoundOnLoad.push_back(std::move(what)); }

    // The steps of load and save, open for the tests of damaged files. readDatabase fills later,
    // when given, for a database of a later version.
    static DBDecodeResult<std::shared_ptr<Project>> readDatabase(const std::filesystem::path& location,
                                                                 Progress* progress,
                                                                 const ProjectRegistryFactory& registries,
                                                                 std::optional<LaterVersion>* later = nullptr);
    static DBDecodeResult<std::shared_ptr<Project>> classifyReadError(const Error& error);
    // commit none: the project's own save commit.
    static Status writeDatabase(const std::filesystem::path& location, bool dbAlreadyExists, const Project& project,
                                const CommitRow& commit = nullptr);

private:
    Project() = default;

    GUID mId;
    std::string mName;
    Date mCreatedDate;
    Date mLastOpenedDate;
    int64_t mMinutesOpen = 0;
    Resolution mResolution;
    float mFps = 24;
    TexturePixelFormat mPixelFormat = TexturePixelFormat::bgra8;
    std::optional<AnimationClipHandle> mThumbClip;
    std::vector<AnimationClipHandle> mScenes;
    void setRegistry(std::shared_ptr<ProjectRegistry> registry);

    std::shared_ptr<ProjectRegistry> mRegistry;
    std::shared_ptr<ProjectResources> mResources;  // mRegistry's, when it is a ProjectResources
    ProjectEditState mEditState;
    std::optional<GuidesAndRulerState> mDrawingGuidesState;
    SaveCommit mSaveCommit;
    std::vector<std::string> mDamageFoundOnLoad;
};

}  // namespace pemlark
