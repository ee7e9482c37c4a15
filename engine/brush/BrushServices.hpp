#pragma once
// What a Brush reaches of the engine: the resource manager its textures live in, the preferences
// (smoothing floor and overrides) and the brush library's textures. The engine (or a test) fills
// it.
#include "engine/brush/Forward.hpp"

#include <memory>

namespace pemlark {

class Preferences;
class ResourceManager;

struct BrushServices {
    std::shared_ptr<ResourceManager> resourceManager;
    std::shared_ptr<const Preferences> preferences;  // none: no smoothing floor or overrides
    std::shared_ptr<const BrushTextureLibrary> textures;
};

}  // namespace pemlark
