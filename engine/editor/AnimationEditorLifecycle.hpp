#pragma once
// The animation editor's life-cycle family beyond saving and disposal: held edits before a
// close, the app's background and foreground, the audio output, the backup reminder, the
// clipboard check and the content age of thumbnails (AnimationEditor+Lifecycle.cpp).
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Forward.hpp"

#include <memory>
#include <unordered_set>

namespace pemlark {

// Seconds between the backup timer's ticks, each a minute of the project open.
inline constexpr double BACKUP_TIMER_INTERVAL = 60;

[[nodiscard]] const std::shared_ptr<ui::Timer>& backupTimer(const AnimationEditor& editor);
// Shows the backup reminder on the delegate's screen when the project manager finds it due.
void showBackupNotificationIfNeeded(AnimationEditor& editor);
// Ends what the active tool holds open past a lift (a drawn shape awaiting its edit) as a step
// of its own, before a close saves: once the screens are gone there is nothing to record it.
void endHeldEdits(AnimationEditor& editor);
void onEnterBackground(AnimationEditor& editor);
void onReenterForeground(AnimationEditor& editor);
void updateAudioActivation(AnimationEditor& editor);
// Whether the clip, or a symbol's clip inside it not yet visited, holds video or needs audio.
[[nodiscard]] bool hasVideoOrAudio(const AnimationEditor& editor, const AnimationClip& clip,
                                   const std::unordered_set<GUID>& visitedClipIds);
// The content age of a drawing or timeline group, for its thumbnail.
[[nodiscard]] Date lastModifiedDateForClipThumbnail(const AnimationEditor& editor, const DrawingOrGroup& item,
                                                  const AnimationClip& clip);
// When the system pasteboard changed since last looked at (or there is no edit context), the
// new change count is kept and a pasteboard holding images empties the in-app clipboard.
void clearClipboardIfSystemPasteboardChanged(AnimationEditor& editor);
// Gives back the clipboard's texture ownerships, resets the temporary clipboard folder and
// empties the clipboard.
void clearClipboard(AnimationEditor& editor);

}  // namespace pemlark
