#pragma once
// What the animation editor and its tool host reach of the Engine: what playback reaches, the
// renderer, the projects library and its services, the tool factory, the thumbnail manager, the
// backup reminder and the editor screen. The Engine implements it and outlives every editor.
// Main thread.
#include "engine/canvas/Forward.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/render/Forward.hpp"
#include "engine/storage/Forward.hpp"
#include "engine/thumbnails/Forward.hpp"
#include "platform/graphics/Geometry.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class EditorEngine : public AnimationPlaybackEngine {
public:
    [[nodiscard]] virtual const std::shared_ptr<Renderer>& renderer() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<ProjectManager>& projectManager() const = 0;
    [[nodiscard]] virtual ProjectLibraryServices& projectLibraryServices() const = 0;
    // Fills the tool table of every Editor.
    [[nodiscard]] virtual const ToolFactory& toolFactory() const = 0;
    // The open clip's editor registers with it, tells it of every editor refresh and releases
    // its thumbnails when the clip is left.
    [[nodiscard]] virtual const std::shared_ptr<ThumbnailManager>& thumbnailManager() const = 0;
    // The screen of a tool host, made on its first use (the screens sit above the editor).
    [[nodiscard]] virtual std::shared_ptr<EditorScreen> makeEditorScreen(
        std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame) = 0;

    // The clipboard of the last closed project, whose files wait in the temporary clipboard
    // folder; none until a project with a copy closes.
    std::shared_ptr<const Clipboard> stashedClipboard;
};

}  // namespace pemlark
