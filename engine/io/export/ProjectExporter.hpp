#pragma once
// Projects as package files ("fmproj"): the project saved with its card's picture (drawn as a
// save before leaving draws it, when its scene is in memory), its folder copied into a working
// copy in "Exports/" and zipped (Zip64) into one archive holding a folder named by the project's
// id. A partial package keeps only a resource subset: the copy's files of everything else are
// deleted and its database rewritten to name only the subset, no scenes and a fresh edit state. A
// damaged project is zipped as it lies on disk. The save runs on the main thread; copying, pruning
// and zipping run on the export queue while the task waits.
#include "engine/io/export/Exporter.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace pemlark {

class GUID;
class ProjectResources;

class ProjectExporter final : public Exporter<ProjectExportSettings> {
public:
    using Exporter::Exporter;

    [[nodiscard]] dispatch::MainTask export_(ExportContext context, std::shared_ptr<ExportResult> result) const override;
    // Frame 1 of the current clip (a subset) or of the scenes, at the project's size, on clear.
    RenderedExportContentInfo renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const override;
};

// The package of the project (of the subset only, when given) at toURL, else in "Exports/" named
// after name (else the project's) with the extension "fmproj". failedToWriteFile when the package
// folder is missing, cannot be copied or the copy's database cannot be read or rewritten;
// exportCancelled when cancelled while zipping; unknown for another ZIP error. The progress ends
// at 1.
[[nodiscard]] dispatch::MainTask exportProject(std::shared_ptr<Project> project, std::optional<std::string> name,
                                               std::shared_ptr<ProjectResources> resourceSubset,
                                               std::shared_ptr<EditorEngine> engine, std::shared_ptr<Progress> progress,
                                               std::optional<std::filesystem::path> toURL,
                                               std::shared_ptr<ExportResult> result);

// The package folder of a project that cannot be opened, zipped unchanged as "<id>.fmproj" in
// "Exports/": exportCancelled when cancelled, unknown for another ZIP error. The progress ends at 1.
[[nodiscard]] dispatch::MainTask exportCorruptedProject(GUID projectId, std::shared_ptr<Progress> progress,
                                                        std::shared_ptr<ExportResult> result);

}  // namespace pemlark
