/*
 * Delivers a barrel tap or a squeeze to the delegate of each enabled pencil interaction in the
 * window's view tree. Both senders collect the interactions first, a parent's before its
 * subviews', then call the delegates from that list.
 */
#include "platform/ui/input/Pencil.hpp"

#include "platform/ui/window/Window.hpp"

#include <functional>

namespace pemlark::ui {

namespace {

// The enabled pencil interactions of the tree, in the tree's order.
std::vector<std::shared_ptr<Interaction>> pencilInteractions(View& root) {
    std::vector<std::shared_ptr<Interaction>> out;
    const std::function<void(View&)> visit = [&](View& v) {
        for (const auto& i : v.interactions())
            if (const auto* p = dynamic_cast<const PencilInteraction*>(i.get()); p && p->isEnabled) out.push_back(i);
        for (const auto& s : std::vector(v.subviews())) visit(*s);
    };
    visit(root);
    return out;
}

}  // namespace

void Window::sendPencilTap(const PencilTap& tap) {
    // Holds the window until the loop is done, as a delegate may drop the last other reference to
    // it.
    const std::shared_ptr<View> keep = shared_from_this();
    for (const auto& i : pencilInteractions(*this)) {
        auto& p = static_cast<PencilInteraction&>(*i);
        if (const auto d = p.delegate()) d->didReceiveTap(p, tap);
    }
}

void Window::sendPencilSqueeze(const PencilSqueeze& squeeze) {
    const std::shared_ptr<View> keep = shared_from_this();
    // The list owns its interactions and was filtered beforehand, so one that a delegate removes
    // or disables midway is still called.
    for (const auto& i : pencilInteractions(*this)) {
        auto& p = static_cast<PencilInteraction&>(*i);
        if (const auto d = p.delegate()) d->didReceiveSqueeze(p, squeeze);
    }
}

}  // namespace pemlark::ui
