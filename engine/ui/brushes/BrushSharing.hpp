#pragma once
// A brush or a brush collection leaves the app as its package file, offered through the share
// sheet ("save a copy") from the controller given; an export that fails shows the export-failed
// alert there instead. Without an engine or a controller nothing happens. Main thread only.
#include <memory>

namespace pemlark {

class GUID;
class ScreensEngine;

namespace ui {
class ViewController;
}

namespace brushes {

// The brush with its collection, as an "fmbrush" file.
void shareBrush(const std::shared_ptr<ScreensEngine>& engine, const GUID& brushId,
                const std::shared_ptr<ui::ViewController>& from);
// The whole collection, as an "fmbrushes" file.
void shareBrushCollection(const std::shared_ptr<ScreensEngine>& engine, const GUID& collectionId,
                          const std::shared_ptr<ui::ViewController>& from);

}  // namespace brushes
}  // namespace pemlark
