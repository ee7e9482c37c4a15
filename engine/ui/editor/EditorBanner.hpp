#pragma once
// The editor screen's message banner below the top toolbar, and the editor's notifications it
// shows: undo and redo by name, posted messages, a stroke outside the canvas, a refused text
// edit. Owned by its screen, which outlives it; main thread only.
#include "engine/foundation/NotificationManager.hpp"

#include <memory>
#include <string>

namespace pemlark {

class EditorViewController;
class NotificationView;

class EditorBanner final {
public:
    explicit EditorBanner(EditorViewController& screen) : mScreen(screen) {}

    // At load, after the top toolbar: the banner and its observations.
    void build();
    [[nodiscard]] const std::shared_ptr<NotificationView>& notificationView() const { return mNotificationView; }
    // The text for duration seconds; nothing before the view loads.
    void showMessage(const std::string& text, double duration);

private:
    EditorViewController& mScreen;
    std::shared_ptr<NotificationView> mNotificationView;
    AutoremovedObservers mObservations;
};

}  // namespace pemlark
