#pragma once
// An interaction: behaviour a view takes on (taking drops, hearing the pencil's buttons). The
// view holds its interactions; each knows its view weakly. Main thread only.
#include <memory>

namespace pemlark::ui {

class View;

class Interaction {
public:
    virtual ~Interaction() = default;
    // The view the interaction is added to, none before or after.
    [[nodiscard]] std::shared_ptr<View> view() const { return mView.lock(); }
    virtual void willMoveToView(View* view) { (void)view; }
    virtual void didMoveToView(View* view) { (void)view; }

private:
    friend class View;
    std::weak_ptr<View> mView;
};

}  // namespace pemlark::ui
