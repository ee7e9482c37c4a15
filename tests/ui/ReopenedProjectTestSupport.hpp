#pragma once
// The editor screen of a real project, left and opened again as a user does it: File ▸ Close
// Project (the screen's own leave: the history reset, the save, the editor disposed, the
// clipboard stashed, the project closed), then the project's card again in the same run, or a
// relaunch in a new engine. Strokes go through the real brush and eraser tools; what the project
// holds is read back from its registry, its package and the GPU.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark::reopentest {

// The window of the screens: small, so that a frame composes quickly.
inline constexpr graphics::Size REOPEN_WINDOW{1024, 768};

// What a pixel layer holds as the registry and the GPU see it: its content area, whether its
// pixels load, and a hash of them; none for a layer without a texture record.
struct HeldPixels {
    IntRect area;
    bool loads = false;
    uint64_t hash = 0;
    bool operator==(const HeldPixels&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const HeldPixels& held) {
    return os << held.area.description() << (held.loads ? " #" + std::to_string(held.hash) : " not loading");
}

// The layers of the map whose texture record names pixels that do not load.
inline std::vector<GUID> layersWhosePixelsDoNotLoad(const std::map<GUID, std::optional<HeldPixels>>& held) {
    std::vector<GUID> ids;
    for (const auto& [id, pixels] : held)
        if (pixels && !pixels->loads) ids.push_back(id);
    return ids;
}

class ReopenFixture : public editorscreentest::EditorScreenFixture {
protected:
    void SetUp() override {
        EditorScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        // The brush tool loads the selected brush as it starts.
        test::loadDefaultBrushes(*engine->brushManager());
        open(REOPEN_WINDOW);
    }

    // File ▸ Close Project: the screen leaves as it does for the user, once the project's
    // picture is drawn.
    void closeProjectAsTheUserDoes() {
        ASSERT_TRUE(screen);
        screen->goToProjects();
        ASSERT_TRUE(testkit::drainUntil([&] { return screen->isClosed(); })) << "the screen leaves";
        settle(2);
        window.reset();
        screen.reset();
        dispatch::drainMainQueue();
    }
    // Another new project of the library, opened in its place.
    void openANewProject() {
        close();
        if (project && library().openedProject()) library().closeProject(*project, services());
        project = library().createProject(
            ProjectConfig{"Film", {640, 480}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, services());
        ASSERT_TRUE(project);
        open(REOPEN_WINDOW);
    }
    // The project's card tapped again in the same run.
    void openAgainInThisRun() { open(REOPEN_WINDOW); }
    // The program started again: a new engine lists the library and the project is opened.
    void relaunchAndOpen() {
        reloadInANewEngine();
        if (HasFatalFailure()) return;
        test::loadDefaultBrushes(*engine->brushManager());
        open(REOPEN_WINDOW);
    }

    [[nodiscard]] AnimationClip& clip() const { return *animationEditor().currentClip(); }
    [[nodiscard]] ProjectResources& resources() const { return *project->resources(); }
    [[nodiscard]] ResourceManager& manager() const { return *engine->resourceManager(); }

    // The tool of the kind on the layer (none: no layer), running.
    void chooseTool(ToolType tool, const std::optional<GUID>& layer) {
        ed().setSelectedTool(tool);
        ed().setSelectedLayer(layer);
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
        ed().refresh();
    }
    // A stroke of the running brush-like tool through the world points, as the pencil
    // recogniser delivers one: samples in batches of four, one frame's marks between batches.
    void stroke(const std::vector<Float2>& points, float size = 40) {
        if (auto* brush = dynamic_cast<BrushTool*>(ed().activeTool().get())) {
            brush->controls().setBrushSize(size);
            ed().refresh();
        }
        PencilInputGestureRecognizer& pencil = *animationEditor().canvas()->pencilInputRecognizer();
        const double t0 = ui::mediaTime();
        pencil.beginStroke();
        for (size_t i = 0; i < points.size(); i += 4) {
            PencilInputSet set;
            for (size_t j = i; j < std::min(points.size(), i + 4); ++j) {
                PencilInput input;
                input.position = points[j];
                input.screenPosition = points[j];
                input.force = 0.8f;
                input.altitude = 1.5707964f;
                input.type = ui::TouchType::pencil;
                input.timestamp = t0 + double(j) / 120;
                set.inputs.push_back(input);
            }
            if (const auto delegate = pencil.pencilDelegate.lock()) delegate->didReceive(set);
            ed().canvasDelegate()->renderPreDisplay(animationEditor().canvas()->renderQueue());
        }
        pencil.endStroke(false);
        ed().refresh();
    }
    // The points from a to b, n of them, both ends included.
    static std::vector<Float2> line(Float2 a, Float2 b, int n = 24) {
        std::vector<Float2> out;
        for (int i = 0; i < n; ++i) out.push_back(a + (b - a) * (float(i) / float(std::max(n - 1, 1))));
        return out;
    }
    // Back and forth over the whole page, rows `step` apart.
    [[nodiscard]] std::vector<Float2> overThePage(float step = 40) const {
        std::vector<Float2> out;
        const Resolution page = clip().resolution;
        bool right = true;
        for (float y = -20; y <= float(page.height) + 20; y += step, right = !right)
            for (const Float2& p : line({right ? -20.0f : float(page.width) + 20, y},
                                        {right ? float(page.width) + 20 : -20.0f, y}, 16))
                out.push_back(p);
        return out;
    }

    // The pixel layers of the open clip.
    [[nodiscard]] std::vector<std::shared_ptr<PixelLayer>> pixelLayers() const {
        std::vector<std::shared_ptr<PixelLayer>> out;
        for (const auto& [id, layer] : clip().layers)
            if (auto pixels = std::dynamic_pointer_cast<PixelLayer>(layer)) out.push_back(std::move(pixels));
        return out;
    }
    // What each pixel layer of every loaded clip holds, by layer id (the tool's pending work first
    // written into the layers).
    [[nodiscard]] std::map<GUID, std::optional<HeldPixels>> heldPixels() {
        if (screen && screen->editor()) flush(ed());
        std::map<GUID, std::optional<HeldPixels>> out;
        for (const auto& layer : pixelLayers()) out[layer->id()] = heldPixelsOf(*layer);
        return out;
    }
    [[nodiscard]] std::optional<HeldPixels> heldPixelsOf(const PixelLayer& layer) {
        const std::optional<SharedTexture> texture = layer.getTexture(resources());
        if (!texture) return std::nullopt;
        if (screen && screen->editor()) animationEditor().canvas()->flush();
        const auto t = manager().tryGetAndCapture(std::make_shared<TextureHandle>(texture->texture), false);
        if (!t) return HeldPixels{texture->contentArea, false, 0};
        std::vector<uint32_t> pixels(size_t(t->size().x * t->size().y));
        Texture::getPixelData(*t, std::nullopt, 0, std::as_writable_bytes(std::span(pixels)));
        manager().release(*t);
        uint64_t hash = 1469598103934665603ull;
        for (const uint32_t p : pixels) hash = (hash ^ p) * 1099511628211ull;
        return HeldPixels{texture->contentArea, true, hash};
    }

    // The texture files of the package.
    [[nodiscard]] std::vector<std::string> textureFiles() const {
        std::vector<std::string> names;
        const std::filesystem::path folder = ProjectPaths::projectFolderPath(project->id()) / "Textures";
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The texture records of the registry that name no file of the package.
    [[nodiscard]] std::vector<std::string> recordsNamingNoFile() const {
        std::vector<std::string> missing;
        for (const auto& [owner, texture] : resources().sharedTextures.value()) {
            const std::filesystem::path file = ProjectSaves::currentPath(
                ProjectPaths::pathForTexture(texture.texture.id(), project->id()), project->id());
            std::error_code error;
            if (!std::filesystem::is_regular_file(file, error))
                missing.push_back(owner.layer.text() + " names " + texture.texture.id().text());
        }
        return missing;
    }
    // The texture files that no record names.
    [[nodiscard]] std::vector<std::string> textureFilesNoRecordNames() const {
        std::unordered_set<std::string> named;
        for (const auto& [owner, texture] : resources().sharedTextures.value()) named.insert(texture.id().text());
        std::vector<std::string> unnamed = textureFiles();
        std::erase_if(unnamed, [&](const std::string& name) { return named.contains(name); });
        return unnamed;
    }
    [[nodiscard]] bool somethingSetAside() const {
        std::error_code error;
        return std::filesystem::exists(ProjectSaves::damagedFolderPath(project->id()), error);
    }
};

}  // namespace pemlark::reopentest
