#pragma once
// The settings of a project to be made: name, pixel size, frame rate, workflow and pixel format.
// The preferences keep the most recent ones.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/Resolution.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

// How the first clip of a project is set up; stored as the bare integer.
enum class SmartSetupWorkflow : int64_t { traditional = 0, keyframing = 1 };
[[nodiscard]] std::optional<SmartSetupWorkflow> smartSetupWorkflowFromRaw(int64_t raw);

struct ProjectConfig {
    // The largest canvas and the frame rates a new project may have.
    static constexpr Resolution maxResolution{4096, 4096};
    static constexpr int64_t minFps = 1;
    static constexpr int64_t maxFps = 60;
    // 1920 × 1080, 3840 × 2160 and 2048 × 2048 at 24 fps drawn frame by frame, and 1280 × 720 at
    // 60 fps keyframed (third); unnamed, bgra8. Built on first use.
    static const std::vector<ProjectConfig>& presets();

    std::string name;
    Resolution resolution;
    float fps = 0;
    SmartSetupWorkflow workflow = SmartSetupWorkflow::traditional;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;

    bool operator==(const ProjectConfig&) const = default;

    // Version 2: "na", "re", "fr", "wf". The pixel format is not stored; a decoded configuration
    // has bgra8. Version 1 has no "wf" (traditional).
    [[nodiscard]] json::Value toJson() const;
    static Result<ProjectConfig> fromJson(const json::Value& value);
};

}  // namespace pemlark
