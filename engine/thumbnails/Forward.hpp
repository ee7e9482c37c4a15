#pragma once
// Declarations of the thumbnails area's types, for headers that only name them.

namespace pemlark {

class AudioLayerSegmentThumbnail;
class BrushTextureThumbnail;
class BrushThumbnail;
class ClipThumbnail;
class DrawingThumbnailImage;
class LayerThumbnail;
class ThumbnailEditor;
class ThumbnailEngine;
class ThumbnailManager;

}  // namespace pemlark
