#pragma once
// What the projects library asks of the editor of the open project (the animation editor, its
// edit context, undo history and screen) for backups, the backup reminder, the storage clean-up
// and the repair passes. The editor implements it; the library holds it weakly. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <functional>
#include <optional>
#include <unordered_set>

namespace pemlark {

class ScreenPresenter;

class ProjectEditorServices {
public:
    virtual ~ProjectEditorServices() = default;

    // The editor screen, which presents progress screens and alerts over the editor.
    virtual ScreenPresenter& editorScreen() = 0;
    // Whether the editor screen presents an alert now.
    [[nodiscard]] virtual bool isPresentingAlert() const = 0;
    // Whether a touch is down on the editor screen.
    [[nodiscard]] virtual bool isTouchingScreen() const = 0;
    // Whether the editor plays the clip.
    [[nodiscard]] virtual bool isPlaying() const = 0;

    // The backup reminder on the editor screen. Showing it does nothing while it is shown; its
    // callbacks hide it themselves.
    [[nodiscard]] virtual bool isShowingBackupReminder() const = 0;
    virtual void showBackupReminder(std::function<void()> onConfirm, std::function<void()> onSkip) = 0;
    virtual void hideBackupReminder() = 0;

    // Deactivating ends the active tool's editing and runs a pending automatic merge; activating
    // starts the selected tool. Nothing when the state is already the one asked for.
    [[nodiscard]] virtual bool isEditorActive() const = 0;
    virtual void setEditorActive(bool active) = 0;
    // Flushes the canvas, stores the editor state and saves the project whole.
    virtual void saveUnsavedChanges() = 0;
    // Writes what the active tool still holds (a brush's stroke surface) into the layers and
    // flushes the canvas, as the editor's own save does first: a save of the project made
    // elsewhere then holds every edit shown.
    virtual void flushHeldEdits() = 0;
    // After a save: the project's picture drawn where the one in memory is older than what was
    // saved, and on the disk when this returns, so that a copy of the package shows it on its card.
    virtual void drawPictureAfterSave() = 0;
    // The edit context's saving switch; nothing once the edit context is gone.
    virtual void setSavingEnabled(bool enabled) = 0;
    // Drops the undo and redo stacks; nothing when the editor has no undo history.
    virtual void resetHistory() = 0;
    // The pixel layers that edits in the undo history deleted; none without an undo history.
    [[nodiscard]] virtual std::optional<std::unordered_set<GUID>> pixelLayersDeletedByHistory() const = 0;
};

}  // namespace pemlark
