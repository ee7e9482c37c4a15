#pragma once
// Shared by the dispatch .cpp files only: the per-thread record of whom a thread works for.
//
// Each thread has a chain of frames. A queue's thread running an item is in a frame owned by the
// queue; work run by `sync` is in a frame owned by the target queue whose parent is the frame of
// the blocked caller; bodies of a parallel loop share one fan-out frame whose parent is the frame
// of the loop's caller. A `sync` onto a queue found up the chain runs inline (that queue is
// parked waiting for this thread), under the lock of the fan-out nearest that queue when bodies
// of a parallel loop could otherwise run its work side by side.
#include "platform/dispatch/Dispatch.hpp"

#include <mutex>

namespace pemlark::dispatch::detail {

struct Frame {
    const void* owner = nullptr;        // the queue this thread runs work of, exclusively
    std::mutex* fanoutLock = nullptr;   // set for the bodies of a parallel loop
    const Frame* parent = nullptr;      // the frame of the thread blocked on this one
};

// The frame of the calling thread; the main thread outside any work is in the main queue's frame.
const Frame* currentFrame();

// Sets the calling thread's frame for a scope.
class FrameScope {
public:
    explicit FrameScope(const Frame* frame);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    const Frame* mSaved;
};

// True when the calling thread runs work owned by owner (the innermost frame is owner's).
bool isCurrentOwner(const void* owner);

// Runs work inline and returns true when owner is up the calling thread's chain; false otherwise.
bool syncInlineIfParked(const void* owner, const Work& work);

// The identity of the main queue's frames.
const void* mainQueueOwner();
// Makes the calling thread the one isMainThread() names.
void makeCurrentThreadMain();

// Names the calling thread (the first 15 bytes of label).
void nameCurrentThread(std::string_view label);

}  // namespace pemlark::dispatch::detail
