/*
 * Converts project settings to and from a JSON object and supplies the ready-made presets. toJson
 * and fromJson share the short keys and the version number, so a change to the stored layout has
 * to be made in both.
 */
#include "engine/core/ProjectConfig.hpp"

#include "engine/core/StoredForm.hpp"

namespace pemlark {

std::optional<SmartSetupWorkflow> smartSetupWorkflowFromRaw(int64_t raw) {
    // The 2 matches the two enumerators, 0 and 1, so a new workflow means raising it too.
    return stored::contiguousFromRaw<SmartSetupWorkflow, 2>(raw);
}

const std::vector<ProjectConfig>& ProjectConfig::presets() {
    static const std::vector<ProjectConfig> list{
        {"", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        {"", {3840, 2160}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        {"", {1280, 720}, 60, SmartSetupWorkflow::keyframing, TexturePixelFormat::bgra8},
        {"", {2048, 2048}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
    };
    return list;
}

json::Value ProjectConfig::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(2));
    o.set("na", json::Value(name));
    o.set("re", resolution.toJson());
    o.set("fr", json::Value(fps));
    o.set("wf", stored::raw(workflow));
    return o;
}

Result<ProjectConfig> ProjectConfig::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "ProjectConfig"));
    auto version = stored::readVersion(value, 2);
    if (!version) return version.error();
    // Fields are read into a local, so a failed read returns its error and never a half-filled
    // configuration.
    ProjectConfig c;
    PEMLARK_TRY(stored::readRequired(value, "na", c.name));
    PEMLARK_TRY(stored::readRequired(value, "re", c.resolution));
    PEMLARK_TRY(stored::readRequired(value, "fr", c.fps));
    // For version 1 the read is skipped and c.workflow keeps its member initialiser.
    if (*version > 1)
        PEMLARK_TRY(stored::readRawRequired(value, "wf", smartSetupWorkflowFromRaw, "SmartSetupWorkflow", c.workflow));
    return c;
}

}  // namespace pemlark
