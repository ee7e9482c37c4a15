/*
 * Stores the copied text and images in a single function-local static that every Pasteboard object
 * reads and writes, so the objects have no state of their own. Each method takes the mutex for its
 * own duration only; two calls in a row, such as string and changeCount, may see different writes.
 */
#include "platform/ui/Pasteboard.hpp"

#include <mutex>

namespace pemlark::ui {
namespace {

struct Contents {
    std::mutex mutex;
    std::optional<std::string> text;  // guarded by mutex
    std::vector<image::Image> images;  // guarded by mutex
    int64_t changeCount = 0;          // guarded by mutex
};

Contents& contents() {
    static Contents c;
    return c;
}

}  // namespace

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

std::optional<std::string> Pasteboard::string() const {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    // The returned copy is made while the lock is held, so later writes do not affect it.
    return c.text;
}

void Pasteboard::setString(std::optional<std::string> text) {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    c.text = std::move(text);
    // Text and images replace each other under one lock, so no reader finds both.
    c.images.clear();
    // Counts writes, not differences: setting the same text again, or none, also raises it.
    ++c.changeCount;
}

bool Pasteboard::hasImages() const {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return !c.images.empty();
}

std::vector<image::Image> Pasteboard::images() const {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return c.images;
}

void Pasteboard::setImages(std::vector<image::Image> images) {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    c.text.reset();
    c.images = std::move(images);
    ++c.changeCount;
}

int64_t Pasteboard::changeCount() const {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return c.changeCount;
}

}  // namespace pemlark::ui
