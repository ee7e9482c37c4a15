#pragma once
// What the projects library asks of the Engine: its managers, its cache, its error log and the
// save of the libraries it shares between projects. The Engine implements it; the library holds
// it weakly. Main thread, except logError(), which any thread may call.
#include "platform/foundation/Result.hpp"

namespace pemlark {

class AnimationClipManager;
class Preferences;
class ResourceManager;

class ProjectLibraryServices {
public:
    virtual ~ProjectLibraryServices() = default;

    virtual ResourceManager& resourceManager() = 0;
    virtual AnimationClipManager& animationClips() = 0;
    virtual Preferences& preferences() = 0;
    // Drops every stored GPU vector shape, unloads every cached resource and clears the render
    // data sets.
    virtual void clearCache() = 0;
    // Keeps the error in the Engine's error log.
    virtual void logError(const Error& error) = 0;
    // Writes the palette library, the brush library and the preferences, in that order; the error
    // holds each failure's reason.
    virtual Status saveSharedLibraries() = 0;
};

}  // namespace pemlark
