#pragma once
// The Editor's drawing guides and ruler, and the editing of their settings. Main thread only.
#include "engine/canvas/DrawingGuideGizmo.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"

#include <memory>
#include <optional>

namespace pemlark {

// The project's guides; none without an animation editor.
[[nodiscard]] std::optional<GuidesAndRulerState> drawingGuidesState(const Editor& editor);
void setDrawingGuidesState(Editor& editor, std::optional<GuidesAndRulerState> state);
void toggleDrawingGuides(Editor& editor);
void toggleRuler(Editor& editor);
void enableDrawingGuides(Editor& editor);
void editDrawingGuideSettings(Editor& editor);
// The default guides for the project's size, then the ruler reset.
void createDefaultDrawingGuides(Editor& editor);
void resetRuler(Editor& editor);
[[nodiscard]] bool isEditingGuideAndRulerSettings(const Editor& editor);
void setEditingGuideAndRulerSettings(Editor& editor, bool editing);
[[nodiscard]] const std::optional<GuidesAndRulerState>& drawingGuidesStateForCancel(const Editor& editor);

// What the drawing-guide gizmo reaches of an editor: the project's guides, the editing and
// snapping switches, the canvas and the page size; nothing once the editor has gone.
class EditorDrawingGuideEditor final : public DrawingGuideEditor {
public:
    explicit EditorDrawingGuideEditor(std::weak_ptr<Editor> editor) : mEditor(std::move(editor)) {}

    [[nodiscard]] std::optional<GuidesAndRulerState> drawingGuidesState() const override;
    void setDrawingGuidesState(const GuidesAndRulerState& state) override;
    [[nodiscard]] bool isEditingGuideAndRulerSettings() const override;
    [[nodiscard]] bool snappingEnabled() const override;
    [[nodiscard]] std::shared_ptr<Canvas> canvas() const override;
    [[nodiscard]] Int2 pixelLayerSize() const override;

private:
    std::weak_ptr<Editor> mEditor;
};

// The guide gizmo of an editor's canvas: in front of the canvas's other gizmos while guides or
// the ruler are on, out of the canvas otherwise. Made on the first refresh that shows it.
class DrawingGuideOverlay final {
public:
    void refresh(const std::shared_ptr<Editor>& editor);

private:
    std::shared_ptr<EditorDrawingGuideEditor> mGuideEditor;
    std::shared_ptr<DrawingGuideGizmo> mGizmo;
};

}  // namespace pemlark
