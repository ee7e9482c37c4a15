#pragma once
// The general pasteboard through which documents share copied text and images. Connected to the
// desktop (the app's window connects it), it is the desktop's clipboard: what we write other
// programs can paste (text as UTF-8, the first image as "image/png"), what they copy we read
// (a PNG through the image decoder's checks, at most 256 MiB), and their copies grow the change
// count. Without a desktop (headless) it is held in memory. Its change count grows with every
// write. Any thread.
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

class Pasteboard {
public:
    static Pasteboard& general();
    // The desktop's clipboard of the X display (empty: $DISPLAY) from now on; an error (and the
    // memory kept) without one.
    static Status connectToDesktop(const std::string& display = {});
    static void disconnectFromDesktop();
    [[nodiscard]] static bool isConnectedToDesktop();
    // Called on the desktop clipboard's thread, once the change count grew, each time another
    // program takes the desktop's clipboard (none: not called).
    static void setDesktopCopyHandler(std::function<void()> handler);

    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // The text on the pasteboard; none when it holds none.
    [[nodiscard]] std::optional<std::string> string() const;
    // Replaces the pasteboard's contents by the text (none empties it).
    void setString(std::optional<std::string> text);
    // Whether the pasteboard holds at least one image.
    [[nodiscard]] bool hasImages() const;
    // The images on the pasteboard (none when it holds none). Another program's PNG that cannot be
    // read is an error, as is one that does not decode: the decoder's, pastLimit for a picture
    // past its limits.
    [[nodiscard]] Result<std::vector<image::Image>> images() const;
    // Replaces the pasteboard's contents by the images (none empties it).
    void setImages(std::vector<image::Image> images);
    [[nodiscard]] int64_t changeCount() const;
};

}  // namespace pemlark::ui
