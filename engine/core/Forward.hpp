#pragma once
// Declarations of core's types, for headers that only name them.

namespace pemlark {

class Preferences;
class ResourceManager;
struct EasingCurve;
struct EditorState;
struct OnionSkin;

}  // namespace pemlark
