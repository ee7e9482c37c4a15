#pragma once
// Menus held to what they were opened on. A gizmo remembers each menu it opens with its subject
// (the layer and the value its rows act on, as the owner lends them then); a row acts only while
// the owner still lends that subject, and the gizmo's refresh closes the menus whose subject has
// changed under them (an undo, a key, a frame change, another chosen layer). Main thread only.
#include "engine/toolkit/navigation/PageClosing.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pemlark {

template <class Subject>
class SubjectMenus {
public:
    void remember(const std::shared_ptr<ui::ViewController>& menu, Subject subject) {
        std::erase_if(mMenus, [](const auto& entry) { return entry.first.expired(); });
        mMenus.emplace_back(menu, std::move(subject));
    }
    // The menus opened on another subject than the one `now()` gives close on the main queue's
    // next turn. `now` is asked only while a menu is open: a subject can be a copy of a path.
    template <class Now>
    void closeStale(Now&& now) {
        if (mMenus.empty()) return;
        const Subject current = std::forward<Now>(now)();
        std::erase_if(mMenus, [&current](const auto& entry) {
            if (entry.first.expired()) return true;
            if (entry.second == current) return false;
            closePageSoon(entry.first);
            return true;
        });
    }
    // For a gizmo taken off the canvas.
    void closeAll() {
        for (const auto& entry : std::exchange(mMenus, {})) closePageSoon(entry.first);
    }
    [[nodiscard]] bool empty() const { return mMenus.empty(); }

    // A row's action: `body` runs with the owner only while it lives and `current` reads from it
    // the subject the row was made for.
    template <class Owner>
    [[nodiscard]] static std::function<void()> row(std::weak_ptr<Owner> owner, Subject subject,
                                                   Subject (*current)(Owner&), std::function<void(Owner&)> body) {
        return [owner = std::move(owner), subject = std::move(subject), current, body = std::move(body)] {
            const std::shared_ptr<Owner> o = owner.lock();
            if (o && current(*o) == subject) body(*o);
        };
    }

private:
    std::vector<std::pair<std::weak_ptr<ui::ViewController>, Subject>> mMenus;
};

}  // namespace pemlark
