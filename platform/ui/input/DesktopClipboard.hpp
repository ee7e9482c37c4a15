#pragma once
// The desktop's clipboard (X11's CLIPBOARD selection) on a connection of our own, served by a
// thread of its own so that other programs are answered while the main thread is busy: it owns
// the clipboard with text (UTF-8) and a PNG, answers requests for them (INCR transfers for data
// larger than one request), reads what another owner offers (INCR too) up to MAX_BYTES, and
// reports when another program takes the clipboard (XFixes). Any thread.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

class DesktopClipboard {
public:
    // Data past this size is refused, sent or read.
    static constexpr size_t MAX_BYTES = size_t(256) << 20;
    // An owner silent for this long has failed the read (seconds).
    static constexpr double READ_TIMEOUT = 5;

    // What we offer: text, and a PNG made when first asked for.
    struct Offer {
        std::optional<std::string> text;
        std::function<Result<std::vector<std::byte>>()> png;
    };

    // Connects to the display (empty: $DISPLAY); an error without an X server or XFixes. Reads
    // of more than maxBytes are refused.
    static Result<std::unique_ptr<DesktopClipboard>> connect(const std::string& display = {}, size_t maxBytes = MAX_BYTES);
    ~DesktopClipboard();
    DesktopClipboard(const DesktopClipboard&) = delete;
    DesktopClipboard& operator=(const DesktopClipboard&) = delete;

    // Takes the clipboard with the offer; an error when the server gave it to nobody.
    Status own(Offer offer);
    // Whether we own the clipboard now.
    [[nodiscard]] bool ownsClipboard() const;
    // The targets the owner offers (atom names: "UTF8_STRING", "image/png"...); empty with none.
    [[nodiscard]] Result<std::vector<std::string>> targets();
    // The owner's data of a target; an error when it has none, is silent or sends too much.
    [[nodiscard]] Result<std::vector<std::byte>> read(std::string_view target);
    // Called on the clipboard's thread when another program takes the clipboard.
    void setOwnerChangeHandler(std::function<void()> handler);

    struct State;

private:
    explicit DesktopClipboard(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
};

}  // namespace pemlark::ui
