#pragma once
// The general pasteboard through which documents share copied text and images. Held in memory
// when there is no window; its change count grows with every write. Any thread.
#include "platform/image/Image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

class Pasteboard {
public:
    static Pasteboard& general();

    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // The text on the pasteboard; none when it holds none.
    [[nodiscard]] std::optional<std::string> string() const;
    // Replaces the pasteboard's contents by the text (none empties it).
    void setString(std::optional<std::string> text);
    // Whether the pasteboard holds at least one image.
    [[nodiscard]] bool hasImages() const;
    [[nodiscard]] std::vector<image::Image> images() const;
    // Replaces the pasteboard's contents by the images (none empties it).
    void setImages(std::vector<image::Image> images);
    [[nodiscard]] int64_t changeCount() const;
};

}  // namespace pemlark::ui
