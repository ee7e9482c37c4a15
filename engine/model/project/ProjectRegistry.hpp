#pragma once
// What a project and its database ask of the project's resource registry, and how a project
// makes one. The registry implements the interface; the project holds it shared and never sees
// its rows. Database calls run inside the project database's open read or write transaction.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "platform/db/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

class ProjectRegistry {
public:
    virtual ~ProjectRegistry() = default;

    // Creates the registry's tables in a database the save is making.
    virtual Status initializeTables(db::Database& database) = 0;
    // Writes the registry's rows, documents and folders inside the save's transaction; with
    // dbAlreadyExists false everything is written as new. Leaves the change flags in place: a
    // failure here rolls the whole save back.
    virtual Status encodeRows(db::Database& database, bool dbAlreadyExists) = 0;
    // The save that last called encodeRows committed: the written changes are no longer pending.
    virtual void saveCommitted() = 0;
    // Rebuilds the owner lists of shared textures from the shared textures.
    virtual void resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad() = 0;
    // The records the fetch skipped because they did not decode, one sentence each.
    [[nodiscard]] virtual std::vector<std::string> damageFoundOnLoad() const { return {}; }

    // Registers a clip of the project.
    virtual void addAnimationClip(const GUID& clipId) = 0;
    // The ids of the registered clips, in no order.
    [[nodiscard]] virtual std::vector<GUID> animationClipIds() const = 0;

    // The registry document of the older single-document project form.
    [[nodiscard]] virtual json::Value toJson() const = 0;

    // The registry as the project's resources, which the project hands its callers; none for a
    // registry of another class.
    [[nodiscard]] virtual std::shared_ptr<ProjectResources> projectResources() { return nullptr; }
};

// How projects make their registries: empty, read from a project database (texture handles get
// the project's pixel format), or decoded from the older project document.
struct ProjectRegistryFactory {
    std::function<std::shared_ptr<ProjectRegistry>()> makeEmpty;
    std::function<Result<std::shared_ptr<ProjectRegistry>>(db::Database&, TexturePixelFormat)> fetch;
    std::function<Result<std::shared_ptr<ProjectRegistry>>(const json::Value&)> fromJson;
};

}  // namespace pemlark
