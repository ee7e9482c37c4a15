// Editor: the drawing guides and ruler, and the editing of their settings.
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/project/Project.hpp"
#include "platform/ui/controls/MetalView.hpp"

#include <algorithm>

namespace pemlark {

// None has two causes that callers cannot tell apart here: no animation editor, or a project that
// has no guides stored.
std::optional<GuidesAndRulerState> drawingGuidesState(const Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    return animationEditor ? animationEditor->project()->drawingGuidesState() : std::nullopt;
}

// Passing none removes the project's guides. The refresh and render requests go out even when
// there is no animation editor to store the state in.
void setDrawingGuidesState(Editor& editor, std::optional<GuidesAndRulerState> state) {
    if (const auto animationEditor = editor.animationEditor())
        animationEditor->project()->setDrawingGuidesState(std::move(state));
    editor.setNeedsRefresh(RefreshFlags::changeDrawingGuideState);
    editor.setNeedsRender();
}

namespace {

// Creates the default guides when there are none, then stores the changed state.
template <class F>
void editorChangeDrawingGuides(Editor& editor, F&& change) {
    if (!pemlark::drawingGuidesState(editor)) pemlark::createDefaultDrawingGuides(editor);
    // Read again and not assumed, since creating the defaults stores them in the project. Without
    // an animation editor that store is dropped, the state is still absent and the change is
    // skipped.
    std::optional<GuidesAndRulerState> state = pemlark::drawingGuidesState(editor);
    if (!state) return;
    change(*state);
    pemlark::setDrawingGuidesState(editor, std::move(state));
}

// Expects the flag to hold its new value already. The state for cancel is taken only on the step
// from off to on, so switching editing on twice keeps the first snapshot. Switching it off leaves
// the snapshot in place.
void editorGuideEditingDidChange(Editor& editor, bool oldValue) {
    if (!oldValue && internalsOf(editor).isEditingGuideAndRulerSettings)
        internalsOf(editor).guidesStateForCancel = pemlark::drawingGuidesState(editor);
    editor.setNeedsRefresh(RefreshFlags::changeDrawingGuideState);
    editor.setNeedsRender();
}

}  // namespace

// With no guides stored yet, the flip applies to the switch of the freshly created defaults.
void toggleDrawingGuides(Editor& editor) {
    editorChangeDrawingGuides(editor, [](GuidesAndRulerState& s) { s.guidesEnabled = !s.guidesEnabled; });
}

void toggleRuler(Editor& editor) {
    editorChangeDrawingGuides(editor, [](GuidesAndRulerState& s) { s.rulerEnabled = !s.rulerEnabled; });
}

void enableDrawingGuides(Editor& editor) {
    editorChangeDrawingGuides(editor, [](GuidesAndRulerState& s) { s.guidesEnabled = true; });
}

void editDrawingGuideSettings(Editor& editor) {
    const std::optional<GuidesAndRulerState> state = pemlark::drawingGuidesState(editor);
    // A ruler that is already on is enough to edit, so the guides are not forced on beside it.
    if (!state || (!state->guidesEnabled && !state->rulerEnabled)) pemlark::enableDrawingGuides(editor);
    // Follows the enabling above, so the snapshot for cancel already contains the guides that were
    // just switched on.
    pemlark::setEditingGuideAndRulerSettings(editor, true);
    // The screen's properties container shows the guide settings.
    editor.viewController()->showPropertiesContainer();
    editor.setNeedsRefresh(RefreshFlags::changeUILayout);
}

void createDefaultDrawingGuides(Editor& editor) {
    const Float2 size{float(editor.options().pixelLayerSize.x), float(editor.options().pixelLayerSize.y)};
    // Must be stored before the reset, which changes only a state it can read back from the
    // project.
    pemlark::setDrawingGuidesState(editor, GuidesAndRulerState(size));
    pemlark::resetRuler(editor);
}

// Restores the ruler's placement, size, line width and colour from the page size; the guide and
// ruler switches are not touched. A page of 1920 by 1080 gives the origin (960, 540), a shape of
// 324 by 324 and a line width of 172.8.
void resetRuler(Editor& editor) {
    const float w = float(editor.options().pixelLayerSize.x), h = float(editor.options().pixelLayerSize.y);
    const float m = std::min(w, h);
    const GuidesAndRulerState defaults(Float2{w, h});
    // Reads, changes and stores one field at a time, so each step builds on the one before it.
    const auto store = [&editor](const auto& change) {
        std::optional<GuidesAndRulerState> state = pemlark::drawingGuidesState(editor);
        if (state) change(*state);
        pemlark::setDrawingGuidesState(editor, std::move(state));
    };
    store([&](GuidesAndRulerState& s) { s.rulerOrigin = {0.5f * w, 0.5f * h}; });
    store([](GuidesAndRulerState& s) { s.rulerRotation = 0; });
    store([&](GuidesAndRulerState& s) { s.rulerShapeSize = {0.3f * m, 0.3f * m}; });
    store([&](GuidesAndRulerState& s) { s.rulerLineWidth = 0.16f * m; });
    store([&](GuidesAndRulerState& s) { s.rulerColor = defaults.rulerColor; });
}

bool isEditingGuideAndRulerSettings(const Editor& editor) { return internalsOf(editor).isEditingGuideAndRulerSettings; }

// The flag is written before the follow-up runs, because that compares the old value with the one
// now stored.
void setEditingGuideAndRulerSettings(Editor& editor, bool editing) {
    const bool oldValue = internalsOf(editor).isEditingGuideAndRulerSettings;
    internalsOf(editor).isEditingGuideAndRulerSettings = editing;
    editorGuideEditingDidChange(editor, oldValue);
}

// Refers to the editor's own snapshot, which the next start of editing overwrites; copy it to keep
// it longer.
const std::optional<GuidesAndRulerState>& drawingGuidesStateForCancel(const Editor& editor) {
    return internalsOf(editor).guidesStateForCancel;
}

std::optional<GuidesAndRulerState> EditorDrawingGuideEditor::drawingGuidesState() const {
    const auto editor = mEditor.lock();
    return editor ? pemlark::drawingGuidesState(*editor) : std::nullopt;
}

// A change that arrives after the editor has gone is dropped.
void EditorDrawingGuideEditor::setDrawingGuidesState(const GuidesAndRulerState& state) {
    if (const auto editor = mEditor.lock()) pemlark::setDrawingGuidesState(*editor, state);
}

bool EditorDrawingGuideEditor::isEditingGuideAndRulerSettings() const {
    const auto editor = mEditor.lock();
    return editor && pemlark::isEditingGuideAndRulerSettings(*editor);
}

bool EditorDrawingGuideEditor::snappingEnabled() const {
    const auto editor = mEditor.lock();
    return editor && pemlark::snappingEnabled(*editor);
}

std::shared_ptr<Canvas> EditorDrawingGuideEditor::canvas() const {
    const auto editor = mEditor.lock();
    return editor ? editor->canvas() : nullptr;
}

// The size is 0 by 0 once the editor has gone, so a caller that divides by it has to check first.
Int2 EditorDrawingGuideEditor::pixelLayerSize() const {
    const auto editor = mEditor.lock();
    return editor ? editor->options().pixelLayerSize : Int2{0, 0};
}

void DrawingGuideOverlay::refresh(const std::shared_ptr<Editor>& editor) {
    const std::shared_ptr<Canvas> canvas = editor ? editor->canvas() : nullptr;
    const std::shared_ptr<ui::MetalView> canvasView = canvas ? canvas->view() : nullptr;
    // With no canvas view nothing is added or removed, and an existing gizmo stays as it was.
    if (!canvasView) return;
    const std::optional<GuidesAndRulerState> state = drawingGuidesState(*editor);
    if (!state || (!state->guidesEnabled && !state->rulerEnabled)) {
        // The gizmo leaves the canvas but is kept here, so showing the guides again reuses it.
        if (mGizmo && mGizmo->superview()) canvas->removeGizmo(*mGizmo);
        return;
    }
    // Both objects are made once and keep the editor of this call, so one overlay serves one
    // editor. The resizing mask lets the gizmo follow the view, whose bounds are read only here.
    if (!mGizmo) {
        mGuideEditor = std::make_shared<EditorDrawingGuideEditor>(editor);
        mGizmo = DrawingGuideGizmo::make(canvasView->bounds());
        mGizmo->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
        mGizmo->setAccessibilityIdentifier("editor/guides");
    }
    if (!mGizmo->superview()) {
        mGizmo->setEditor(mGuideEditor);
        canvas->addGizmo(mGizmo, false);
    }
    // Every other gizmo goes behind it, the last first, so its handles take their touches.
    const std::vector<Canvas::GizmoEntry>& gizmos = canvas->gizmos();
    // Going backwards keeps the others in their order. With A, B and the guides, B goes to the
    // back first and then A, which leaves A rearmost, B above it and the guides in front.
    for (auto it = gizmos.rbegin(); it != gizmos.rend(); ++it)
        if (it->view != mGizmo) canvasView->sendSubviewToBack(*it->view);
    mGizmo->refresh();
}

}  // namespace pemlark
