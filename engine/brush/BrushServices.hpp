#pragma once
// What a Brush reaches of the engine: the resource manager its textures live in, the preferences
// (smoothing floor and overrides), the brush library's textures and the drawing guides. The
// engine (or a test) fills it.
#include <memory>

namespace pemlark {

class BrushGuides;
class BrushTextureLibrary;
class Preferences;
class ResourceManager;

struct BrushServices {
    std::shared_ptr<ResourceManager> resourceManager;
    std::shared_ptr<const Preferences> preferences;  // none: no smoothing floor or overrides
    std::shared_ptr<const BrushTextureLibrary> textures;
    std::shared_ptr<const BrushGuides> guides;  // none: BrushGuides::none()
};

}  // namespace pemlark
