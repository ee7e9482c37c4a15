#pragma once
// Declarations of the media area's types, for headers that only name them.

namespace pemlark {

class AudioClipHandle;
class VideoClipHandle;
struct AudioOutputSettings;

}  // namespace pemlark
