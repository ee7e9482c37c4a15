/*
 * Forwards each call to the Engine held by reference and keeps no copies of its own.
 */
#include "engine/root/EngineProjectLibraryServices.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/root/Engine.hpp"

namespace pemlark {

ResourceManager& EngineProjectLibraryServices::resourceManager() { return *mEngine.resourceManager(); }

AnimationClipManager& EngineProjectLibraryServices::animationClips() { return *mEngine.animationClips(); }

// Fetched anew on each call because loadSharedLibrary() replaces the object; the reference does
// not keep it alive, so don't hold it across that.
Preferences& EngineProjectLibraryServices::preferences() { return *mEngine.preferences(); }

void EngineProjectLibraryServices::clearCache() { mEngine.clearCache(); }

void EngineProjectLibraryServices::logError(const Error& error) { mEngine.logError(error); }

Status EngineProjectLibraryServices::saveSharedLibraries() { return mEngine.saveSharedLibrary(); }

}  // namespace pemlark
