#pragma once
// A palette leaves the app as its own palette file, offered through the share sheet ("save a
// copy"), and comes in through the file chooser: each chosen file is read as a palette file and
// added to the library, first and current, with a fresh id when its own is taken or names no plain
// file. A file that does not read is reported in an alert and changes nothing. Main thread only.
#include "engine/core/ColorPalette.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace pemlark {

class ScreensEngine;

namespace ui {
class ViewController;
}

namespace colorpalettes {

inline constexpr std::string_view PALETTE_TYPE = "com.vantorel.pemlark.palette";

// Writes the captured palette into the export folder under its name and presents the share sheet
// for it from the controller; the file written, or why not (a file that could not be written is
// told by the failed-export alert, over the controller).
Result<std::filesystem::path> sharePalette(ScreensEngine& engine, const ColorPaletteHandle& palette,
                                           ui::ViewController& from);
// Reads a palette file and adds its palette to the library; the handle it is listed under.
Result<ColorPaletteHandle> importPaletteFile(ScreensEngine& engine, const std::filesystem::path& file);
// Presents the file chooser for palette files from the controller and imports each file chosen;
// onImported runs after each palette added.
void importPalette(const std::shared_ptr<ScreensEngine>& engine, ui::ViewController& from,
                   std::function<void()> onImported);

}  // namespace colorpalettes
}  // namespace pemlark
