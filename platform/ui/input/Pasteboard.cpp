#include "platform/ui/input/Pasteboard.hpp"

#include "platform/ui/input/DesktopClipboard.hpp"

#include <algorithm>
#include <functional>
#include <mutex>

namespace pemlark::ui {
namespace {

struct Contents {
    std::mutex mutex;
    std::optional<std::string> text;   // guarded by mutex
    std::vector<image::Image> images;  // guarded by mutex
    int64_t changeCount = 0;           // guarded by mutex
    std::shared_ptr<DesktopClipboard> desktop;  // guarded by mutex
    std::function<void()> desktopCopyHandler;   // guarded by mutex
};

Contents& contents() {
    static Contents c;
    return c;
}

// The desktop's clipboard while another program owns it; none while it is ours or absent.
std::shared_ptr<DesktopClipboard> otherOwner() {
    Contents& c = contents();
    std::shared_ptr<DesktopClipboard> desktop;
    {
        std::lock_guard lock(c.mutex);
        desktop = c.desktop;
    }
    return desktop && !desktop->ownsClipboard() ? desktop : nullptr;
}

// Offers what we hold to the desktop (called without the contents' lock: the clipboard's
// thread takes it when another program takes the clipboard).
void offer(const std::shared_ptr<DesktopClipboard>& desktop, DesktopClipboard::Offer what) {
    if (desktop) (void)desktop->own(std::move(what));
}

}  // namespace

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

Status Pasteboard::connectToDesktop(const std::string& display) {
    Result<std::unique_ptr<DesktopClipboard>> opened = DesktopClipboard::connect(display);
    if (!opened.ok()) return opened.error();
    std::shared_ptr<DesktopClipboard> desktop = std::move(*opened);
    desktop->setOwnerChangeHandler([] {
        // Another program's copy: ours is gone, and watchers see a change.
        Contents& c = contents();
        std::function<void()> tell;
        {
            std::lock_guard lock(c.mutex);
            c.text.reset();
            c.images.clear();
            ++c.changeCount;
            tell = c.desktopCopyHandler;
        }
        if (tell) tell();
    });
    std::shared_ptr<DesktopClipboard> old;
    {
        Contents& c = contents();
        std::lock_guard lock(c.mutex);
        old = std::exchange(c.desktop, desktop);
    }
    return {};
}

void Pasteboard::disconnectFromDesktop() {
    std::shared_ptr<DesktopClipboard> old;
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    old = std::exchange(c.desktop, nullptr);
}

void Pasteboard::setDesktopCopyHandler(std::function<void()> handler) {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    c.desktopCopyHandler = std::move(handler);
}

bool Pasteboard::isConnectedToDesktop() {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return c.desktop != nullptr;
}

std::optional<std::string> Pasteboard::string() const {
    if (const auto desktop = otherOwner()) {
        const auto data = desktop->read("UTF8_STRING");
        if (!data.ok()) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(data->data()), data->size());
    }
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return c.text;
}

void Pasteboard::setString(std::optional<std::string> text) {
    Contents& c = contents();
    std::shared_ptr<DesktopClipboard> desktop;
    {
        std::lock_guard lock(c.mutex);
        c.text = text;
        c.images.clear();
        ++c.changeCount;
        desktop = c.desktop;
    }
    offer(desktop, {std::move(text), nullptr});
}

bool Pasteboard::hasImages() const {
    if (const auto desktop = otherOwner()) {
        const auto targets = desktop->targets();
        return targets.ok() && std::find(targets->begin(), targets->end(), "image/png") != targets->end();
    }
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return !c.images.empty();
}

Result<std::vector<image::Image>> Pasteboard::images() const {
    if (const auto desktop = otherOwner()) {
        // Only an owner that offers a PNG holds one (some answer every target with their text).
        // Outside data: the PNG decoder checks it.
        const auto targets = desktop->targets();
        if (!targets.ok()) return targets.error();
        if (std::find(targets->begin(), targets->end(), "image/png") == targets->end()) return std::vector<image::Image>{};
        const auto data = desktop->read("image/png");
        if (!data.ok()) return data.error();
        auto decoded = image::decodePNG(*data);
        if (!decoded.ok()) return decoded.error();
        std::vector<image::Image> out;
        out.push_back(std::move(*decoded));
        return out;
    }
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return c.images;
}

void Pasteboard::setImages(std::vector<image::Image> images) {
    Contents& c = contents();
    std::shared_ptr<DesktopClipboard> desktop;
    std::shared_ptr<const image::Image> first;
    {
        std::lock_guard lock(c.mutex);
        c.text.reset();
        c.images = std::move(images);
        ++c.changeCount;
        desktop = c.desktop;
        if (!c.images.empty()) first = std::make_shared<const image::Image>(c.images.front());
    }
    // The desktop takes the first image as a PNG, made when a program first asks for it.
    DesktopClipboard::Offer what;
    if (first) what.png = [first] { return image::encodePNG(*first); };
    offer(desktop, std::move(what));
}

int64_t Pasteboard::changeCount() const {
    Contents& c = contents();
    std::lock_guard lock(c.mutex);
    return c.changeCount;
}

}  // namespace pemlark::ui
